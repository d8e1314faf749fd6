// The HTTPS client against a local server with a test certificate authority made for the run:
// the same routine the program uses, with a port and a trust store of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_clock.h"
#include "linux/system/curl_https.h"
#include "online/child_process.h"
#include "online/weather.h"

namespace purrwick::testing {
namespace {

using linux_platform::CurlHttps;
using linux_platform::CurlHttpsOptions;
using ::testing::UnorderedElementsAre;

// Runs CurlHttps, and Weather on top of it, over real TLS connections to a Python server in a
// child process. The suite setup makes a temporary folder, hands it to the server and reads four
// port numbers from its first line of output; client() then combines a port with a certificate
// file from that folder. The process, folder and ports are static, so the tests share one server
// and no client can be made before the setup is done. The first tests look at single requests, the
// later ones at what a weather question makes of the same answers and failures.
class LocalServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/purrwick-https-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    server_ = new ChildProcess(
        {"/usr/bin/python3", std::string(PURRWICK_REPO_ROOT) + "/native/tests/online/test_server.py", folder_});
    // Blocks until the server prints its line or ends. If it ends first the line is empty, sscanf
    // finds no four numbers, and the assertion stops the suite here.
    const std::string ports = server_->first_line();
    ASSERT_EQ(std::sscanf(ports.c_str(), "%d %d %d %d", &port_, &plain_port_, &expired_port_,
                          &wrong_name_port_),
              4)
        << "the test server did not start";
  }
  static void TearDownTestSuite() {
    // Deleting the process ends it and waits for it, so the folder is removed only once the server
    // no longer uses it.
    delete server_;
    server_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Short limits, so the time-outs are reached quickly; the production limits are 4 s and 20 s.
  static CurlHttps client(std::string ca = "ca.pem", int port = 0) {
    CurlHttpsOptions o;
    // Port 0 stands for the server's main port; the expired and wrong-name ports are passed
    // explicitly.
    o.port = port ? port : port_;
    o.ca_file = folder_ + "/" + ca;
    o.phase_limit_ms = 1000;
    o.total_limit_ms = 3000;
    return CurlHttps(o);
  }
  static HttpsResponse get(std::string path) { return client().get("127.0.0.1", path); }

  static inline std::string folder_;
  static inline ChildProcess* server_ = nullptr;
  static inline int port_ = 0;
  static inline int plain_port_ = 0;
  static inline int expired_port_ = 0;
  static inline int wrong_name_port_ = 0;
};

TEST_F(LocalServer, BodiesAndStatuses) {
  // An answer without content is still a body, the empty string, and must stay distinct from
  // NoAnswer.
  EXPECT_EQ(get("/empty"), HttpsResponse(std::string()));
  EXPECT_EQ(get("/nocontent"), HttpsResponse(std::string()));
  EXPECT_EQ(get("/missing"), HttpsResponse(HttpStatus{404}));
  EXPECT_EQ(get("/busy"), HttpsResponse(HttpStatus{429}));
  // Not UTF-8: no answer, whatever the status.
  EXPECT_EQ(get("/bad500"), HttpsResponse(NoAnswer{}));
}

TEST_F(LocalServer, LongBodiesStopAtTheCap) {
  const HttpsResponse exact = get("/exact");
  ASSERT_TRUE(https_body(exact));
  EXPECT_EQ(https_body(exact)->size(), 65536u);
  const HttpsResponse big = get("/big");
  ASSERT_TRUE(https_body(big));
  // A body that is too long still comes back as a body. Its size must lie above the cap, but by no
  // more than one read chunk.
  EXPECT_GT(https_body(big)->size(), kHttpsBodyCap);
  EXPECT_LE(https_body(big)->size(), kHttpsBodyCap + kHttpsReadChunk);
}

TEST_F(LocalServer, TheRequestIsExactlyAsWritten) {
  // The escapes and the plus sign must reach the server untouched: decoding them, or escaping the
  // percent signs again, would change the echoed path.
  const HttpsResponse r = get("/echo?name=s%C3%A3o+paulo&count=1");
  ASSERT_TRUE(https_body(r));
  const auto echo = nlohmann::json::parse(*https_body(r));
  EXPECT_EQ(echo["path"], "/echo?name=s%C3%A3o+paulo&count=1");
  EXPECT_EQ(echo["agent"], "Purrwick");
  // Nothing but what HTTP needs and the agent: no accepted types, no compression.
  EXPECT_THAT(echo["headers"].get<std::vector<std::string>>(),
              UnorderedElementsAre("host", "user-agent"));
}

TEST_F(LocalServer, OnlyTrustedCertificatesAndSafeRequests) {
  // Same server and path as a request that succeeds; only the trust file differs, so the refusal
  // comes from the certificate check.
  EXPECT_EQ(client("other-ca.pem").get("127.0.0.1", "/empty"), HttpsResponse(NoAnswer{}));
  // The certificate names 127.0.0.1 and localhost, not this name.
  EXPECT_EQ(client().get("127.0.0.2", "/empty"), HttpsResponse(NoAnswer{}));
  // Pasted into a URL, these would add a path, a user name or a port, or leave no host at all.
  for (const char* bad_host : {"127.0.0.1/x", "user@127.0.0.1", "127.0.0.1:1", ""})
    EXPECT_EQ(client().get(bad_host, "/empty"), HttpsResponse(NoAnswer{})) << bad_host;
  // In order: no leading slash, a space, a fragment, and raw UTF-8 bytes that were not
  // percent-encoded.
  for (const char* bad_path : {"empty", "/a b", "/a#b", "/\xc3\xa3"})
    EXPECT_EQ(get(bad_path), HttpsResponse(NoAnswer{})) << bad_path;
}

TEST_F(LocalServer, RedirectsOnlyToHttps) {
  const HttpsResponse moved = get("/to-https");
  ASSERT_TRUE(https_body(moved));
  EXPECT_EQ(nlohmann::json::parse(*https_body(moved))["path"], "/echo?moved=1");

  // A redirect to plain HTTP is not followed; the caller gets the 302 itself. The count of zero on
  // the next line proves something only because it is asked for after this request.
  EXPECT_EQ(get("/to-http"), HttpsResponse(HttpStatus{302}));
  EXPECT_EQ(get("/http-hits"), HttpsResponse(std::string("0")));
  EXPECT_EQ(get("/loop"), HttpsResponse(NoAnswer{}));
}

TEST_F(LocalServer, StalledTricklingAndDroppedAnswersAreNoAnswer) {
  EXPECT_EQ(get("/stall"), HttpsResponse(NoAnswer{}));
  EXPECT_EQ(get("/trickle"), HttpsResponse(NoAnswer{}));
  EXPECT_EQ(get("/drop"), HttpsResponse(NoAnswer{}));
  // Nobody listening.
  CurlHttpsOptions o;
  o.port = plain_port_ + 0;  // answers no TLS: the connection is closed at once
  o.ca_file = folder_ + "/ca.pem";
  EXPECT_EQ(CurlHttps(o).get("127.0.0.1", "/empty"), HttpsResponse(NoAnswer{}));
}

TEST_F(LocalServer, AWeatherQuestionThroughTheRealRoutine) {
  FakeClock clock;
  CurlHttps https = client();
  WeatherCaches caches;
  // All three hosts are the local server, and the port comes from the client, so each service the
  // lookup asks is answered there.
  Weather weather{clock, https, nullptr, {"127.0.0.1", "127.0.0.1", "127.0.0.1"}, caches};
  std::optional<Place> saved;
  weather.save_place = [&](const Place& p) { saved = p; };
  // The name holds a non-ASCII letter, which CurlHttps refuses in a raw path, so the lookup has to
  // percent-encode it first.
  const WeatherOutcome out = weather.lookup("weather in são paulo?");
  const WeatherReport* r = std::get_if<WeatherReport>(&out);
  ASSERT_TRUE(r) << "outcome " << out.index();
  EXPECT_EQ(r->place, "São Paulo, Brazil");
  EXPECT_EQ(r->description, "overcast");
  EXPECT_EQ(r->high_c, 28.1);
  EXPECT_EQ(r->rain_chance_percent, 35);
  EXPECT_EQ(saved, (Place{"São Paulo, Brazil", -23.5475, -46.63611}));
}

// Sets an environment variable for one scope, restoring what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the change made below.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable, which is not the same as setting it to an empty string.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set, so the destructor removes it again.
  std::optional<std::string> old_;
};

TEST_F(LocalServer, APlaceSearchThatFailsIsUnreachableNotNotFound) {
  struct Case {
    const char* name;
    const char* question;
    std::string ca = "ca.pem";
    int port = 0;
    bool through_refusing_proxy = false;
  };
  // The first four cases ask a good question over a bad connection; the others keep the defaults
  // and let the place name pick the server's misbehaviour.
  const Case cases[] = {
      {"untrusted certificate", "weather in são paulo?", "other-ca.pem"},
      {"expired certificate", "weather in são paulo?", "ca.pem", expired_port_},
      {"certificate for another host", "weather in são paulo?", "ca.pem", wrong_name_port_},
      {"refused proxy", "weather in são paulo?", "ca.pem", 0, true},
      {"10 MB body", "weather in huge?"},
      {"redirect loop", "weather in loop?"},
      {"trickling server", "weather in trickle?"},
      {"dropped connection", "weather in drop?"},
      {"not found status", "weather in missing?"},
      {"rate limited", "weather in busy?"},
      {"server error", "weather in bad500?"},
  };
  const std::string proxy = "http://127.0.0.1:" + std::to_string(plain_port_);
  for (const Case& c : cases) {
    // libcurl reads these variables itself. A no_proxy from the machine could bypass the proxy
    // under test, and a proxy from it could disturb the other cases, so the guards last through
    // the lookup.
    ScopedEnv no_proxy("no_proxy", nullptr), no_proxy_upper("NO_PROXY", nullptr);
    ScopedEnv https_proxy("https_proxy", c.through_refusing_proxy ? proxy.c_str() : nullptr);
    ScopedEnv https_proxy_upper("HTTPS_PROXY", nullptr), all_proxy("ALL_PROXY", nullptr),
        all_proxy_lower("all_proxy", nullptr);
    FakeClock clock;
    CurlHttps https = client(c.ca, c.port);
    // New caches for each case: several ask the same question, and an earlier result must not
    // answer a later one.
    WeatherCaches caches;
    Weather weather{clock, https, nullptr, {"127.0.0.1", "127.0.0.1", "127.0.0.1"}, caches};
    bool saved = false;
    weather.save_place = [&](const Place&) { saved = true; };
    const WeatherOutcome out = weather.lookup(c.question);
    EXPECT_TRUE(std::holds_alternative<Unreachable>(out)) << c.name << ": outcome " << out.index();
    // A failed search must not replace the place the user has saved.
    EXPECT_FALSE(saved) << c.name;
  }
  // The service answered and knows no such place.
  FakeClock clock;
  CurlHttps https = client();
  WeatherCaches caches;
  Weather weather{clock, https, nullptr, {"127.0.0.1", "127.0.0.1", "127.0.0.1"}, caches};
  const WeatherOutcome out = weather.lookup("weather in nowhere?");
  ASSERT_TRUE(std::holds_alternative<PlaceNotFound>(out)) << "outcome " << out.index();
  // The name is reported without the question's other words or its question mark.
  EXPECT_EQ(std::get<PlaceNotFound>(out).name, "nowhere");
}

}  // namespace
}  // namespace purrwick::testing

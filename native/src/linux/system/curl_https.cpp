#include "linux/system/curl_https.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "text/unicode.h"
#include "util/c_handle.h"

namespace purrwick::linux_platform {
namespace {

struct Body {
  std::string bytes;
  bool capped = false;  // we stopped reading: not a network failure
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  body->bytes.append(data, n);
  if (body->bytes.size() > kHttpsBodyCap) {
    body->capped = true;
    return CURL_WRITEFUNC_ERROR;  // ends the transfer; the rest is never read
  }
  return n;
}

// A bare host name: what may stand between "https://" and ":port" without changing what the
// URL means.
bool plain_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (unsigned char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// An absolute path with its query, already escaped: printable ASCII without spaces or a
// fragment.
bool plain_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (unsigned char c : path)
    if (c <= 0x20 || c >= 0x7f || c == '#') return false;
  return true;
}

}  // namespace

CurlHttps::CurlHttps(CurlHttpsOptions options) : options_(std::move(options)) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpsResponse CurlHttps::get(std::string_view host, std::string_view path) {
  if (!plain_host(host) || !plain_path(path)) return NoAnswer{};
  const CHandle<CURL, curl_easy_cleanup> curl(curl_easy_init());
  if (!curl) return NoAnswer{};
  CURL* c = curl.get();
  const std::string url =
      "https://" + std::string(host) + ":" + std::to_string(options_.port) + std::string(path);
  Body body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Purrwick");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Resolution and connection (with the TLS handshake) share one limit in libcurl: the two
  // phase limits together.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 2 * options_.phase_limit_ms);
  // Sending and receiving: an exchange where nothing moves for one phase limit is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, options_.phase_limit_ms / 1000));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options_.total_limit_ms);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpsReadChunk));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  // libcurl adds "Accept: */*" on its own; the request carries only what HTTP needs (the host)
  // and the user agent. A header named with nothing after its colon is dropped, not sent.
  const CHandle<curl_slist, curl_slist_free_all> headers(curl_slist_append(nullptr, "Accept:"));
  if (!headers) return NoAnswer{};
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode done = curl_easy_perform(c);
  long status = 0;
  if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;

  if (done == CURLE_UNSUPPORTED_PROTOCOL && status >= 300 && status < 400) {
    // A redirect away from https is not followed: the redirect is the answer.
    return HttpStatus{static_cast<std::uint32_t>(status)};
  }
  // Anything but our own cap means the answer did not arrive whole: a dropped connection, a
  // time-out, a refused certificate.
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && body.capped)) return NoAnswer{};
  if (!is_valid_utf8(body.bytes)) return NoAnswer{};
  if (status >= 200 && status <= 299) return std::move(body.bytes);
  if (status < 0 || status > 0xffffffffL) status = 0;
  return HttpStatus{static_cast<std::uint32_t>(status)};
}

}  // namespace purrwick::linux_platform

// One blocking HTTPS GET of one path on one host: the body of a 2xx answer, or why there is
// none. Every call is self-contained (nothing is reused between calls) and safe from any
// thread; no caller holds a lock while it runs.
//
//   HttpsResponse r = https.get("api.example.org", "/v1/thing?x=1");
//   if (const std::string* body = https_body(r)) ...
//   else if (https_status(r) == 429) ...      // the service refused: rate limit
//   else if (https_no_answer(r)) ...          // nothing usable came back: try again later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace purrwick {

// No usable answer: no connection, a failed or timed-out exchange, a body cut off by the
// network, or bytes that are not UTF-8.
struct NoAnswer {
  bool operator==(const NoAnswer&) const = default;
};
// An answer whose status is outside 200 to 299 (0 when the status could not be read).
struct HttpStatus {
  std::uint32_t code = 0;
  bool operator==(const HttpStatus&) const = default;
};

// The body text (valid UTF-8, at most kHttpsBodyCap plus one read), or an error.
using HttpsResponse = std::variant<std::string, NoAnswer, HttpStatus>;

inline constexpr std::size_t kHttpsReadChunk = 2048;
inline constexpr std::size_t kHttpsBodyCap = 65536;  // reading stops once the body exceeds it

inline const std::string* https_body(const HttpsResponse& r) { return std::get_if<0>(&r); }
inline bool https_no_answer(const HttpsResponse& r) { return r.index() == 1; }
// The status of an HttpStatus answer; none (-1) for a body or no answer.
inline std::int64_t https_status(const HttpsResponse& r) {
  const HttpStatus* s = std::get_if<2>(&r);
  return s ? static_cast<std::int64_t>(s->code) : -1;
}

class Https {
 public:
  virtual ~Https() = default;
  // `host` is a bare host name (no scheme, port or path); `path` is absolute, query included,
  // already escaped for a URL. Blocks until the answer is read or the exchange gives up.
  virtual HttpsResponse get(std::string_view host, std::string_view path) = 0;
};

}  // namespace purrwick

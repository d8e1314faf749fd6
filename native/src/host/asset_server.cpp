/*
 * Turns a request path into a response: stored bytes, a content type and, for mark-up, a security
 * policy. serve_asset fills the style nonce into the page first, because whether a placeholder was
 * found decides if the policy names the nonce. page_policy then extends the base policy through
 * add_sources, once for scripts and once for styles. The caller supplies the nonce, so the page
 * and its policy carry the same one.
 */
#include "host/asset_server.h"

#include <array>
#include <random>

#include "util/base64.h"

namespace purrwick {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool is_markup(std::string_view key) { return ends_with(key, ".html") || ends_with(key, ".htm"); }

// Adds sources to the end of one directive of the policy.
std::string add_sources(std::string_view policy, std::string_view directive,
                        std::string_view sources) {
  if (sources.empty()) return std::string(policy);
  std::string out;
  std::size_t start = 0;
  // After a trailing ';' start equals the size; substr allows that and yields an empty last part,
  // so the policy's text is copied through unchanged.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view part = policy.substr(start, end - start);
    const std::size_t lead = part.find_first_not_of(' ');
    const std::string_view trimmed = lead == std::string_view::npos ? "" : part.substr(lead);
    out += part;
    // The name must be followed by a space or the end, so "script-src" does not match
    // "script-src-elem". A directive the policy lacks is not added, and its sources are then
    // dropped.
    if (trimmed.substr(0, directive.size()) == directive &&
        (trimmed.size() == directive.size() || trimmed[directive.size()] == ' ')) {
      out += ' ';
      out += sources;
    }
    if (end == policy.size()) break;
    out += ';';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".wav", "audio/wav"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The comparison is case-sensitive: "a.png" gives image/png, while "A.PNG" falls through to the
  // general binary type.
  for (const auto& [ext, type] : kTypes)
    if (ends_with(key, ext)) return std::string(type);
  return "application/octet-stream";
}

std::string page_policy(std::string_view base, const std::vector<std::string>& script_digests,
                        std::string_view style_nonce) {
  std::string digests;
  for (const auto& d : script_digests) {
    if (!digests.empty()) digests += ' ';
    digests += d;
  }
  std::string policy = add_sources(base, "script-src", digests);
  if (!style_nonce.empty())
    policy = add_sources(policy, "style-src", "'nonce-" + std::string(style_nonce) + "'");
  return policy;
}

std::string new_style_nonce() {
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  // Each draw supplies four bytes, lowest first, so four draws fill the 16.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t v = random();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(v >> (j * 8));
  }
  return base64_encode(bytes.data(), bytes.size());
}

AssetResponse serve_asset(const AssetTable& assets, std::string_view base_policy,
                          std::string_view path, std::string_view style_nonce) {
  AssetResponse r;
  auto body = assets.read(path);
  if (!body) {
    // Returns with the policy left empty, even when the missing path ends in ".html".
    r.status = 500;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "asset not found: " + std::string(path);
    return r;
  }
  r.content_type = content_type_for(path);
  r.body = std::move(*body);
  if (!is_markup(path)) return r;

  bool nonced = false;
  // The search resumes just past the inserted nonce, so inserted text is never scanned again and
  // the loop ends whatever the nonce contains.
  for (std::size_t at = r.body.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = r.body.find(kStyleNoncePlaceholder, at + style_nonce.size())) {
    r.body.replace(at, kStyleNoncePlaceholder.size(), style_nonce);
    nonced = true;
  }
  // Mark-up without a placeholder still gets the script digests, but its style sources stay as the
  // base policy has them.
  r.policy = page_policy(base_policy, assets.script_digests(path), nonced ? style_nonce : "");
  return r;
}

}  // namespace purrwick

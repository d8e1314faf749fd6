// libFuzzer target for the update check's answer: any body read from the update host gives a
// stored answer with a version and a place to get it, or a refusal, and version comparison is
// an order.
#include <string>

#include "fuzz_check.h"
#include "online/latest_version.h"
#include "online/update_check.h"
#include "text/unicode.h"

using purrwick::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = purrwick::fuzz::as_text(data, size);
  for (std::string_view running : {"0.0.0", "3.1.0", "999999999999999999999.1"}) {
    auto latest = purrwick::read_published(body, running, "https://product.example/");
    if (!latest) {
      require(!latest.error().empty(), "a refused answer without a message");
      continue;
    }
    require(!latest->version.empty(), "an answer stored without a version");
    require(!latest->url.empty(), "an answer stored without a url");
    require(purrwick::is_valid_utf8(latest->version) && purrwick::is_valid_utf8(latest->url),
            "an answer stored that is not UTF-8");
    require(latest->newer == purrwick::version_is_newer(latest->version, running),
            "newer said otherwise than the comparison");
    // What the pages are sent reads as JSON text of its own.
    require(purrwick::is_valid_utf8(purrwick::latest_version_json(*latest)), "the page's answer");
  }

  // The body's first line against the rest, as two versions: never both newer than the other,
  // and none newer than itself.
  const std::size_t cut = body.find('\n');
  const std::string_view a = body.substr(0, cut);
  const std::string_view b = cut == std::string_view::npos ? body : body.substr(cut + 1);
  require(!(purrwick::version_is_newer(a, b) && purrwick::version_is_newer(b, a)),
          "two versions each newer than the other");
  require(!purrwick::version_is_newer(a, a), "a version newer than itself");
  const std::string query = purrwick::version_for_query(a);
  require(query.size() <= 32, "a query version longer than 32");
  return 0;
}

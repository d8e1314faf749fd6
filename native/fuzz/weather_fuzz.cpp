// libFuzzer target for the weather services' answers (place search, reverse geocoding,
// forecast) and the place a chat question names: any body gives a place within range, a label,
// a forecast or none, never a crash.
#include <cmath>
#include <string>

#include "fuzz_check.h"
#include "online/weather_rules.h"
#include "text/unicode.h"

using purrwick::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = purrwick::fuzz::as_text(data, size);

  purrwick::PlaceSearchAnswer search = purrwick::read_place_search(body);
  if (search.place) {
    require(search.answered, "a place from a body that is no answer");
    const purrwick::FoundPlace& p = *search.place;
    require(!p.label.empty() && purrwick::is_valid_utf8(p.label), "a place's label");
    require(std::isfinite(p.latitude) && std::fabs(p.latitude) <= 90, "a place's latitude");
    require(std::isfinite(p.longitude) && std::fabs(p.longitude) <= 180, "a place's longitude");
    // The place found is asked for next: its request paths are written whatever it holds.
    (void)purrwick::forecast_path(p.latitude, p.longitude);
    (void)purrwick::reverse_geocode_path(p.latitude, p.longitude);
    (void)purrwick::forecast_key(p.latitude, p.longitude);
  }

  const std::string label = purrwick::read_reverse_label(body);
  require(!label.empty() && purrwick::is_valid_utf8(label), "a reverse label");

  if (auto f = purrwick::read_forecast(body)) {
    for (double v : {f->temperature, f->feels_like, f->wind, f->high, f->low}) {
      require(std::isfinite(v), "a forecast figure that is not finite");
    }
    require(f->humidity <= 100, "a humidity above 100");
    require(!f->rain_chance || *f->rain_chance <= 100, "a rain chance above 100");
    require(!purrwick::weather_word(f->weather_code).empty(), "a weather code without a word");
  }

  // The same bytes as a chat question: the place it names, and the search for it.
  const std::string place = purrwick::place_text(purrwick::place_words(body));
  const std::string path = purrwick::place_search_path(place);
  for (char c : purrwick::encode_query_value(place)) {
    require(c > 0x20 && c < 0x7f && c != '&' && c != '#' && c != '=', "a query value unescaped");
  }
  require(path.find('#') == std::string::npos, "a search path with a fragment");
  return 0;
}

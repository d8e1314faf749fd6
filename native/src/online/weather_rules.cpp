/*
 * Holds the text rules around the weather requests: finding a place in a question, building
 * request paths and reading replies. A question becomes lowercase trimmed words, and the place is
 * picked by its position around a few key words. Replies pass through small helpers that accept
 * null and chain, so an absent or mistyped member becomes none, and each reader decides which gaps
 * are fatal and which get a default. Forecast requests and the cache key round coordinates alike,
 * so equal keys mean equal requests. Nothing here keeps state between calls.
 */
#include "online/weather_rules.h"

#include <array>
#include <cmath>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "json/source.h"
#include "platform/locator.h"
#include "text/join.h"
#include "text/unicode.h"

namespace purrwick {
namespace {

// Goes by Unicode properties instead of ASCII ranges; otherwise trimming "bogotá!" would cut the á
// along with the exclamation mark.
bool is_alphanumeric(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(u, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// A JSON number as a finite double; none for anything else (also for numbers too large to
// hold, which the reader keeps as infinities).
std::optional<double> finite_number(const nlohmann::json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// The pointer refers into the document, so it is valid only while that document lives unchanged.
// Null means no such member or no object at all.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The emptiness test has to come first, since indexing a const array out of range is undefined.
const nlohmann::json* first_element(const nlohmann::json* v) {
  if (!v || !v->is_array() || v->empty()) return nullptr;
  return &(*v)[0];
}

// The trimmed text of a string member when it is not empty.
std::optional<std::string> trimmed_text(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  std::string t(trim_white_space(v->get_ref<const std::string&>()));
  if (t.empty()) return std::nullopt;
  return t;
}

// A percentage: rounded half away from zero, held within 0 to 100.
std::uint8_t percent_of(double d) {
  const double r = std::round(d);
  // Written as a negation so that NaN gives 0 too. Both bounds are settled before the cast,
  // because converting an out-of-range double to an 8-bit integer is undefined.
  if (!(r > 0)) return 0;
  if (r >= 100) return 100;
  return static_cast<std::uint8_t>(r);
}

std::string two_decimals(double d) { return fmt::format("{:.2f}", d); }

// The first result of a place search answer, or none.
std::optional<FoundPlace> first_place(const nlohmann::json& doc) {
  const nlohmann::json* first = first_element(member(doc, "results"));
  if (!first) return std::nullopt;
  auto name = trimmed_text(*first, "name");
  if (!name) return std::nullopt;
  std::optional<std::string> region = trimmed_text(*first, "admin1");
  // A region that repeats the name is dropped and the country tried in its place, under the same
  // test. A city named Singapore in the country Singapore is thus labelled just "Singapore".
  if (region == name) region.reset();
  if (!region) {
    region = trimmed_text(*first, "country");
    if (region == name) region.reset();
  }
  auto lat = finite_number(member(*first, "latitude"));
  auto lon = finite_number(member(*first, "longitude"));
  // A result without usable coordinates counts as no place, however good its name.
  if (!lat || !lon || !valid_position(*lat, *lon)) return std::nullopt;
  FoundPlace place;
  place.label = region ? *name + ", " + *region : *name;
  place.latitude = *lat;
  place.longitude = *lon;
  return place;
}

}  // namespace

std::vector<std::string> place_words(std::string_view text) {
  // Lowercased first because the key words and fillers are compared in lowercase. All offsets
  // below refer to this copy, whose byte length may differ from the input's.
  const std::string lower = to_lower_full(text);
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    // One white-space-separated piece: [start, end) in bytes.
    std::size_t start = pos;
    while (start < lower.size()) {
      // next_char moves the index it is given, so a scratch copy is advanced and taken over only
      // when the character belongs to the run.
      std::size_t next = start;
      if (!is_white_space(next_char(lower, next))) break;
      start = next;
    }
    std::size_t end = start;
    while (end < lower.size()) {
      std::size_t next = end;
      if (is_white_space(next_char(lower, next))) break;
      end = next;
    }
    pos = end;
    // Trim what is neither letter nor digit at both ends.
    std::string_view piece(lower.data() + start, end - start);
    std::size_t first = 0, last = 0;  // the kept bytes [first, last)
    bool any = false;
    for (std::size_t i = 0; i < piece.size();) {
      // The start is noted before next_char moves past the character. Only the ends are trimmed:
      // "(saint-denis)?" keeps its inner hyphen and becomes "saint-denis".
      const std::size_t at = i;
      if (is_alphanumeric(next_char(piece, i))) {
        if (!any) first = at;
        any = true;
        last = i;
      }
    }
    // A piece of punctuation alone gives no word, nor does the empty piece left by trailing white
    // space.
    if (any) words.emplace_back(piece.substr(first, last - first));
  }
  return words;
}

bool is_weather_filler(std::string_view word) {
  static constexpr std::array<std::string_view, 14> kFiller{
      "today", "todays", "now", "tonight", "tomorrow", "the", "weather",
      "what", "whats", "is", "how", "hows", "current", "like"};
  for (auto f : kFiller)
    if (f == word) return true;
  return false;
}

// Fillers are dropped wherever they stand, not only at the ends, and the order of the rest is
// kept.
std::vector<std::string> place_after(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (const auto& w : words)
    if (!is_weather_filler(w)) kept.push_back(w);
  return kept;
}

// Words after the first "in", "at" or "for" win: "what is the weather in new york today" gives
// "new york". Failing that, the words before "weather" are taken. An empty result means no place
// was named, and the lookup then turns to the current position.
std::string place_text(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "in" || words[i] == "at" || words[i] == "for") {
      std::string after =
          join(place_after({words.begin() + static_cast<long>(i) + 1, words.end()}), " ");
      if (!after.empty()) return after;
      // Only the first such word is tried. In "paris weather for tomorrow" nothing but filler
      // follows "for", so the second rule finds "paris".
      break;
    }
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "weather") return join(place_after({words.begin(), words.begin() + static_cast<long>(i)}), " ");
  }
  return {};
}

std::string encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned bytes, since a negative char would give a negative index into kHex.
  // Multi-byte characters are escaped byte by byte: "são" becomes "s%C3%A3o".
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string place_search_path(std::string_view place) {
  // One result is requested because first_place reads no further than the first.
  return fmt::format("/v1/search?name={}&count=1&language=en&format=json",
                     encode_query_value(trim_white_space(place)));
}

std::string reverse_geocode_path(double latitude, double longitude) {
  return fmt::format("/data/reverse-geocode-client?latitude={}&longitude={}&localityLanguage=en",
                     two_decimals(latitude), two_decimals(longitude));
}

std::string forecast_path(double latitude, double longitude) {
  // With a single forecast day, the first element of each daily array is today's value;
  // read_forecast relies on that.
  return fmt::format(
      "/v1/forecast?latitude={}&longitude={}"
      "&current=temperature_2m,relative_humidity_2m,apparent_temperature,weather_code,"
      "wind_speed_10m&daily=temperature_2m_max,temperature_2m_min,precipitation_probability_max"
      "&timezone=auto&forecast_days=1",
      two_decimals(latitude), two_decimals(longitude));
}

std::string forecast_key(double latitude, double longitude) {
  return two_decimals(latitude) + "," + two_decimals(longitude);
}

PlaceSearchAnswer read_place_search(std::string_view body) {
  // A body cut at the cap, a proxy's or a portal's page: not the service's word on the place.
  auto doc = json::parse_json(body);
  if (!doc || !doc->is_object()) return {};
  // Answered without a place means the service knows no usable match, which the lookup words
  // differently from a failed request.
  return {true, first_place(*doc)};
}

std::string read_reverse_label(std::string_view body) {
  auto doc = json::parse_json(body);
  if (!doc) return std::string(kWhereYouAre);
  std::optional<std::string> locality = trimmed_text(*doc, "city");
  // An empty or blank "city" falls through to "locality" just like a missing one, because
  // trimmed_text gives none for both.
  if (!locality) locality = trimmed_text(*doc, "locality");
  if (!locality) return std::string(kWhereYouAre);
  std::optional<std::string> region = trimmed_text(*doc, "principalSubdivision");
  if (region == locality) region.reset();
  // Reached when the subdivision is missing or repeats the locality, so the country fills the
  // second half of the label.
  if (!region) region = trimmed_text(*doc, "countryName");
  return region ? *locality + ", " + *region : *locality;
}

std::optional<Forecast> read_forecast(std::string_view body) {
  auto doc = json::parse_json(body);
  if (!doc) return std::nullopt;
  const nlohmann::json* current = member(*doc, "current");
  const nlohmann::json* daily = member(*doc, "daily");
  if (!current || !daily) return std::nullopt;
  auto temperature = finite_number(member(*current, "temperature_2m"));
  auto high = finite_number(first_element(member(*daily, "temperature_2m_max")));
  auto low = finite_number(first_element(member(*daily, "temperature_2m_min")));
  // These three values are required; without any one of them there is no forecast, and the caller
  // treats the reply as a failed request.
  if (!temperature || !high || !low) return std::nullopt;
  Forecast f;
  f.temperature = *temperature;
  f.high = *high;
  f.low = *low;
  // A missing felt temperature takes the measured one, so the report never shows an invented 0
  // degrees here.
  f.feels_like = finite_number(member(*current, "apparent_temperature")).value_or(*temperature);
  if (auto h = finite_number(member(*current, "relative_humidity_2m"))) f.humidity = percent_of(*h);
  if (const nlohmann::json* code = member(*current, "weather_code");
      code && code->is_number_unsigned()) {
    // Clamped before narrowing, since 65536 would otherwise wrap to 0 and read as "clear".
    // Negative or fractional codes do not get this far and leave the field at its default.
    f.weather_code = static_cast<std::uint16_t>(std::min<std::uint64_t>(code->get<std::uint64_t>(), 65535));
  }
  f.wind = finite_number(member(*current, "wind_speed_10m")).value_or(0);
  // Left unset when missing, so an unknown chance of rain is not mistaken for 0 percent.
  if (auto r = finite_number(first_element(member(*daily, "precipitation_probability_max"))))
    f.rain_chance = percent_of(*r);
  return f;
}

std::string_view weather_word(std::uint16_t code) {
  switch (code) {
    case 0: return "clear";
    case 1: return "mostly clear";
    case 2: return "partly cloudy";
    case 3: return "overcast";
    case 45: case 48: return "foggy";
    case 51: case 53: case 55: return "drizzle";
    case 56: case 57: return "freezing drizzle";
    case 61: return "light rain";
    case 63: return "rain";
    case 65: return "heavy rain";
    case 66: case 67: return "freezing rain";
    case 71: return "light snow";
    case 73: return "snow";
    case 75: return "heavy snow";
    case 77: return "snow grains";
    case 80: return "light showers";
    case 81: return "showers";
    case 82: return "heavy showers";
    case 85: case 86: return "snow showers";
    case 95: return "thunderstorm";
    case 96: case 99: return "thunderstorm with hail";
    // Catches the codes without a word of their own, the clamped 65535 among them, so the
    // description is never empty.
    default: return "unsettled";
  }
}

}  // namespace purrwick

// The weather lookup's rules that need no network: which place a question names, how the
// requests are written, and how the services' answers are read. Every answer from outside is
// checked here before a number of it is converted or used in a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purrwick {

// Today's weather at one pair of coordinates, in the forecast service's default units.
struct Forecast {
  double temperature = 0;
  double feels_like = 0;
  double wind = 0;
  double high = 0;
  double low = 0;
  std::uint16_t weather_code = 0;
  std::uint8_t humidity = 0;
  std::optional<std::uint8_t> rain_chance;
  bool operator==(const Forecast&) const = default;
};

// A place the search found: its label ("name, region" or the name alone) and coordinates.
struct FoundPlace {
  std::string label;
  double latitude = 0;
  double longitude = 0;
  bool operator==(const FoundPlace&) const = default;
};

// The words of a question for finding a place: lower-cased, split at white space, each word
// stripped of everything but letters and digits at both ends; empty words dropped.
std::vector<std::string> place_words(std::string_view text);
bool is_weather_filler(std::string_view word);
// The words of a run that are not filler words, in order.
std::vector<std::string> place_after(const std::vector<std::string>& words);
// The place a question names ("weather in new york today?" -> "new york"), or empty.
std::string place_text(const std::vector<std::string>& words);

// A query value: ASCII letters, digits, "-", ".", "_" and "~" as they are, a space as "+",
// every other byte of the UTF-8 form as %XX.
std::string encode_query_value(std::string_view text);

// The three request paths, coordinates with two decimals.
std::string place_search_path(std::string_view place);
std::string reverse_geocode_path(double latitude, double longitude);
std::string forecast_path(double latitude, double longitude);
// The forecast cache's key, "{:.2},{:.2}".
std::string forecast_key(double latitude, double longitude);

// What a place search answered. `answered` when the body is the service's JSON object: only
// then does a missing place mean the service knows none by that name. `place` is the first
// result, none when there are no results, the name is empty or the coordinates are missing or
// out of range.
struct PlaceSearchAnswer {
  bool answered = false;
  std::optional<FoundPlace> place;
};
PlaceSearchAnswer read_place_search(std::string_view body);
// The label of a reverse-geocoding answer; "Where you are" when it names no locality.
std::string read_reverse_label(std::string_view body);
inline constexpr std::string_view kWhereYouAre = "Where you are";
// Today's forecast, or none when a required field is missing.
std::optional<Forecast> read_forecast(std::string_view body);

// The word for a weather interpretation code ("partly cloudy"); "unsettled" for others.
std::string_view weather_word(std::uint16_t code);

}  // namespace purrwick

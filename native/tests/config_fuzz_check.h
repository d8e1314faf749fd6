// What must hold for any input text handed to the config reader: shared by the fuzz-style
// unit test and the libFuzzer target (native/fuzz/).
#pragma once

#include <regex>
#include <string>
#include <string_view>

#include "config/config.h"
#include "json/source.h"

namespace purrwick::fuzz {

// Returns an empty text when every property holds, else what failed.
inline std::string check_config_text(std::string_view text) {
  static const std::regex positioned(".+ at line [1-9][0-9]* column [0-9]+");
  Result<Config> read = config_from_json_text(text);
  if (!read) {
    if (!std::regex_match(read.error(), positioned)) return "unpositioned message: " + read.error();
  } else {
    // A record that was read is written and read back unchanged (the legacy field apart).
    Config expected = *read;
    expected.focus.reset();
    for (const std::string& written : {config_to_json(*read), config_to_pretty_json(*read)}) {
      Result<Config> again = config_from_json_text(written);
      if (!again) return "written form does not read: " + again.error();
      if (!(*again == expected)) return "written form reads differently: " + written;
    }
  }
  Result<nlohmann::json> value = json::parse_json(text);
  if (!value) {
    if (!std::regex_match(value.error(), positioned)) return "unpositioned message: " + value.error();
    return {};
  }
  Result<Config> from_value = config_from_value(*value);
  if (!from_value) {
    static const std::regex position_at_end(".* at line [0-9]+ column [0-9]+");
    if (std::regex_match(from_value.error(), position_at_end)) {
      return "positioned message for a value: " + from_value.error();
    }
  } else if (read && !(*from_value == *read)) {
    return "text and value readers disagree";
  }
  return {};
}

}  // namespace purrwick::fuzz

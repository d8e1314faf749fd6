// A command's answer as it travels to the page's script (host_bridge.js reads it back): "1"
// and the JSON reply, or "0", the error's code name, ":" and the error text. Code names are
// lower-case words and underscores, so the first ":" ends the code; the text is left as it is.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace purrwick {

inline std::string bridge_text(std::string_view json) {
  std::string out = "1";
  out += json;
  return out;
}

inline std::string bridge_text(const Error& error) {
  std::string out = "0";
  out += error_code_name(error.code);
  out += ':';
  out += error.message;
  return out;
}

}  // namespace purrwick

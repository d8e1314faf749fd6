#include "util/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace purrwick {

bool debug_setting_on(const char* value) {
  return value && *value && std::string_view(value) != "0";
}

bool diagnostics_on() {
  static const bool on = debug_setting_on(std::getenv(kDebugSetting));
  return on;
}

void diagnose(std::string_view where, std::string_view what) noexcept {
  if (!diagnostics_on()) return;
  // One write per line, so that lines of several threads do not interleave.
  std::fprintf(stderr, "purrwick: %.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
}

std::string caught_exception_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

void diagnose_caught(std::string_view where) noexcept {
  if (!diagnostics_on() || !std::current_exception()) return;
  try {
    diagnose(where, "dropped " + caught_exception_text());
  } catch (...) {
    // Not even the text could be made: nothing more is told.
  }
}

}  // namespace purrwick

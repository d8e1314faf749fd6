#include "linux/system/webkit_env.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace purrwick::linux_platform {
namespace {

// The variables set here, for user_environment() to leave out.
struct SetHere {
  std::mutex lock;
  std::vector<std::string> names;
};

SetHere& set_here() {
  static SetHere state;
  return state;
}

}  // namespace

void set_for_webkit(const char* name, const char* value) {
  SetHere& state = set_here();
  std::lock_guard<std::mutex> hold(state.lock);
  if (std::getenv(name) != nullptr) return;
  if (::setenv(name, value, 0) == 0) state.names.emplace_back(name);
}

std::vector<std::string> user_environment() {
  SetHere& state = set_here();
  std::lock_guard<std::mutex> hold(state.lock);
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(state.names.begin(), state.names.end(), name) == state.names.end())
      out.emplace_back(text);
  }
  return out;
}

}  // namespace purrwick::linux_platform

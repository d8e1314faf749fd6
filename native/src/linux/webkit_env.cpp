/*
 * Sets environment variables for WebKit's processes and can list the environment without them.
 * set_for_webkit() records the names it sets, and user_environment() leaves those out, both under
 * one lock.
 */
#include "linux/webkit_env.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace purrwick::linux_platform {
namespace {

std::mutex& names_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& names() {
  static std::vector<std::string> set_here;
  return set_here;
}

}  // namespace

void set_for_webkit(const char* name, const char* value) {
  std::lock_guard<std::mutex> hold(names_lock());
  // A variable found here is not recorded, so it stays in the user's list.
  if (std::getenv(name) != nullptr) return;
  if (::setenv(name, value, 0) == 0) names().emplace_back(name);
}

std::vector<std::string> user_environment() {
  std::lock_guard<std::mutex> hold(names_lock());
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // Whole names are compared: a recorded FOO does not hide FOOBAR=1.
    const std::string_view name = text.substr(0, text.find('='));
    bool ours = false;
    for (const std::string& n : names()) ours = ours || n == name;
    if (!ours) out.emplace_back(text);
  }
  return out;
}

}  // namespace purrwick::linux_platform

// A sign-in registration for tests: an optional entry, a settable program path, settable
// failures, and the writes it was asked for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace purrwick::testing {

class FakeAutostart : public Autostart {
 public:
  bool enabled() override { return entry.has_value(); }
  Result<std::string> program_path() override {
    if (!path_error.empty()) return fail(path_error);
    return path;
  }
  Status set(const std::optional<std::string>& program) override {
    writes.push_back(program);
    if (!set_error.empty()) return fail(set_error);
    entry = program;
    return {};
  }

  std::optional<std::string> entry;  // the registration's program, when one exists
  std::string path = "/usr/bin/purrwick";
  std::string path_error;
  std::string set_error;
  std::vector<std::optional<std::string>> writes;
};

}  // namespace purrwick::testing

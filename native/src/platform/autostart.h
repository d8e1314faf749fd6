// Starting the program when the user signs in: one registration that names the program file,
// which anyone may have written. Failures are told as texts the settings page can show.
#pragma once

#include <optional>
#include <string>

#include "util/result.h"

namespace purrwick {

class Autostart {
 public:
  virtual ~Autostart() = default;

  // Whether a registration exists, whoever wrote it and whatever it says.
  virtual bool enabled() = 0;
  // The full path of the running program file, when it may register itself; otherwise the
  // reason as text.
  virtual Result<std::string> program_path() = 0;
  // With a path, (re)writes the registration to start that program; without one, removes it
  // (a missing registration is not an error).
  virtual Status set(const std::optional<std::string>& program_path) = 0;
};

}  // namespace purrwick

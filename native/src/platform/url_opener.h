// Opening a link with the user's own web browser, as a new process that is not awaited.
#pragma once

#include <string>

namespace purrwick {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Starts the system's URL handler with the link as its one argument (never through a shell);
  // false when it could not be started.
  virtual bool open(const std::string& url) = 0;
};

}  // namespace purrwick

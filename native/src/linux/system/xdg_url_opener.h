// Opening links with the desktop's own handler: xdg-open, started directly (no shell) with the
// link as its one argument; its end is waited for on a short-lived thread, never by the caller.
#pragma once

#include <string>

#include "platform/url_opener.h"

namespace purrwick::linux_platform {

class XdgUrlOpener : public UrlOpener {
 public:
  explicit XdgUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool open(const std::string& url) override;

 private:
  std::string program_;
};

}  // namespace purrwick::linux_platform

// A link handler for tests: records the links it was asked to open.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/url_opener.h"

namespace purrwick::testing {

class FakeUrlOpener : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    std::lock_guard l(m);
    opened.push_back(url);
    return result;
  }
  std::mutex m;
  std::vector<std::string> opened;
  bool result = true;
};

}  // namespace purrwick::testing

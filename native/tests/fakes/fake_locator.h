// A position source for tests: gives `fix` and counts how often it was asked.
#pragma once

#include <atomic>
#include <optional>

#include "platform/locator.h"

namespace purrwick::testing {

class FakeLocator : public Locator {
 public:
  std::optional<Position> locate(Millis limit) override {
    ++calls;
    last_limit = limit;
    return fix;
  }

  std::optional<Position> fix;  // set before use
  std::atomic<int> calls = 0;
  Millis last_limit{0};
};

}  // namespace purrwick::testing

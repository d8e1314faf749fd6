// The position from GeoClue, the desktop's location service, over D-Bus. Where the service
// does not run, or the user's location agent refuses, there is no position. Every call is
// bounded by the limit it is given, D-Bus calls included.
#pragma once

#include <string>

#include "platform/locator.h"

namespace purrwick::linux_platform {

class GeoClueLocator final : public Locator {
 public:
  // `bus_address` empty: the system bus, where GeoClue lives; tests give a bus of their own.
  explicit GeoClueLocator(std::string bus_address = {}) : bus_address_(std::move(bus_address)) {}
  std::optional<Position> locate(Millis limit) override;

 private:
  std::string bus_address_;
};

}  // namespace purrwick::linux_platform

// "set_view" {tag, x, y, width, height}: the part of its page the overlay's view shows now, in
// page pixels, as the page sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace purrwick::linux_platform {

struct ViewPart {
  std::uint32_t tag = 0, x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ViewPart&) const = default;
};

// The part `args_json` names, or none unless it is an object with each of the five keys once,
// each a whole number from 0 to the tag limit (host/view_tag.h), in a strict JSON text; other
// keys are left alone.
// Whether the part fits the overlay is the painter's to say.
std::optional<ViewPart> view_part_of(std::string_view args_json);

}  // namespace purrwick::linux_platform

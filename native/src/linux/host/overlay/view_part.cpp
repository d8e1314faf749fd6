/*
 * Turns the JSON arguments of a page's message into a ViewPart, using the field table below to
 * drive the record reader, with a check before the parse and another after it.
 */
#include "linux/host/overlay/view_part.h"

#include <array>

#include "host/view_tag.h"
#include "json/record.h"

template <>
struct purrwick::json::RecordTraits<purrwick::linux_platform::ViewPart> {
  using ViewPart = purrwick::linux_platform::ViewPart;
  static constexpr std::string_view name = "ViewPart";
  static constexpr auto fields = std::to_array({
      json::field<&ViewPart::tag>("tag", json::kRequired),
      json::field<&ViewPart::x>("x", json::kRequired),
      json::field<&ViewPart::y>("y", json::kRequired),
      json::field<&ViewPart::width>("width", json::kRequired),
      json::field<&ViewPart::height>("height", json::kRequired),
  });
};

namespace purrwick::linux_platform {

std::optional<ViewPart> view_part_of(std::string_view args_json) {
  // The object form only: the record reader would also take the five numbers as a list.
  const auto first = args_json.find_first_not_of(" \t\r\n");
  // Empty or all-blank text gives npos, which must be ruled out before indexing; " [1,2,3,4,5]"
  // stops here at its bracket.
  if (first == std::string_view::npos || args_json[first] != '{') return std::nullopt;
  auto part = json::from_text<ViewPart>(args_json);
  if (!part) return std::nullopt;
  // One limit bounds all five numbers, not just the tag. Zeros pass here, but show_overlay_part
  // refuses a zero tag, width or height.
  for (const std::uint32_t n : {part->tag, part->x, part->y, part->width, part->height})
    if (n > kViewTagLimit) return std::nullopt;
  return *part;
}

}  // namespace purrwick::linux_platform

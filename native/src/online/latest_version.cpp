/*
 * Serialises the update answer through a table that ties each JSON key to a struct member, so a
 * key renamed here changes what the pages receive.
 */
#include "online/latest_version.h"

#include "json/record.h"

namespace purrwick {
namespace json {

template <>
struct RecordTraits<LatestVersion> {
  static constexpr std::string_view name = "LatestVersion";
  static constexpr auto fields = std::to_array({
      field<&LatestVersion::version>("version", kRequired),
      field<&LatestVersion::url>("url", kRequired),
      field<&LatestVersion::newer>("newer", kRequired),
  });
};

}  // namespace json

std::string latest_version_json(const LatestVersion& latest) { return json::to_json(latest); }

}  // namespace purrwick

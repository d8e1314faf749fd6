/*
 * Describes WatchStatus to the JSON layer as a table of fields, then sends the resulting text as
 * an event.
 */
#include "patrol/status.h"

#include <array>

#include "json/record.h"

namespace purrwick::json {

// Must stay above the to_json call below, since a template cannot be specialized after its first
// implicit instantiation.
template <>
struct RecordTraits<WatchStatus> {
  static constexpr std::string_view name = "WatchStatus";
  static constexpr auto fields = std::to_array({
      field<&WatchStatus::watching>("watching", kRequired),
      field<&WatchStatus::label>("label", kRequired),
      field<&WatchStatus::remaining>("remaining", kRequired),
  });
};

}  // namespace purrwick::json

namespace purrwick {

std::string watch_status_json(const WatchStatus& status) { return json::to_json(status); }

Status emit_status(Services& app, const WatchStatus& status) {
  return app.host->emit_to("pet", "status", watch_status_json(status));
}

}  // namespace purrwick

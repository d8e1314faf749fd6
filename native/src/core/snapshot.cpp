#include "core/snapshot.h"

#include "core/snapshot_json.h"

namespace purrwick {

std::string snapshot_to_json(const Snapshot& snapshot) { return json::to_json(snapshot); }

bool shows_same_page(const Snapshot& sent, const Snapshot& seen, bool seen_address_known) {
  return sent.window == seen.window && sent.title == seen.title &&
         (!seen_address_known || sent.url == seen.url);
}

std::string bust_to_json(const Bust& bust) { return json::to_json(bust); }

Result<Snapshot> snapshot_from_value(const nlohmann::json& value) {
  return json::from_value<Snapshot>(value);
}

Status emit_bust(Services& app, const Bust& bust) {
  return app.host->emit("bust", bust_to_json(bust));
}

}  // namespace purrwick

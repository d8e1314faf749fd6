#include "core/snapshot.h"

#include "core/snapshot_json.h"

namespace purrwick {

std::string snapshot_to_json(const Snapshot& snapshot) { return json::to_json(snapshot); }

bool shows_same_page(const Snapshot& sent, const Snapshot& seen, bool addresses_known) {
  // A window that is no browser has no address: its title is all there is to tell by.
  const bool by_address = addresses_known && !(sent.url.empty() && seen.url.empty());
  return sent.window == seen.window &&
         (by_address ? sent.url == seen.url : sent.title == seen.title);
}

std::string bust_to_json(const Bust& bust) { return json::to_json(bust); }

Result<Snapshot> snapshot_from_value(const nlohmann::json& value) {
  return json::from_value<Snapshot>(value);
}

Status emit_bust(Services& app, const Bust& bust) {
  return app.host->emit("bust", bust_to_json(bust));
}

}  // namespace purrwick

#include "patrol/status.h"

#include "json/writer.h"

namespace purrwick {

std::string watch_status_json(const WatchStatus& status) {
  json::Writer w;
  w.begin_object();
  w.key("watching").value(status.watching);
  w.key("label").value(status.label);
  w.key("remaining").value(status.remaining);
  w.end_object();
  return w.take();
}

Status emit_status(App& app, const WatchStatus& status) {
  return app.host->emit_to("pet", "status", watch_status_json(status));
}

}  // namespace purrwick

#include "online/latest_version.h"

#include "json/writer.h"

namespace purrwick {

std::string latest_version_json(const LatestVersion& latest) {
  json::Writer w;
  w.begin_object();
  w.key("version").value(latest.version);
  w.key("url").value(latest.url);
  w.key("newer").value(latest.newer);
  w.end_object();
  return w.take();
}

}  // namespace purrwick

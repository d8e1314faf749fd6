#include "core/services.h"

namespace purrwick {

Services worker_view(const Services& app) {
  Services worker = app;
  worker.desktop = nullptr;
  worker.autostart = nullptr;
  // A task does not post tasks; and a worker holding the runner could end up destroying it on
  // its own thread, joining itself.
  worker.tasks = nullptr;
  return worker;
}

WorkArea work_area(Desktop* desktop) {
  if (desktop) {
    if (auto area = desktop->work_area()) return *area;
  }
  return WorkArea{0, 0, 1920, 1080};
}

}  // namespace purrwick

#include "core/services.h"

namespace purrwick {

Services worker_view(Services& app) {
  Services worker = app;
  worker.main_thread = &main_handle(app);
  worker.desktop = nullptr;
  worker.autostart = nullptr;
  // A task does not post tasks; and a worker holding the runner could end up destroying it on
  // its own thread, joining itself.
  worker.tasks = nullptr;
  return worker;
}

Services& main_handle(Services& app) { return app.main_thread ? *app.main_thread : app; }

WorkArea work_area(Desktop* desktop) {
  if (desktop) {
    if (auto area = desktop->work_area()) return *area;
  }
  return WorkArea{0, 0, 1920, 1080};
}

}  // namespace purrwick

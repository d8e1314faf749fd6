/*
 * Replaces a failed desktop read with a fixed area, sparing callers a failure path.
 */
#include "core/app.h"

namespace purrwick {

WorkArea work_area(Desktop& desktop) {
  if (auto area = desktop.work_area()) return *area;
  return WorkArea{0, 0, 1920, 1080};
}

}  // namespace purrwick

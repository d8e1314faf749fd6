// The program: builds the manifest on a start-up thread, builds the GTK host with the setup
// step and the command handler, wires the real system services into the application handle
// and runs the loop until an exit request with a code goes through.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"
#include "app/commands.h"
#include "app/setup.h"
#include "app/startup.h"
#include "host/manifest.h"
#include "host/page_store.h"
#include "linux/system/alsa_sound.h"
#include "linux/desktop/atspi_accessibility.h"
#include "linux/system/curl_https.h"
#include "linux/system/geoclue_locator.h"
#include "linux/host/gtk_host.h"
#include "linux/system/proc_machine.h"
#include "linux/system/startup_thread.h"
#include "linux/system/system_clock.h"
#include "linux/desktop/x11_desktop.h"
#include "linux/system/xdg_autostart.h"
#include "linux/system/xdg_url_opener.h"
#include "online/update_thread.h"
#include "patrol/mouse_watch.h"
#include "patrol/watcher.h"

namespace {

using namespace purrwick;
namespace lp = purrwick::linux_platform;

constexpr std::size_t kStartupStack = 8 * 1024 * 1024;
// The exit code of a start that failed before the loop ran (no thread, no manifest, no host).
constexpr int kStartFailed = 101;

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  _exit(code);
}

[[noreturn]] void run(int argc, char** argv) {
  // The manifest, on a start-up thread of its own.
  std::optional<Result<AppManifest>> built;
  if (!lp::run_on_thread_with_stack(kStartupStack,
                                    [&] { built.emplace(build_app_context(embedded_assets())); })) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    end_process(kStartFailed);
  }
  if (!built || !built->ok()) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 built ? built->error().c_str() : "no result");
    end_process(kStartFailed);
  }
  const AppManifest manifest = std::move(built->value());

  Services app;
  app.args.assign(argv, argv + argc);
  SetupPlan plan;
  plan.manifest = &manifest;
  plan.threads = {watch_loop, mouse_watch_loop, update_check_loop};

  lp::GtkHostOptions options;
  options.setup = [&] { return setup(app, plan); };
  options.command_handler = [&](CommandCall call) { invoke_handler(app, std::move(call)); };
  auto host = lp::GtkHost::build(manifest, std::move(options));
  if (!host) {
    std::fprintf(stderr, "error building Purrwick: %s\n", host.error().c_str());
    end_process(kStartFailed);
  }

  // The system services; the display is open now, so X11 clients come after the host.
  lp::SystemClock clock;
  std::unique_ptr<Desktop> desktop = lp::open_x11_desktop();
  app.host = host->get();
  app.clock = &clock;
  app.desktop = desktop.get();
  app.new_desktop = [] { return lp::open_x11_desktop(); };
  app.new_accessibility = lp::atspi_factory();
  app.sound = lp::make_alsa_sound();
  app.tasks = std::make_shared<TaskRunner>();
  app.machine = std::make_shared<lp::ProcMachine>();
  app.autostart = std::make_shared<lp::XdgAutostart>();
  app.url_opener = std::make_shared<lp::XdgUrlOpener>();
  app.https = std::make_shared<lp::CurlHttps>();
  app.locator = std::make_shared<lp::GeoClueLocator>();

  const int code = (*host)->run([&](RunEvent& event) { on_run_event(app, event); });
  end_process(code);
}

}  // namespace

int main(int argc, char** argv) { run(argc, argv); }

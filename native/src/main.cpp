// The program: builds the manifest on a start-up thread, builds the GTK host with the setup
// step and the command handler, wires the real system services into the application handle
// and runs the loop until an exit request with a code goes through.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"
#include "app/commands.h"
#include "app/setup.h"
#include "app/startup.h"
#include "app/windows.h"
#include "core/actions.h"
#include "host/manifest.h"
#include "host/page_store.h"
#include "linux/system/alsa_sound.h"
#include "linux/desktop/atspi_accessibility.h"
#include "linux/system/curl_https.h"
#include "linux/system/geoclue_locator.h"
#include "linux/host/gtk_host.h"
#include "linux/system/proc_machine.h"
#include "linux/system/single_instance.h"
#include "linux/system/startup_thread.h"
#include "linux/system/system_clock.h"
#include "linux/system/user_folders.h"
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
// A later start that did not hand its command line over, or could not run beside the one that
// runs.
constexpr int kNotHandedOver = 1;
// How long a later start waits for the running program, which may itself be starting.
constexpr std::chrono::seconds kHandoverPatience{20};

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  _exit(code);
}

// One program per config folder: a later start on the same display hands its command line to
// the running one and ends with 0; one on another display ends with a message that names the
// display where the cat runs. The running program's claim is returned, to be served once it is
// set up.
std::unique_ptr<lp::InstanceServer> claim_or_hand_over(const std::vector<std::string>& args) {
  const char* display = std::getenv("DISPLAY");
  const lp::InstancePlace place{lp::user_config_folder(kAppIdentifier).value_or("."),
                                lp::runtime_folder(), display ? display : "",
                                lp::user_config_anchor()};
  lp::QuitWait quitting;
  quitting.say = [](std::chrono::milliseconds patience) {
    std::fprintf(
        stderr, "purrwick: the running program is quitting; waiting up to %lld s for it to end\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(patience).count()));
  };
  auto claim = lp::claim_instance(place, args, kHandoverPatience, quitting);
  using Outcome = lp::InstanceClaim::Outcome;
  switch (claim.outcome) {
    case Outcome::HandedOver:
      end_process(0);
    case Outcome::Unanswered:
      std::fprintf(stderr, "purrwick: already running, but %s\n", claim.error.c_str());
      end_process(kNotHandedOver);
    case Outcome::OtherDisplay:
      std::fprintf(stderr,
                   "purrwick: already running on %s%s with the same config folder (%s); quit it "
                   "there before starting it here\n",
                   claim.display.empty() ? "no display" : "display ", claim.display.c_str(),
                   place.config_folder.c_str());
      end_process(kNotHandedOver);
    case Outcome::Blocked:
      std::fprintf(stderr,
                   "purrwick: cannot take the lock that keeps one program per config "
                   "folder: %s\n",
                   claim.error.c_str());
      end_process(kNotHandedOver);
    case Outcome::Unchecked:
      std::fprintf(stderr, "purrwick: cannot look for a running copy: %s\n", claim.error.c_str());
      return nullptr;
    case Outcome::First:
      if (!claim.error.empty()) std::fprintf(stderr, "purrwick: %s\n", claim.error.c_str());
      break;
  }
  return std::move(claim.server);
}

[[noreturn]] void run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  // Before anything is built, so that a later start shows nothing of its own.
  std::unique_ptr<lp::InstanceServer> instance = claim_or_hand_over(args);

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
  app.main_thread = &app;  // every copy made for another thread finds the main one
  app.args = args;
  // From the moment the program decides to end, a later start waits for it to go.
  if (instance) app.exit_decided = [server = instance.get()] { server->stop_accepting(); };
  SetupPlan plan;
  plan.manifest = &manifest;
  plan.threads = {watch_loop, mouse_watch_loop, update_check_loop, follow_work_area_loop};

  lp::GtkHostOptions options;
  options.setup = [&] {
    Status done = setup(app, plan);
    // Later starts are answered once there is a settings window to bring forward.
    if (done && instance) {
      Services* handle = &app;
      instance->serve([handle](std::vector<std::string> handed) {
        (void)handle->host->post_to_main(
            [handle, handed = std::move(handed)] { on_second_start(*handle, handed); });
      });
    }
    return done;
  };
  options.command_handler = [&](CommandCall call) { invoke_handler(app, std::move(call)); };
  // A session's end (logout, a terminal's ^C or hang-up) is a Quit; a display gone leaves no
  // loop, only the kept changes to write.
  options.on_end_signal = [&] { exit_app(app); };
  options.on_display_lost = [&] { (void)write_kept_changes(app); };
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

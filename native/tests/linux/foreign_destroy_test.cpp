// Another program destroys one of the host's windows (XDestroyWindow from its own connection,
// as `xdotool windowclose` does): the requests GTK had already made for the window fail, and
// the process must live on, with the window forgotten as if it had been closed.
// The program's own headers first: X11's macros (None, Status) would break them.
#include <gtest/gtest.h>
#include <glib.h>

#include "host/manifest.h"
#include "linux/desktop/x11_errors.h"
#include "linux/host/gtk_host.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>
#include <string>

namespace purrwick {
const AssetTable& host_test_assets();  // generated from tests/linux/pages
}

namespace purrwick::linux_platform {
namespace {

// The window with this title anywhere in the tree (a window manager's frame holds it).
::Window find_titled(Display* d, ::Window under, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, under, &name) && name) {
    const bool match = title == name;
    XFree(name);
    if (match) return under;
  }
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find_titled(d, children[i], title);
  if (children) XFree(children);
  return found;
}

struct DestroyRun {
  GtkHost* host = nullptr;
  Display* other = nullptr;  // the other program's connection
  ::Window target = 0;
  int polls = 0;
  bool destroyed = false;
  std::optional<int> trapped_code;
  unsigned ignored_after = 0;
  bool closed = false;
  bool forgotten = false;
};

TEST(GtkHostForeignDestroy, TheProcessLivesOnAndTheWindowIsForgotten) {
  auto manifest = build_app_context(host_test_assets());
  ASSERT_TRUE(manifest.ok());
  DestroyRun run;
  run.other = XOpenDisplay(nullptr);
  ASSERT_NE(run.other, nullptr);

  GtkHostOptions options;
  options.command_handler = [](CommandCall call) { call.reply->resolve("null"); };
  options.setup = [&]() -> Result<void> {
    WindowOptions window;
    window.label = "settings";
    window.page = "/bridge.html";
    window.title = "destroyed from outside";
    window.inner_size = LogicalSize{400, 300};
    auto w = run.host->create_window(window);
    if (!w) return fail(w.error());
    return {};
  };
  auto built = GtkHost::build(*manifest, std::move(options));
  ASSERT_TRUE(built.ok()) << built.error();
  run.host = built->get();
  watch_x_errors(run.other);  // windows come and go under the search

  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<DestroyRun*>(data);
        if (++r->polls > 300) {
          r->host->request_exit(7);
          return G_SOURCE_REMOVE;
        }
        if (!r->destroyed) {
          r->target = find_titled(r->other, DefaultRootWindow(r->other), "destroyed from outside");
          if (!r->target) return G_SOURCE_CONTINUE;
          XWindowAttributes a{};
          if (!XGetWindowAttributes(r->other, r->target, &a) || a.map_state != IsViewable)
            return G_SOURCE_CONTINUE;
          XDestroyWindow(r->other, r->target);
          XSync(r->other, False);
          r->destroyed = true;
          // GTK has not heard of it yet: what it sends for the window now fails, inside one of
          // our traps (which keeps its error) and outside (which must not end the process).
          Display* gtk = gdk_x11_display_get_xdisplay(gdk_display_get_default());
          {
            GdkErrorTrap trap(gtk);
            XMapWindow(gtk, r->target);
            XSync(gtk, False);
            r->trapped_code = trap.pop();
          }
          const unsigned before = ignored_gtk_x_errors();
          XMapWindow(gtk, r->target);
          XChangeProperty(gtk, r->target, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>("x"), 1);
          XSync(gtk, False);
          r->ignored_after = ignored_gtk_x_errors() - before;
          return G_SOURCE_CONTINUE;
        }
        if (r->closed) {
          r->forgotten = r->host->window("settings") == nullptr;
          r->host->request_exit(0);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &run);
  const int code = run.host->run([&](RunEvent& e) {
    if (e.kind == RunEvent::Kind::WindowClosed && e.label == "settings") run.closed = true;
    if (e.kind == RunEvent::Kind::ExitRequested && !e.exit_code) e.prevent_exit = true;
  });
  forget_x_errors(run.other);
  XCloseDisplay(run.other);
  ASSERT_TRUE(run.destroyed) << "the window never came up";
  EXPECT_EQ(code, 0) << "the lost window was never reported closed";
  EXPECT_EQ(run.trapped_code, BadWindow);
  EXPECT_GE(run.ignored_after, 2u);
  EXPECT_TRUE(run.closed);
  EXPECT_TRUE(run.forgotten);
}

}  // namespace
}  // namespace purrwick::linux_platform

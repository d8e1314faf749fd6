// Keys typed at the note popup the moment it is asked for, on its first showing: the real host,
// the real hit-box and the real note page, a plain window of another program in front, and a
// double click and the user's line typed with XTest as a hand would, starting 50 ms after the
// second click. Every round builds the popup anew, so each is a first showing; what the page
// stores (the add_note it sends on Enter) is the line as typed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/windows.h"
#include "host/manifest.h"
#include "host/page_store.h"
#include "linux/host/gtk_host.h"
#include "linux/x11_test_window.h"
// After the program's headers: Xlib's Status macro would shadow the program's own Status.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace purrwick::linux_platform {
namespace {

using namespace std::chrono_literals;

constexpr int kBoxX = 300, kBoxY = 600, kBoxW = 200, kBoxH = 150;

// A hand at the keyboard and the mouse, on a connection of its own.
class Hand {
 public:
  Hand() : d_(XOpenDisplay(nullptr)) {}
  ~Hand() { XCloseDisplay(d_); }
  void double_click(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(d_, 1, True, CurrentTime);
      XTestFakeButtonEvent(d_, 1, False, CurrentTime);
      XFlush(d_);
      if (i == 0) std::this_thread::sleep_for(100ms);
    }
  }
  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d_, sym);
    XTestFakeKeyEvent(d_, code, True, CurrentTime);
    XFlush(d_);
    std::this_thread::sleep_for(15ms);
    XTestFakeKeyEvent(d_, code, False, CurrentTime);
    XFlush(d_);
  }
  // Lower-case letters and spaces, a key every `gap`.
  void type(const std::string& text, std::chrono::milliseconds gap) {
    for (char c : text) {
      const std::string name = c == ' ' ? "space" : std::string(1, c);
      key(XStringToKeysym(name.c_str()));
      std::this_thread::sleep_for(gap);
    }
  }

 private:
  Display* d_;
};

GtkWidget* popup_widget() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::string(title) == "Purrwick — Note") found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

TEST(KeyHold, TheFirstShowingOfThePopupKeepsEveryKeyTypedAtOnce) {
  ASSERT_TRUE(testing::window_manager_present()) << "this test needs a window manager";
  auto manifest = build_app_context(embedded_assets());
  ASSERT_TRUE(manifest.ok());
  // The speeds of a quick and a slow typist, each several times over.
  const std::vector<std::chrono::milliseconds> gaps{40ms, 120ms, 60ms, 200ms, 80ms, 150ms};
  const std::string line = "this note is typed";
  std::vector<std::string> stored;
  std::atomic<int> round_ready{0};  // the round whose double click may come
  GtkHost* host = nullptr;
  testing::TestWindow plain("a plain window", 40, 120, 300, 200);

  GtkHostOptions options;
  options.command_handler = [&](CommandCall call) {
    if (call.name == "add_note") {
      stored.push_back(nlohmann::json::parse(call.args_json).value("text", ""));
      call.reply->resolve("[]");
      // The popup goes, so that the next round shows a new one for the first time.
      if (GtkWidget* w = popup_widget()) gtk_widget_destroy(w);
      if (stored.size() == gaps.size()) {
        host->request_exit(0);
      } else {
        plain.activate();
        round_ready = static_cast<int>(stored.size());
      }
      return;
    }
    call.reply->resolve("null");
  };
  options.setup = [&]() -> Status {
    HitboxOptions box;
    box.window_class = "PurrwickHitbox";
    box.title = "Purrwick hitbox";
    box.x = kBoxX, box.y = kBoxY, box.width = kBoxW, box.height = kBoxH;
    box.on_input = [&](HitInput input) {
      if (input != HitInput::LeftDouble) return;
      // As the program does: the popup is asked for a moment after the double click.
      g_timeout_add(
          120,
          [](gpointer h) -> gboolean {
            auto* gtk_host = static_cast<GtkHost*>(h);
            auto w = gtk_host->create_window(note_window_options());
            if (w) {
              (void)(*w)->set_position(kBoxX - 70, kBoxY - 210);
              (void)(*w)->show();
              (void)(*w)->focus();
            }
            return G_SOURCE_REMOVE;
          },
          host);
    };
    auto made = host->create_hitbox(std::move(box));
    if (!made) return fail(made.error());
    return {};
  };
  auto built = GtkHost::build(*manifest, std::move(options));
  ASSERT_TRUE(built.ok()) << built.error();
  host = built->get();
  plain.activate();

  std::atomic<bool> stop{false};
  std::thread hand_thread([&] {
    Hand hand;
    for (int round = 0; round < static_cast<int>(gaps.size()) && !stop; ++round) {
      while (round_ready < round && !stop) std::this_thread::sleep_for(10ms);
      std::this_thread::sleep_for(500ms);  // the plain window has the focus again
      hand.double_click(kBoxX + kBoxW / 2, kBoxY + kBoxH / 2);
      std::this_thread::sleep_for(50ms);
      hand.type(line, gaps[round]);
      hand.key(XK_Return);
    }
  });
  const guint deadline = g_timeout_add_seconds(
      120,
      [](gpointer h) {
        static_cast<GtkHost*>(h)->request_exit(7);
        return G_SOURCE_REMOVE;
      },
      host);
  const int code = host->run([](RunEvent& e) {
    if (e.kind == RunEvent::Kind::ExitRequested && !e.exit_code) e.prevent_exit = true;
  });
  stop = true;
  hand_thread.join();
  g_source_remove(deadline);
  EXPECT_EQ(code, 0) << "not every round stored a note";
  EXPECT_EQ(stored, std::vector<std::string>(gaps.size(), line));
}

}  // namespace
}  // namespace purrwick::linux_platform

// Keys typed the moment the note popup is asked for, before it can take them, are kept and
// handed on in the order they were typed once it can. Two stages, one after the other:
//
//  - X11KeyHold: from the double click on the hit-box until the popup (or another window) has
//    the X focus, the hit-box holds the keyboard (an X grab of its own window) and keeps what is
//    typed; it then hands the keys on, with XTest, to the window that has the focus.
//  - PageKeyHold: a window that has the X focus still loses the keys that reach its page before
//    the page knows it has the focus (the page hears of the focus a moment later, and on its
//    first showing the first key or two went nowhere). The popup keeps the keys it is given
//    until its page says that a text field of it has the focus (the host's own script tells,
//    host_bridge.js), and gives them to its view then.
//
// Both run on the main thread. The one place where the window manager has a say is fenced in
// WindowManagerDetour (key_hold.cpp): on the way to the popup some window managers park the
// focus on a window of their own for a moment, which must not end the hold.
#pragma once

#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;
typedef struct _GdkEventKey GdkEventKey;

namespace purrwick::linux_platform {

// The message the host's script sends when a text field of the page has the focus in a focused
// window (the command bridge hands it to the window, never to the program).
inline constexpr const char* kKeysReadyMessage = "__keys_ready";

class X11KeyHold {
 public:
  // `display` is GTK's Display*, `grab_window` the X window that holds the keyboard.
  X11KeyHold(void* display, unsigned long grab_window)
      : display_(display), grab_window_(grab_window) {}
  ~X11KeyHold();
  X11KeyHold(const X11KeyHold&) = delete;
  X11KeyHold& operator=(const X11KeyHold&) = delete;

  // From the press (its server time) that asks for the popup; nothing when the focus is already
  // in one of this program's windows, which then takes the keys as typed.
  void start(unsigned long time);
  bool holding() const { return holding_; }
  // A key event the server gave the grab window.
  void take(unsigned keycode, bool press);

 private:
  struct Key {
    unsigned keycode;
    bool press;
  };
  bool over();
  void let_go();
  void hand_on(std::size_t from);
  // Takes in the key events the server gave the grab window that are not read yet.
  void read_held();
  // The keys pressed and not released in what is held.
  std::vector<unsigned> keys_down() const;
  static int poll(void* self);  // a GSourceFunc

  void* display_;  // Display*
  unsigned long grab_window_;
  bool holding_ = false;
  unsigned long focus_before_ = 0;
  unsigned long focus_seen_ = 0;  // where the focus was at the last look
  long long focus_seen_since_us_ = 0;
  long long started_us_ = 0;
  unsigned poll_source_ = 0;
  std::vector<Key> held_;
};

class PageKeyHold {
 public:
  // Holds the keys given to `window` (a GtkWindow holding a web view) until page_ready.
  explicit PageKeyHold(GtkWidget* window);
  ~PageKeyHold();
  PageKeyHold(const PageKeyHold&) = delete;
  PageKeyHold& operator=(const PageKeyHold&) = delete;

  // The page says a text field of it has the focus: what is held goes to the view now, and
  // what comes after goes straight on until the window loses the focus or is hidden.
  void page_ready();
  // The window is being destroyed: nothing more to hand on.
  void forget();

 private:
  static int on_key(GtkWidget*, GdkEventKey* event, PageKeyHold* self);
  static int on_focus_out(GtkWidget*, GdkEvent*, PageKeyHold* self);
  static void on_unmap(GtkWidget*, PageKeyHold* self);
  static int on_deadline(void* self);  // a GSourceFunc
  void hand_on();
  void drop_held();

  GtkWidget* window_;
  bool ready_ = false;
  unsigned deadline_ = 0;
  std::vector<GdkEvent*> held_;
};

}  // namespace purrwick::linux_platform

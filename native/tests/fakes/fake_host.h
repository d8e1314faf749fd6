// A host for tests: windows that record their calls, events recorded in order, posted work
// queued until the test runs it, exit requests recorded.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"

namespace purrwick::testing {


// Equality compares all three strings exactly, so two payloads holding the same JSON with
// different spacing or key order count as different events.
struct EmittedEvent {
  std::string target;  // a window label, or "*" for every window
  std::string name;
  std::string payload;  // JSON text
  bool operator==(const EmittedEvent&) const = default;
};

class FakeHostWindow : public Window {
 public:
  // The parameter is moved into the member first, and `visible` then reads `this->options`,
  // because the plain name would mean the moved-from parameter. This relies on `options` being
  // declared before `visible`.
  FakeHostWindow(WindowOptions options) : options(std::move(options)), visible(this->options.visible) {}
  const std::string& label() const override { return options.label; }
  Status show() override { return record("show", [&] { visible = true; }); }
  Status hide() override { return record("hide", [&] { visible = false; }); }
  // Leaves no entry in `calls` and ignores `fail_calls`; only `fail_visibility` makes it fail.
  Result<bool> is_visible() override {
    if (fail_visibility) return fail("visibility unknown");
    return visible;
  }
  Status focus() override { return record("focus", [] {}); }
  Status unminimise() override { return record("unminimise", [] {}); }
  Status set_position(std::int32_t x, std::int32_t y) override {
    return record("position", [&] { position = {x, y}; });
  }
  Status set_size(std::int32_t w, std::int32_t h) override {
    return record("size", [&] { size = {w, h}; });
  }
  Status set_ignore_cursor(bool ignore) override {
    return record("ignore_cursor", [&] { ignores_cursor = ignore; });
  }
  std::optional<double> scale_factor() override { return scale; }

  WindowOptions options;
  bool visible = false;
  bool ignores_cursor = false;
  std::pair<std::int32_t, std::int32_t> position{0, 0};
  std::pair<std::int32_t, std::int32_t> size{0, 0};
  std::optional<double> scale = 1.0;
  bool fail_calls = false;  // every call but is_visible fails
  bool fail_visibility = false;
  std::vector<std::string> calls;

 private:
  // Logs the call before deciding its outcome, and applies the change only on success. With
  // `fail_calls` set, show() adds "show" to `calls`, returns "show failed" and leaves `visible` as
  // it was.
  template <class F>
  Status record(const char* what, F apply) {
    calls.push_back(what);
    if (fail_calls) return fail(std::string(what) + " failed");
    apply();
    return {};
  }
};

class FakeTrayItem : public TrayMenuItem {
 public:
  void set_text(std::string t) override {
    std::lock_guard l(m);
    text = std::move(t);
    // Counts every call, even one that sets the same text again; set_checked does not count here.
    ++changes;
  }
  void set_checked(bool c) override {
    std::lock_guard l(m);
    checked = c;
  }
  std::mutex m;
  std::string text;
  bool checked = false;
  int changes = 0;
};

class FakeHitbox : public Hitbox {
 public:
  struct Placement {
    std::int32_t x, y, w, h;
    bool operator==(const Placement&) const = default;
  };
  Status move(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
    // The thread is checked before anything is recorded, so a call from another thread fails and
    // leaves no trace in `moves`.
    if (std::this_thread::get_id() != main) return fail("the hit-box is the main thread's");
    moves.push_back({x, y, w, h});
    // A refused move has already been added, so `moves` lists attempts from the main thread, not
    // only successes.
    if (fail_move) return fail("move refused");
    return {};
  }
  Status capture_pointer() override {
    if (std::this_thread::get_id() != main) return fail("the hit-box is the main thread's");
    ++captures;
    captured = true;
    return {};
  }
  void release_pointer() override {
    // With no status to return, a call from another thread is dropped silently: `captured` stays
    // set and `releases` does not grow.
    if (std::this_thread::get_id() != main) return;
    ++releases;
    captured = false;
  }

  HitboxOptions options;
  // A default id matches no running thread, so move and capture fail until create_hitbox fills
  // this in.
  std::thread::id main;  // the host's main thread: the one that made the host
  std::vector<Placement> moves;
  bool fail_move = false;
  bool captured = false;
  int captures = 0, releases = 0;
};

class FakeHost : public Host {
 public:
  Result<Window*> create_window(const WindowOptions& options) override {
    std::lock_guard l(m);
    // Recorded ahead of the failure check, so `created` also holds the options of windows that
    // could not be made.
    created.push_back(options);
    if (fail_create.count(options.label)) return fail("cannot create " + options.label);
    auto& slot = windows[options.label];
    // Creating a label again destroys the earlier window, so pointers to it dangle. A creation
    // that fails returns sooner and leaves the earlier window alone.
    slot = std::make_unique<FakeHostWindow>(options);
    return static_cast<Window*>(slot.get());
  }
  Window* window(std::string_view label) override { return find(label); }
  // The pointer is borrowed from `windows` and lasts until close() or a new window with the same
  // label. The lock covers only the lookup, not later use of the window.
  FakeHostWindow* find(std::string_view label) {
    std::lock_guard l(m);
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second.get();
  }
  // Closing a window the way a user would.
  void close(std::string_view label) {
    std::lock_guard l(m);
    windows.erase(std::string(label));
  }

  Status emit(std::string_view event, std::string payload) override {
    // Takes no lock here, since emit_to locks `m` and a std::mutex must not be locked twice by one
    // thread.
    return emit_to("*", event, std::move(payload));
  }
  Status emit_to(std::string_view label, std::string_view event, std::string payload) override {
    std::lock_guard l(m);
    // Stored before `fail_emit` is looked at, so a failed emit still shows up in take_events().
    events.push_back({std::string(label), std::string(event), std::move(payload)});
    if (fail_emit) return fail("emit failed");
    return {};
  }
  std::vector<EmittedEvent> take_events() {
    std::lock_guard l(m);
    auto out = std::move(events);
    // A moved-from vector has no guaranteed contents; clearing it makes the next batch start
    // empty.
    events.clear();
    return out;
  }

  bool post_to_main(std::function<void()> work) override {
    std::lock_guard l(m);
    // Refused work is dropped, but tasks queued earlier stay and run_posted() still runs them.
    if (loop_gone) return false;
    posted.push_back(std::move(work));
    return true;
  }
  // Runs the posted work, as the main loop would; returns how many tasks ran.
  int run_posted() {
    int n = 0;
    // The queue is looked at afresh each round, so work posted by a task runs in the same call: if
    // A is queued and posts B, the result is 2. A task that always posts itself again would never
    // let this return.
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard l(m);
        if (posted.empty()) return n;
        work = std::move(posted.front());
        posted.pop_front();
      }
      // Runs with the lock released, because the task may call back into the host, which locks
      // `m`.
      work();
      ++n;
    }
  }

  bool request_exit(int code) override {
    std::lock_guard l(m);
    exit_codes.push_back(code);
    return !loop_gone;
  }

  std::optional<std::string> config_dir() override { return dir; }

  Result<Hitbox*> create_hitbox(HitboxOptions options) override {
    // As the X11 host words it: the server's message and code, once.
    if (fail_hitbox) return fail("BadAlloc (insufficient resources for operation) (X error 11)");
    // Replaces any earlier hit-box, which invalidates pointers handed out for it.
    hitbox_window = std::make_unique<FakeHitbox>();
    hitbox_window->main = main_thread;
    hitbox_window->options = std::move(options);
    return static_cast<Hitbox*>(hitbox_window.get());
  }
  Hitbox* hitbox() override { return hitbox_window.get(); }
  // Pointer input on the hit-box window, as the window system would deliver it.
  void hit(HitInput input) {
    // The handler runs directly on the calling thread, without `m` held; input is ignored when
    // there is no hit-box or no handler.
    if (hitbox_window && hitbox_window->options.on_input) hitbox_window->options.on_input(input);
  }

  Result<std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>> create_tray(
      TrayOptions options) override {
    std::lock_guard l(m);
    if (fail_tray) return fail("no tray");
    tray = std::move(options);
    std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>> items;
    for (const auto& e : tray->menu) {
      if (e.kind == TrayMenuEntry::Kind::Separator) continue;
      auto item = std::make_shared<FakeTrayItem>();
      // Written to the field rather than through set_text, so `changes` starts at 0 and counts
      // later updates only.
      item->text = e.text;
      item->checked = e.checked;
      // Both maps share one item, so a test sees through `tray_items` what the caller does to its
      // copy. Separators get none: a menu of two entries with distinct ids and a separator yields
      // two items.
      tray_items[e.id] = item;
      items[e.id] = item;
    }
    return items;
  }

  std::mutex m;
  std::map<std::string, std::unique_ptr<FakeHostWindow>, std::less<>> windows;
  std::vector<WindowOptions> created;
  std::set<std::string> fail_create;
  std::vector<EmittedEvent> events;
  bool fail_emit = false;
  std::deque<std::function<void()>> posted;
  bool loop_gone = false;
  std::vector<int> exit_codes;
  std::optional<std::string> dir;
  // Taken when the host is constructed, so a test must build the host on the thread that will act
  // as its main thread.
  std::thread::id main_thread = std::this_thread::get_id();
  std::unique_ptr<FakeHitbox> hitbox_window;
  bool fail_hitbox = false;
  bool fail_tray = false;
  std::optional<TrayOptions> tray;
  std::map<std::string, std::shared_ptr<FakeTrayItem>> tray_items;
};

}  // namespace purrwick::testing

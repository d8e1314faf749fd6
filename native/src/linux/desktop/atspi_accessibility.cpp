#include "linux/desktop/atspi_accessibility.h"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "linux/system/gobject_ptr.h"
#include "linux/desktop/x11_desktop.h"

namespace purrwick::linux_platform {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

struct Ref {
  std::string bus;
  std::string path;
};

// One element's children. A walk is bound by round trips to the application, so requests go
// out in batches: the roles of a whole list at once, and when the walk first descends from one
// of its members, the children of every member (with their roles) at once, since the walk
// visits them all in turn.
struct Siblings {
  std::vector<Ref> refs;
  std::vector<std::optional<guint32>> roles;  // none where the request failed
  bool children_fetched = false;
  std::vector<std::shared_ptr<Siblings>> children;  // null where the request failed
};

struct Element final : AccessibleElement {
  Ref ref;
  // The list this element was found in, for its next sibling and its prefetched role.
  std::shared_ptr<Siblings> siblings;
  size_t index = 0;
  std::optional<ControlType> type;  // read once per element
};

const Element& as_element(const ElementRef& e) { return static_cast<const Element&>(*e); }
Element& as_element_mut(const ElementRef& e) { return static_cast<Element&>(*e); }

// A reply, or null where the request failed.
using Reply = GVariantPtr;

std::vector<Ref> refs_of(GVariant* array) {
  std::vector<Ref> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* bus = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(&iter, "(&s&o)", &bus, &path)) {
    // A null reference is how AT-SPI says "no object".
    if (std::string_view(path) == "/org/a11y/atspi/null") continue;
    out.push_back({bus, path});
  }
  return out;
}

std::optional<std::string> accessibility_bus_address() {
  if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) return std::string(env);
  GObjectPtr<GDBusConnection> session(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!session) return std::nullopt;
  GVariantPtr reply(g_dbus_connection_call_sync(
      session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
  session.reset();
  if (!reply) return std::nullopt;
  const char* address = nullptr;
  g_variant_get(reply.get(), "(&s)", &address);
  std::string out = address ? address : "";
  if (out.empty()) return std::nullopt;
  return out;
}

class AtspiClient final : public Accessibility {
 public:
  AtspiClient(GObjectPtr<GDBusConnection> bus, std::unique_ptr<Desktop> desktop,
              AtspiOptions options)
      : context_(g_main_context_new()),
        bus_(std::move(bus)),
        desktop_(std::move(desktop)),
        options_(options) {}

  ~AtspiClient() override { g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr); }

  AtspiClient(const AtspiClient&) = delete;
  AtspiClient& operator=(const AtspiClient&) = delete;

  // The frames the applications mark active: the registry's applications, their top-level
  // children and those children's states, each level in one batch of requests.
  std::vector<ActiveFrame> active_frames() override {
    std::vector<ActiveFrame> out;
    frames_.clear();
    auto apps = children({kRegistry, kRootPath});
    if (!apps) return out;
    std::vector<Ref> tops;
    for (const auto& list : child_lists(*apps)) {
      if (list) tops.insert(tops.end(), list->refs.begin(), list->refs.end());
    }
    std::vector<Request> asks;
    for (const Ref& t : tops) asks.push_back({&t, "GetState", "(au)"});
    std::vector<Reply> states = batch(asks);
    for (size_t i = 0; i < tops.size(); ++i) {
      if (!states[i] || !test(states_of(states[i].get()), ATSPI_STATE_ACTIVE)) continue;
      const Ref& frame = tops[i];
      ActiveFrame f;
      f.id = frame_id_of(frame.bus, frame.path);
      f.pid = app_pid(frame.bus);
      f.title = name_of(frame).value_or(std::string());
      frames_[f.id] = frame;
      out.push_back(std::move(f));
    }
    return out;
  }

  Result<ElementRef> element_for_window(WindowId window) override {
    if (is_frame_id(window)) {
      auto it = frames_.find(window);
      if (it == frames_.end()) return fail("the frame is not active");
      wake(it->second);
      auto e = std::make_shared<Element>();
      e->ref = it->second;
      return ElementRef(e);
    }
    std::uint32_t pid = desktop_->window_pid(window);
    if (pid == 0) return fail("the window has no process");
    const Facts facts{desktop_->window_title(window), desktop_->window_rect(window),
                      desktop_->foreground_window() == window};
    auto apps = children({kRegistry, kRootPath});
    if (!apps) return fail("no registry");
    for (const Ref& app : *apps) {
      if (app_pid(app.bus) != pid) continue;
      auto frames = children(app);
      if (!frames || frames->empty()) continue;
      std::optional<Ref> chosen = choose_frame(*frames, facts);
      if (!chosen) continue;
      wake(*chosen);
      auto e = std::make_shared<Element>();
      e->ref = *chosen;
      return ElementRef(e);
    }
    return fail("no accessible frame for the window");
  }

  Result<std::optional<ElementRef>> first_child(const ElementRef& element) override {
    const Element& e = as_element(element);
    std::shared_ptr<Siblings> list;
    if (e.siblings) {
      if (!e.siblings->children_fetched) fetch_children(*e.siblings);
      list = e.siblings->children[e.index];
    } else {
      std::vector<std::shared_ptr<Siblings>> lists = child_lists({e.ref});
      list = lists.front();
    }
    if (!list) return fail("children unreadable");
    if (list->refs.empty()) return std::optional<ElementRef>();
    return std::optional<ElementRef>(make(list, 0));
  }

  Result<std::optional<ElementRef>> next_sibling(const ElementRef& element) override {
    const Element& e = as_element(element);
    if (!e.siblings || e.index + 1 >= e.siblings->refs.size()) return std::optional<ElementRef>();
    return std::optional<ElementRef>(make(e.siblings, e.index + 1));
  }

  Result<bool> is_control_element(const ElementRef& element) override {
    auto type = control_type(element);
    if (!type.ok()) return fail(type.error());
    return true;
  }

  Result<ControlType> control_type(const ElementRef& element) override {
    Element& e = as_element_mut(element);
    if (e.type) return *e.type;
    std::optional<guint32> prefetched;
    if (e.siblings) prefetched = e.siblings->roles[e.index];
    guint32 role = 0;
    if (prefetched) {
      role = *prefetched;
    } else {
      Reply r = call(e.ref, kAccessible, "GetRole", nullptr, "(u)");
      if (!r) return fail("role unreadable");
      g_variant_get(r.get(), "(u)", &role);
    }
    ControlType type = ControlType::Other;
    switch (role) {
      case ATSPI_ROLE_ENTRY:
        type = ControlType::Edit;
        break;
      case ATSPI_ROLE_COMBO_BOX:
        if (has_state(e.ref, ATSPI_STATE_EDITABLE)) type = ControlType::EditableComboBox;
        break;
      case ATSPI_ROLE_PAGE_TAB:
        type = ControlType::TabItem;
        break;
      case ATSPI_ROLE_PUSH_BUTTON:
        type = ControlType::Button;
        break;
      case ATSPI_ROLE_DOCUMENT_WEB:
        type = ControlType::Document;
        break;
      default:
        break;
    }
    e.type = type;
    return type;
  }

  std::optional<std::string> name(const ElementRef& element) override {
    return name_of(as_element(element).ref);
  }

  std::optional<std::string> value(const ElementRef& element) override {
    const Ref& ref = as_element(element).ref;
    Reply text = call(ref, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)");
    if (text) {
      const char* s = nullptr;
      g_variant_get(text.get(), "(&s)", &s);
      return std::string(s ? s : "");
    }
    Reply number = property(ref, "org.a11y.atspi.Value", "CurrentValue");
    if (number && g_variant_is_of_type(number.get(), G_VARIANT_TYPE_DOUBLE)) {
      double d = g_variant_get_double(number.get());
      if (std::isfinite(d)) return fmt::format("{}", d);
    }
    return std::nullopt;
  }

  std::optional<bool> is_selected(const ElementRef& element) override {
    return has(element, ATSPI_STATE_SELECTED);
  }

  std::optional<bool> is_focused(const ElementRef& element) override {
    return has(element, ATSPI_STATE_FOCUSED);
  }

  // On show, and still in its window's tree: Chromium keeps a tab's document showing after the
  // user switched to another tab, but takes it out of the tree (it has no place in a parent).
  std::optional<bool> is_showing(const ElementRef& element) override {
    auto showing = has(element, ATSPI_STATE_SHOWING);
    if (!showing || !*showing) return showing;
    Reply r = call(as_element(element).ref, kAccessible, "GetIndexInParent", nullptr, "(i)");
    if (!r) return std::nullopt;
    gint32 index = -1;
    g_variant_get(r.get(), "(i)", &index);
    return index >= 0;
  }

  // Firefox names the address DocURL, Chromium URI.
  std::optional<std::string> document_address(const ElementRef& element) override {
    Reply r = call(as_element(element).ref, "org.a11y.atspi.Document", "GetAttributes", nullptr,
                   "(a{ss})");
    if (!r) return std::nullopt;
    const GVariantPtr dict(g_variant_get_child_value(r.get(), 0));
    for (const char* key : {"DocURL", "URI"}) {
      const char* value = nullptr;
      if (g_variant_lookup(dict.get(), key, "&s", &value) && value && *value) {
        return std::string(value);
      }
    }
    return std::nullopt;
  }

  bool same_element(const ElementRef& a, const ElementRef& b) override {
    if (!a || !b) return false;
    const Ref& x = as_element(a).ref;
    const Ref& y = as_element(b).ref;
    return x.bus == y.bus && x.path == y.path;
  }

  std::optional<Rect> bounding_rect(const ElementRef& element) override {
    return extents_of(as_element(element).ref);
  }

  void limit_calls(std::optional<Millis> limit) override { limit_ = limit; }

  // The service's hit test answers one level at a time: asked again of what it found until it
  // finds nothing deeper (a bound keeps a cycle from going on).
  std::optional<ElementRef> element_at_point(const ElementRef& within, PixelPoint point) override {
    std::optional<Ref> found;
    Ref at = as_element(within).ref;
    for (int level = 0; level < 32; ++level) {
      Reply r = call(
          at, "org.a11y.atspi.Component", "GetAccessibleAtPoint",
          g_variant_new("(iiu)", point.x, point.y, static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)),
          "((so))");
      if (!r) break;
      const char* bus = nullptr;
      const char* path = nullptr;
      g_variant_get(r.get(), "((&s&o))", &bus, &path);
      if (std::string_view(path) == "/org/a11y/atspi/null") break;
      Ref next{bus, path};
      if (next.bus == at.bus && next.path == at.path) break;
      found = next;
      at = std::move(next);
    }
    if (!found) return std::nullopt;
    auto e = std::make_shared<Element>();
    e->ref = std::move(*found);
    return ElementRef(e);
  }

  // The element's press, looked up by the action's name, since an element's first action is
  // not always it: a push button's "press", Firefox's "click", Chromium's "doDefault" (which for
  // a button is its press; a context menu is another of its actions).
  bool invoke(const ElementRef& element) override {
    const Ref& ref = as_element(element).ref;
    Reply count = property(ref, kAction, "NActions");
    if (!count || !g_variant_is_of_type(count.get(), G_VARIANT_TYPE_INT32)) return false;
    const gint32 n = std::min(g_variant_get_int32(count.get()), 16);
    std::optional<gint32> press;
    for (gint32 i = 0; i < n && !press; ++i) {
      Reply name = call(ref, kAction, "GetName", g_variant_new("(i)", i), "(s)");
      if (!name) continue;
      const char* text = nullptr;
      g_variant_get(name.get(), "(&s)", &text);
      std::string_view action(text ? text : "");
      if (action == "press" || action == "click" || action == "doDefault") press = i;
    }
    if (!press) return false;
    Reply r = call(ref, kAction, "DoAction", g_variant_new("(i)", *press), "(b)");
    if (!r) return false;
    gboolean done = FALSE;
    g_variant_get(r.get(), "(b)", &done);
    return done;
  }

 private:
  // What the X side tells of a window, to know its frame among its process's frames.
  struct Facts {
    std::string title;
    std::optional<Rect> rect;  // with the window manager's frame around it
    bool in_front = false;
  };

  // The window's frame among its process's frames (see choose_frame).
  std::optional<Ref> choose_frame(const std::vector<Ref>& frames, const Facts& facts) {
    std::vector<FrameLook> looks;
    for (const Ref& f : frames) {
      FrameLook look;
      if (facts.rect) look.extents = extents_of(f);
      if (facts.in_front) {
        if (auto st = state_set(f)) {
          look.active = test(*st, ATSPI_STATE_ACTIVE) || test(*st, ATSPI_STATE_FOCUSED);
        }
      }
      look.name = name_of(f);
      looks.push_back(std::move(look));
    }
    auto chosen = linux_platform::choose_frame(looks, facts.title, facts.rect);
    if (!chosen) return std::nullopt;
    return frames[*chosen];
  }

  std::optional<Rect> extents_of(const Ref& ref) {
    Reply r = call(ref, "org.a11y.atspi.Component", "GetExtents",
                   g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))");
    if (!r) return std::nullopt;
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(r.get(), "((iiii))", &x, &y, &w, &h);
    return Rect{x, y, x + w, y + h};
  }

  using States = std::pair<guint32, guint32>;

  ElementRef make(const std::shared_ptr<Siblings>& list, size_t index) {
    auto e = std::make_shared<Element>();
    e->ref = list->refs[index];
    e->siblings = list;
    e->index = index;
    return e;
  }

  // The wait of the next D-Bus call: the search's share when it set one, never more than the
  // client's own limit, and at least a millisecond (0 would mean GLib's default of 25 s).
  Millis call_limit() const {
    Millis limit = options_.call_timeout;
    if (limit_) limit = std::min(limit, *limit_);
    return std::max(limit, Millis(1));
  }
  std::optional<Millis> limit_;

  Reply call(const Ref& ref, const char* interface, const char* method, GVariant* params,
             const char* reply_type) {
    return Reply(g_dbus_connection_call_sync(
        bus_.get(), ref.bus.c_str(), ref.path.c_str(), interface, method, params,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<int>(call_limit().count()), nullptr, nullptr));
  }

  struct Request {
    const Ref* ref;
    const char* method;
    const char* reply_type;
  };

  // Sends the Accessible requests with a bounded number in flight and waits for every reply;
  // a failed request leaves its reply empty.
  std::vector<Reply> batch(const std::vector<Request>& requests) {
    constexpr size_t kInFlight = 32;
    struct Run {
      AtspiClient* self;
      const std::vector<Request>* requests;
      std::vector<Reply> replies;
      size_t next = 0;
      size_t pending = 0;
    };
    struct Slot {
      Run* run;
      size_t index;
    };
    Run run{this, &requests, std::vector<Reply>(requests.size())};
    std::vector<Slot> slots(requests.size());
    auto on_reply = [](GObject* source, GAsyncResult* result, gpointer data) {
      auto* slot = static_cast<Slot*>(data);
      slot->run->replies[slot->index] =
          Reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
      --slot->run->pending;
    };
    g_main_context_push_thread_default(context_.get());
    while (run.next < requests.size() || run.pending > 0) {
      while (run.next < requests.size() && run.pending < kInFlight) {
        const Request& r = requests[run.next];
        slots[run.next] = Slot{&run, run.next};
        g_dbus_connection_call(
            bus_.get(), r.ref->bus.c_str(), r.ref->path.c_str(), kAccessible, r.method, nullptr,
            G_VARIANT_TYPE(r.reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
            static_cast<int>(call_limit().count()), nullptr, on_reply, &slots[run.next]);
        ++run.next;
        ++run.pending;
      }
      g_main_context_iteration(context_.get(), TRUE);
    }
    g_main_context_pop_thread_default(context_.get());
    return std::move(run.replies);
  }

  // The children of each element, with their roles; null where the children were unreadable.
  std::vector<std::shared_ptr<Siblings>> child_lists(const std::vector<Ref>& parents) {
    std::vector<Request> asks;
    for (const Ref& p : parents) asks.push_back({&p, "GetChildren", "(a(so))"});
    std::vector<Reply> replies = batch(asks);
    std::vector<std::shared_ptr<Siblings>> lists(parents.size());
    std::vector<Request> role_asks;
    for (size_t i = 0; i < parents.size(); ++i) {
      if (!replies[i]) continue;
      auto list = std::make_shared<Siblings>();
      const GVariantPtr array(g_variant_get_child_value(replies[i].get(), 0));
      list->refs = refs_of(array.get());
      list->roles.resize(list->refs.size());
      lists[i] = std::move(list);
    }
    for (auto& list : lists) {
      if (!list) continue;
      for (const Ref& r : list->refs) role_asks.push_back({&r, "GetRole", "(u)"});
    }
    std::vector<Reply> roles = batch(role_asks);
    size_t at = 0;
    for (auto& list : lists) {
      if (!list) continue;
      for (auto& role : list->roles) {
        if (Reply& r = roles[at++]) {
          guint32 value = 0;
          g_variant_get(r.get(), "(u)", &value);
          role = value;
        }
      }
    }
    return lists;
  }

  // The children of every member of a list at once, skipping web documents, which no walk
  // enters.
  void fetch_children(Siblings& list) {
    list.children_fetched = true;
    list.children.assign(list.refs.size(), nullptr);
    std::vector<Ref> parents;
    std::vector<size_t> where;
    for (size_t i = 0; i < list.refs.size(); ++i) {
      if (list.roles[i] == static_cast<guint32>(ATSPI_ROLE_DOCUMENT_WEB)) continue;
      parents.push_back(list.refs[i]);
      where.push_back(i);
    }
    auto lists = child_lists(parents);
    for (size_t k = 0; k < lists.size(); ++k) list.children[where[k]] = std::move(lists[k]);
  }

  // A property's value, unwrapped from its variant.
  Reply property(const Ref& ref, const char* interface, const char* name) {
    Reply r = call(ref, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", interface, name), "(v)");
    if (!r) return Reply();
    GVariant* inner = nullptr;
    g_variant_get(r.get(), "(v)", &inner);
    return Reply(inner);
  }

  std::optional<std::vector<Ref>> children(const Ref& ref) {
    Reply r = call(ref, kAccessible, "GetChildren", nullptr, "(a(so))");
    if (!r) return std::nullopt;
    const GVariantPtr array(g_variant_get_child_value(r.get(), 0));
    return refs_of(array.get());
  }

  std::optional<std::string> name_of(const Ref& ref) {
    Reply r = property(ref, kAccessible, "Name");
    if (!r || !g_variant_is_of_type(r.get(), G_VARIANT_TYPE_STRING)) return std::nullopt;
    return std::string(g_variant_get_string(r.get(), nullptr));
  }

  std::optional<States> state_set(const Ref& ref) {
    Reply r = call(ref, kAccessible, "GetState", nullptr, "(au)");
    if (!r) return std::nullopt;
    return states_of(r.get());
  }

  static States states_of(GVariant* reply) {
    const GVariantPtr array(g_variant_get_child_value(reply, 0));
    States s{0, 0};
    gsize n = g_variant_n_children(array.get());
    if (n > 0) g_variant_get_child(array.get(), 0, "u", &s.first);
    if (n > 1) g_variant_get_child(array.get(), 1, "u", &s.second);
    return s;
  }

  static bool test(const States& s, AtspiStateType state) {
    unsigned bit = static_cast<unsigned>(state);
    return bit < 32 ? (s.first >> bit) & 1u : (s.second >> (bit - 32)) & 1u;
  }

  std::optional<bool> has(const ElementRef& element, AtspiStateType state) {
    auto states = state_set(as_element(element).ref);
    if (!states) return std::nullopt;
    return test(*states, state);
  }

  bool has_state(const Ref& ref, AtspiStateType state) {
    auto s = state_set(ref);
    return s && test(*s, state);
  }

  // The process behind an application's bus name; bus names are never reused on one bus.
  std::uint32_t app_pid(const std::string& bus_name) {
    if (auto it = pids_.find(bus_name); it != pids_.end()) return it->second;
    Reply r = call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)");
    guint32 pid = 0;
    if (r) g_variant_get(r.get(), "(u)", &pid);
    pids_[bus_name] = pid;
    return pid;
  }

  // Chromium builds its tree only after a client has asked a frame for its attributes.
  void wake(const Ref& frame) {
    std::string key = frame.bus + frame.path;
    if (woken_.count(key)) return;
    woken_.insert(key);
    Reply r = call(frame, kAccessible, "GetAttributes", nullptr, "(a{ss})");
  }

  GMainContextPtr context_;          // where this client's batched replies are dispatched
  GObjectPtr<GDBusConnection> bus_;  // closed and given back before the context
  std::unique_ptr<Desktop> desktop_;
  AtspiOptions options_;
  std::map<std::string, std::uint32_t> pids_;
  std::map<WindowId, Ref> frames_;  // the active frames of the last look, by id
  std::set<std::string> woken_;
};

}  // namespace

namespace {

// A title with its numbers taken out: a page that counts something in its title ("(3) Inbox")
// names its frame with a count that lags behind the window's title while it counts on.
std::string without_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c < '0' || c > '9') out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::size_t> choose_frame(const std::vector<FrameLook>& frames,
                                        std::string_view title, const std::optional<Rect>& rect) {
  // The most the frame drawn around a window (title bar, borders) may add to each edge.
  constexpr std::int64_t kDecoration = 64;
  struct Candidate {
    std::size_t index;
    std::int64_t distance;  // from the window's rectangle, the edges' gaps summed; -1: none
    bool active;
    bool named;  // the same name as the title, or one that begins with it
    bool other;  // named for another page
  };
  std::vector<Candidate> all;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameLook& f = frames[i];
    const bool named =
        f.name && (*f.name == title || (!title.empty() && f.name->starts_with(title)));
    // Named for another page: another window, whatever else it shares with this one. A name
    // that differs from the title only in its numbers is this page's, one count behind.
    const bool other = f.name && !f.name->empty() && !title.empty() && !named &&
                       without_numbers(*f.name) != without_numbers(title);
    Candidate c{i, -1, f.active, named, other};
    if (rect && f.extents && f.extents->right > f.extents->left) {
      const Rect& w = *rect;
      const Rect& e = *f.extents;
      const std::int64_t gaps[] = {std::int64_t{e.left} - w.left, std::int64_t{w.right} - e.right,
                                   std::int64_t{e.top} - w.top, std::int64_t{w.bottom} - e.bottom};
      bool inside = true;
      std::int64_t sum = 0;
      for (std::int64_t g : gaps) {
        if (g < -2 || g > kDecoration * 2) inside = false;
        sum += g < 0 ? -g : g;
      }
      if (inside) c.distance = sum;
    }
    all.push_back(c);
  }
  // By place first: only the frames nearest the window's rectangle stay in the running.
  std::int64_t nearest = -1;
  for (const auto& c : all) {
    if (c.distance >= 0 && (nearest < 0 || c.distance < nearest)) nearest = c.distance;
  }
  std::vector<const Candidate*> running;
  for (const auto& c : all) {
    const bool near = nearest < 0 || (c.distance >= 0 && c.distance <= nearest + 2);
    // A frame named for another page is no candidate, but it keeps its place: a stale active
    // state, or a window opened right over it, do not make it this window's.
    if (near && !c.other) running.push_back(&c);
  }
  // Then the active frame, then a name that matches: one frame must stand alone at the top.
  auto rank = [](const Candidate& c) { return (c.active ? 2 : 0) + (c.named ? 1 : 0); };
  const Candidate* pick = nullptr;
  bool alone = false;
  for (const Candidate* c : running) {
    if (!pick || rank(*c) > rank(*pick)) {
      pick = c;
      alone = true;
    } else if (rank(*c) == rank(*pick)) {
      alone = false;
    }
  }
  if (!pick || !alone) return std::nullopt;
  return pick->index;
}

std::unique_ptr<Accessibility> open_atspi_client(AtspiOptions options) {
  auto address = accessibility_bus_address();
  if (!address) return nullptr;
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  if (!bus) return nullptr;
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return std::make_unique<AtspiClient>(std::move(bus), open_x11_desktop(), options);
}

std::function<std::unique_ptr<Accessibility>()> atspi_factory(AtspiOptions options) {
  std::thread::id main_thread = std::this_thread::get_id();
  return [main_thread, options]() -> std::unique_ptr<Accessibility> {
    if (std::this_thread::get_id() == main_thread) return nullptr;
    return open_atspi_client(options);
  };
}

}  // namespace purrwick::linux_platform

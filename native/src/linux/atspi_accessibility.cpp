#include "linux/atspi_accessibility.h"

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

#include "linux/x11_desktop.h"

namespace purrwick::linux_platform {

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

struct Ref {
  std::string bus;
  std::string path;
};

struct Element final : AccessibleElement {
  Ref ref;
  // The list this element was found in, for its next sibling.
  std::shared_ptr<const std::vector<Ref>> siblings;
  size_t index = 0;
  std::optional<ControlType> type;  // read once per element
};

const Element& as_element(const ElementRef& e) { return static_cast<const Element&>(*e); }
Element& as_element_mut(const ElementRef& e) { return static_cast<Element&>(*e); }

// Owns a GVariant reply.
struct Reply {
  GVariant* v = nullptr;
  explicit Reply(GVariant* variant = nullptr) : v(variant) {}
  Reply(Reply&& o) noexcept : v(o.v) { o.v = nullptr; }
  Reply& operator=(Reply&& o) noexcept {
    std::swap(v, o.v);
    return *this;
  }
  ~Reply() {
    if (v) g_variant_unref(v);
  }
  explicit operator bool() const { return v != nullptr; }
};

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
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!session) {
    g_clear_error(&error);
    return std::nullopt;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  g_object_unref(session);
  if (!reply) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::string out = address ? address : "";
  g_variant_unref(reply);
  if (out.empty()) return std::nullopt;
  return out;
}

class AtspiClient final : public Accessibility {
 public:
  AtspiClient(GDBusConnection* bus, std::unique_ptr<Desktop> desktop, AtspiOptions options)
      : bus_(bus), desktop_(std::move(desktop)), options_(options) {}

  ~AtspiClient() override {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  AtspiClient(const AtspiClient&) = delete;
  AtspiClient& operator=(const AtspiClient&) = delete;

  Result<ElementRef> element_for_window(WindowId window) override {
    std::uint32_t pid = desktop_->window_pid(window);
    if (pid == 0) return fail("the window has no process");
    std::string title = desktop_->window_title(window);
    auto apps = children({kRegistry, kRootPath});
    if (!apps) return fail("no registry");
    for (const Ref& app : *apps) {
      if (app_pid(app.bus) != pid) continue;
      auto frames = children(app);
      if (!frames || frames->empty()) continue;
      std::optional<Ref> chosen;
      for (const Ref& f : *frames) {
        if (name_of(f) == title) {
          chosen = f;
          break;
        }
      }
      if (!chosen) {
        for (const Ref& f : *frames) {
          if (has_state(f, ATSPI_STATE_ACTIVE)) {
            chosen = f;
            break;
          }
        }
      }
      if (!chosen) continue;
      wake(*chosen);
      auto e = std::make_shared<Element>();
      e->ref = *chosen;
      return ElementRef(e);
    }
    return fail("no accessible frame for the window");
  }

  Result<std::optional<ElementRef>> first_child(const ElementRef& element) override {
    auto list = children(as_element(element).ref);
    if (!list) return fail("children unreadable");
    if (list->empty()) return std::optional<ElementRef>();
    auto shared = std::make_shared<const std::vector<Ref>>(std::move(*list));
    return std::optional<ElementRef>(make(shared, 0));
  }

  Result<std::optional<ElementRef>> next_sibling(const ElementRef& element) override {
    const Element& e = as_element(element);
    if (!e.siblings || e.index + 1 >= e.siblings->size()) return std::optional<ElementRef>();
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
    Reply r = call(e.ref, kAccessible, "GetRole", nullptr, "(u)");
    if (!r) return fail("role unreadable");
    guint32 role = 0;
    g_variant_get(r.v, "(u)", &role);
    ControlType type = ControlType::Other;
    switch (role) {
      case ATSPI_ROLE_ENTRY: type = ControlType::Edit; break;
      case ATSPI_ROLE_COMBO_BOX:
        if (has_state(e.ref, ATSPI_STATE_EDITABLE)) type = ControlType::EditableComboBox;
        break;
      case ATSPI_ROLE_PAGE_TAB: type = ControlType::TabItem; break;
      case ATSPI_ROLE_PUSH_BUTTON: type = ControlType::Button; break;
      case ATSPI_ROLE_DOCUMENT_WEB: type = ControlType::Document; break;
      default: break;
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
      g_variant_get(text.v, "(&s)", &s);
      return std::string(s ? s : "");
    }
    Reply number = property(ref, "org.a11y.atspi.Value", "CurrentValue");
    if (number && g_variant_is_of_type(number.v, G_VARIANT_TYPE_DOUBLE)) {
      double d = g_variant_get_double(number.v);
      if (std::isfinite(d)) return fmt::format("{}", d);
    }
    return std::nullopt;
  }

  std::optional<bool> is_selected(const ElementRef& element) override {
    auto states = state_set(as_element(element).ref);
    if (!states) return std::nullopt;
    return test(*states, ATSPI_STATE_SELECTED);
  }

  std::optional<Rect> bounding_rect(const ElementRef& element) override {
    Reply r = call(as_element(element).ref, "org.a11y.atspi.Component", "GetExtents",
                   g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)),
                   "((iiii))");
    if (!r) return std::nullopt;
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(r.v, "((iiii))", &x, &y, &w, &h);
    return Rect{x, y, x + w, y + h};
  }

  bool invoke(const ElementRef& element) override {
    Reply r = call(as_element(element).ref, "org.a11y.atspi.Action", "DoAction",
                   g_variant_new("(i)", 0), "(b)");
    if (!r) return false;
    gboolean done = FALSE;
    g_variant_get(r.v, "(b)", &done);
    return done;
  }

 private:
  using States = std::pair<guint32, guint32>;

  ElementRef make(const std::shared_ptr<const std::vector<Ref>>& list, size_t index) {
    auto e = std::make_shared<Element>();
    e->ref = (*list)[index];
    e->siblings = list;
    e->index = index;
    return e;
  }

  Reply call(const Ref& ref, const char* interface, const char* method, GVariant* params,
             const char* reply_type) {
    GError* error = nullptr;
    GVariant* v = g_dbus_connection_call_sync(
        bus_, ref.bus.c_str(), ref.path.c_str(), interface, method, params,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<int>(options_.call_timeout.count()), nullptr, &error);
    g_clear_error(&error);
    return Reply(v);
  }

  // A property's value, unwrapped from its variant.
  Reply property(const Ref& ref, const char* interface, const char* name) {
    Reply r = call(ref, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", interface, name), "(v)");
    if (!r) return Reply();
    GVariant* inner = nullptr;
    g_variant_get(r.v, "(v)", &inner);
    return Reply(inner);
  }

  std::optional<std::vector<Ref>> children(const Ref& ref) {
    Reply r = call(ref, kAccessible, "GetChildren", nullptr, "(a(so))");
    if (!r) return std::nullopt;
    GVariant* array = g_variant_get_child_value(r.v, 0);
    auto out = refs_of(array);
    g_variant_unref(array);
    return out;
  }

  std::optional<std::string> name_of(const Ref& ref) {
    Reply r = property(ref, kAccessible, "Name");
    if (!r || !g_variant_is_of_type(r.v, G_VARIANT_TYPE_STRING)) return std::nullopt;
    return std::string(g_variant_get_string(r.v, nullptr));
  }

  std::optional<States> state_set(const Ref& ref) {
    Reply r = call(ref, kAccessible, "GetState", nullptr, "(au)");
    if (!r) return std::nullopt;
    GVariant* array = g_variant_get_child_value(r.v, 0);
    States s{0, 0};
    gsize n = g_variant_n_children(array);
    if (n > 0) g_variant_get_child(array, 0, "u", &s.first);
    if (n > 1) g_variant_get_child(array, 1, "u", &s.second);
    g_variant_unref(array);
    return s;
  }

  static bool test(const States& s, AtspiStateType state) {
    unsigned bit = static_cast<unsigned>(state);
    return bit < 32 ? (s.first >> bit) & 1u : (s.second >> (bit - 32)) & 1u;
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
    if (r) g_variant_get(r.v, "(u)", &pid);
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

  GDBusConnection* bus_;
  std::unique_ptr<Desktop> desktop_;
  AtspiOptions options_;
  std::map<std::string, std::uint32_t> pids_;
  std::set<std::string> woken_;
};

}  // namespace

std::unique_ptr<Accessibility> open_atspi_client(AtspiOptions options) {
  auto address = accessibility_bus_address();
  if (!address) return nullptr;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::make_unique<AtspiClient>(bus, open_x11_desktop(), options);
}

std::function<std::unique_ptr<Accessibility>()> atspi_factory(AtspiOptions options) {
  std::thread::id main_thread = std::this_thread::get_id();
  return [main_thread, options]() -> std::unique_ptr<Accessibility> {
    if (std::this_thread::get_id() == main_thread) return nullptr;
    return open_atspi_client(options);
  };
}

}  // namespace purrwick::linux_platform

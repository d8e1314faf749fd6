#include "linux/system/geoclue_locator.h"

#include <gio/gio.h>

#include <chrono>

namespace purrwick::linux_platform {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr guint32 kAccuracyCity = 4;  // enough for a forecast, and what agents grant most readily

using Steady = std::chrono::steady_clock;

struct Wait {
  GMainContext* context = nullptr;
  std::string location;  // object path of the new location
  bool timed_out = false;
};

void on_location_updated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer user) {
  auto* wait = static_cast<Wait*>(user);
  const gchar* old_path = nullptr;
  const gchar* new_path = nullptr;
  g_variant_get(parameters, "(&o&o)", &old_path, &new_path);
  if (new_path && std::string(new_path) != "/") wait->location = new_path;
}

gboolean on_timeout(gpointer user) {
  static_cast<Wait*>(user)->timed_out = true;
  return G_SOURCE_REMOVE;
}

class Session {
 public:
  Session(const std::string& address, Steady::time_point deadline) : deadline_(deadline) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    if (address.empty()) {
      gchar* system = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
      if (system) {
        bus_ = connect(system);
        g_free(system);
      }
    } else {
      bus_ = connect(address.c_str());
    }
  }
  ~Session() {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    if (started_) call(client_.c_str(), kClientInterface, "Stop", nullptr);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    // Dispatch what the closing left behind before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::optional<Position> locate() {
    if (!bus_) return std::nullopt;
    GVariant* got = call("/org/freedesktop/GeoClue2/Manager", "org.freedesktop.GeoClue2.Manager",
                         "GetClient", nullptr);
    if (!got) return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(got, "(&o)", &path);
    client_ = path;
    g_variant_unref(got);
    if (!set(kClientInterface, "DesktopId", g_variant_new_string("purrwick")) ||
        !set(kClientInterface, "RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyCity)))
      return std::nullopt;

    Wait wait;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kService, kClientInterface, "LocationUpdated", client_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_location_updated, &wait, nullptr);
    GVariant* start = call(client_.c_str(), kClientInterface, "Start", nullptr);
    if (!start) return std::nullopt;  // the agent refused, or the service gave up
    g_variant_unref(start);
    started_ = true;

    const long left = remaining_ms();
    if (left <= 0) return std::nullopt;
    GSource* timer = g_timeout_source_new(static_cast<guint>(left));
    g_source_set_callback(timer, on_timeout, &wait, nullptr);
    g_source_attach(timer, context_);
    while (wait.location.empty() && !wait.timed_out) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (wait.location.empty()) return std::nullopt;

    auto latitude = number(wait.location, "Latitude");
    auto longitude = number(wait.location, "Longitude");
    if (!latitude || !longitude || !valid_position(*latitude, *longitude)) return std::nullopt;
    return Position{*latitude, *longitude};
  }

 private:
  // Connecting includes the bus's authentication handshake, which a stuck bus daemon could
  // hold: it too ends at the deadline. A connection that comes after that is dropped when it
  // comes, if this context is ever run again; otherwise it stays, unused.
  GDBusConnection* connect(const char* address) {
    struct Connecting {
      GDBusConnection* bus = nullptr;
      bool done = false;
      bool abandoned = false;
    };
    const long left = remaining_ms();
    if (left <= 0) return nullptr;
    auto* connecting = new Connecting;
    GCancellable* cancel = g_cancellable_new();
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel,
        [](GObject*, GAsyncResult* result, gpointer user) {
          auto* c = static_cast<Connecting*>(user);
          GError* error = nullptr;
          c->bus = g_dbus_connection_new_for_address_finish(result, &error);
          if (error) g_error_free(error);
          c->done = true;
          if (c->abandoned) {
            if (c->bus) g_object_unref(c->bus);
            delete c;
          }
        },
        connecting);
    Wait timer_wait;
    GSource* timer = g_timeout_source_new(static_cast<guint>(left));
    g_source_set_callback(timer, on_timeout, &timer_wait, nullptr);
    g_source_attach(timer, context_);
    while (!connecting->done && !timer_wait.timed_out) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (!connecting->done) {
      g_cancellable_cancel(cancel);
      g_object_unref(cancel);
      connecting->abandoned = true;
      return nullptr;
    }
    g_object_unref(cancel);
    GDBusConnection* bus = connecting->bus;
    delete connecting;
    return bus;
  }

  long remaining_ms() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Steady::now()).count());
  }

  // One method call within what is left of the limit; the reply or null.
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
    const long left = remaining_ms();
    if (left <= 0) {
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, kService, path, interface, method, args,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  static_cast<gint>(left), nullptr, &error);
    if (error) g_error_free(error);
    return reply;
  }

  bool set(const char* interface, const char* property, GVariant* value) {
    GVariant* reply = call(client_.c_str(), "org.freedesktop.DBus.Properties", "Set",
                           g_variant_new("(ssv)", interface, property, value));
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
  }

  std::optional<double> number(const std::string& path, const char* property) {
    GVariant* reply = call(path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kLocationInterface, property));
    if (!reply) return std::nullopt;
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    std::optional<double> out;
    if (boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_DOUBLE)) out = g_variant_get_double(boxed);
    if (boxed) g_variant_unref(boxed);
    g_variant_unref(reply);
    return out;
  }

  Steady::time_point deadline_;
  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string client_;
  guint subscription_ = 0;
  bool started_ = false;
};

}  // namespace

std::optional<Position> GeoClueLocator::locate(Millis limit) {
  Session session(bus_address_, Steady::now() + limit);
  return session.locate();
}

}  // namespace purrwick::linux_platform

#include "linux/system/geoclue_locator.h"

#include <gio/gio.h>

#include <chrono>

#include "linux/system/gobject_ptr.h"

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
  // The service's word is not trusted to match its interface: another shape is no location.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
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
  Session(const std::string& address, Steady::time_point deadline)
      : deadline_(deadline), context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_.get());
    if (address.empty()) {
      const GCharsPtr system(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr));
      if (system) bus_ = connect(system.get());
    } else {
      bus_ = connect(address.c_str());
    }
  }
  ~Session() {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (started_) call(client_.c_str(), kClientInterface, "Stop", nullptr, G_VARIANT_TYPE_UNIT);
    if (bus_) {
      g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
      bus_.reset();
    }
    // Dispatch what the closing left behind before the context goes.
    while (g_main_context_iteration(context_.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context_.get());
  }

  std::optional<Position> locate() {
    if (!bus_) return std::nullopt;
    const GVariantPtr got = call("/org/freedesktop/GeoClue2/Manager",
                                 "org.freedesktop.GeoClue2.Manager", "GetClient", nullptr,
                                 G_VARIANT_TYPE("(o)"));
    if (!got) return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(got.get(), "(&o)", &path);
    client_ = path;
    if (!set(kClientInterface, "DesktopId", g_variant_new_string("purrwick")) ||
        !set(kClientInterface, "RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyCity)))
      return std::nullopt;

    // The signal's target lives as long as the subscription (the session), not only this call:
    // the Stop call and the last dispatch in the destructor may still deliver an update.
    Wait& wait = located_;
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kService, kClientInterface, "LocationUpdated", client_.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_location_updated, &wait, nullptr);
    // The agent refused, the service gave up, or it answered in another shape.
    if (!call(client_.c_str(), kClientInterface, "Start", nullptr, G_VARIANT_TYPE_UNIT))
      return std::nullopt;
    started_ = true;

    const long left = remaining_ms();
    if (left <= 0) return std::nullopt;
    {
      const GAttachedSourcePtr timer = start_timer(left, &wait);
      while (wait.location.empty() && !wait.timed_out)
        g_main_context_iteration(context_.get(), TRUE);
    }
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
  GObjectPtr<GDBusConnection> connect(const char* address) {
    // Shared by this call and the connection's callback; whichever comes last deletes it.
    struct Connecting {
      GObjectPtr<GDBusConnection> bus;
      bool done = false;
      bool abandoned = false;
    };
    const long left = remaining_ms();
    if (left <= 0) return nullptr;
    auto* connecting = new Connecting;
    const GObjectPtr<GCancellable> cancel(g_cancellable_new());
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel.get(),
        [](GObject*, GAsyncResult* result, gpointer user) {
          auto* c = static_cast<Connecting*>(user);
          c->bus.reset(g_dbus_connection_new_for_address_finish(result, nullptr));
          c->done = true;
          if (c->abandoned) delete c;
        },
        connecting);
    Wait timer_wait;
    {
      const GAttachedSourcePtr timer = start_timer(left, &timer_wait);
      while (!connecting->done && !timer_wait.timed_out)
        g_main_context_iteration(context_.get(), TRUE);
    }
    if (!connecting->done) {
      g_cancellable_cancel(cancel.get());
      connecting->abandoned = true;
      return nullptr;
    }
    GObjectPtr<GDBusConnection> bus = std::move(connecting->bus);
    delete connecting;
    return bus;
  }

  // A timer on this session's context that sets `wait->timed_out` after `ms`.
  GAttachedSourcePtr start_timer(long ms, Wait* wait) {
    GAttachedSourcePtr timer(g_timeout_source_new(static_cast<guint>(ms)));
    g_source_set_callback(timer.get(), on_timeout, wait, nullptr);
    g_source_attach(timer.get(), context_.get());
    return timer;
  }

  long remaining_ms() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Steady::now()).count());
  }

  // One method call within what is left of the limit; the reply, or null when there is none
  // in time or it is not of type `reply_type` (GDBus checks it, so a service that answers in
  // another shape than its interface says is no answer rather than a misread reply).
  GVariantPtr call(const char* path, const char* interface, const char* method, GVariant* args,
                   const GVariantType* reply_type) {
    const long left = remaining_ms();
    if (left <= 0) {
      if (args) {
        const GVariantPtr dropped(g_variant_ref_sink(args));  // a floating argument is ours
      }
      return nullptr;
    }
    return GVariantPtr(g_dbus_connection_call_sync(bus_.get(), kService, path, interface, method,
                                                   args, reply_type, G_DBUS_CALL_FLAGS_NONE,
                                                   static_cast<gint>(left), nullptr, nullptr));
  }

  bool set(const char* interface, const char* property, GVariant* value) {
    return call(client_.c_str(), "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", interface, property, value), G_VARIANT_TYPE_UNIT) !=
           nullptr;
  }

  std::optional<double> number(const std::string& path, const char* property) {
    const GVariantPtr reply = call(path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", kLocationInterface, property),
                                   G_VARIANT_TYPE("(v)"));
    if (!reply) return std::nullopt;
    GVariant* raw = nullptr;
    g_variant_get(reply.get(), "(v)", &raw);
    const GVariantPtr boxed(raw);
    if (!boxed || !g_variant_is_of_type(boxed.get(), G_VARIANT_TYPE_DOUBLE)) return std::nullopt;
    return g_variant_get_double(boxed.get());
  }

  Steady::time_point deadline_;
  GMainContextPtr context_;
  GObjectPtr<GDBusConnection> bus_;
  std::string client_;
  guint subscription_ = 0;
  Wait located_;  // what the LocationUpdated subscription writes to
  bool started_ = false;
};

}  // namespace

std::optional<Position> GeoClueLocator::locate(Millis limit) {
  Session session(bus_address_, Steady::now() + limit);
  return session.locate();
}

}  // namespace purrwick::linux_platform

// The tray icon on a throw-away desktop without a tray host: the XEmbed icon comes up in one
// go, with its name, and its window is never taken down and made again on the way. With a
// StatusNotifier host that draws no menus of its own, the item shows pixels and answers clicks.
// The program's own headers first: X11's macros (None) would break them.
#include "linux/host/gtk_main.h"
#include "linux/host/gtk_tray.h"
#include "linux/host/status_notifier.h"
#include "linux/system/gobject_ptr.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace purrwick::linux_platform {
namespace {

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // a window gone in between

void pump_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TrayOptions small_tray() {
  TrayOptions options;
  options.id = "tray";
  options.tooltip = "Purrwick";
  options.icon_size = 16;
  options.icon_rgba.assign(16 * 16 * 4, 0xff);
  options.menu = {{TrayMenuEntry::Kind::Item, "quit", "Quit", false}};
  return options;
}

TEST(GtkTray, TheXEmbedIconIsMadeOnceWithItsName) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  adopt_main_thread();
  // Another connection watches what comes and goes at the top of the window tree.
  Display* watch = XOpenDisplay(nullptr);
  ASSERT_NE(watch, nullptr);
  XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
  XSync(watch, False);

  auto made = GtkTray::create(small_tray());
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_FALSE(made->first->uses_indicator()) << "the test's bus has a StatusNotifier host";
  pump_for(std::chrono::milliseconds(500));
  gdk_display_sync(gdk_display_get_default());

  std::set<::Window> created;
  int destroyed = 0;
  XSync(watch, False);
  while (XPending(watch)) {
    XEvent e;
    XNextEvent(watch, &e);
    if (e.type == CreateNotify) created.insert(e.xcreatewindow.window);
    if (e.type == DestroyNotify && created.count(e.xdestroywindow.window)) ++destroyed;
  }
  // Renaming an icon that is up takes its window down and makes a new one, and GDK then
  // complains of a thaw without a freeze when the tray maps either of them.
  EXPECT_EQ(destroyed, 0) << created.size() << " windows made";
  int named = 0;
  auto previous = XSetErrorHandler(ignore_x_errors);
  for (::Window w : created) {
    XClassHint hint{};
    if (XGetClassHint(watch, w, &hint)) {
      if (hint.res_class && std::string(hint.res_class) == "purrwick-tray") ++named;
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  XSetErrorHandler(previous);
  EXPECT_EQ(named, 1);
  XCloseDisplay(watch);
}

// A stand-in StatusNotifier host on the test's own bus, on a connection of its own: a watcher
// that takes registrations, and calls to the item as a bar without DBusMenu makes them.
struct StandInHost {
  GDBusConnection* bus = nullptr;
  std::string registered;
  guint owner = 0, object = 0;

  StandInHost() {
    GCharsPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    bus = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "</interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          const gchar* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          static_cast<StandInHost*>(data)->registered = service;
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0],
                                               &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                         nullptr);
  }
  ~StandInHost() {
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    g_object_unref(bus);
  }
  // A call to the item, answered while the loop runs (the item lives on this thread).
  GVariantPtr call(const char* path, const char* interface, const char* method, GVariant* args) {
    struct Wait {
      bool done = false;
      GVariant* reply = nullptr;
    } wait;
    g_dbus_connection_call(
        bus, registered.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          w->done = true;
        },
        &wait);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!wait.done && std::chrono::steady_clock::now() < end) gtk_main_iteration_do(FALSE);
    return GVariantPtr(wait.reply);
  }
  GVariantPtr property(const char* name) {
    GVariantPtr reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return reply;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return GVariantPtr(value);
  }
};

bool pump_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// What standard error got while `run` ran.
std::string stderr_of(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

// Where nothing shows the icon the user must still learn the way to the settings and out;
// where a host shows it, nothing is said.
TEST(GtkTray, NoTrayToShowTheIconIsToldOnStandardErrorOnce) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  adopt_main_thread();
  {
    std::string said = stderr_of([] {
      auto made = GtkTray::create(small_tray(), std::chrono::milliseconds(100));
      ASSERT_TRUE(made.ok()) << made.error();
      EXPECT_FALSE(made->first->shown());
      pump_for(std::chrono::milliseconds(400));
    });
    EXPECT_EQ(said, kNoTrayNotice);
    EXPECT_NE(said.find("purrwick --settings"), std::string::npos);
    EXPECT_NE(said.find("Right-click the cat"), std::string::npos);
  }
  {
    StandInHost host;
    ASSERT_TRUE(pump_until([] { return status_notifier_host_present(); }));
    std::string said = stderr_of([] {
      auto made = GtkTray::create(small_tray(), std::chrono::milliseconds(100));
      ASSERT_TRUE(made.ok()) << made.error();
      EXPECT_TRUE(made->first->shown());
      pump_for(std::chrono::milliseconds(400));
    });
    EXPECT_EQ(said.find("no tray"), std::string::npos) << said;
  }
  {
    // An XEmbed tray takes the icon in.
    gchar* argv[] = {const_cast<gchar*>("trayer"), nullptr};
    GPid pid = 0;
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid, nullptr))
        << "trayer did not start";
    std::string said = stderr_of([] {
      auto made = GtkTray::create(small_tray(), std::chrono::milliseconds(3000));
      ASSERT_TRUE(made.ok()) << made.error();
      EXPECT_TRUE(pump_until([&] { return made->first->shown(); }));
      pump_for(std::chrono::milliseconds(3200));
    });
    kill(pid, SIGTERM);
    g_spawn_close_pid(pid);
    EXPECT_EQ(said.find("no tray"), std::string::npos) << said;
  }
  // A tray gone before its time says nothing.
  std::string said = stderr_of([] {
    { auto made = GtkTray::create(small_tray(), std::chrono::milliseconds(100)); }
    pump_for(std::chrono::milliseconds(300));
  });
  EXPECT_EQ(said.find("no tray"), std::string::npos) << said;
}

TEST(GtkTray, AStatusNotifierHostWithoutMenusGetsPixelsAndActivation) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  adopt_main_thread();
  StandInHost host;
  ASSERT_TRUE(pump_until([] { return status_notifier_host_present(); }));

  // A red icon with one transparent pixel, in RGBA as the program hands it over.
  TrayOptions options;
  options.id = "tray";
  options.tooltip = "Purrwick";
  options.icon_size = 16;
  for (int i = 0; i < 16 * 16; ++i)
    options.icon_rgba.insert(options.icon_rgba.end(), {255, 0, 0, 255});
  options.icon_rgba[3] = 0;
  options.menu = {{TrayMenuEntry::Kind::Item, "settings", "Settings…", false},
                  {TrayMenuEntry::Kind::Separator, "", "", false},
                  {TrayMenuEntry::Kind::Check, "enabled", "On patrol", true},
                  {TrayMenuEntry::Kind::Item, "quit", "Quit", false}};
  std::vector<std::string> chosen;
  std::vector<TrayIconEvent> icon_events;
  options.on_menu = [&](const std::string& id) { chosen.push_back(id); };
  options.on_icon = [&](TrayIconEvent e) { icon_events.push_back(e); };
  auto made = GtkTray::create(std::move(options));
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_TRUE(made->first->uses_indicator());
  ASSERT_TRUE(pump_until([&] { return !host.registered.empty(); })) << "never registered";

  // The image in a few sizes, ARGB in network byte order; no name to look up.
  GVariantPtr pixmaps = host.property("IconPixmap");
  ASSERT_TRUE(pixmaps);
  std::set<int> sizes;
  GVariantIter* images = nullptr;
  g_variant_get(pixmaps.get(), "a(iiay)", &images);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  while (g_variant_iter_next(images, "(ii@ay)", &w, &h, &bytes)) {
    gsize n = 0;
    const auto* px = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
    EXPECT_EQ(n, static_cast<gsize>(w) * h * 4);
    if (w == 16) {
      EXPECT_EQ((std::vector<int>{px[0], px[4], px[5], px[6], px[7]}),
                (std::vector<int>{0, 255, 255, 0, 0}))
          << "transparent, then opaque red";
    }
    sizes.insert(w);
    g_variant_unref(bytes);
  }
  g_variant_iter_free(images);
  EXPECT_TRUE(sizes.count(16) && sizes.count(22) && sizes.count(32) && sizes.count(48));
  GVariantPtr name = host.property("IconName");
  ASSERT_TRUE(name);
  EXPECT_STREQ(g_variant_get_string(name.get(), nullptr), "");
  // A bar that asks for everything at once (wlroots bars do) gets every property, each of the
  // type the interface declares.
  GVariantPtr all = host.call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                              g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_TRUE(all);
  GVariantPtr props(g_variant_get_child_value(all.get(), 0));
  EXPECT_EQ(g_variant_n_children(props.get()), 16u);
  GVariantPtr all_pixmaps(
      g_variant_lookup_value(props.get(), "IconPixmap", G_VARIANT_TYPE("a(iiay)")));
  EXPECT_TRUE(all_pixmaps && g_variant_n_children(all_pixmaps.get()) == sizes.size());
  GVariantPtr menu(g_variant_lookup_value(props.get(), "Menu", G_VARIANT_TYPE_OBJECT_PATH));
  EXPECT_TRUE(menu) << "no menu path for the hosts that draw DBusMenu";

  // Activate is the icon's double click.
  ASSERT_TRUE(host.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                        g_variant_new("(ii)", 5, 5)));
  EXPECT_EQ(icon_events, (std::vector<TrayIconEvent>{TrayIconEvent::DoubleClick}));

  // ContextMenu shows the GTK menu itself.
  ASSERT_TRUE(host.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
                        g_variant_new("(ii)", 40, 40)));
  GtkWidget* shown = nullptr;
  EXPECT_TRUE(pump_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i; i = i->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(i->data));
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(i->data))) shown = child;
    }
    g_list_free(all);
    return shown != nullptr;
  })) << "no menu on the screen";
  if (shown) gtk_menu_popdown(GTK_MENU(shown));

  // The same menu as a DBusMenu, for the hosts that draw it: its entries, and a click on one.
  GVariantPtr layout = host.call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(layout);
  GCharsPtr text(g_variant_print(layout.get(), FALSE));
  const std::string printed = text.get();
  EXPECT_NE(printed.find("'label': <'Settings…'>"), std::string::npos) << printed;
  EXPECT_NE(printed.find("'type': <'separator'>"), std::string::npos) << printed;
  EXPECT_NE(printed.find("'toggle-state': <1>"), std::string::npos) << printed;
  ASSERT_TRUE(host.call("/MenuBar", "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", 4, "clicked", g_variant_new_int32(0), 0u)));
  EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));
}

TEST(TrayMenuPosition, BesideTheIconAndInsideTheWorkArea) {
  const Rect work{0, 24, 1280, 1024};  // a tray across the top, outside the work area
  struct Case {
    const char* name;
    Rect icon;
    bool upright;
    std::int32_t w, h;
    PixelPoint at;
  } cases[] = {
      {"below the icon", Rect{600, 0, 624, 24}, false, 200, 150, {600, 24}},
      {"a wide menu at the right edge moves left",
       Rect{1250, 0, 1274, 24},
       false,
       260,
       150,
       {1020, 24}},
      {"wider than the work area: its start shows",
       Rect{1250, 0, 1274, 24},
       false,
       1400,
       150,
       {0, 24}},
      {"a tray at the bottom: above the icon",
       Rect{600, 1024, 624, 1048},
       false,
       200,
       150,
       {600, 874}},
      {"an upright tray on the right: left of the icon",
       Rect{1256, 500, 1280, 524},
       true,
       200,
       150,
       {1056, 500}},
      {"an upright tray near the bottom: pushed up",
       Rect{0, 1000, 24, 1024},
       true,
       200,
       150,
       {24, 874}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_menu_position(c.icon, c.upright, c.w, c.h, work), c.at) << c.name;
  }
}

}  // namespace
}  // namespace purrwick::linux_platform

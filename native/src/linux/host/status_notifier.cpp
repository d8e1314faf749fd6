/*
 * Puts a tray icon on the session bus as two D-Bus objects, one for the icon and one that mirrors
 * a GTK menu. Creation connects to the bus, builds the interface description from the property
 * tables, registers both objects, and only then asks for a bus name and watches for the tray's
 * watcher. Calls from a host arrive in item_call and menu_call, which run the caller's functions
 * or activate GTK menu entries. Changes in the GTK entries travel the other way, as a
 * LayoutUpdated signal. Both directions share one State, whose address is handed to every
 * callback, so it must not move and must detach itself before it goes.
 */
#include "linux/host/status_notifier.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "linux/system/gobject_ptr.h"

namespace purrwick::linux_platform {
namespace {

// Serves as the watcher's bus name and also as the interface name in the registration call.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Registered as an object in create and handed to hosts through the item's Menu property, so both
// have to use this one constant.
constexpr const char* kMenuPath = "/MenuBar";
// The sizes of the image, in pixels: what panels and bars draw at the usual scales.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48};

// The methods and signals of the two interfaces; their properties come from the tables below,
// which also answer for them.
constexpr const char* kItemMembers = R"xml(
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>)xml";

// menu_call picks its branch by these names and unpacks arguments by these types. A method added
// or changed here needs the matching branch and format string there.
constexpr const char* kMenuMembers = R"xml(
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ia{s})" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>)xml";

// The result is a floating reference, which whatever it is put into takes over, so callers do not
// release it.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// One image per size, ARGB32 in network byte order, as the item's protocol has it.
GVariant* pixmaps_of(GdkPixbuf* icon) {
  GVariantBuilder images;
  // With no icon the builder is closed without entries, which is still a valid value because the
  // array type is given here.
  g_variant_builder_init(&images, G_VARIANT_TYPE("a(iiay)"));
  if (icon) {
    for (int size : kIconSizes) {
      // Each size is scaled from the original icon, not from the previous size, so losses do not
      // add up. A size that cannot be scaled is left out and the others still go.
      GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_HYPER));
      if (!scaled) continue;
      GdkPixbuf* p = scaled.get();
      const int channels = gdk_pixbuf_get_n_channels(p);
      const bool alpha = gdk_pixbuf_get_has_alpha(p);
      // Rows may be padded, so a row is found by its stride and not by width times channels: 22
      // pixels of 3 channels are 66 bytes, but the next row may begin at byte 68.
      const int stride = gdk_pixbuf_get_rowstride(p);
      const guchar* pixels = gdk_pixbuf_read_pixels(p);
      std::vector<guchar> argb;
      // Four bytes a pixel whatever the source has: size 16 gives 16 * 16 * 4 = 1024 bytes.
      argb.reserve(static_cast<size_t>(size) * size * 4);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const guchar* px = pixels + y * stride + x * channels;
          // Alpha goes first, then red, green and blue; pushing single bytes gives network order
          // on any machine. A source without alpha has no px[3] of its own, so its pixels are
          // written as opaque.
          argb.push_back(alpha ? px[3] : 255);
          argb.push_back(px[0]);
          argb.push_back(px[1]);
          argb.push_back(px[2]);
        }
      }
      // The bytes are copied into the variant, so the vector may go at the end of this round.
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&images, "(ii@ay)", size, size, bytes);
    }
  }
  return g_variant_builder_end(&images);
}

}  // namespace

// Everything the bus callbacks need. They hold a bare pointer to it, so it lives on the heap at a
// fixed address from registration until its destructor has undone each registration.
struct StatusNotifierItem::State {
  Options options;
  GObjectPtr<GDBusConnection> bus;
  GDBusNodeInfo* node = nullptr;
  std::string name;
  // GLib never hands out 0 for these ids, so 0 means not registered, and the destructor can clean
  // up a State that was only partly set up.
  guint owner = 0, watch = 0, item_object = 0, menu_object = 0;
  // Built once in create and kept with a reference of its own, so a host that asks for the image
  // again costs no new scaling.
  GVariantPtr pixmaps;
  // Grows with each change of the menu and goes out with both the layout and the change signal, so
  // that a host can tell whether the layout it holds is old.
  guint32 revision = 1;
  bool named = false, watched = false;  // the name is ours; a watcher is there

  // Runs also when create gives up halfway, hence the tests. The bus member is released only after
  // this body, so the unregistering calls still have a connection.
  ~State() {
    // The handlers are found by their data pointer, so others connected to the same entries stay.
    // This walks the GTK menu, which must therefore still exist here.
    for (GtkWidget* item : entries()) g_signal_handlers_disconnect_by_data(item, this);
    if (watch) g_bus_unwatch_name(watch);
    if (owner) g_bus_unown_name(owner);
    if (bus && item_object) g_dbus_connection_unregister_object(bus.get(), item_object);
    if (bus && menu_object) g_dbus_connection_unregister_object(bus.get(), menu_object);
    if (node) g_dbus_node_info_unref(node);
  }

  // The menu's entries in order; their ids are their places, from 1 (0 is the root).
  std::vector<GtkWidget*> entries() const {
    std::vector<GtkWidget*> out;
    if (!options.menu) return out;
    // The list is ours to free, but the widgets in it belong to the menu: the pointers returned
    // are borrowed and hold only while the menu keeps its entries.
    GList* list = gtk_container_get_children(GTK_CONTAINER(options.menu));
    for (GList* i = list; i; i = i->next) out.push_back(GTK_WIDGET(i->data));
    g_list_free(list);
    return out;
  }

  // Reads the widget's state at the moment of the call, with nothing cached, so an answer after a
  // change is current. Returns a floating reference.
  GVariant* entry_properties(GtkWidget* item) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    } else {
      // An entry without a label gives null, which a string variant cannot hold, so it becomes an
      // empty string.
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(label ? label : ""));
      if (GTK_IS_CHECK_MENU_ITEM(item)) {
        g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        // The active flag serves directly as the number: 1 for a ticked entry, 0 for an unticked
        // one.
        g_variant_builder_add(
            &props, "{sv}", "toggle-state",
            g_variant_new_int32(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))));
      }
    }
    g_variant_builder_add(&props, "{sv}", "enabled",
                          g_variant_new_boolean(gtk_widget_get_sensitive(item)));
    g_variant_builder_add(&props, "{sv}", "visible",
                          g_variant_new_boolean(gtk_widget_get_visible(item)));
    return g_variant_builder_end(&props);
  }

  // Builds the root, id 0, with each entry as a child that has an empty child list of its own. Ids
  // are given as place plus one, which entry() reverses: the first entry gets id 1 and is found
  // again at index 0.
  GVariant* layout() const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    const auto items = entries();
    for (size_t i = 0; i < items.size(); ++i) {
      GVariant* child =
          g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), entry_properties(items[i]),
                        g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
      g_variant_builder_add(&children, "v", child);
    }
    GVariantBuilder root;
    g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
    // Tells the host that the root has children to draw.
    g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root),
                         g_variant_builder_end(&children));
  }

  // Ids come from another process, so they are checked before use. With three entries, 1 to 3 find
  // a widget, while 0 (the root), 4 and negative numbers give null.
  GtkWidget* entry(gint32 id) const {
    const auto items = entries();
    // The test against 1 must come first: 0 would pass the size test and then wrap around when 1
    // is taken from it.
    if (id < 1 || static_cast<size_t>(id) > items.size()) return nullptr;
    return items[static_cast<size_t>(id) - 1];
  }

  // Called for any change in an entry. It names the root, 0, as the parent, so the host is told
  // that the whole menu may differ and not which entry changed.
  void changed() {
    // Raised before the signal goes out, so the signal carries the number that the next GetLayout
    // will answer with: the first change announces 2.
    ++revision;
    if (bus)
      g_dbus_connection_emit_signal(bus.get(), nullptr, kMenuPath, "com.canonical.dbusmenu",
                                    "LayoutUpdated", g_variant_new("(ui)", revision, 0), nullptr);
  }

  // Called from both on_name_acquired and on_watcher_appeared, as either may come first. The
  // earlier call finds one flag unset and returns; the later one registers.
  void register_with_watcher() {
    if (!named || !watched) return;
    // Sent without waiting and without a callback, so the main loop is not held up and a failed
    // registration goes unreported.
    g_dbus_connection_call(bus.get(), kWatcher, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", name.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
};

namespace {

using State = StatusNotifierItem::State;

// A property of one of the two interfaces: its name, its D-Bus type and its value. The table
// is both what the interface says it has and what it answers.
struct Property {
  const char* name;
  const char* type;
  // Must return either a floating reference or one that the caller may keep, since GDBus takes
  // over what it is given.
  GVariant* (*value)(const State&);
};

// Shared by the properties that would name an icon or a theme path; the image itself is in
// IconPixmap.
GVariant* no_name(const State&) { return g_variant_new_string(""); }  // the pixels say it all
GVariant* no_pixmaps(const State&) { return empty_pixmaps(); }

// An entry added here appears in the introspection and is answered without further code. The type
// string must match what the function returns. IconPixmap adds a reference because the stored
// variant is already owned by State, whereas the others build a fresh one.
const Property kItemProperties[] = {
    {"Category", "s", [](const State&) { return g_variant_new_string("ApplicationStatus"); }},
    {"Id", "s", [](const State& s) { return g_variant_new_string(s.options.id.c_str()); }},
    {"Title", "s", [](const State& s) { return g_variant_new_string(s.options.title.c_str()); }},
    {"Status", "s", [](const State&) { return g_variant_new_string("Active"); }},
    {"WindowId", "i", [](const State&) { return g_variant_new_int32(0); }},
    {"IconName", "s", no_name},
    {"IconThemePath", "s", no_name},
    {"IconPixmap", "a(iiay)", [](const State& s) { return g_variant_ref(s.pixmaps.get()); }},
    {"OverlayIconName", "s", no_name},
    {"OverlayIconPixmap", "a(iiay)", no_pixmaps},
    {"AttentionIconName", "s", no_name},
    {"AttentionIconPixmap", "a(iiay)", no_pixmaps},
    {"AttentionMovieName", "s", no_name},
    {"ToolTip", "(sa(iiay)ss)",
     [](const State& s) {
       return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), s.options.title.c_str(), "");
     }},
    {"ItemIsMenu", "b", [](const State&) { return g_variant_new_boolean(FALSE); }},
    {"Menu", "o", [](const State&) { return g_variant_new_object_path(kMenuPath); }},
};

// The menu object's own properties, which do not depend on its entries; those are described by
// entry_properties instead.
const Property kMenuProperties[] = {
    {"Version", "u", [](const State&) { return g_variant_new_uint32(3); }},
    {"TextDirection", "s", [](const State&) { return g_variant_new_string("ltr"); }},
    {"Status", "s", [](const State&) { return g_variant_new_string("normal"); }},
    {"IconThemePath", "as", [](const State&) { return g_variant_new_strv(nullptr, 0); }},
};

// Taking the array by reference lets its length be deduced, so a longer table needs no count
// updated. The strings go into the XML unescaped, so names and types must hold no markup
// characters.
template <size_t N>
std::string interface_xml(const char* name, const Property (&properties)[N], const char* members) {
  std::string xml = std::string("  <interface name=\"") + name + "\">\n";
  for (const Property& p : properties)
    xml += std::string("    <property name=\"") + p.name + "\" type=\"" + p.type +
           "\" access=\"read\"/>\n";
  return xml + members + "\n  </interface>\n";
}

std::string introspection() {
  return "<node>\n" + interface_xml("org.kde.StatusNotifierItem", kItemProperties, kItemMembers) +
         interface_xml("com.canonical.dbusmenu", kMenuProperties, kMenuMembers) + "</node>";
}

// A linear search by name through the same table that the introspection came from. An unknown name
// sets the error and returns null, the pair by which GDBus recognises a failed read.
template <size_t N>
GVariant* answer(const Property (&properties)[N], const gchar* property, const State& s,
                 GError** error) {
  for (const Property& p : properties)
    if (std::string_view(p.name) == property) return p.value(s);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

GVariant* item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* property, GError** error, gpointer data) {
  return answer(kItemProperties, property, *static_cast<State*>(data), error);
}

// Every method of the item gets the same empty reply. SecondaryActivate and Scroll match neither
// branch below, so they are accepted and do nothing.
void item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  const std::string m = method;
  // Answered first: what follows may run a nested loop (a menu), and the host is waiting.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (m == "Activate") {
    if (s->options.on_activate) s->options.on_activate();
  } else if (m == "ContextMenu") {
    // The host's screen coordinates are passed on as received; placing the menu is left to
    // show_menu.
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    if (s->options.show_menu && s->options.menu) s->options.show_menu(s->options.menu, x, y);
  }
}

GVariant* menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* property, GError** error, gpointer data) {
  return answer(kMenuProperties, property, *static_cast<State*>(data), error);
}

// Answers the host's questions about the menu and turns its clicks into GTK activations. Each
// branch must reply exactly once, or the caller is left waiting or the invocation is used after it
// was given up.
void menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  const std::string m = method;
  if (m == "GetLayout") {
    // One level under the root is all there is, whatever the depth asked for.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", s->revision, s->layout()));
  } else if (m == "GetGroupProperties") {
    // The format string allocates this iterator, so it has to be freed below. The list of wanted
    // property names is skipped, and each entry is sent with all of its properties.
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(aias)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      // An id without an entry is left out of the answer, so the reply may be shorter than the
      // list asked for.
      if (GtkWidget* item = s->entry(id))
        g_variant_builder_add(&out, "(i@a{sv})", id, s->entry_properties(item));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (m == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GtkWidget* item = s->entry(id);
    // The fresh dictionary is floating; sinking it gives the handle a real reference to release on
    // each way out. For an unknown id it stays null, and the lookup is skipped.
    GVariantPtr props(item ? g_variant_ref_sink(s->entry_properties(item)) : nullptr);
    // An unknown id and an unknown property name both end as null here and share one error reply.
    GVariant* value = props ? g_variant_lookup_value(props.get(), name, nullptr) : nullptr;
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such item or property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    // The lookup returned a full reference, and packing the value into the reply added another, so
    // this one has to be given back.
    g_variant_unref(value);
  } else if (m == "Event" || m == "EventGroup") {
    // Events are gathered first and acted on after the reply, so that the host does not wait while
    // an activation runs. The names are copied, since the unpacked strings are only borrowed.
    std::vector<std::pair<gint32, std::string>> events;
    if (m == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      // The event's data and timestamp are not used, so null skips them.
      g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
      events.emplace_back(id, event);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      GVariantIter* list = nullptr;
      g_variant_get(parameters, "(a(isvu))", &list);
      gint32 id = 0;
      const gchar* event = nullptr;
      GVariant* value = nullptr;
      guint32 time = 0;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      // This form of iteration frees the previous round's value itself. Leaving the loop early
      // would require freeing it by hand.
      while (g_variant_iter_loop(list, "(i&svu)", &id, &event, &value, &time)) {
        // With three entries, events for ids 2 and 9 queue the first and report 9 back as an
        // error. The root's id 0 has no widget, so it is reported too.
        if (s->entry(id)) {
          events.emplace_back(id, event);
        } else {
          g_variant_builder_add(&errors, "i", id);
        }
      }
      g_variant_iter_free(list);
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    }
    for (const auto& [id, event] : events) {
      // Looked up again for each event, because the activation before it may have changed the
      // menu. Ids that came through the single Event call are checked here for the first time.
      GtkWidget* item = s->entry(id);
      // A click is the GTK item's own activation: a check item flips its mark as in the menu.
      if (item && event == "clicked" && !GTK_IS_SEPARATOR_MENU_ITEM(item))
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    }
  } else if (m == "AboutToShow") {
    // No update is needed before showing: entries are read live for each request, and changes to
    // them are announced by LayoutUpdated.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (m == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

// The null is the setter: the properties are declared read-only, so there is nothing to set.
const GDBusInterfaceVTable kItemVTable = {item_call, item_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable = {menu_call, menu_property, nullptr, {}};

// Runs for a watcher that is already there when watching starts as well as for one that comes
// later, so a restarted panel gets the item registered again.
void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* s = static_cast<State*>(data);
  s->watched = true;
  s->register_with_watcher();
}

// Also called if there is no watcher at the start. Clearing the flag keeps a name acquired
// meanwhile from being sent to nobody.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<State*>(data)->watched = false;
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
  auto* s = static_cast<State*>(data);
  s->named = true;
  s->register_with_watcher();
}

// Has the signature of a property notification, while on_entry_toggled has that of a toggle; both
// lead to the same announcement.
void on_entry_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<State*>(data)->changed();
}
void on_entry_toggled(GtkCheckMenuItem*, gpointer data) { static_cast<State*>(data)->changed(); }

}  // namespace

// Asks the bus itself who owns the watcher's name. The call blocks the calling thread for up to
// 1000 ms; no bus, an error or a timeout all count as no watcher.
bool status_notifier_host_present() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kWatcher), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr));
  // Stays false unless a reply arrived, because only a reply of the type asked for is unpacked.
  gboolean present = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &present);
  return present;
}

// Each early return destroys the State, whose destructor undoes just the steps that succeeded.
std::unique_ptr<StatusNotifierItem> StatusNotifierItem::create(Options options) {
  auto state = std::make_unique<State>();
  state->options = std::move(options);
  state->bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!state->bus) return nullptr;
  // The node owns the interface descriptions looked up below, so State keeps it until both objects
  // are unregistered.
  state->node = g_dbus_node_info_new_for_xml(introspection().c_str(), nullptr);
  if (!state->node) return nullptr;
  // The icon is read only here, so later changes to the pixbuf do not reach the tray.
  state->pixmaps.reset(g_variant_ref_sink(pixmaps_of(state->options.icon)));
  // Taken before the owner is moved into the item below. The move passes on ownership but leaves
  // the State at the same address, so this pointer stays good in the callbacks.
  State* s = state.get();
  GDBusConnection* bus = s->bus.get();
  // Both objects are registered before the name is asked for, so that a host reacting to the
  // registration at once finds them in place.
  s->item_object = g_dbus_connection_register_object(
      bus, kItemPath, g_dbus_node_info_lookup_interface(s->node, "org.kde.StatusNotifierItem"),
      &kItemVTable, s, nullptr, nullptr);
  s->menu_object = g_dbus_connection_register_object(
      bus, kMenuPath, g_dbus_node_info_lookup_interface(s->node, "com.canonical.dbusmenu"),
      &kMenuVTable, s, nullptr, nullptr);
  if (!s->item_object || !s->menu_object) return nullptr;
  // Entries are connected once, here, so the menu should already be filled when the item is
  // created.
  for (GtkWidget* item : s->entries()) {
    g_signal_connect(item, "notify::label", G_CALLBACK(on_entry_changed), s);
    if (GTK_IS_CHECK_MENU_ITEM(item))
      g_signal_connect(item, "toggled", G_CALLBACK(on_entry_toggled), s);
  }
  // The name the protocol asks for; the watcher is told it, and told again by every new
  // watcher (a panel that restarts).
  s->name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // Ownership is settled asynchronously and reported through the main loop, which must be running
  // for the item ever to be registered.
  s->owner = g_bus_own_name_on_connection(bus, s->name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                          on_name_acquired, nullptr, s, nullptr);
  s->watch = g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_watcher_appeared, on_watcher_vanished, s, nullptr);
  // The constructor is private, which rules out std::make_unique here.
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem());
  item->state_ = std::move(state);
  return item;
}

// Defined here because the unique_ptr can delete a State only where its full definition is known;
// the header merely declares it.
StatusNotifierItem::~StatusNotifierItem() = default;

}  // namespace purrwick::linux_platform

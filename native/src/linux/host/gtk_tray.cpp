#include "linux/host/gtk_tray.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "linux/system/gobject_ptr.h"
#include "linux/host/gtk_main.h"
#include "linux/host/status_notifier.h"

namespace purrwick::linux_platform {
namespace {

class MenuItemText final : public TrayMenuItem {
 public:
  explicit MenuItemText(GtkWidget* item) : item_(GTK_WIDGET(g_object_ref(item))) {}
  ~MenuItemText() override {
    // Given back on the main thread; once the loop has ended, the process is going away with
    // its widgets.
    GtkWidget* item = item_.release();
    post_to_main_loop([item] { GObjectPtr<GtkWidget> gone(item); });
  }
  void set_text(std::string text) override {
    GtkWidget* item = item_.get();
    auto apply = [item, text = std::move(text)] {
      gtk_menu_item_set_label(GTK_MENU_ITEM(item), text.c_str());
    };
    if (on_main_thread()) {
      apply();
    } else {
      post_to_main_loop(std::move(apply));
    }
  }
  void set_checked(bool checked) override {
    GtkWidget* item = item_.get();
    auto apply = [item, checked] {
      if (!GTK_IS_CHECK_MENU_ITEM(item)) return;
      // Setting the mark activates the item: the handler is told it is not a choice.
      g_object_set_data(G_OBJECT(item), "purrwick-quiet", GINT_TO_POINTER(1));
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
      g_object_set_data(G_OBJECT(item), "purrwick-quiet", nullptr);
    };
    if (on_main_thread()) {
      apply();
    } else {
      post_to_main_loop(std::move(apply));
    }
  }

 private:
  GObjectPtr<GtkWidget> item_;
};

GdkPixbuf* pixbuf_from(const TrayOptions& options) {
  const std::size_t size = static_cast<std::size_t>(options.icon_size) * options.icon_size * 4;
  if (options.icon_size <= 0 || options.icon_rgba.size() != size) return nullptr;
  GBytesPtr bytes(g_bytes_new(options.icon_rgba.data(), options.icon_rgba.size()));
  return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, options.icon_size,
                                   options.icon_size, options.icon_size * 4);
}

// The menu's size as it will be shown now: GTK's own placement for tray menus takes the size
// the menu had when it was last shown, so a menu whose text grew since then ran off the screen.
void place_menu(GtkMenu* menu, GdkScreen* screen, const Rect& icon, bool upright, gint* x,
                gint* y) {
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(GTK_WIDGET(menu), nullptr, &natural);
  GdkDisplay* display = gdk_screen_get_display(screen);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, (icon.left + icon.right) / 2,
                                                         (icon.top + icon.bottom) / 2);
  GdkRectangle work{};
  if (monitor) {
    gdk_monitor_get_workarea(monitor, &work);
  } else {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    work = GdkRectangle{0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_menu_set_screen(menu, screen);
  const PixelPoint at =
      tray_menu_position(icon, upright, natural.width, natural.height,
                         Rect{work.x, work.y, work.x + work.width, work.y + work.height});
  *x = at.x;
  *y = at.y;
}

void position_menu(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data) {
  auto* icon = static_cast<GtkStatusIcon*>(data);
  *push_in = FALSE;
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  GtkOrientation orientation = GTK_ORIENTATION_HORIZONTAL;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool placed = gtk_status_icon_get_geometry(icon, &screen, &area, &orientation);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!placed || !screen) {
    *x = 0;
    *y = 0;
    return;
  }
  place_menu(menu, screen, Rect{area.x, area.y, area.x + area.width, area.y + area.height},
             orientation == GTK_ORIENTATION_VERTICAL, x, y);
}

// A host's "show the menu" at a screen point (the pointer's, when the host names none).
void position_menu_at_point(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data) {
  const auto* point = static_cast<const PixelPoint*>(data);
  *push_in = FALSE;
  GdkScreen* screen = gdk_screen_get_default();
  place_menu(menu, screen, Rect{point->x, point->y, point->x + 1, point->y + 1}, false, x, y);
}

}  // namespace

PixelPoint tray_menu_position(const Rect& icon, bool upright_tray, std::int32_t menu_width,
                              std::int32_t menu_height, const Rect& work_area) {
  // First choice beside the icon, the other side when the first runs out of the work area.
  auto beside = [](std::int32_t after, std::int32_t before, std::int32_t size, std::int32_t low,
                   std::int32_t high) {
    if (after + size <= high) return after;
    if (before - size >= low) return before - size;
    return after;  // room on neither side: the clamp below decides
  };
  auto clamp = [](std::int32_t v, std::int32_t size, std::int32_t low, std::int32_t high) {
    return std::max(low, std::min(v, high - size));  // the start wins when it does not fit
  };
  PixelPoint at;
  if (upright_tray) {
    at.x = beside(icon.right, icon.left, menu_width, work_area.left, work_area.right);
    at.y = icon.top;
  } else {
    at.x = icon.left;
    at.y = beside(icon.bottom, icon.top, menu_height, work_area.top, work_area.bottom);
  }
  at.x = clamp(at.x, menu_width, work_area.left, work_area.right);
  at.y = clamp(at.y, menu_height, work_area.top, work_area.bottom);
  return at;
}

struct GtkTray::Signals {
  static void on_item(GtkMenuItem* item, GtkTray* tray);
  static void on_popup(GtkStatusIcon* icon, guint button, guint time, GtkTray* tray);
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* e, GtkTray* tray);
};

Result<std::pair<std::unique_ptr<GtkTray>, GtkTray::Items>> GtkTray::create(
    TrayOptions options, std::chrono::milliseconds unseen_after) {
  std::unique_ptr<GtkTray> tray(new GtkTray());
  tray->options_ = std::move(options);
  const TrayOptions& s = tray->options_;
  Items items;

  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : s.menu) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
      case TrayMenuEntry::Kind::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case TrayMenuEntry::Kind::Check:
        item = gtk_check_menu_item_new_with_label(entry.text.c_str());
        // Before the handler is connected: setting the mark activates the item.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
        break;
      case TrayMenuEntry::Kind::Item:
        item = gtk_menu_item_new_with_label(entry.text.c_str());
        break;
    }
    if (!item) return fail("cannot create the tray menu item " + entry.id);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    if (entry.kind == TrayMenuEntry::Kind::Separator) continue;
    tray->ids_.push_back(std::make_unique<std::string>(entry.id));
    g_object_set_data(G_OBJECT(item), "purrwick-id", tray->ids_.back().get());
    g_signal_connect(item, "activate", G_CALLBACK(Signals::on_item), tray.get());
    items[entry.id] = std::make_shared<MenuItemText>(item);
  }
  gtk_widget_show_all(menu);
  tray->menu_.reset(GTK_WIDGET(g_object_ref_sink(menu)));

  GObjectPtr<GdkPixbuf> pixbuf(pixbuf_from(s));
  if (!pixbuf) return fail("the tray icon image is missing");

  if (status_notifier_host_present()) {
    StatusNotifierItem::Options item;
    item.id = s.id;
    item.title = s.tooltip;
    item.icon = pixbuf.get();
    item.menu = GTK_MENU(tray->menu_.get());
    GtkTray* self = tray.get();
    item.on_activate = [self] {
      if (self->options_.on_icon) self->options_.on_icon(TrayIconEvent::DoubleClick);
    };
    item.show_menu = [self](GtkMenu* menu, int x, int y) {
      if (self->options_.on_menu_open) self->options_.on_menu_open();
      if (x == 0 && y == 0) {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      }
      self->menu_at_ = PixelPoint{x, y};
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_menu_popup(menu, nullptr, nullptr, position_menu_at_point, &self->menu_at_, 0,
                     gtk_get_current_event_time());
      G_GNUC_END_IGNORE_DEPRECATIONS
    };
    tray->item_ = StatusNotifierItem::create(std::move(item));
    if (tray->item_) {
      tray->tell_if_unseen(unseen_after);
      return std::pair{std::move(tray), std::move(items)};
    }
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The icon's window takes its class ("purrwick-tray") from the program class in force when
  // it is made, which is at once. Naming the icon afterwards (gtk_status_icon_set_name) takes
  // that window down and makes a new one while the tray may be mapping the first, and GDK then
  // reports a thaw without a freeze ("gdk_window_thaw_toplevel_updates: assertion ... failed").
  const std::string program_class = gdk_get_program_class() ? gdk_get_program_class() : "";
  gdk_set_program_class("purrwick-tray");
  GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf.get());
  gdk_set_program_class(program_class.c_str());
  if (!icon) return fail("cannot create the tray icon");
  gtk_status_icon_set_title(icon, s.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(icon, s.tooltip.c_str());
  gtk_status_icon_set_visible(icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(icon, "popup-menu", G_CALLBACK(Signals::on_popup), tray.get());
  g_signal_connect(icon, "button-press-event", G_CALLBACK(Signals::on_button), tray.get());
  tray->status_icon_.reset(icon);
  tray->tell_if_unseen(unseen_after);
  return std::pair{std::move(tray), std::move(items)};
}

bool GtkTray::shown() const {
  if (item_) return status_notifier_host_present();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return status_icon_ && gtk_status_icon_is_embedded(status_icon_.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkTray::tell_if_unseen(std::chrono::milliseconds after) {
  unseen_timer_ = g_timeout_add(
      static_cast<guint>(after.count()),
      [](gpointer data) -> gboolean {
        auto* tray = static_cast<GtkTray*>(data);
        tray->unseen_timer_ = 0;
        if (!tray->shown()) std::fputs(kNoTrayNotice, stderr);
        return G_SOURCE_REMOVE;
      },
      this);
}

GtkTray::~GtkTray() {
  if (unseen_timer_) g_source_remove(unseen_timer_);
  if (status_icon_) g_signal_handlers_disconnect_by_data(status_icon_.get(), this);
  // The icon and the item before the menu they show, and all before the ids.
  status_icon_.reset();
  item_.reset();
  menu_.reset();
}

void GtkTray::Signals::on_item(GtkMenuItem* item, GtkTray* tray) {
  if (g_object_get_data(G_OBJECT(item), "purrwick-quiet")) return;
  const auto* id =
      static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "purrwick-id"));
  if (id && tray->options_.on_menu) tray->options_.on_menu(*id);
}

// The menu opens on a right click only; a left click opens nothing.
void GtkTray::Signals::on_popup(GtkStatusIcon* icon, guint button, guint time, GtkTray* tray) {
  if (tray->options_.on_menu_open) tray->options_.on_menu_open();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(tray->menu_.get()), nullptr, nullptr, position_menu, icon, button, time);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean GtkTray::Signals::on_button(GtkStatusIcon*, GdkEventButton* e, GtkTray* tray) {
  if (!tray->options_.on_icon) return FALSE;
  if (e->type == GDK_2BUTTON_PRESS) {
    tray->options_.on_icon(TrayIconEvent::DoubleClick);
  } else if (e->type == GDK_BUTTON_PRESS && e->button == 1) {
    tray->options_.on_icon(TrayIconEvent::Click);
  } else {
    tray->options_.on_icon(TrayIconEvent::Other);
  }
  return FALSE;
}

}  // namespace purrwick::linux_platform

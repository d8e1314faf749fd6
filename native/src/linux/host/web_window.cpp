#include "linux/host/web_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib's Status macro would shadow the program's own Status.
#undef Status

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "linux/host/backing_store_tap.h"
#include "linux/host/cairo_handles.h"
#include "linux/host/command_bridge.h"
#include "linux/host/gtk_host.h"
#include "linux/host/gtk_main.h"
#include "linux/host/overlay_paint.h"
#include "linux/host/view_part.h"

namespace purrwick::linux_platform {
namespace {

using FeatureListHandle = CHandle<WebKitFeatureList, webkit_feature_list_unref>;
using UserScriptHandle = CHandle<WebKitUserScript, webkit_user_script_unref>;

GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  if (icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4)) return nullptr;
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                   icon.height, icon.width * 4);
}

// A transparent window starts every paint from clear pixels, so that nothing of the last frame
// stays behind where the page is now transparent.
gboolean on_draw_clear(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

// WebKit tracks which part of the page each frame changes; told to, its compositor redraws only
// that part instead of the whole view, which in software GL is most of what an idle page costs.
void composite_only_damage(WebKitSettings* settings) {
  FeatureListHandle all(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(all.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all.get(), i);
    if (std::string_view(webkit_feature_get_identifier(feature)) ==
        "UseDamagingInformationForCompositing")
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
}

// WebKit's DMA-BUF renderer (the one it takes unless told otherwise) hands over whole frames.
bool whole_frame_renderer() {
  const char* off = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  return !off || std::string_view(off) == "0";
}

// Physical pixels to the logical pixels GTK places windows in.
int to_logical(std::int32_t physical, int scale) {
  return static_cast<int>(std::floor(static_cast<double>(physical) / std::max(scale, 1)));
}

// GTK holds a window that the user may not resize at its child's natural size, and a web view's
// natural size is the one its page last had: such a window could grow but never shrink again.
// A normal window of fixed size is therefore resizable for GTK and kept at its size for the
// window manager by equal minimum and maximum sizes.
bool fixed_by_hints(const WindowOptions& s) { return !s.resizable && !s.no_activate; }

void hold_size(GtkWindow* window, int width, int height) {
  GdkGeometry g{};
  g.min_width = g.max_width = width;
  g.min_height = g.max_height = height;
  gtk_window_set_geometry_hints(window, nullptr, &g,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

}  // namespace

struct WebWindow::Signals {
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, WebWindow* w);
  static void on_destroy(GtkWidget*, WebWindow* w);
  static void on_realize(GtkWidget*, WebWindow* w);
  static void on_map(GtkWidget*, WebWindow* w);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, WebWindow* w);
  static void on_page_close(WebKitWebView*, WebWindow* w);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, WebWindow* w);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, WebWindow* w);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, WebWindow* w);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, WebWindow* w);
};

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkHost& host, const WindowOptions& options) {
  std::unique_ptr<WebWindow> w(new WebWindow(host, options));
  w->build();
  if (!w->widget_ || !w->view_) return fail("cannot create the window " + options.label);
  return w;
}

WebWindow::~WebWindow() {
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  if (widget_) {
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(widget_);
  }
}

void WebWindow::build() {
  const WindowOptions& s = options_;
  GtkWidget* win = gtk_window_new(s.no_activate ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(win);
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_resizable(window, s.resizable || fixed_by_hints(s));
  gtk_window_set_keep_above(window, s.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, s.skip_taskbar);
  gtk_window_set_accept_focus(window, !s.no_activate);
  gtk_window_set_focus_on_map(window, s.focused && !s.no_activate);
  if (!s.decorations && !s.no_activate) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (GObjectPtr<GdkPixbuf> icon(icon_pixbuf(host_.manifest().default_window_icon)); icon) {
    gtk_window_set_icon(window, icon.get());
  }
  if (s.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    if (!(s.no_activate && whole_frame_renderer()))
      g_signal_connect(win, "draw", G_CALLBACK(on_draw_clear), nullptr);
  }

  content_.reset(webkit_user_content_manager_new());
  for (const auto& script : host_.manifest().assets->host_scripts()) {
    const std::string source(script.source);
    UserScriptHandle user_script(webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_.get(), user_script.get());
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                         kMessageHandler, nullptr);
  g_signal_connect(content_.get(),
                   (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(Signals::on_script_message), this);

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // Opaque windows only. On a transparent window a view that composites only its damage leaves
  // unpainted what it newly shows: the note popup's card after a resize, and on the overlay
  // every element that appears away from the cat (the announcement card and its scrim, the
  // glass). The overlay's own redraw of changed tiles keeps what the X server is sent small.
  if (!s.transparent) composite_only_damage(settings.get());
  // Without a GPU the overlay's frames cost far less drawn on the CPU, only where they change,
  // than composited with GL in the web process and handed over whole: the overlay then takes
  // them from WebKit's own copy of the view (overlay_paint.cpp), where the WebKit running is one
  // that way was proven on (backing_store_tap.h). So does the note popup: composited, its page
  // has the web process it shares with the overlay keep a GL compositor, some 30 MB, for as
  // long as the program runs, the popup hidden for its next opening.
  const bool on_cpu = host_.software_gl() && backing_store_tap_enabled();
  if (on_cpu && (overlay_painted() || popup_painted()))
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitWebView* peer = host_.process_peer();
  GtkWidget* view = GTK_WIDGET(
      peer ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", peer, "user-content-manager",
                          content_.get(), "settings", settings.get(), nullptr)
           : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host_.web_context(),
                          "user-content-manager", content_.get(), "settings", settings.get(),
                          nullptr));
  view_ = WEBKIT_WEB_VIEW(view);

  GdkRGBA background{0, 0, 0, 0};
  if (s.background && !s.transparent) {
    background = {s.background->r / 255.0, s.background->g / 255.0, s.background->b / 255.0,
                  s.background->a / 255.0};
  } else if (!s.transparent) {
    background = {1, 1, 1, 1};
  }
  webkit_web_view_set_background_color(view_, &background);
  if (s.background && !s.transparent) {
    // The window's own background too, so it shows that colour until the page has painted.
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    char rule[96];
    std::snprintf(rule, sizeof rule, "window { background-color: rgb(%u, %u, %u); }",
                  unsigned{s.background->r}, unsigned{s.background->g}, unsigned{s.background->b});
    gtk_css_provider_load_from_data(css.get(), rule, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(win),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }

  if (s.inner_size) {
    const int w = static_cast<int>(s.inner_size->width), h = static_cast<int>(s.inner_size->height);
    if (s.resizable) {
      gtk_window_set_default_size(window, w, h);
    } else {
      gtk_widget_set_size_request(view, w, h);
      if (fixed_by_hints(s)) hold_size(window, w, h);
    }
  }
  if (s.min_inner_size) {
    gtk_widget_set_size_request(view, static_cast<int>(s.min_inner_size->width),
                                static_cast<int>(s.min_inner_size->height));
  }

  // The overlay covers the screen and mostly shows nothing: its view is only as large as the
  // part of the page that shows something, and only what changes is redrawn.
  if (overlay_painted()) {
    GtkWidget* fixed = gtk_fixed_new();
    gtk_fixed_put(GTK_FIXED(fixed), view, 0, 0);
    gtk_container_add(GTK_CONTAINER(win), fixed);
    gtk_widget_show(fixed);
    draw_changes_only(win, view);
  } else {
    gtk_container_add(GTK_CONTAINER(win), view);
    // Drawn on the CPU, WebKit lays each update over what its copy held: the popup's pixels
    // are taken out of that copy as the overlay's are, so that nothing is left behind where
    // the page turns transparent.
    if (on_cpu && popup_painted()) draw_changes_only(win, view);
  }
  gtk_widget_show(view);

  g_signal_connect(win, "delete-event", G_CALLBACK(Signals::on_delete), this);
  g_signal_connect(win, "destroy", G_CALLBACK(Signals::on_destroy), this);
  g_signal_connect(win, "realize", G_CALLBACK(Signals::on_realize), this);
  g_signal_connect(win, "map", G_CALLBACK(Signals::on_map), this);
  g_signal_connect(win, "window-state-event", G_CALLBACK(Signals::on_window_state), this);
  g_signal_connect(view, "close", G_CALLBACK(Signals::on_page_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(Signals::on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(Signals::on_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Signals::on_web_process_terminated), this);
  widget_ = win;

  webkit_web_view_load_uri(view_, (std::string(kPageOrigin) + s.page).c_str());
  if (s.visible) {
    gtk_widget_show(win);
    if (s.focused && !s.no_activate) gtk_window_present(window);
  }
}

Status WebWindow::live() const {
  if (!widget_) return fail("the window " + options_.label + " is closed");
  return {};
}

Status WebWindow::show() {
  return call_on_main_status([this]() -> Status {
    if (auto s = live(); !s) return s;
    if (!loaded_ && !options_.no_activate) {
      show_when_loaded_ = true;
      return {};
    }
    gtk_widget_show(widget_);
    return {};
  });
}

Status WebWindow::hide() {
  return call_on_main_status([this]() -> Status {
    if (auto s = live(); !s) return s;
    show_when_loaded_ = false;
    hiding_ = true;
    gtk_widget_hide(widget_);
    hiding_ = false;
    return {};
  });
}

Result<bool> WebWindow::is_visible() {
  return call_on_main<bool>([this]() -> Result<bool> {
    if (auto s = live(); !s) return fail(s.error());
    return static_cast<bool>(gtk_widget_get_visible(widget_));
  });
}

Status WebWindow::focus() {
  return call_on_main_status([this]() -> Status {
    if (auto s = live(); !s) return s;
    // A window that must never be activated takes no focus; one waiting for its page takes it
    // when it is shown.
    if (!options_.no_activate && !show_when_loaded_) gtk_window_present(GTK_WINDOW(widget_));
    return {};
  });
}

Status WebWindow::unminimise() {
  return call_on_main_status([this]() -> Status {
    if (auto s = live(); !s) return s;
    gtk_window_deiconify(GTK_WINDOW(widget_));
    return {};
  });
}

Status WebWindow::set_position(std::int32_t x, std::int32_t y) {
  return call_on_main_status([this, x, y]() -> Status {
    if (auto s = live(); !s) return s;
    const int scale = gtk_widget_get_scale_factor(widget_);
    const int lx = to_logical(x, scale), ly = to_logical(y, scale);
    gtk_window_move(GTK_WINDOW(widget_), lx, ly);
    // The window manager maps a hidden window again where its X window still stands, not where
    // it was asked to go meanwhile: move that too.
    GdkWindow* gdk = gtk_widget_get_window(widget_);
    if (gdk && !gtk_widget_get_visible(widget_)) gdk_window_move(gdk, lx, ly);
    update_shape();
    return {};
  });
}

Status WebWindow::set_size(std::int32_t width, std::int32_t height) {
  return call_on_main_status([this, width, height]() -> Status {
    if (auto s = live(); !s) return s;
    const int scale = gtk_widget_get_scale_factor(widget_);
    const int w = std::max(1, to_logical(std::max(0, width), scale));
    const int h = std::max(1, to_logical(std::max(0, height), scale));
    if (overlay_painted()) {
      overlay_resized(widget_, w, h);
    } else {
      gtk_widget_set_size_request(GTK_WIDGET(view_), w, h);
    }
    if (fixed_by_hints(options_)) hold_size(GTK_WINDOW(widget_), w, h);
    gtk_window_resize(GTK_WINDOW(widget_), w, h);
    return {};
  });
}

Status WebWindow::set_ignore_cursor(bool ignore) {
  return call_on_main_status([this, ignore]() -> Status {
    if (auto s = live(); !s) return s;
    ignore_cursor_ = ignore;
    apply_input_shape();
    return {};
  });
}

std::optional<double> WebWindow::scale_factor() {
  auto r = call_on_main<double>([this]() -> Result<double> {
    if (auto s = live(); !s) return fail(s.error());
    return static_cast<double>(gtk_widget_get_scale_factor(widget_));
  });
  if (!r) return std::nullopt;
  return *r;
}

void WebWindow::evaluate(const std::string& script) {
  if (!widget_) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

unsigned long WebWindow::x_window() const {
  if (!widget_) return 0;
  GdkWindow* gdk = gtk_widget_get_window(widget_);
  return gdk && GDK_IS_X11_WINDOW(gdk) ? GDK_WINDOW_XID(gdk) : 0;
}

bool WebWindow::mapped() const { return widget_ && gtk_widget_get_mapped(widget_); }

// An empty input region: every click and movement goes to whatever lies below.
void WebWindow::apply_input_shape() {
  if (!widget_) return;
  if (ignore_cursor_) {
    RegionHandle empty(cairo_region_create());
    gtk_widget_input_shape_combine_region(widget_, empty.get());
    if (GdkWindow* gdk = gtk_widget_get_window(widget_))
      gdk_window_input_shape_combine_region(gdk, empty.get(), 0, 0);
  } else {
    gtk_widget_input_shape_combine_region(widget_, nullptr);
  }
}

void WebWindow::update_shape() {
  if (!widget_ || !(options_.transparent && options_.no_activate)) return;
  GdkWindow* gdk = gtk_widget_get_window(widget_);
  if (!gdk) return;
  std::optional<ShapeRect> clip;  // none: the whole window shows
  if (!gdk_screen_is_composited(gtk_widget_get_screen(widget_))) {
    ShapeRect r;
    if (auto area = host_.overlay_clip()) {
      int origin_x = 0, origin_y = 0;
      gdk_window_get_origin(gdk, &origin_x, &origin_y);
      const int scale = gtk_widget_get_scale_factor(widget_);
      r = {to_logical(area->left, scale) - origin_x, to_logical(area->top, scale) - origin_y,
           to_logical(area->right - area->left, scale), to_logical(area->bottom - area->top, scale)};
    }
    clip = r;
  }
  // The overlay follows the hit-box many times a second: only a change reaches the server.
  const bool same = shaped_ == clip.has_value() && (!clip || *clip == shape_);
  if (same && shape_applied_) return;
  if (shaped_ != clip.has_value()) {
    paint_over_black(clip.has_value());
    draw_whole_next_frame(widget_);
  }
  shape_applied_ = true;
  shaped_ = clip.has_value();
  if (!clip) {
    gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
    return;
  }
  shape_ = *clip;
  const cairo_rectangle_int_t rect{shape_.x, shape_.y, shape_.width, shape_.height};
  RegionHandle region(cairo_region_create_rectangle(&rect));
  gdk_window_shape_combine_region(gdk, region.get(), 0, 0);
}

// Without a compositing manager nothing sees the alpha of the overlay's pixels: a clear pixel
// shows black. WebKit's renderer there lays each changed part of the page over what it showed
// before, so where the page turned transparent (the spot the dragged cat just left) the old
// frame would stay. An opaque black page shows the very same pixels and covers the old frame.
void WebWindow::paint_over_black(bool opaque) {
  const GdkRGBA background{0, 0, 0, opaque ? 1.0 : 0.0};
  webkit_web_view_set_background_color(view_, &background);
}

// The page is asked first ("beforeunload"), while it can still reach native code, so that an
// edit it has not yet sent goes out; WebKit then emits "close" (on_page_close). Destroying the
// view at once would cut the page off before it could send anything. A second request while
// the page has not answered (a hung page) closes at once. Either way the program lives on in
// the tray.
gboolean WebWindow::Signals::on_delete(GtkWidget* widget, GdkEvent*, WebWindow* w) {
  constexpr const char* kAsked = "purrwick-close-asked";
  if (!w->view_ || g_object_get_data(G_OBJECT(widget), kAsked)) return FALSE;
  g_object_set_data(G_OBJECT(widget), kAsked, GINT_TO_POINTER(1));
  webkit_web_view_try_close(w->view_);
  return TRUE;
}

void WebWindow::Signals::on_destroy(GtkWidget*, WebWindow* w) {
  if (!w->widget_) return;
  w->widget_ = nullptr;
  w->view_ = nullptr;
  w->host_.window_closed(w);
}

void WebWindow::Signals::on_realize(GtkWidget*, WebWindow* w) {
  w->shape_applied_ = false;  // a new native window has no shape yet
  w->apply_input_shape();
  w->update_shape();
}

void WebWindow::Signals::on_map(GtkWidget*, WebWindow* w) {
  w->apply_input_shape();
  w->update_shape();
}

gboolean WebWindow::Signals::on_window_state(GtkWidget*, GdkEventWindowState* e, WebWindow* w) {
  if ((e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
      (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) && !w->hiding_) {
    w->host_.window_hidden(w->options_.label);
  }
  return FALSE;
}

// The page has loaded (or failed to, which ends in the same event): a window shown meanwhile
// goes on screen now, with the focus.
void WebWindow::Signals::on_load_changed(WebKitWebView*, WebKitLoadEvent event, WebWindow* w) {
  if (event != WEBKIT_LOAD_FINISHED || !w->widget_) return;
  w->loaded_ = true;
  if (!w->show_when_loaded_) return;
  w->show_when_loaded_ = false;
  gtk_widget_show(w->widget_);
  gtk_window_present(GTK_WINDOW(w->widget_));
}

void WebWindow::Signals::on_page_close(WebKitWebView*, WebWindow* w) {
  if (w->widget_) gtk_widget_destroy(w->widget_);
}

// Pages stay on the page store: a navigation elsewhere or a new window is refused.
gboolean WebWindow::Signals::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d,
                                              WebKitPolicyDecisionType type, WebWindow*) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string prefix = std::string(kPageOrigin) + "/";
    if (!uri || std::string(uri).rfind(prefix, 0) != 0) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
  }
  return FALSE;
}

// A crashed page process would leave the window blank for good: load the page again.
void WebWindow::Signals::on_web_process_terminated(WebKitWebView* view,
                                                   WebKitWebProcessTerminationReason reason,
                                                   WebWindow* w) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !w->widget_) return;
  webkit_web_view_load_uri(view, (std::string(kPageOrigin) + w->options_.page).c_str());
}

bool WebWindow::overlay_painted() const {
  return options_.transparent && options_.no_activate && whole_frame_renderer();
}

bool WebWindow::popup_painted() const {
  return options_.transparent && !options_.no_activate && whole_frame_renderer();
}

// "set_view" {tag, x, y, width, height}: the part of the page the overlay's view shows now, in
// page pixels. It is the Linux host's own business (how it keeps a screen-sized transparent
// view cheap), so it never reaches the program's commands.
bool WebWindow::own_command(CommandCall& call) {
  if (call.name != "set_view" || !widget_ || !overlay_painted()) return false;
  const std::optional<ViewPart> part = view_part_of(call.args_json);
  if (!part) {
    call.reply->reject(
        fail(ErrorCode::InvalidArgs, "set_view takes whole numbers tag, x, y, width and height"));
  } else if (!show_overlay_part(widget_, part->tag, static_cast<int>(part->x),
                                static_cast<int>(part->y), static_cast<int>(part->width),
                                static_cast<int>(part->height))) {
    call.reply->reject(fail(ErrorCode::DoesNotFit, "the part does not fit the overlay"));
  } else {
    call.reply->resolve("null");
  }
  return true;
}

gboolean WebWindow::Signals::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, WebWindow* w) {
  handle_script_message(w->host_, w->options_.label, w->view_, value, reply,
                        [w](CommandCall& call) { return w->own_command(call); });
  return TRUE;
}

}  // namespace purrwick::linux_platform

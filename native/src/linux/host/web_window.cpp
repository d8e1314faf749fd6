#include "linux/host/web_window.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
// Xlib's Status macro would shadow the program's own Status.
#undef Status

#include <cstdio>
#include <string_view>

#include "linux/host/command_bridge.h"
#include "linux/host/gtk_host.h"
#include "linux/host/gtk_main.h"
#include "linux/host/key_hold.h"
#include "linux/host/logical_pixels.h"
#include "linux/host/overlay/backing_store_tap.h"
#include "linux/host/overlay/overlay_paint.h"
#include "linux/host/overlay/overlay_window.h"
#include "linux/desktop/sway_ipc.h"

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
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, WebWindow* w);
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

WebWindow::WebWindow(GtkHost& host, WindowOptions options)
    : host_(host), options_(std::move(options)), role_(window_role(options_)) {
  if (role_ == WindowRole::overlay)
    overlay_ = std::make_unique<OverlayWindow>(whole_frame_renderer());
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkHost& host, const WindowOptions& options) {
  std::unique_ptr<WebWindow> w(new WebWindow(host, options));
  w->build();
  if (!w->widget_ || !w->view_) return fail("cannot create the window " + options.label);
  return w;
}

WebWindow::~WebWindow() {
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  page_keys_.reset();
  if (widget_) {
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(widget_);
  }
}

void WebWindow::build() {
  GtkWidget* window = make_window();
  if (options_.transparent) make_transparent(window);
  make_content_manager();
  GtkWidget* view = make_view();
  paint_background(window);
  size_view(window, view);
  hold_view(window, view);
  connect_signals(window, view);
  widget_ = window;
  load_page();
}

bool WebWindow::overlay_painted() const { return overlay_ && overlay_->painted(); }

bool WebWindow::popup_painted() const {
  return role_ == WindowRole::popup && whole_frame_renderer();
}

// Without a GPU the overlay's frames cost far less drawn on the CPU, only where they change,
// than composited with GL in the web process and handed over whole: the overlay then takes
// them from WebKit's own copy of the view (overlay/overlay_paint.cpp), where the WebKit running
// is one that way was proven on (overlay/backing_store_tap.h). So does the note popup:
// composited, its page has the web process it shares with the overlay keep a GL compositor,
// some 30 MB, for as long as the program runs, the popup hidden for its next opening.
bool WebWindow::drawn_on_cpu() const {
  return (overlay_painted() || popup_painted()) && host_.software_gl() &&
         backing_store_tap_enabled();
}

// GTK holds a window that the user may not resize at its child's natural size, and a web view's
// natural size is the one its page last had: such a window could grow but never shrink again.
// A managed window of fixed size is therefore resizable for GTK and kept at its size for the
// window manager by equal minimum and maximum sizes.
bool WebWindow::fixed_by_hints() const { return !options_.resizable && managed(); }

GtkWidget* WebWindow::make_window() {
  const WindowOptions& s = options_;
  // The overlay is override-redirect, so that no window manager frame swallows the clicks that
  // its empty input shape lets through.
  GtkWidget* win = gtk_window_new(managed() ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
  GtkWindow* window = GTK_WINDOW(win);
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_resizable(window, s.resizable || fixed_by_hints());
  gtk_window_set_keep_above(window, s.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, s.skip_taskbar);
  gtk_window_set_accept_focus(window, !s.no_activate);
  gtk_window_set_focus_on_map(window, s.focused && !s.no_activate);
  if (!s.decorations && managed()) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (GObjectPtr<GdkPixbuf> icon(icon_pixbuf(host_.manifest().default_window_icon)); icon) {
    gtk_window_set_icon(window, icon.get());
  }
  return win;
}

void WebWindow::make_transparent(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  // The overlay's painter clears what it draws itself.
  if (!overlay_painted()) g_signal_connect(window, "draw", G_CALLBACK(on_draw_clear), nullptr);
}

void WebWindow::make_content_manager() {
  content_.reset(webkit_user_content_manager_new());
  for (const auto& script : host_.manifest().assets->host_scripts()) {
    const std::string source(script.source);
    UserScriptHandle user_script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content_.get(), user_script.get());
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                         kMessageHandler, nullptr);
  g_signal_connect(content_.get(),
                   (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(Signals::on_script_message), this);
}

GtkWidget* WebWindow::make_view() {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // Opaque windows only. On a transparent window a view that composites only its damage leaves
  // unpainted what it newly shows: the note popup's card after a resize, and on the overlay
  // every element that appears away from the cat (the announcement card and its scrim, the
  // glass). The overlay's own redraw of changed tiles keeps what the X server is sent small.
  if (!options_.transparent) composite_only_damage(settings.get());
  if (drawn_on_cpu())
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
  return view;
}

void WebWindow::paint_background(GtkWidget* window) {
  const WindowOptions& s = options_;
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
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

void WebWindow::size_view(GtkWidget* window, GtkWidget* view) {
  const WindowOptions& s = options_;
  if (s.inner_size) {
    const int w = static_cast<int>(s.inner_size->width), h = static_cast<int>(s.inner_size->height);
    if (s.resizable) {
      gtk_window_set_default_size(GTK_WINDOW(window), w, h);
    } else {
      gtk_widget_set_size_request(view, w, h);
      if (fixed_by_hints()) hold_size(GTK_WINDOW(window), w, h);
    }
  }
  if (s.min_inner_size) {
    gtk_widget_set_size_request(view, static_cast<int>(s.min_inner_size->width),
                                static_cast<int>(s.min_inner_size->height));
  }
}

void WebWindow::hold_view(GtkWidget* window, GtkWidget* view) {
  if (overlay_) {
    overlay_->hold_view(window, view);
  } else {
    gtk_container_add(GTK_CONTAINER(window), view);
    // Drawn on the CPU, WebKit lays each update over what its copy held: the popup's pixels
    // are taken out of that copy as the overlay's are, so that nothing is left behind where
    // the page turns transparent.
    if (drawn_on_cpu() && popup_painted()) draw_changes_only(window, view);
  }
  gtk_widget_show(view);
}

void WebWindow::connect_signals(GtkWidget* win, GtkWidget* view) {
  g_signal_connect(win, "delete-event", G_CALLBACK(Signals::on_delete), this);
  g_signal_connect(win, "destroy", G_CALLBACK(Signals::on_destroy), this);
  g_signal_connect(win, "realize", G_CALLBACK(Signals::on_realize), this);
  g_signal_connect(win, "map", G_CALLBACK(Signals::on_map), this);
  if (role_ == WindowRole::popup && under_sway())
    g_signal_connect(win, "configure-event", G_CALLBACK(Signals::on_configure), this);
  g_signal_connect(win, "window-state-event", G_CALLBACK(Signals::on_window_state), this);
  // The popup is the window that keys are typed at the moment it is asked for.
  if (role_ == WindowRole::popup) page_keys_ = std::make_unique<PageKeyHold>(win);
  g_signal_connect(view, "close", G_CALLBACK(Signals::on_page_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(Signals::on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(Signals::on_decide_policy), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Signals::on_web_process_terminated),
                   this);
}

void WebWindow::load_page() {
  webkit_web_view_load_uri(view_, (std::string(kPageOrigin) + options_.page).c_str());
  if (options_.visible) {
    gtk_widget_show(widget_);
    if (options_.focused && !options_.no_activate) gtk_window_present(GTK_WINDOW(widget_));
  }
}

std::shared_ptr<void> WebWindow::under_way() {
  calls_.fetch_add(1);
  return std::shared_ptr<void>(nullptr, [this](void*) { calls_.fetch_sub(1); });
}

Status WebWindow::live() const {
  if (!widget_) return fail("the window " + options_.label + " is closed");
  return {};
}

Status WebWindow::show() {
  return call_on_main_status([this, call = under_way()]() -> Status {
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
  return call_on_main_status([this, call = under_way()]() -> Status {
    if (auto s = live(); !s) return s;
    show_when_loaded_ = false;
    hiding_ = true;
    gtk_widget_hide(widget_);
    hiding_ = false;
    return {};
  });
}

Result<bool> WebWindow::is_visible() {
  return call_on_main<bool>([this, call = under_way()]() -> Result<bool> {
    if (auto s = live(); !s) return fail(s.error());
    return static_cast<bool>(gtk_widget_get_visible(widget_));
  });
}

Status WebWindow::focus() {
  return call_on_main_status([this, call = under_way()]() -> Status {
    if (auto s = live(); !s) return s;
    // A window that must never be activated takes no focus; one waiting for its page takes it
    // when it is shown.
    if (!options_.no_activate && !show_when_loaded_) gtk_window_present(GTK_WINDOW(widget_));
    return {};
  });
}

Status WebWindow::unminimise() {
  return call_on_main_status([this, call = under_way()]() -> Status {
    if (auto s = live(); !s) return s;
    gtk_window_deiconify(GTK_WINDOW(widget_));
    return {};
  });
}

Status WebWindow::set_position(std::int32_t x, std::int32_t y) {
  return call_on_main_status([this, call = under_way(), x, y]() -> Status {
    if (auto s = live(); !s) return s;
    const int scale = gtk_widget_get_scale_factor(widget_);
    const int lx = to_logical(x, scale), ly = to_logical(y, scale);
    gtk_window_move(GTK_WINDOW(widget_), lx, ly);
    asked_at_ = PixelPoint{lx * scale, ly * scale};
    placings_ = 0;
    // The window manager maps a hidden window again where its X window still stands, not where
    // it was asked to go meanwhile: move that too.
    GdkWindow* gdk = gtk_widget_get_window(widget_);
    if (gdk && !gtk_widget_get_visible(widget_)) gdk_window_move(gdk, lx, ly);
    update_shape();
    return {};
  });
}

Status WebWindow::set_size(std::int32_t width, std::int32_t height) {
  return call_on_main_status([this, call = under_way(), width, height]() -> Status {
    if (auto s = live(); !s) return s;
    const int scale = gtk_widget_get_scale_factor(widget_);
    const int w = std::max(1, to_logical(std::max(0, width), scale));
    const int h = std::max(1, to_logical(std::max(0, height), scale));
    if (overlay_) {
      overlay_->resize(widget_, GTK_WIDGET(view_), w, h);
    } else {
      gtk_widget_set_size_request(GTK_WIDGET(view_), w, h);
    }
    if (fixed_by_hints()) hold_size(GTK_WINDOW(widget_), w, h);
    gtk_window_resize(GTK_WINDOW(widget_), w, h);
    return {};
  });
}

Status WebWindow::set_ignore_cursor(bool ignore) {
  return call_on_main_status([this, call = under_way(), ignore]() -> Status {
    if (auto s = live(); !s) return s;
    // Only the overlay lets clicks through to what lies below it.
    if (!overlay_) return fail("the window " + options_.label + " takes its clicks");
    overlay_->set_ignore_cursor(widget_, ignore);
    return {};
  });
}

std::optional<double> WebWindow::scale_factor() {
  auto r = call_on_main<double>([this, call = under_way()]() -> Result<double> {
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

void WebWindow::update_shape() {
  if (overlay_ && widget_) overlay_->update_shape(widget_, view_, host_.overlay_clip());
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
  if (w->page_keys_) w->page_keys_->forget();
  w->widget_ = nullptr;
  w->view_ = nullptr;
  w->host_.window_closed(w);
}

void WebWindow::Signals::on_realize(GtkWidget*, WebWindow* w) {
  if (w->overlay_ && w->widget_)
    w->overlay_->realized(w->widget_, w->view_, w->host_.overlay_clip());
}

void WebWindow::Signals::on_map(GtkWidget*, WebWindow* w) {
  if (w->overlay_ && w->widget_) w->overlay_->mapped(w->widget_, w->view_, w->host_.overlay_clip());
  w->placings_ = 0;
}

// Under sway the popup, a floating window, is centred on the screen each time it maps: the
// window hints that place it elsewhere for other window managers (its position, its type) are
// not heeded, so sway's own command puts it back where it was asked to go, above the cat. A
// couple of tries at most for each mapping or move, should sway keep it elsewhere.
gboolean WebWindow::Signals::on_configure(GtkWidget* widget, GdkEventConfigure* event,
                                          WebWindow* w) {
  if (!w->asked_at_ || !gtk_widget_get_mapped(widget) || w->placings_ >= 2) return FALSE;
  const int scale = gtk_widget_get_scale_factor(widget);
  const PixelPoint at{event->x * scale, event->y * scale};
  if (at == *w->asked_at_) return FALSE;
  if (const unsigned long xid = w->x_window()) {
    ++w->placings_;
    sway_move_window(xid, w->asked_at_->x, w->asked_at_->y);
  }
  return FALSE;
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
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(d));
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

bool WebWindow::own_command(CommandCall& call) {
  if (call.name == kKeysReadyMessage) {
    if (page_keys_) page_keys_->page_ready();
    call.reply->resolve("null");
    return true;
  }
  return overlay_ && widget_ && overlay_->own_command(widget_, call);
}

gboolean WebWindow::Signals::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                               WebKitScriptMessageReply* reply, WebWindow* w) {
  handle_script_message(w->host_, w->options_.label, w->view_, value, reply,
                        [w](CommandCall& call) { return w->own_command(call); });
  return TRUE;
}

}  // namespace purrwick::linux_platform

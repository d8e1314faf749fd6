#include "linux/host/gtk_host.h"

#include "linux/desktop/x11_errors.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>

#include "host/asset_server.h"
#include "host/window_role.h"
#include "linux/host/gl_renderer.h"
#include "linux/host/gtk_main.h"
#include "linux/host/gtk_tray.h"
#include "linux/host/overlay/backing_store_tap.h"
#include "linux/host/overlay/x11_stacking.h"
#include "linux/host/session_end.h"
#include "linux/host/web_window.h"
#include "linux/host/x11_hitbox.h"
#include "linux/system/gobject_ptr.h"
#include "linux/system/user_folders.h"
#include "linux/system/webkit_env.h"
#include "util/c_handle.h"
#include "util/diagnostics.h"

namespace purrwick::linux_platform {

void release_main_loop(GMainLoop* loop) { g_main_loop_unref(loop); }

namespace {

using MemoryPressureHandle =
    CHandle<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

std::string js_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Answers a page window's request from the page store, decompressed per request.
void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const GtkHost*>(data);
  const AppManifest& manifest = host->manifest();
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse r = serve_asset(*manifest.assets, manifest.security_policy, path ? path : "",
                                new_style_nonce());
  GBytesPtr bytes(g_bytes_new(r.body.data(), r.body.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(r.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(r.status),
                                        r.status == 200 ? "OK" : "Internal Server Error");
  // Once headers are given, WebKit takes the content type from them alone.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  if (!r.policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", r.policy.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<GtkHost*>(self)->set_overlay_clip_refresh();
}

}  // namespace

GtkHost::GtkHost(const AppManifest& manifest, GtkHostOptions options)
    : manifest_(manifest), options_(std::move(options)) {}

Result<std::unique_ptr<GtkHost>> GtkHost::build(const AppManifest& manifest,
                                                GtkHostOptions options) {
  g_set_prgname("purrwick");
  g_set_application_name(manifest.product_name.c_str());
  // The window system of this layer is X11 (override-redirect, input shapes, the hit-box).
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  // Another program may destroy our windows (a tool, a window manager's kill of one window):
  // the errors GTK's requests for them then meet must not end the program.
  guard_gtk_x_errors();
  if (options.on_display_lost) watch_display_loss(options.on_display_lost, kDisplayLostLimit);
  if (options.on_end_signal) watch_end_signals(options.on_end_signal);
  if (!manifest.assets) return fail("the manifest has no page store");
  adopt_main_thread();
  // Chosen before the first web view exists: WebKit reads them once.
  const bool software_gl = gl_is_software();
  tune_webkit_environment(gdk_screen_is_composited(gdk_screen_get_default()), software_gl);
  // The overlay's way of drawing without GL compositing works on the WebKit releases it was
  // proven on only: which this is, is settled here, once.
  backing_store_tap_enabled();

  std::unique_ptr<GtkHost> host(new GtkHost(manifest, std::move(options)));
  host->software_gl_ = software_gl;
  // Nothing of the pages is kept on disk: no cache, no storage.
  {
    // The web processes measure their own footprint against the limits below by reading their
    // whole memory map, every 30 s by default: with the cat hidden that read was most of what
    // it still cost, and every five minutes is often enough. The system's own memory pressure
    // still reaches them at once.
    MemoryPressureHandle memory(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_poll_interval(memory.get(), 300);
    // A page that stays open all day keeps its memory trimmed: against a budget of 200 MB, a
    // web process past a third of it (the cat's sits at about 70 MB) lets go of its caches and
    // collects its script heap at each check, and more firmly past half. Left to grow, the
    // cat's web process gained about 0.25 MB a minute. Nothing is ever stopped for it.
    webkit_memory_pressure_settings_set_memory_limit(memory.get(), 200);
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    host->context_.reset(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                     "memory-pressure-settings", memory.get(), nullptr)));
  }
  webkit_web_context_set_cache_model(host->context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(host->context_.get(), kPageScheme, serve_page_request,
                                         host.get(), nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(host->context_.get()), kPageScheme);
  host->loop_.reset(g_main_loop_new(nullptr, FALSE));
  g_signal_connect(gdk_screen_get_default(), "composited-changed",
                   G_CALLBACK(on_composited_changed), host.get());
  host->stacking_ = std::make_unique<X11Stacking>([h = host.get()] {
    std::vector<unsigned long> ours;
    {
      std::lock_guard lock(h->windows_mutex_);
      for (const auto& [label, w] : h->windows_)
        if (w->role() == WindowRole::overlay) ours.push_back(w->x_window());
    }
    if (h->hitbox_) ours.push_back(h->hitbox_->x_window());
    return ours;
  }, [h = host.get()] {
    // The note popup, the user's to type into, stands above the cat.
    std::vector<unsigned long> over;
    std::lock_guard lock(h->windows_mutex_);
    for (const auto& [label, w] : h->windows_)
      if (w->role() == WindowRole::popup && w->mapped())
        over.push_back(w->x_window());
    return over;
  });
  return host;
}

GtkHost::~GtkHost() {
  if (release_source_) g_source_remove(release_source_);
}

int GtkHost::run(std::function<void(RunEvent&)> on_run_event) {
  on_run_event_ = std::move(on_run_event);
  post_to_main_loop([this] {
    Status ready;
    try {
      ready = options_.setup ? options_.setup() : Status{};
    } catch (const std::exception& e) {
      ready = fail(e.what());
    }
    if (!ready) {
      std::fprintf(stderr, "Purrwick could not start: %s\n", ready.error().c_str());
      std::fflush(stderr);
      _exit(1);
    }
    RunEvent event;
    event.kind = RunEvent::Kind::Ready;
    raise_run_event(event);
  });
  g_main_loop_run(loop_.get());
  close_main_loop();
  RunEvent exit;
  exit.kind = RunEvent::Kind::Exit;
  exit.exit_code = exit_code_.value_or(0);
  raise_run_event(exit);
  return exit_code_.value_or(0);
}

void GtkHost::raise_run_event(RunEvent& event) {
  if (!on_run_event_) return;
  try {
    on_run_event_(event);
  } catch (...) {
    // The callback's failure changes nothing of the loop.
    diagnose_caught("a run event");
  }
}

void GtkHost::exit_loop(int code) {
  exit_code_ = code;
  g_main_loop_quit(loop_.get());
}

bool GtkHost::request_exit(int code) {
  return post_to_main_loop([this, code] {
    RunEvent event;
    event.kind = RunEvent::Kind::ExitRequested;
    event.exit_code = code;
    raise_run_event(event);
    if (!event.prevent_exit) exit_loop(code);
  });
}

bool GtkHost::post_to_main(std::function<void()> work) {
  return post_to_main_loop(std::move(work));
}

std::optional<std::string> GtkHost::config_dir() {
  return user_config_folder(manifest_.identifier);
}

// The pages are the program's own, small and mostly idle, and a popup hidden for its next
// opening keeps its page: in a web process of their own, each would keep tens of megabytes of
// the process's own memory for the rest of the run.
WebKitWebView* GtkHost::process_peer() {
  std::lock_guard lock(windows_mutex_);
  WebKitWebView* first = nullptr;
  for (const auto& [label, w] : windows_)
    if (w->role() == WindowRole::overlay) return w->view();
    else if (!first) first = w->view();
  return first;
}

Result<Window*> GtkHost::create_window(const WindowOptions& window_options) {
  // By value: a call from another thread that gives up waiting must not leave them dangling.
  return call_on_main<Window*>([this, window_options]() -> Result<Window*> {
    {
      std::lock_guard lock(windows_mutex_);
      if (windows_.count(window_options.label))
        return fail("a window labelled " + window_options.label + " exists");
    }
    auto created = WebWindow::create(*this, window_options);
    if (!created) return fail(created.error());
    WebWindow* w = created->get();
    {
      std::lock_guard lock(windows_mutex_);
      windows_[window_options.label] = std::move(*created);
    }
    return static_cast<Window*>(w);
  });
}

Window* GtkHost::window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkHost::window_closed(WebWindow* window) {
  std::string label;
  bool none_left = false;
  {
    std::lock_guard lock(windows_mutex_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->second.get() != window) continue;
      label = it->first;
      closed_.push_back({std::move(it->second), g_get_monotonic_time()});
      windows_.erase(it);
      break;
    }
    none_left = windows_.empty();
  }
  if (label.empty()) return;
  arm_release();
  RunEvent closed;
  closed.kind = RunEvent::Kind::WindowClosed;
  closed.label = label;
  raise_run_event(closed);
  if (none_left) {
    // The host's own exit request when its last window closes: the callback may refuse it.
    RunEvent request;
    request.kind = RunEvent::Kind::ExitRequested;
    raise_run_event(request);
    if (!request.prevent_exit) exit_loop(0);
  }
}

void GtkHost::arm_release() {
  if (release_source_) return;
  release_source_ = g_timeout_add_seconds(
      kClosedWindowGraceSeconds,
      [](gpointer self) {
        static_cast<GtkHost*>(self)->release_closed_windows();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkHost::release_closed_windows() {
  release_source_ = 0;
  const std::int64_t now = g_get_monotonic_time();
  std::erase_if(closed_, [now](const Closed& c) {
    return now - c.closed_at_us >= std::int64_t{kClosedWindowGraceSeconds} * 1000000 &&
           c.window->calls_under_way() == 0;
  });
  // One closed since, or one still being called: look again later.
  if (!closed_.empty()) arm_release();
}

void GtkHost::window_hidden(const std::string& label) {
  RunEvent hidden;
  hidden.kind = RunEvent::Kind::WindowHidden;
  hidden.label = label;
  raise_run_event(hidden);
}

Status GtkHost::emit(std::string_view event, std::string payload_json) {
  return emit_to("*", event, std::move(payload_json));
}

Status GtkHost::emit_to(std::string_view label, std::string_view event,
                        std::string payload_json) {
  if (label != "*" && !window(label)) return fail("no window labelled " + std::string(label));
  bool post = false;
  {
    std::lock_guard lock(events_mutex_);
    events_.push_back({std::string(label), std::string(event), std::move(payload_json)});
    post = !flush_posted_;
    flush_posted_ = true;
  }
  if (post && !post_to_main_loop([this] { flush_events(); })) {
    std::lock_guard lock(events_mutex_);
    events_.clear();
    flush_posted_ = false;
    return fail("the main loop has ended");
  }
  return {};
}

// Every event queued since the last flush, one script evaluation per window.
void GtkHost::flush_events() {
  std::vector<PendingEvent> events;
  {
    std::lock_guard lock(events_mutex_);
    events.swap(events_);
    flush_posted_ = false;
  }
  for (const auto& [label, w] : windows_) {
    std::string batch;
    for (const auto& e : events) {
      if (e.target != "*" && e.target != label) continue;
      batch += batch.empty() ? "[" : ",";
      batch += "[" + js_string(e.name) + "," + js_string(e.payload) + "]";
    }
    if (batch.empty()) continue;
    w->evaluate("typeof __PURRWICK_DELIVER__==='function'&&__PURRWICK_DELIVER__(" + batch +
                "]);");
  }
}

void GtkHost::dispatch_command(CommandCall call) {
  auto reply = call.reply;
  if (!options_.command_handler) {
    reply->reject(fail(ErrorCode::NotFound, "Command " + call.name + " not found"));
    return;
  }
  const std::string name = call.name;
  try {
    options_.command_handler(std::move(call));
  } catch (const std::exception& e) {
    reply->reject(e.what());
  } catch (...) {
    diagnose_caught("the command " + name);
    reply->reject("the command failed");
  }
}

Result<std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>> GtkHost::create_tray(
    TrayOptions tray) {
  using Items = std::unordered_map<std::string, std::shared_ptr<TrayMenuItem>>;
  return call_on_main<Items>([this, tray = std::move(tray)]() mutable -> Result<Items> {
    if (tray_) return fail("the tray icon exists");
    auto created = GtkTray::create(std::move(tray));
    if (!created) return fail(created.error());
    tray_ = std::move(created->first);
    return std::move(created->second);
  });
}

Result<Hitbox*> GtkHost::create_hitbox(HitboxOptions box) {
  return call_on_main<Hitbox*>([this, box = std::move(box)]() mutable -> Result<Hitbox*> {
    if (hitbox_) return fail("the hit-box window exists");
    auto created = X11Hitbox::create(std::move(box));
    if (!created) return fail(created.error());
    hitbox_ = std::move(*created);
    hitbox_->on_move = [this](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
      set_overlay_clip(Rect{x, y, x + w, y + h});
    };
    hitbox_->restack = [this] { stacking_->raise_ours(); };
    stacking_->raise_ours();
    return static_cast<Hitbox*>(hitbox_.get());
  });
}

Hitbox* GtkHost::hitbox() { return hitbox_.get(); }

void GtkHost::set_overlay_clip(Rect rect) {
  // A parked hit-box (the cat hidden or climbing) keeps the last rectangle.
  const bool parked = rect.right - rect.left <= 1 && rect.bottom - rect.top <= 1;
  if (!parked) overlay_clip_ = rect;
  set_overlay_clip_refresh();
}

void GtkHost::set_overlay_clip_refresh() {
  for (const auto& [label, w] : windows_) w->update_shape();
}

}  // namespace purrwick::linux_platform

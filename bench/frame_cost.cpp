// What one frame of a transparent web view costs WebKit on this machine, whatever the frame
// shows: a window of a given size holding only a web view whose page changes a 2x2 square 12
// times a second, composited with GL (WebKit's default) and drawn without GL compositing (the
// overlay's way where GL is a software rasteriser). Prints the CPU of this process and of
// WebKit's processes together, per cent of one core and milliseconds per frame. Then what this
// machine's kernel takes for the shared memory that carries one update between WebKit's
// processes when it draws without GL compositing: a new block for each update, written by the
// web process and mapped and read by this one, each side mapping and unmapping it once.
//
//   frame_cost [SECONDS]     15 by default, after 5 s of settling for each view
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int kFramesPerSecond = 12;

constexpr const char* kPage = R"(<!doctype html>
<html><body style="margin:0;background:transparent">
<div id="p" style="position:absolute;left:20px;top:20px;width:2px;height:2px;background:red"></div>
<script>
let k = 0;
const p = document.getElementById('p');
setInterval(() => { p.style.background = (k++ & 1) ? 'red' : 'blue'; }, 1000 / 12);
</script></body></html>)";

// Clock ticks used by a process, or -1 when it is gone; its parent's pid into `parent`.
long ticks_of(const std::string& pid, long* parent) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string state;
  long ppid = 0, skip = 0, utime = 0, stime = 0;
  fields >> state >> ppid;
  for (int i = 0; i < 9; ++i) fields >> skip;
  fields >> utime >> stime;
  if (parent) *parent = ppid;
  return utime + stime;
}

// This process and its children (WebKit's web and network processes).
long tree_ticks() {
  const long self = getpid();
  long total = ticks_of("self", nullptr);
  DIR* proc = opendir("/proc");
  if (!proc) return total;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    long parent = 0;
    const long t = ticks_of(e->d_name, &parent);
    if (t >= 0 && parent == self) total += t;
  }
  closedir(proc);
  return total;
}

gboolean clear_window(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  return FALSE;
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void run_for(double seconds) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(static_cast<guint>(seconds * 1000), quit_loop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Percent of one core over `seconds` with one view of `width` by `height` on screen.
double measure(bool composited, int width, int height, double seconds) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
    gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "draw", G_CALLBACK(clear_window), nullptr);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(
      settings, composited ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  gtk_widget_set_size_request(view, width, height);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  run_for(5);  // the web process starts and settles
  const long before = tree_ticks();
  run_for(seconds);
  const long used = tree_ticks() - before;
  gtk_widget_destroy(window);
  run_for(1);
  return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

// Microseconds for one update of `bytes` on each side: the writer makes a new block, maps it,
// fills it and unmaps it; the reader maps it, reads every page and unmaps it. False when the
// kernel refuses.
bool update_cost(std::size_t bytes, double* writer_us, double* reader_us) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 400;
  const long page = sysconf(_SC_PAGESIZE);
  Clock::duration writer{}, reader{};
  volatile unsigned char sink = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = Clock::now();
    const int fd = memfd_create("frame-cost-update", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* w = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                  ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
    if (w == MAP_FAILED) {
      close(fd);
      return false;
    }
    std::memset(w, i & 0xff, bytes);
    munmap(w, bytes);
    const auto t1 = Clock::now();
    void* r = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (r == MAP_FAILED) {
      close(fd);
      return false;
    }
    for (std::size_t at = 0; at < bytes; at += static_cast<std::size_t>(page))
      sink = sink + static_cast<const unsigned char*>(r)[at];
    munmap(r, bytes);
    const auto t2 = Clock::now();
    close(fd);
    writer += t1 - t0;
    reader += t2 - t1;
  }
  const auto us = [](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() / kRounds;
  };
  *writer_us = us(writer);
  *reader_us = us(reader);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 15;
  if (!(seconds > 0) || !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "usage: frame_cost [SECONDS] (on a display)\n");
    return 2;
  }
  std::printf("%-26s %10s %8s %14s\n", "view", "size", "CPU %", "ms per frame");
  const int sizes[][2] = {{156, 126}, {312, 252}, {624, 504}};
  for (const bool composited : {true, false}) {
    for (const auto& size : sizes) {
      const double cpu = measure(composited, size[0], size[1], seconds);
      std::printf("%-26s %5dx%-4d %8.1f %14.2f\n",
                  composited ? "composited with GL" : "not composited", size[0], size[1], cpu,
                  cpu * 10.0 / kFramesPerSecond);
      std::fflush(stdout);
    }
  }
  // The sizes of two updates of the overlay: the sitting cat's (its breath changes nearly all of
  // it) and the whole snug view around it, 312x252.
  std::printf("\n%-26s %10s %12s %12s %10s\n", "one update's shared memory", "bytes", "writer us",
              "reader us", "us a page");
  const long page = sysconf(_SC_PAGESIZE);
  for (const std::size_t bytes : {std::size_t{126352}, std::size_t{312 * 252 * 4}}) {
    double writer = 0, reader = 0;
    if (!update_cost(bytes, &writer, &reader)) {
      std::printf("%-26s %10zu %12s\n", "", bytes, "refused");
      continue;
    }
    const double pages = static_cast<double>((bytes + page - 1) / page);
    std::printf("%-26s %10zu %12.0f %12.0f %10.1f\n", "", bytes, writer, reader,
                (writer + reader) / pages);
  }
  return 0;
}

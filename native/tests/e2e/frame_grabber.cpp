// Films a region of the screen around a moment that a window's title marks, for the end-to-end
// scripts: ImageMagick's import takes a quarter of a second or more per picture, too slow for a
// strike that lasts one. The region is grabbed about 25 times a second into memory, the last
// 1.5 seconds kept, until the window's title changes; the frames from a second before the change
// to half a second after it are then written as DIR/N.ppm.
//
//   frame_grabber WINDOW DIR X Y W H [SECONDS]
//
// Prints "ready" once it watches the title, then one line "frame FILE MS" per frame written
// (MS: milliseconds from the change, negative before it) and "changed TITLE". Exits with 1 when
// the title did not change within SECONDS (default 60).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A grabbed picture, kept as the server gave it: turning it into RGB waits until it is written.
struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
struct Frame {
  Clock::time_point at;
  std::unique_ptr<XImage, ImageFree> image;
};

std::string title_of(Display* d, Window w) {
  Atom name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), n);
  }
  if (data) XFree(data);
  return title;
}

std::optional<Frame> grab(Display* d, int x, int y, int w, int h) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Frame f;
  f.at = Clock::now();
  f.image.reset(image);
  return f;
}

unsigned char channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long v = (pixel & mask) >> shift, top = mask >> shift;
  return static_cast<unsigned char>(top == 255 ? v : v * 255 / top);
}

bool write_ppm(const std::string& file, XImage* image) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << image->width << " " << image->height << "\n255\n";
  std::vector<unsigned char> row(static_cast<size_t>(image->width) * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[x * 3] = channel(p, image->red_mask);
      row[x * 3 + 1] = channel(p, image->green_mask);
      row[x * 3 + 2] = channel(p, image->blue_mask);
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::cerr << "usage: frame_grabber WINDOW DIR X Y W H [SECONDS]\n";
    return 64;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const std::string dir = argv[2];
  const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
  const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
  const auto limit = std::chrono::seconds(argc > 7 ? std::atoi(argv[7]) : 60);
  Display* d = XOpenDisplay(nullptr);
  if (!d || w <= 0 || h <= 0) return 64;
  XSelectInput(d, window, PropertyChangeMask);
  const std::string first = title_of(d, window);
  std::cout << "ready" << std::endl;

  using namespace std::chrono_literals;
  const auto keep = 1500ms, before = 1000ms, after = 500ms;
  std::deque<Frame> frames;
  std::optional<Clock::time_point> changed;
  std::string title = first;
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    const auto next = Clock::now() + 40ms;
    if (auto f = grab(d, x, y, w, h)) frames.push_back(std::move(*f));
    while (!frames.empty() && frames.back().at - frames.front().at > keep) frames.pop_front();
    while (!changed && XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == PropertyNotify && (title = title_of(d, window)) != first) {
        changed = Clock::now();
      }
    }
    if (changed && Clock::now() - *changed >= after) break;
    std::this_thread::sleep_until(next);
  }
  if (!changed) {
    std::cout << "timeout" << std::endl;
    return 1;
  }
  int n = 0;
  for (const Frame& f : frames) {
    if (f.at < *changed - before) continue;
    const std::string file = dir + "/" + std::to_string(n++) + ".ppm";
    if (!write_ppm(file, f.image.get())) return 1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(f.at - *changed);
    std::cout << "frame " << file << " " << ms.count() << "\n";
  }
  std::cout << "changed " << title << std::endl;
  XCloseDisplay(d);
  return 0;
}

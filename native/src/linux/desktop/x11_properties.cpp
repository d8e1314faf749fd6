#include "linux/desktop/x11_properties.h"

namespace purrwick::linux_platform {

std::optional<std::string> property_bytes(Display* display, Window w, Atom property, Atom type) {
  std::string out;
  bool ok = read_property(display, w, property, type, 8, 16384,
                          [&](unsigned char* data, unsigned long n) {
                            out.assign(reinterpret_cast<const char*>(data), n);
                          });
  if (!ok) return std::nullopt;
  return out;
}

std::vector<unsigned long> cardinals(Display* display, Window w, Atom property, Atom type,
                                     long max_items) {
  std::vector<unsigned long> out;
  read_property(display, w, property, type, 32, max_items,
                [&](unsigned char* data, unsigned long n) {
                  auto* values = reinterpret_cast<unsigned long*>(data);
                  out.assign(values, values + n);
                });
  return out;
}

std::optional<unsigned long> window_property(Display* display, Window w, Atom property, Atom type) {
  auto values = cardinals(display, w, property, type, 1);
  if (values.empty()) return std::nullopt;
  return values.front();
}

bool window_manager_running(Display* display, Window root, Atom supporting_wm_check) {
  auto check = window_property(display, root, supporting_wm_check, XA_WINDOW);
  if (!check || *check == 0) return false;
  auto self = window_property(display, static_cast<Window>(*check), supporting_wm_check, XA_WINDOW);
  return self && *self == *check;
}

std::optional<Rect> window_rect_on_screen(Display* display, Window root, Window w,
                                          Atom frame_extents) {
  XErrorScope errors;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, w, &attributes) || errors.failed()) return std::nullopt;
  int x = 0, y = 0;
  Window child = None;
  if (!XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child) || errors.failed()) {
    return std::nullopt;
  }
  Rect rect{x, y, x + attributes.width, y + attributes.height};
  auto extents = cardinals(display, w, frame_extents, XA_CARDINAL);
  if (extents.size() == 4) {
    rect.left -= static_cast<std::int32_t>(extents[0]);
    rect.right += static_cast<std::int32_t>(extents[1]);
    rect.top -= static_cast<std::int32_t>(extents[2]);
    rect.bottom += static_cast<std::int32_t>(extents[3]);
  }
  return rect;
}

std::vector<Window> children_of(Display* display, Window w) {
  XErrorScope errors;
  Window root_return = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  Status ok = XQueryTree(display, w, &root_return, &parent, &children, &count);
  const XOwned<Window> owned(children);
  if (!ok || errors.failed() || !children) return {};
  return std::vector<Window>(children, children + count);
}

bool viewable(Display* display, Window w) {
  XErrorScope errors;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, w, &attributes) && !errors.failed() &&
         attributes.map_state == IsViewable;
}

}  // namespace purrwick::linux_platform

// Other programs' user interfaces as the accessibility service shows them: the element of a
// top-level window, a walk over its descendants, and the few facts and actions the patrol uses.
// The searches (depth, retries, time-out, document order) are built on these primitives in the
// portable core (patrol/ax_search.h), so this interface stays thin.
//
// A client and every element it hands out belong to the thread that created the client.
// Elements are reference-counted handles; an element of a window that has closed simply fails
// to read.
#pragma once

#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/clock.h"
#include "platform/geometry.h"
#include "util/result.h"

namespace purrwick {

// The kinds of control the patrol looks for. A platform maps its own roles onto them:
// Edit is a single-line text field other than a password field; EditableComboBox is a combo box
// the user types into (Firefox's address bar); Document is a web page's content, which the
// patrol never searches.
enum class ControlType { Other, Edit, EditableComboBox, TabItem, Button, Document };

// An opaque element handle; implementations derive from it.
class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;
};
using ElementRef = std::shared_ptr<AccessibleElement>;

// A top-level frame the service marks active: on a desktop whose display server keeps the
// window in front to itself (a Wayland compositor's own clients), the only word on it. `id`
// stands for the frame in this interface's window calls (element_for_window) on every client
// of the same service, and never equals a display server's window id.
struct ActiveFrame {
  WindowId id = 0;
  std::uint32_t pid = 0;  // the application's process
  std::string title;      // the frame's name, which is the window title
};

// Frame ids are negative; display server window ids are not.
inline bool is_frame_id(WindowId id) { return id < 0; }

// A frame's id from what names it on the service (its application's connection, never reused,
// and its object): a hash, the same on every client. A bust's target goes through the overlay's
// script and comes back to `act` as a number of that script, so the id stays within the
// integers such a number holds exactly (at most 2^52 + 1 away from zero).
inline WindowId frame_id_of(std::string_view application, std::string_view object) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  auto mix = [&h](std::string_view text) {
    for (unsigned char c : text) {
      h ^= c;
      h *= 1099511628211ull;
    }
  };
  mix(application);
  mix(std::string_view("\0", 1));
  mix(object);
  return -static_cast<WindowId>((h >> 12) + 1);
}

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Every top-level frame that the service marks active, in the service's order; empty when
  // there is none or the service cannot tell.
  virtual std::vector<ActiveFrame> active_frames() = 0;

  // The element of a top-level window, or an error when the service has none for it.
  virtual Result<ElementRef> element_for_window(WindowId window) = 0;

  // Tree moves: none when there is no such element; an error when the move itself failed
  // (which ends only that branch of a walk).
  virtual Result<std::optional<ElementRef>> first_child(const ElementRef& element) = 0;
  virtual Result<std::optional<ElementRef>> next_sibling(const ElementRef& element) = 0;

  // Tests of an element during a walk; an error fails the whole search.
  virtual Result<bool> is_control_element(const ElementRef& element) = 0;
  virtual Result<ControlType> control_type(const ElementRef& element) = 0;

  // Reads; none when the element cannot tell.
  virtual std::optional<std::string> name(const ElementRef& element) = 0;
  virtual std::optional<std::string> value(const ElementRef& element) = 0;
  virtual std::optional<bool> is_selected(const ElementRef& element) = 0;
  // Whether the element has the keyboard focus (a field being typed into).
  virtual std::optional<bool> is_focused(const ElementRef& element) = 0;
  // Whether the element is on show in its window (of a browser's documents, only the selected
  // tab's is); an element taken out of the window's tree is not.
  virtual std::optional<bool> is_showing(const ElementRef& element) = 0;
  // The address of the page a Document element shows: the one it loaded, whatever is being
  // typed into the address bar meanwhile.
  virtual std::optional<std::string> document_address(const ElementRef& element) = 0;
  virtual std::optional<Rect> bounding_rect(const ElementRef& element) = 0;  // screen pixels

  // The deepest element below `within` whose area holds the screen point, as the service's hit
  // test finds it: what a click there reaches. None where nothing of it is there, or the
  // service cannot tell.
  virtual std::optional<ElementRef> element_at_point(const ElementRef& within,
                                                     PixelPoint point) = 0;
  // Presses the element through the service's own action for it (a button's press, a link's
  // click), without the pointer or the keyboard: nothing moves, nothing reaches whatever
  // window has the focus. False when it offers no such action or the press failed.
  virtual bool invoke(const ElementRef& element) = 0;

  // Whether two handles stand for the same element of the service.
  virtual bool same_element(const ElementRef& a, const ElementRef& b) = 0;

  // The longest each following call may wait for the service's answer (at most the service's
  // own limit); none gives the service's own limit back. A search bound by a deadline gives
  // each call only what is left of it.
  virtual void limit_calls(std::optional<Millis> limit) = 0;
};

}  // namespace purrwick

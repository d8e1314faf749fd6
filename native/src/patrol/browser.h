// Browser recognition and the accessibility reads of the patrol: the browser test by process
// name, the address field, the selected tab and the point of its close button.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patrol/ax_search.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace purrwick {

// True when the process name (image name without folder and ".exe") is one of the known
// browsers, compared without regard to ASCII case.
bool is_browser_process(std::string_view process_name);

// The search limits of the three reads. The address search takes the browser's documents as
// well: the selected tab's holds the page's own address.
inline constexpr SearchOptions kAddressSearch{ControlType::Edit, 12, Millis(400), Millis(100),
                                              ControlType::Document};
inline constexpr SearchOptions kTabSearch{ControlType::TabItem, 8, Millis(600), Millis(100)};
inline constexpr SearchOptions kCloseButtonSearch{ControlType::Button, 4, Millis(400), Millis(100)};

// The element's current value; none when it has no readable value.
std::optional<std::string> element_value(Accessibility& ax, const ElementRef& element);

struct AddressSearch {
  enum class Outcome { Failed, NoField, Found };
  Outcome outcome = Outcome::Failed;
  ElementRef frame;     // the window's element the search ran in (set unless Failed)
  ElementRef document;  // the selected tab's document, where one stands out
  ElementRef field;     // the address field, where one is told (Found: either)
};

// Where a browser window's address can be read: the document on show (of several on show, the
// one whose page title the window's title begins with: Chromium's address bar opens a document
// of its own while the user types), and the address field: an Edit whose name contains
// "address", else the first whose value contains "." or begins with "http". No client, no
// element for the window, an error or the time-out: Failed. A search that ran but chose
// nothing: NoField.
AddressSearch find_address_field(Accessibility* ax, Clock& clock, WindowId window,
                                 std::string_view title = {});

// The window's selected tab (else its only tab), or none.
std::optional<ElementRef> find_selected_tab(Accessibility* ax, Clock& clock, WindowId window);

// The tab's close button among the buttons found in it: the right-most one that has a size. A
// tab carries other buttons, hidden ones too (Chromium's "Mute tab" comes first), and names are
// localised; the close button is the one at the tab's end. Without sizes, only a lone button.
std::optional<ElementRef> close_button_of(Accessibility& ax,
                                          const std::vector<ElementRef>& buttons);

struct TabCloseButton {
  ElementRef tab;
  bool selected = false;  // the tab read as selected (else it was the only one)
  ElementRef button;
};

// The selected tab's close button, with its tab, or none.
std::optional<TabCloseButton> find_close_button(Accessibility* ax, Clock& clock, WindowId window);

// The tab whose page is the one in front, and only that tab, with its close button where one
// can be told from its other buttons. Several selected tabs (a multi-selection) leave no way to
// tell which one shows the page in front, and a press or Ctrl+W there closes them all; a search
// cut short by its time limit may not have seen a second selected tab, nor the one in front.
struct FrontTab {
  enum class Outcome { NoTab, Tab, Several, CutShort };
  Outcome outcome = Outcome::NoTab;
  ElementRef window;             // the window's element, where the search began
  std::vector<ElementRef> tabs;  // every tab of the window, for the check before a press
  ElementRef tab;                // set for Tab
  bool selected = false;         // the tab read as selected (else it was the only one)
  std::optional<ElementRef> button;
};

// The window's tab in front: its one selected tab, else its only tab. NoTab for a window
// without tabs, or where none can be read (no client, no element for the window).
FrontTab find_front_tab(Accessibility* ax, Clock& clock, WindowId window);

// Whether the tab found is still the window's only selected one (a lone tab that read as not
// selected still must not read as such now).
bool still_front_tab(Accessibility& ax, const FrontTab& found);

struct ScreenPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The centre of the selected tab's close button, else 16 px left of the tab's right edge
// at its middle height; none without a tab or a usable rectangle.
std::optional<ScreenPoint> close_button_point(Accessibility* ax, Clock& clock, WindowId window);

}  // namespace purrwick

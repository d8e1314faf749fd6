/*
 * Finds parts of a browser window through its accessibility tree: the address field, the page's
 * document, the selected tab and that tab's close button. The window's root element is looked up
 * first, a search below it runs under the same deadline, and the results are then told apart by
 * name, value, selection or position. find_front_tab keeps the tabs it saw, so that
 * still_front_tab can ask those same elements again right before a caller acts. A selection that
 * cannot be read counts as not selected and does not end the lookup.
 */
#include "patrol/browser.h"

#include <array>

#include "text/unicode.h"

namespace purrwick {

namespace {

// Whole process names in lower case; the comparison is exact, so "chrome.exe" would not match.
constexpr std::array<std::string_view, 11> kBrowsers = {
    "chrome", "msedge",   "firefox",   "brave", "opera",   "vivaldi",
    "arc",    "chromium", "librewolf", "zen",   "opera_gx"};

}  // namespace

bool is_browser_process(std::string_view process_name) {
  std::string lower = ascii_lower(process_name);
  for (auto name : kBrowsers) {
    if (lower == name) return true;
  }
  return false;
}

std::optional<std::string> element_value(Accessibility& ax, const ElementRef& element) {
  return ax.value(element);
}

namespace {

// A sole showing document is the page. Among several it is the one whose name begins the window
// title, as "News" does for "News - Browser"; when two fit, or none, the answer is null rather
// than a guess.
ElementRef page_document(Accessibility& ax, const std::vector<ElementRef>& documents,
                         std::string_view title) {
  std::vector<ElementRef> showing;
  for (const auto& d : documents) {
    if (ax.is_showing(d).value_or(false)) showing.push_back(d);
  }
  if (showing.size() == 1) return showing.front();
  ElementRef named;
  int count = 0;
  for (const auto& d : showing) {
    auto name = ax.name(d);
    // An empty name is ruled out because any title starts with it.
    if (name && !name->empty() && title.starts_with(*name)) {
      named = d;
      ++count;
    }
  }
  return count == 1 ? named : nullptr;
}

}  // namespace

AddressSearch find_address_field(Accessibility* ax, Clock& clock, WindowId window,
                                 std::string_view title) {
  if (!ax) return {};
  // The bound covers the whole read, from the first call on: a slow browser may not hold the
  // tick longer than that.
  const Instant deadline = clock.now() + kAddressSearch.timeout;
  CallDeadline limit(*ax, clock, deadline);
  auto root = ax->element_for_window(window);
  if (!root.ok()) return {};
  auto found = find_descendants(*ax, clock, *root, kAddressSearch, deadline);
  // The search's own CallDeadline lifted the client's limit when it ended; this puts a limit back
  // for the reads below.
  limit.refresh();
  if (!found.ok()) return {};
  std::vector<ElementRef> edits;
  std::vector<ElementRef> documents;
  for (const auto& e : *found) {
    // An element whose type cannot be read goes with the edits, where its name and value are still
    // tested.
    auto type = ax->control_type(e);
    (type.ok() && *type == ControlType::Document ? documents : edits).push_back(e);
  }
  AddressSearch search{AddressSearch::Outcome::Found, *root, page_document(*ax, documents, title),
                       nullptr};
  // All names are tried before any value, so a field named as the address wins over an earlier one
  // that merely holds a dot.
  for (const auto& edit : edits) {
    auto name = ax->name(edit);
    if (name && ascii_lower(*name).find("address") != std::string::npos) {
      search.field = edit;
      return search;
    }
  }
  // No name gave the field away: take the first whose text looks like an address. "example.com"
  // passes by its dot, "cats" does not.
  for (const auto& edit : edits) {
    auto value = element_value(*ax, edit);
    if (!value) continue;
    if (value->find('.') != std::string::npos || value->starts_with("http")) {
      search.field = edit;
      return search;
    }
  }
  // With a document but no field the outcome stays Found and the field null, so a caller has to
  // check the field itself.
  if (!search.document) search.outcome = AddressSearch::Outcome::NoField;
  return search;
}

std::optional<ElementRef> find_selected_tab(Accessibility* ax, Clock& clock, WindowId window) {
  if (!ax) return std::nullopt;
  const Instant deadline = clock.now() + kTabSearch.timeout;
  CallDeadline limit(*ax, clock, deadline);
  auto root = ax->element_for_window(window);
  if (!root.ok()) return std::nullopt;
  auto tabs = find_descendants(*ax, clock, *root, kTabSearch, deadline);
  limit.refresh();
  if (!tabs.ok()) return std::nullopt;
  for (const auto& tab : *tabs) {
    if (ax->is_selected(tab).value_or(false)) return tab;
  }
  // A sole tab is taken even when it does not read as selected.
  if (tabs->size() == 1) return tabs->front();
  return std::nullopt;
}

// Takes the button furthest to the right, passing over those without a width: of left edges 180
// and 210, the one at 210. At equal left edges the later button wins.
std::optional<ElementRef> close_button_of(Accessibility& ax,
                                          const std::vector<ElementRef>& buttons) {
  const ElementRef* chosen = nullptr;
  std::int32_t chosen_left = 0;
  for (const auto& button : buttons) {
    auto rect = ax.bounding_rect(button);
    if (!rect || rect->right <= rect->left) continue;
    if (!chosen || rect->left >= chosen_left) {
      chosen = &button;
      chosen_left = rect->left;
    }
  }
  if (chosen) return *chosen;
  if (buttons.size() == 1) return buttons.front();  // no sizes to tell by, and no doubt either
  return std::nullopt;
}

namespace {

// The window's selected tab, whether it read as selected (before its buttons were searched,
// which takes a while), and its close button where one can be told from the tab's other buttons.
struct TabAndButton {
  ElementRef tab;
  bool selected = false;
  std::optional<ElementRef> button;
};

std::optional<TabAndButton> selected_tab_and_button(Accessibility* ax, Clock& clock,
                                                    WindowId window) {
  auto tab = find_selected_tab(ax, clock, window);
  if (!tab) return std::nullopt;
  const bool selected = ax->is_selected(*tab).value_or(false);
  // This search has a time-out of its own that starts now, apart from the time spent on finding
  // the tab.
  auto buttons = find_descendants(*ax, clock, *tab, kCloseButtonSearch);
  return TabAndButton{*tab, selected, buttons.ok() ? close_button_of(*ax, *buttons) : std::nullopt};
}

}  // namespace

std::optional<TabCloseButton> find_close_button(Accessibility* ax, Clock& clock, WindowId window) {
  auto found = selected_tab_and_button(ax, clock, window);
  if (!found || !found->button) return std::nullopt;
  return TabCloseButton{found->tab, found->selected, *found->button};
}

// With no client, no root, a failed tab search, or several tabs of which none reads as selected,
// the outcome stays the one FrontTab starts with.
FrontTab find_front_tab(Accessibility* ax, Clock& clock, WindowId window) {
  FrontTab out;
  if (!ax) return out;
  {
    const Instant deadline = clock.now() + kTabSearch.timeout;
    CallDeadline limit(*ax, clock, deadline);
    auto root = ax->element_for_window(window);
    if (!root.ok()) return out;
    out.window = *root;
    auto tabs = search_descendants(*ax, clock, *root, kTabSearch, deadline);
    limit.refresh();
    if (!tabs.ok()) return out;
    out.tabs = std::move(tabs->elements);
    // A tab that went unseen might be selected too, so a partial list cannot show that only one
    // is.
    if (tabs->cut_short) {
      out.outcome = FrontTab::Outcome::CutShort;
      return out;
    }
  }
  int selected = 0;
  for (const auto& tab : out.tabs) {
    if (!ax->is_selected(tab).value_or(false)) continue;
    if (++selected == 1) out.tab = tab;
  }
  if (selected > 1) {
    // The first selected tab was noted in the loop; with several selected, none may be left for a
    // caller to act on.
    out.tab.reset();
    out.outcome = FrontTab::Outcome::Several;
    return out;
  }
  out.selected = selected == 1;
  if (!out.selected) {
    if (out.tabs.size() != 1) return out;
    out.tab = out.tabs.front();
  }
  out.outcome = FrontTab::Outcome::Tab;
  auto buttons = search_descendants(*ax, clock, out.tab, kCloseButtonSearch,
                                    clock.now() + kCloseButtonSearch.timeout);
  // A button search cut short may not have reached the close button at the tab's end.
  if (buttons.ok() && !buttons->cut_short) out.button = close_button_of(*ax, buttons->elements);
  return out;
}

bool still_front_tab(Accessibility& ax, const FrontTab& found) {
  if (found.outcome != FrontTab::Outcome::Tab) return false;
  for (const auto& tab : found.tabs) {
    const bool selected = ax.is_selected(tab).value_or(false);
    // The found tab fails when it was selected and no longer is; one taken as the sole tab did not
    // read as selected and is not held to it. Another tab fails by being selected.
    if (tab == found.tab ? found.selected && !selected : selected) return false;
  }
  return true;
}

std::optional<ScreenPoint> close_button_point(Accessibility* ax, Clock& clock, WindowId window) {
  auto found = selected_tab_and_button(ax, clock, window);
  if (!found) return std::nullopt;
  if (found->button) {
    auto rect = ax->bounding_rect(*found->button);
    if (rect && rect->right > rect->left) {
      return ScreenPoint{(static_cast<double>(rect->left) + rect->right) / 2.0,
                         (static_cast<double>(rect->top) + rect->bottom) / 2.0};
    }
  }
  // No button with a width to aim at: take a point 16 in from the tab's right edge, at half its
  // height. A tab with right 300, top 0 and bottom 40 gives (284, 20).
  auto rect = ax->bounding_rect(found->tab);
  if (rect && rect->right > rect->left) {
    return ScreenPoint{static_cast<double>(rect->right) - 16.0,
                       (static_cast<double>(rect->top) + rect->bottom) / 2.0};
  }
  return std::nullopt;
}

}  // namespace purrwick

// The descendant search every accessibility read is built on: a depth-first walk below a root,
// repeated every retry interval until something is found or the time-out has passed.
#pragma once

#include <optional>
#include <vector>

#include "platform/accessibility.h"
#include "platform/clock.h"
#include "util/result.h"

namespace purrwick {

struct SearchOptions {
  ControlType type = ControlType::Other;
  int depth = 7;  // the root is level 1; depth D reaches D - 1 levels below it
  Millis timeout{3000};
  Millis retry{100};
  std::optional<ControlType> also;  // a second type the search takes as well
};

// Whether an element of type `actual` answers a search for `wanted`. A search for Edit also
// takes editable combo boxes: that is what some browsers' address bars are.
bool control_type_matches(ControlType wanted, ControlType actual);

// Every control element of the wanted type below `root`, in document order (a parent before its
// children, siblings in order). The root itself is never a result, and the walk does not enter
// web documents: the page's own fields are no part of the browser's chrome.
//
// Fails when the time-out passes without a result, or at once when testing an element fails.
// A walk that reaches the deadline stops there: what it found so far is the answer, else the
// search fails. A failed move to a child or sibling only ends that branch.
Result<std::vector<ElementRef>> find_descendants(Accessibility& ax, Clock& clock,
                                                 const ElementRef& root,
                                                 const SearchOptions& options);
// The same, bound by a deadline that began earlier (before the calls that found `root`).
Result<std::vector<ElementRef>> find_descendants(Accessibility& ax, Clock& clock,
                                                 const ElementRef& root,
                                                 const SearchOptions& options, Instant deadline);

// What a search found, and whether its last walk was cut short by the deadline: then elements
// further on in document order may have gone unseen.
struct Descendants {
  std::vector<ElementRef> elements;
  bool cut_short = false;
};

// The same search for a caller that must know it saw everything: fails as find_descendants
// does, else gives what was found and whether the walk was cut short.
Result<Descendants> search_descendants(Accessibility& ax, Clock& clock, const ElementRef& root,
                                       const SearchOptions& options, Instant deadline);

// For the life of the scope, every call of the client waits at most what is left until the
// deadline; afterwards the client's own limit holds again.
class CallDeadline {
 public:
  CallDeadline(Accessibility& ax, Clock& clock, Instant deadline);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;
  // Narrows the client's limit to what is left now; true while some time is left.
  bool refresh();

 private:
  Accessibility& ax_;
  Clock& clock_;
  Instant deadline_;
};

}  // namespace purrwick

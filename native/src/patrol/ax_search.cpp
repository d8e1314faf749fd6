/*
 * Walks an accessibility tree depth first and collects the elements of a wanted type, trying again
 * until something turns up or the deadline passes. search_descendants runs the tries; a Walker
 * makes one walk, its children_of and visit calling each other one level further down. One
 * CallDeadline is shared by the whole search and keeps narrowing the client's call limit, so that
 * a slow call near the end does not get the full wait. find_descendants drops the word on whether
 * the walk was cut short.
 */
#include "patrol/ax_search.h"

#include <algorithm>

namespace purrwick {

// One-sided: a search for EditableComboBox does not take an Edit.
bool control_type_matches(ControlType wanted, ControlType actual) {
  if (wanted == ControlType::Edit) {
    return actual == ControlType::Edit || actual == ControlType::EditableComboBox;
  }
  return wanted == actual;
}

namespace {

// Done lets the walk go on with the next sibling; Failed and Deadline are passed up through the
// levels and end it.
enum class Walk { Done, Failed, Deadline };

struct Walker {
  Accessibility& ax;
  Clock& clock;
  const SearchOptions& options;
  Instant deadline;
  CallDeadline& limit;
  std::vector<ElementRef> found;

  // Visits the children of `parent`, which sits at `level`.
  Walk children_of(const ElementRef& parent, int level) {
    // With depth 3, the root at level 1 and its children at level 2 are asked for children;
    // elements at level 3 are tested but not entered.
    if (level >= options.depth) return Walk::Done;
    if (!limit.refresh()) return Walk::Deadline;
    auto child = ax.first_child(parent);
    if (!child.ok()) return Walk::Done;
    std::optional<ElementRef> current = std::move(*child);
    while (current) {
      Walk w = visit(*current, level + 1);
      if (w != Walk::Done) return w;
      if (!limit.refresh()) return Walk::Deadline;
      auto next = ax.next_sibling(*current);
      if (!next.ok()) return Walk::Done;
      current = std::move(*next);
    }
    return Walk::Done;
  }

  Walk visit(const ElementRef& element, int level) {
    if (clock.now() >= deadline) return Walk::Deadline;
    limit.refresh();
    // A call that gave up because the time was spent is the deadline, not a broken tree.
    auto control = ax.is_control_element(element);
    if (!control.ok()) return clock.now() >= deadline ? Walk::Deadline : Walk::Failed;
    auto type = ax.control_type(element);
    if (!type.ok()) return clock.now() >= deadline ? Walk::Deadline : Walk::Failed;
    if (*control && (control_type_matches(options.type, *type) ||
                     (options.also && control_type_matches(*options.also, *type)))) {
      // Added before its children are walked, which gives the document order.
      found.push_back(element);
    }
    if (*type == ControlType::Document) return Walk::Done;
    return children_of(element, level);
  }
};

}  // namespace

CallDeadline::CallDeadline(Accessibility& ax, Clock& clock, Instant deadline)
    : ax_(ax), clock_(clock), deadline_(deadline) {
  refresh();
}

// Lifts the limit altogether, also one set by an outer CallDeadline on the same client: the outer
// scope has to refresh afterwards.
CallDeadline::~CallDeadline() { ax_.limit_calls(std::nullopt); }

bool CallDeadline::refresh() {
  const Instant now = clock_.now();
  if (now >= deadline_) return false;
  // Rounded up, so that 0.4 ms left becomes a limit of 1 ms and not 0.
  ax_.limit_calls(std::chrono::ceil<Millis>(deadline_ - now));
  return true;
}

Result<std::vector<ElementRef>> find_descendants(Accessibility& ax, Clock& clock,
                                                 const ElementRef& root,
                                                 const SearchOptions& options) {
  return find_descendants(ax, clock, root, options, clock.now() + options.timeout);
}

Result<std::vector<ElementRef>> find_descendants(Accessibility& ax, Clock& clock,
                                                 const ElementRef& root,
                                                 const SearchOptions& options, Instant deadline) {
  auto found = search_descendants(ax, clock, root, options, deadline);
  if (!found.ok()) return found.failure();
  return std::move(found->elements);
}

Result<Descendants> search_descendants(Accessibility& ax, Clock& clock, const ElementRef& root,
                                       const SearchOptions& options, Instant deadline) {
  CallDeadline limit(ax, clock, deadline);
  for (;;) {
    Walker walker{ax, clock, options, deadline, limit, {}};
    Walk w = walker.children_of(root, 1);
    // A failed test discards what this walk had found; a deadline keeps it.
    if (w == Walk::Failed) return fail("the search failed");
    if (!walker.found.empty()) return Descendants{std::move(walker.found), w == Walk::Deadline};
    const Instant now = clock.now();
    if (w == Walk::Deadline || now >= deadline) return fail("nothing found in time");
    // The pause between tries ends with the deadline at the latest.
    clock.sleep_for(std::min<Millis>(options.retry, std::chrono::ceil<Millis>(deadline - now)));
  }
}

}  // namespace purrwick

#include "patrol/ax_search.h"

namespace purrwick {

bool control_type_matches(ControlType wanted, ControlType actual) {
  if (wanted == ControlType::Edit) {
    return actual == ControlType::Edit || actual == ControlType::EditableComboBox;
  }
  return wanted == actual;
}

namespace {

enum class Walk { Done, Failed, Deadline };

struct Walker {
  Accessibility& ax;
  Clock& clock;
  const SearchSpec& spec;
  Instant deadline;
  std::vector<ElementRef> found;

  // Visits the children of `parent`, which sits at `level`.
  Walk children_of(const ElementRef& parent, int level) {
    if (level >= spec.depth) return Walk::Done;
    auto child = ax.first_child(parent);
    if (!child.ok()) return Walk::Done;
    std::optional<ElementRef> current = std::move(*child);
    while (current) {
      Walk w = visit(*current, level + 1);
      if (w != Walk::Done) return w;
      auto next = ax.next_sibling(*current);
      if (!next.ok()) return Walk::Done;
      current = std::move(*next);
    }
    return Walk::Done;
  }

  Walk visit(const ElementRef& element, int level) {
    if (clock.now() >= deadline) return Walk::Deadline;
    auto control = ax.is_control_element(element);
    if (!control.ok()) return Walk::Failed;
    auto type = ax.control_type(element);
    if (!type.ok()) return Walk::Failed;
    if (*control && control_type_matches(spec.type, *type)) found.push_back(element);
    if (*type == ControlType::Document) return Walk::Done;
    return children_of(element, level);
  }
};

}  // namespace

Result<std::vector<ElementRef>> find_descendants(Accessibility& ax, Clock& clock,
                                                 const ElementRef& root, const SearchSpec& spec) {
  const Instant start = clock.now();
  const Instant deadline = start + spec.timeout;
  for (;;) {
    Walker walker{ax, clock, spec, deadline, {}};
    Walk w = walker.children_of(root, 1);
    if (w == Walk::Failed) return fail("the search failed");
    if (!walker.found.empty()) return std::move(walker.found);
    if (w == Walk::Deadline || clock.now() - start >= spec.timeout) {
      return fail("nothing found in time");
    }
    clock.sleep_for(spec.retry);
  }
}

}  // namespace purrwick

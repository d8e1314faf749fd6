// An in-memory accessibility tree for tests. Nodes are built with a small fluent helper; each
// may appear only after a moment on the fake clock, fail one kind of read, or cost fake time
// when visited (a slow or hung application). Every primitive call is counted.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "platform/accessibility.h"

namespace purrwick::testing {

struct FakeNode : AccessibleElement {
  ControlType type = ControlType::Other;
  bool control = true;
  std::optional<std::string> name;
  std::optional<std::string> value;
  std::optional<bool> selected;
  std::optional<bool> focused = false;
  std::optional<bool> showing = true;
  std::optional<std::string> document_address;
  std::optional<Rect> rect;
  std::vector<std::optional<Rect>> later_rects;  // answers of the 2nd, 3rd... rect reads
  bool invokable = false;
  Millis appears_after{0};  // hidden from its parent until this long after the tree was built
  bool fail_type = false;   // reading the control type fails
  bool fail_children = false;
  Millis visit_cost{0};                // fake time each test of this node takes
  std::function<void()> on_rect_read;  // the world changing while a search reads this node

  FakeNode* parent = nullptr;
  std::vector<std::shared_ptr<FakeNode>> children;
  int rect_reads = 0;
  int invokes = 0;

  FakeNode& add(std::shared_ptr<FakeNode> child) {
    child->parent = this;
    children.push_back(child);
    return *child;
  }
  // A child of the given type, returned for further building.
  FakeNode& add(ControlType t, std::string n = {}) {
    auto child = std::make_shared<FakeNode>();
    child->type = t;
    if (!n.empty()) child->name = std::move(n);
    return add(child);
  }
};

inline std::shared_ptr<FakeNode> fake_node(ControlType type = ControlType::Other) {
  auto n = std::make_shared<FakeNode>();
  n->type = type;
  return n;
}

class FakeAccessibility : public Accessibility {
 public:
  explicit FakeAccessibility(FakeClock& clock) : clock_(clock), built_(clock.now()) {}

  // The tree of a window; returns its root for building.
  FakeNode& window(WindowId id) {
    auto& root = windows[id];
    if (!root) root = fake_node();
    return *root;
  }

  // The frames marked active; a frame's tree is window(frame.id).
  std::vector<ActiveFrame> active_frames() override {
    step();
    ++frame_reads;
    return active;
  }

  Result<ElementRef> element_for_window(WindowId window) override {
    step();
    ++element_requests;
    if (!spend(window_cost)) return fail("no answer in time");
    auto it = windows.find(window);
    if (it == windows.end()) return fail("no element");
    return ElementRef(it->second);
  }

  Result<std::optional<ElementRef>> first_child(const ElementRef& e) override {
    step();
    auto& n = node(e);
    if (n.fail_children) return fail("no children");
    for (auto& c : n.children) {
      if (present(*c)) return std::optional<ElementRef>(c);
    }
    return std::optional<ElementRef>();
  }

  Result<std::optional<ElementRef>> next_sibling(const ElementRef& e) override {
    step();
    auto& n = node(e);
    if (!n.parent) return std::optional<ElementRef>();
    auto& siblings = n.parent->children;
    bool after = false;
    for (auto& s : siblings) {
      if (after && present(*s)) return std::optional<ElementRef>(s);
      if (s.get() == &n) after = true;
    }
    return std::optional<ElementRef>();
  }

  Result<bool> is_control_element(const ElementRef& e) override {
    step();
    auto& n = node(e);
    ++visits;
    if (!spend(n.visit_cost)) return fail("no answer in time");
    return n.control;
  }

  Result<ControlType> control_type(const ElementRef& e) override {
    step();
    auto& n = node(e);
    if (n.fail_type) return fail("control type unreadable");
    return n.type;
  }

  std::optional<std::string> name(const ElementRef& e) override {
    step();
    return node(e).name;
  }
  std::optional<std::string> value(const ElementRef& e) override {
    step();
    ++value_reads;
    return node(e).value;
  }
  std::optional<bool> is_selected(const ElementRef& e) override {
    step();
    return node(e).selected;
  }
  std::optional<bool> is_focused(const ElementRef& e) override {
    step();
    return node(e).focused;
  }
  std::optional<bool> is_showing(const ElementRef& e) override {
    step();
    return node(e).showing;
  }
  std::optional<std::string> document_address(const ElementRef& e) override {
    step();
    ++value_reads;
    return node(e).document_address;
  }
  bool same_element(const ElementRef& a, const ElementRef& b) override { return a == b; }
  std::optional<Rect> bounding_rect(const ElementRef& e) override {
    step();
    auto& n = node(e);
    if (n.on_rect_read) n.on_rect_read();
    int read = n.rect_reads++;
    if (read >= 1 && static_cast<size_t>(read - 1) < n.later_rects.size()) {
      return n.later_rects[read - 1];
    }
    return n.rect;
  }
  // The last present child whose rectangle holds the point is the one on top; a node without
  // a rectangle only groups its children.
  std::optional<ElementRef> element_at_point(const ElementRef& within, PixelPoint p) override {
    step();
    ++hit_tests;
    return hit(node(within), p);
  }
  bool invoke(const ElementRef& e) override {
    step();
    auto& n = node(e);
    ++n.invokes;
    return n.invokable;
  }
  void limit_calls(std::optional<Millis> limit) override { call_limit = limit; }

  // A slow service: a call that costs more than the caller's limit gives up at the limit.
  bool spend(Millis cost) {
    if (cost.count() <= 0) return true;
    if (call_limit && cost > *call_limit) {
      clock_.advance(*call_limit);
      return false;
    }
    clock_.advance(cost);
    return true;
  }
  // Called before every read and action: the world changing between any two steps.
  std::function<void()> on_call;
  void step() {
    if (on_call) on_call();
  }
  Millis window_cost{0};             // what element_for_window takes
  std::optional<Millis> call_limit;  // as the caller last set it

  std::map<WindowId, std::shared_ptr<FakeNode>> windows;
  std::vector<ActiveFrame> active;
  int frame_reads = 0;
  int element_requests = 0;
  int visits = 0;
  int value_reads = 0;
  int hit_tests = 0;

 private:
  static FakeNode& node(const ElementRef& e) { return static_cast<FakeNode&>(*e); }
  std::optional<ElementRef> hit(const FakeNode& at, PixelPoint p) const {
    for (auto it = at.children.rbegin(); it != at.children.rend(); ++it) {
      const FakeNode& child = **it;
      if (!present(child)) continue;
      if (child.rect && !contains(*child.rect, p)) continue;
      if (auto deeper = hit(child, p)) return deeper;
      if (child.rect) return ElementRef(*it);
    }
    return std::nullopt;
  }
  bool present(const FakeNode& n) const { return clock_.now() - built_ >= n.appears_after; }

  FakeClock& clock_;
  Instant built_;
};

// A client handle onto a shared fake tree, for code that owns its clients.
class FakeAccessibilityView : public Accessibility {
 public:
  explicit FakeAccessibilityView(FakeAccessibility& tree) : tree_(tree) {}
  std::vector<ActiveFrame> active_frames() override { return tree_.active_frames(); }
  Result<ElementRef> element_for_window(WindowId w) override { return tree_.element_for_window(w); }
  Result<std::optional<ElementRef>> first_child(const ElementRef& e) override {
    return tree_.first_child(e);
  }
  Result<std::optional<ElementRef>> next_sibling(const ElementRef& e) override {
    return tree_.next_sibling(e);
  }
  Result<bool> is_control_element(const ElementRef& e) override {
    return tree_.is_control_element(e);
  }
  Result<ControlType> control_type(const ElementRef& e) override { return tree_.control_type(e); }
  std::optional<std::string> name(const ElementRef& e) override { return tree_.name(e); }
  std::optional<std::string> value(const ElementRef& e) override { return tree_.value(e); }
  std::optional<bool> is_selected(const ElementRef& e) override { return tree_.is_selected(e); }
  std::optional<bool> is_focused(const ElementRef& e) override { return tree_.is_focused(e); }
  std::optional<bool> is_showing(const ElementRef& e) override { return tree_.is_showing(e); }
  std::optional<std::string> document_address(const ElementRef& e) override {
    return tree_.document_address(e);
  }
  std::optional<ElementRef> element_at_point(const ElementRef& within, PixelPoint p) override {
    return tree_.element_at_point(within, p);
  }
  bool same_element(const ElementRef& a, const ElementRef& b) override {
    return tree_.same_element(a, b);
  }
  std::optional<Rect> bounding_rect(const ElementRef& e) override { return tree_.bounding_rect(e); }
  bool invoke(const ElementRef& e) override { return tree_.invoke(e); }
  void limit_calls(std::optional<Millis> limit) override { tree_.limit_calls(limit); }

 private:
  FakeAccessibility& tree_;
};

}  // namespace purrwick::testing

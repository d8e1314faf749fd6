// The search contract and the browser reads over an in-memory accessibility tree.
#include <gtest/gtest.h>

#include <functional>

#include "fakes/fake_accessibility.h"
#include "fakes/fake_clock.h"
#include "patrol/ax_search.h"
#include "patrol/browser.h"

namespace purrwick::testing {
namespace {

using CT = ControlType;

// The fake tree runs on the same fake clock that the search waits on, so waits and per-element
// costs add up exactly and the tests can compare elapsed time with equality instead of a
// tolerance.
class Search : public ::testing::Test {
 protected:
  // Members are initialised in declaration order and ax is built from clock, so clock has to stay
  // first.
  FakeClock clock;
  FakeAccessibility ax{clock};
  std::shared_ptr<FakeNode> root = fake_node();

  // Reads root at the time of the call, so a test can swap in a fresh tree between two searches.
  // The default limit of 400 ms leaves room for several walks.
  Result<std::vector<ElementRef>> search(CT type, int depth, int timeout_ms = 400) {
    return find_descendants(ax, clock, root, SearchOptions{type, depth, Millis(timeout_ms)});
  }
  Millis elapsed_since(Instant start) const {
    return std::chrono::duration_cast<Millis>(clock.now() - start);
  }
};

TEST_F(Search, ReachesDepthMinusOneLevelsBelowTheRoot) {
  // A chain of plain elements with a button at every level below the root.
  FakeNode* at = root.get();
  // Entry i is the button of level i + 2, the root being level 1.
  std::vector<FakeNode*> buttons;
  for (int level = 2; level <= 8; ++level) {
    FakeNode& b = at->add(CT::Button, "level " + std::to_string(level));
    buttons.push_back(&b);
    // The chain continues through a plain sibling of the button, so the buttons are leaves and
    // each level holds exactly one match.
    at = &at->add(CT::Other);
  }
  // 2 is the smallest depth that reaches below the root, and 7 leaves the button of level 8 out.
  for (int depth : {2, 4, 7}) {
    auto found = search(CT::Button, depth);
    ASSERT_TRUE(found.ok()) << depth;
    // Depth D finds levels 2..D: the one D-1 below the root, not the one D below.
    ASSERT_EQ(found->size(), static_cast<size_t>(depth - 1)) << depth;
    // The last result is the deepest: for depth 4 it is buttons[2], the button of level 4.
    EXPECT_EQ(found->back().get(), buttons[depth - 2]);
  }
}

TEST_F(Search, ResultsComeInDocumentOrderAndSkipNonControlElementsButNotTheirChildren) {
  FakeNode& a = root->add(CT::Button, "a");
  a.add(CT::Button, "a1");
  FakeNode& hidden = root->add(CT::Button, "not a control");
  // The type still matches, so the control flag alone keeps this node out of the results.
  hidden.control = false;
  hidden.add(CT::Button, "under it");
  root->add(CT::Button, "b");
  auto found = search(CT::Button, 8);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> names;
  for (auto& e : *found) names.push_back(*ax.name(e));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a1", "under it", "b"}));
}

TEST_F(Search, RetriesEveryHundredMillisecondsUntilANodeAppears) {
  // The walks at 0, 100 and 200 ms miss the node and the one at 300 ms finds it, which is why the
  // search takes 300 ms and not 250.
  root->add(CT::Other).add(CT::Button, "late").appears_after = Millis(250);
  Instant start = clock.now();
  auto found = search(CT::Button, 8);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->size(), 1u);
  EXPECT_EQ(elapsed_since(start), Millis(300));
}

TEST_F(Search, NothingFoundFailsAfterTheTimeOut) {
  // One child of the wrong type makes each walk test exactly one element, so the visit count below
  // equals the number of walks.
  root->add(CT::Edit);
  Instant start = clock.now();
  auto found = search(CT::Button, 8, 400);
  EXPECT_FALSE(found.ok());
  EXPECT_EQ(elapsed_since(start), Millis(400));
  EXPECT_EQ(ax.visits,
            4);  // walks at 0, 100, 200 and 300 ms; the one due at 400 meets the deadline
}

TEST_F(Search, AnErrorTestingAnElementFailsAtOnceWhileABrokenBranchOnlyEndsThere) {
  // The failing element comes before a button that would match: the error ends the whole search,
  // with no partial result and no wait for a retry.
  root->add(CT::Other).fail_type = true;
  root->add(CT::Button);
  EXPECT_FALSE(search(CT::Button, 8).ok());
  EXPECT_EQ(clock.sleeps(), 0);

  root = fake_node();
  FakeNode& broken = root->add(CT::Other);
  broken.fail_children = true;
  broken.add(CT::Button, "unreachable");
  // Placed after the broken branch, so finding it proves that the walk went on past the failure.
  root->add(CT::Button, "sibling");
  auto found = search(CT::Button, 8);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(ax.name(found->front()), "sibling");
}

TEST_F(Search, AWalkStopsAtTheDeadline) {
  // A hung element in the middle of the tree: its call gets only what is left of the time, and
  // the walk stops at the deadline with what it has.
  root->add(CT::Button, "first");
  // The cost is more than the whole limit of 400 ms, so the elapsed time can only come out at 400
  // if the call itself is cut short.
  root->add(CT::Other).visit_cost = Millis(900);
  root->add(CT::Button, "after the hang");
  Instant start = clock.now();
  auto found = search(CT::Button, 8, 400);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(ax.name(found->front()), "first");
  EXPECT_EQ(elapsed_since(start), Millis(400));

  // With nothing before the hang the search fails without another walk.
  root = fake_node();
  root->add(CT::Other).visit_cost = Millis(900);
  root->add(CT::Button);
  // The counter still holds the visits of the first half, so it is reset before counting the
  // single visit to the hung element.
  ax.visits = 0;
  EXPECT_FALSE(search(CT::Button, 8, 400).ok());
  EXPECT_EQ(ax.visits, 1);
}

TEST_F(Search, EditTakesEditableComboBoxesAndNeverEntersWebDocuments) {
  root->add(CT::EditableComboBox, "combo");
  FakeNode& page = root->add(CT::Document);
  // At level 3 this field is well within depth 12, so it is the document that keeps it out, not
  // the depth.
  page.add(CT::Edit, "page field");
  auto found = search(CT::Edit, 12);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(ax.name(found->front()), "combo");
  EXPECT_TRUE(search(CT::Document, 12).ok());  // the document itself is still an element
}

TEST(BrowserTest, KnownBrowsersByExactNameInAnyAsciiCase) {
  for (const char* yes : {"chrome", "Chrome", "MSEDGE", "firefox", "Opera_GX", "zen", "arc",
                          "librewolf", "vivaldi", "brave", "chromium", "opera"}) {
    EXPECT_TRUE(is_browser_process(yes)) << yes;
  }
  // Near misses of known names: an extension, a space for the underscore, a suffix, an empty name
  // and a bare prefix. Matching by prefix or substring would let some of them through.
  for (const char* no : {"chrome.exe", "opera gx", "chrome-beta", "", "firefox-esr", "chrom"}) {
    EXPECT_FALSE(is_browser_process(no)) << no;
  }
}

// Reads start from a window id instead of a root node. win refers to a node obtained from ax, so
// it must be declared after it.
class BrowserReads : public ::testing::Test {
 protected:
  static constexpr WindowId kWindow = 42;
  FakeClock clock;
  FakeAccessibility ax{clock};
  FakeNode& win = ax.window(kWindow);

  // A value of nullopt means the field has none to read, which is distinct from an empty string.
  // The node is returned by reference so that tests can compare its address with what a read
  // found.
  static FakeNode& edit(FakeNode& parent, std::string name, std::optional<std::string> value,
                        CT type = CT::Edit) {
    FakeNode& e = parent.add(type, std::move(name));
    e.value = std::move(value);
    return e;
  }
};

TEST_F(BrowserReads, TheBoundCoversTheWholeReadFromTheFirstCall) {
  // A slow browser: the window's element alone takes 300 ms, each test of an element 150 ms.
  ax.window_cost = Millis(300);
  FakeNode& frame = win.add(CT::Other);
  // Uncut, the read would cost at least 300 + 6 × 150 = 1200 ms.
  for (int i = 0; i < 6; ++i) frame.add(CT::Other).visit_cost = Millis(150);
  struct Case {
    const char* read;
    std::function<void()> run;
    Millis bound;
  } cases[] = {
      {"address",
       [&] {
         EXPECT_EQ(find_address_field(&ax, clock, kWindow).outcome, AddressSearch::Outcome::Failed);
       },
       kAddressSearch.timeout},
      {"tab", [&] { EXPECT_FALSE(find_selected_tab(&ax, clock, kWindow)); }, kTabSearch.timeout},
  };
  for (const auto& c : cases) {
    // Taken before the window's element is fetched, so those 300 ms count against the bound too.
    const Instant start = clock.now();
    c.run();
    EXPECT_LE(clock.now() - start, c.bound) << c.read;
    EXPECT_FALSE(ax.call_limit) << c.read << ": the client's own limit is back afterwards";
  }
}

TEST_F(BrowserReads, AddressFieldChoice) {
  FakeNode& toolbar = win.add(CT::Other);
  // This field comes first and its value has a dot, so only the name can make the second one win.
  edit(toolbar, "Search", std::string("www.example.com"));
  FakeNode& bar = edit(toolbar, "Address and search bar", std::string("news.example/a"));
  auto found = find_address_field(&ax, clock, kWindow);
  ASSERT_EQ(found.outcome, AddressSearch::Outcome::Found);
  EXPECT_EQ(found.field.get(), &bar);

  // Without a name, the first value with a dot or a lower-case http scheme.
  struct Case {
    // In the first row "about:blank" has no dot and the scheme in "HTTP:x" is in capitals, so
    // index 2 is chosen. In the second, "http:x" wins by coming first, although "a.b" would also
    // do.
    std::vector<std::optional<std::string>> values;
    int chosen;  // index, or -1 for no field
  } cases[] = {
      {{std::string("about:blank"), std::string("HTTP:x"), std::string("example.org")}, 2},
      {{std::string("http:x"), std::string("a.b")}, 0},
      {{std::nullopt, std::string(""), std::string("localhost")}, -1},
      {{std::string("https://x")}, 0},
  };
  for (const auto& c : cases) {
    // Each row gets its own clock and tree, so fields of an earlier row cannot be found.
    FakeClock clock2;
    FakeAccessibility ax2{clock2};
    std::vector<FakeNode*> edits;
    for (const auto& v : c.values) edits.push_back(&edit(ax2.window(1), "Suche", v));
    auto r = find_address_field(&ax2, clock2, 1);
    if (c.chosen < 0) {
      EXPECT_EQ(r.outcome, AddressSearch::Outcome::NoField);
    } else {
      ASSERT_EQ(r.outcome, AddressSearch::Outcome::Found);
      EXPECT_EQ(r.field.get(), edits[c.chosen]);
    }
  }
}

TEST_F(BrowserReads, AFirefoxLikeTreePicksTheComboBoxNotThePagesField) {
  FakeNode& nav = win.add(CT::Other).add(CT::Other);
  FakeNode& urlbar = edit(nav, "Search or enter address", std::string("https://mail.example/"),
                          CT::EditableComboBox);
  FakeNode& page = win.add(CT::Other).add(CT::Document, "Sign in");
  // The value has a dot and would pass the value test if the search entered the document.
  edit(page, "Email address", std::string("me@example.org"));
  auto found = find_address_field(&ax, clock, kWindow);
  ASSERT_EQ(found.outcome, AddressSearch::Outcome::Found);
  EXPECT_EQ(found.field.get(), &urlbar);
  EXPECT_EQ(found.document.get(), &page);
  // A document that is not showing is not reported, while the address field is still found.
  page.showing = false;  // a tab behind the selected one
  found = find_address_field(&ax, clock, kWindow);
  EXPECT_EQ(found.field.get(), &urlbar);
  EXPECT_EQ(found.document, nullptr);
}

TEST_F(BrowserReads, AddressSearchFailures) {
  EXPECT_EQ(find_address_field(nullptr, clock, kWindow).outcome, AddressSearch::Outcome::Failed);
  EXPECT_EQ(find_address_field(&ax, clock, 7).outcome, AddressSearch::Outcome::Failed);
  // With no edit field at all the search retries for its full 400 ms and ends as Failed; NoField
  // is the outcome when fields exist but none fits.
  win.add(CT::Button);
  Instant start = clock.now();
  EXPECT_EQ(find_address_field(&ax, clock, kWindow).outcome, AddressSearch::Outcome::Failed);
  EXPECT_EQ(clock.now() - start, Millis(400));
}

TEST_F(BrowserReads, SelectedTab) {
  FakeNode& list = win.add(CT::Other);
  FakeNode& a = list.add(CT::TabItem, "a");
  FakeNode& b = list.add(CT::TabItem, "b");
  EXPECT_EQ(find_selected_tab(&ax, clock, kWindow), std::nullopt);  // neither readable
  a.selected = false;
  b.selected = true;
  auto tab = find_selected_tab(&ax, clock, kWindow);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->get(), &b);

  FakeAccessibility one{clock};
  FakeNode& only = one.window(1).add(CT::TabItem, "only");
  // A lone tab is taken even though it reports itself as not selected; with two tabs and no
  // readable state, nothing is.
  only.selected = false;
  tab = find_selected_tab(&one, clock, 1);
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->get(), &only);
  EXPECT_EQ(find_selected_tab(nullptr, clock, 1), std::nullopt);
}

TEST_F(BrowserReads, CloseButtonPoint) {
  FakeNode& tab = win.add(CT::TabItem, "tab");
  tab.selected = true;
  tab.rect = Rect{0, 10, 200, 41};
  FakeNode& b1 = tab.add(CT::Button);
  b1.rect = Rect{100, 10, 120, 30};
  FakeNode& b2 = tab.add(CT::Button);
  b2.rect = Rect{300, 10, 320, 30};
  FakeNode& b3 = tab.add(CT::Button);
  // Ties with b2 at left edge 300. Its centre is (300 + 321) / 2 = 310.5 and (11 + 30) / 2 = 20.5,
  // whereas b2 would give whole numbers.
  b3.rect = Rect{300, 11, 321, 30};
  // Largest left edge, the later one on a tie; halves of the integer sums.
  EXPECT_EQ(close_button_point(&ax, clock, kWindow), (ScreenPoint{310.5, 20.5}));

  // The chosen button's second read is unusable: the point comes from the tab.
  b3.rect_reads = 0;
  // Left equals right, so the rectangle has no width to aim at.
  b3.later_rects = {Rect{300, 11, 300, 30}};
  // The fallback is 16 in from the tab's right edge, 200 - 16 = 184, at half its height, (10 + 41)
  // / 2 = 25.5.
  EXPECT_EQ(close_button_point(&ax, clock, kWindow), (ScreenPoint{184, 25.5}));
}

TEST_F(BrowserReads, TheCloseButtonIsTheRightMostWithASizeNotTheFirst) {
  FakeNode& tab = win.add(CT::TabItem, "tab");
  tab.selected = true;
  // Chromium's tab: a hidden mute button first (no size), an alert icon, the close button last.
  FakeNode& mute = tab.add(CT::Button, "Mute tab");
  mute.rect = Rect{0, 0, 0, 0};
  // Added between the other two, so neither first nor last place in the tree picks it; its left
  // edge of 180 against 20 does.
  FakeNode& close = tab.add(CT::Button, "Close");
  close.rect = Rect{180, 14, 196, 30};
  FakeNode& other = tab.add(CT::Button, "Alert");
  other.rect = Rect{20, 14, 36, 30};
  auto found = find_close_button(&ax, clock, kWindow);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->button.get(), &close);

  // No sizes to tell by: a lone button is it; of two, neither.
  FakeAccessibility lone{clock};
  FakeNode& t1 = lone.window(1).add(CT::TabItem, "tab");
  FakeNode& only = t1.add(CT::Button, "Close tab");
  EXPECT_EQ(find_close_button(&lone, clock, 1)->button.get(), &only);
  t1.add(CT::Button, "Mute tab");
  EXPECT_FALSE(find_close_button(&lone, clock, 1));
}

TEST_F(BrowserReads, CloseButtonPointWithoutButtonsOrTabs) {
  FakeNode& tab = win.add(CT::TabItem, "tab");
  tab.rect = Rect{0, 10, 200, 41};
  EXPECT_EQ(close_button_point(&ax, clock, kWindow), (ScreenPoint{184, 25.5}));
  // A tab without width gives no fallback point either.
  tab.rect = Rect{0, 10, 0, 41};
  EXPECT_EQ(close_button_point(&ax, clock, kWindow), std::nullopt);

  FakeAccessibility plain{clock};
  // A button outside any tab does not count as a close button, so the read waits 600 ms for a tab
  // and then gives up.
  plain.window(1).add(CT::Button);
  Instant start = clock.now();
  EXPECT_EQ(close_button_point(&plain, clock, 1), std::nullopt);
  EXPECT_EQ(clock.now() - start, Millis(600));
}

}  // namespace
}  // namespace purrwick::testing

// The browser-address cache: reads and searches counted against the fake clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_accessibility.h"
#include "fakes/fake_clock.h"
#include "patrol/url_cache.h"

namespace purrwick::testing {
namespace {

using CT = ControlType;

class UrlCacheTest : public ::testing::Test {
 protected:
  static constexpr Millis kAge{1500};
  FakeClock clock;
  FakeAccessibility ax{clock};
  UrlCache cache;

  FakeNode& browser(WindowId id, std::string address) {
    FakeNode& field = ax.window(id).add(CT::Other).add(CT::Edit, "Address and search bar");
    field.value = std::move(address);
    return field;
  }
  // The address, "" when it could not be read.
  std::string read(WindowId id, std::string_view title = "Page",
                   std::optional<Rect> rect = Rect{0, 0, 800, 600}) {
    return cache.address(&ax, clock, id, title, rect, kAge).value_or("");
  }
};

TEST_F(UrlCacheTest, OneSearchPerWindowThenAReadPerAgeLimit) {
  FakeNode& field = browser(1, "a.example/1");
  EXPECT_EQ(read(1), "a.example/1");
  EXPECT_EQ(ax.element_requests, 1);
  EXPECT_EQ(ax.value_reads, 1);

  field.value = "a.example/2";
  clock.advance(Millis(1499));
  EXPECT_EQ(read(1), "a.example/1");  // still young: no read at all
  EXPECT_EQ(ax.value_reads, 1);

  clock.advance(Millis(1));
  EXPECT_EQ(read(1), "a.example/2");  // re-read from the cached field, no search
  EXPECT_EQ(ax.element_requests, 1);
  EXPECT_EQ(ax.value_reads, 2);
}

TEST_F(UrlCacheTest, SwitchingWindowsSearchesEachTimeSinceOneWindowIsCached) {
  browser(1, "a.example");
  browser(2, "b.example");
  EXPECT_EQ(read(1), "a.example");
  EXPECT_EQ(read(2), "b.example");
  EXPECT_EQ(read(1), "a.example");
  EXPECT_EQ(ax.element_requests, 3);
}

TEST_F(UrlCacheTest, AFailedSearchForgetsTheWindowSoNeitherWindowGetsAStaleEmptyAddress) {
  browser(1, "a.example");
  ax.window(2).add(CT::Button);  // no field at all: the search fails after its time-out
  EXPECT_EQ(read(1), "a.example");
  EXPECT_EQ(read(2), "");
  EXPECT_EQ(cache.window(), 0);
  // Back to the first window well within its age limit: searched again, not read as empty.
  EXPECT_EQ(read(1), "a.example");
  EXPECT_EQ(ax.element_requests, 3);
  // And the failing window is searched again on every visit.
  read(2);
  read(2);
  EXPECT_EQ(ax.element_requests, 5);
}

TEST_F(UrlCacheTest, AFieldlessSearchIsRememberedUntilTheAgeLimit) {
  FakeNode& only = ax.window(3).add(CT::Edit, "Search");
  only.value = "about:blank";  // no dot, no http: no field qualifies
  EXPECT_EQ(read(3), "");
  EXPECT_EQ(cache.window(), 3);
  clock.advance(Millis(1000));
  EXPECT_EQ(read(3), "");
  EXPECT_EQ(ax.element_requests, 1);
  clock.advance(Millis(500));
  read(3);
  EXPECT_EQ(ax.element_requests, 2);
}

TEST_F(UrlCacheTest, AFieldThatReadsEmptyIsDroppedAndSearchedForAgain) {
  FakeNode& field = browser(1, "a.example");
  read(1);
  field.value = "";
  clock.advance(kAge);
  EXPECT_EQ(read(1), "");
  EXPECT_FALSE(cache.has_field());
  clock.advance(kAge);
  field.value = "a.example/back";
  EXPECT_EQ(read(1), "a.example/back");
  EXPECT_EQ(ax.element_requests, 2);
}

TEST_F(UrlCacheTest, ANonBrowserWindowClearsAllButTheReadTime) {
  browser(1, "a.example");
  read(1);
  cache.forget_window();
  EXPECT_EQ(cache.window(), 0);
  EXPECT_FALSE(cache.text());
  EXPECT_FALSE(cache.has_field());
  EXPECT_EQ(read(1), "a.example");
  EXPECT_EQ(ax.element_requests, 2);
  // Without a client nothing is ever read.
  UrlCache none;
  EXPECT_FALSE(none.address(nullptr, clock, 1, "Page", std::nullopt, kAge));
}

// Another tab or another page in the same window shows as a new title before any read could
// tell: the cached address is stale from that moment, and the window is searched again.
TEST_F(UrlCacheTest, ATitleChangeMakesTheCachedAddressStaleAtOnce) {
  FakeNode& field = browser(1, "a.example/spent");
  EXPECT_EQ(read(1, "Spent"), "a.example/spent");
  field.value = "b.example/other";
  clock.advance(Millis(250));
  EXPECT_EQ(read(1, "Other"), "b.example/other");
  EXPECT_EQ(ax.element_requests, 2);
  clock.advance(Millis(250));
  field.value = "b.example/other#later";
  EXPECT_EQ(read(1, "Other"), "b.example/other");  // the same title: the age limit holds
}

// A field found while the window could not be told from a twin of its browser (the same title,
// right over it) may be the twin's. It is kept while the window keeps its title and place, and
// searched for again, in the window's own frame now, once the window moves or is retitled.
TEST_F(UrlCacheTest, AMoveOrANewTitleSearchesTheWindowAgain) {
  const Rect place{700, 80, 1500, 680};
  struct Case {
    const char* name;
    const char* title;
    std::optional<Rect> rect;
  } cases[] = {
      {"moved", "Page", Rect{40, 240, 840, 840}},
      {"retitled", "Page, read", place},
      {"no longer placed", "Page", std::nullopt},
  };
  for (const auto& c : cases) {
    UrlCache fresh;
    ax.element_requests = 0;
    auto twin = fake_node();
    twin->add(CT::Edit, "Address and search bar").value = "a.example/twin";
    auto own = fake_node();
    own->add(CT::Edit, "Address and search bar").value = "a.example/own";
    ax.windows[1] = twin;
    EXPECT_EQ(fresh.address(&ax, clock, 1, "Page", place, kAge), "a.example/twin") << c.name;
    ax.windows[1] = own;
    clock.advance(kAge);
    EXPECT_EQ(fresh.address(&ax, clock, 1, "Page", place, kAge), "a.example/twin") << c.name;
    EXPECT_EQ(ax.element_requests, 1) << c.name;
    EXPECT_EQ(fresh.address(&ax, clock, 1, c.title, c.rect, kAge), "a.example/own") << c.name;
  }
}

// An address that could not be read is none, never an empty address that would pass for a page
// of its own, whether the read failed, came back empty, or found no field.
TEST_F(UrlCacheTest, AnAddressThatCouldNotBeReadIsNone) {
  FakeNode& field = browser(1, "a.example");
  EXPECT_EQ(cache.address(&ax, clock, 1, "Page", std::nullopt, kAge), "a.example");
  struct Case {
    const char* name;
    std::optional<std::string> value;
  } cases[] = {{"a failed read", std::nullopt}, {"an empty read", ""}};
  for (const auto& c : cases) {
    field.value = c.value;
    clock.advance(kAge);
    EXPECT_FALSE(cache.address(&ax, clock, 1, "Page", std::nullopt, kAge)) << c.name;
    EXPECT_FALSE(cache.address(&ax, clock, 1, "Page", std::nullopt, kAge)) << c.name << ", cached";
    field.value = "a.example";
    clock.advance(kAge);
    EXPECT_EQ(cache.address(&ax, clock, 1, "Page", std::nullopt, kAge), "a.example") << c.name;
  }
  ax.window(2).add(CT::Edit, "Search").value = "about:blank";  // no field qualifies
  EXPECT_FALSE(cache.address(&ax, clock, 2, "Page", std::nullopt, kAge));
}

// A text being typed into the address bar is never the page's address: not while the field has
// the focus, nor after the focus left it holding the edit (a browser keeps it without Enter),
// until the field shows the page's address again or changes without the focus (the page went
// elsewhere).
TEST_F(UrlCacheTest, AFieldBeingEditedIsNeverThePagesAddress) {
  struct Step {
    const char* what;
    bool focused;
    const char* text;
    const char* address;  // "" for none
  };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a watched address typed, no Enter",
       {{"typing", true, "watched.example/page", ""},
        {"focus left with the edit", false, "watched.example/page", ""},
        {"a link followed", false, "other.example/next", "other.example/next"}}},
      {"a search that holds a watched address",
       {{"typing", true, "news about watched.example/page", ""},
        {"focus left with the edit", false, "news about watched.example/page", ""}}},
      {"the edit given up (Escape)",
       {{"typing", true, "watched.example/page", ""},
        {"back to the page's address", true, "other.example/", ""},
        {"focus left", false, "other.example/", "other.example/"}}},
      {"a field with the focus that nobody typed into",
       {{"focused", true, "other.example/", ""},
        {"focus left", false, "other.example/", "other.example/"}}},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    FakeAccessibility ax{clock};
    FakeNode& field = ax.window(1).add(CT::Other).add(CT::Edit, "Address and search bar");
    field.value = "other.example/";
    UrlCache cache;
    EXPECT_EQ(cache.address(&ax, clock, 1, "Other", std::nullopt, kAge), "other.example/")
        << c.name;
    for (const auto& step : c.steps) {
      field.focused = step.focused;
      field.value = step.text;
      clock.advance(kAge);
      EXPECT_EQ(cache.address(&ax, clock, 1, "Other", std::nullopt, kAge).value_or(""),
                step.address)
          << c.name << ": " << step.what;
    }
  }
}

// The page's address is its document's, the selected tab's (the one on show), whatever the
// address bar holds; a tab left for another is searched for again.
TEST_F(UrlCacheTest, TheSelectedTabsDocumentGivesTheAddressWhateverTheFieldHolds) {
  FakeNode& root = ax.window(1);
  FakeNode& field = root.add(CT::Other).add(CT::Edit, "Address and search bar");
  field.value = "watched.example/page";  // typed, not entered
  field.focused = true;
  FakeNode& behind = root.add(CT::Document, "Watched");
  behind.document_address = "https://watched.example/page";
  behind.showing = false;
  FakeNode& shown = root.add(CT::Document, "Other");
  shown.document_address = "https://other.example/";
  EXPECT_EQ(read(1, "Other - Browser"), "https://other.example/");
  field.focused = false;
  clock.advance(kAge);
  EXPECT_EQ(read(1, "Other - Browser"), "https://other.example/");

  // The user switches to the other tab: its title comes with it.
  shown.showing = false;
  behind.showing = true;
  EXPECT_EQ(read(1, "Watched - Browser"), "");
  EXPECT_EQ(read(1, "Watched - Browser"), "");  // the failed read stands until it ages
  clock.advance(kAge);
  EXPECT_EQ(read(1, "Watched - Browser"), "https://watched.example/page");

  // Two documents on show (the address bar's suggestions are a page of their own in Chromium):
  // the one whose title the window's title begins with.
  FakeNode& popup = root.add(CT::Document, "Omnibox Popup");
  popup.document_address = "chrome://omnibox-popup.top-chrome/";
  UrlCache fresh;
  EXPECT_EQ(fresh.address(&ax, clock, 1, "Watched - Browser", std::nullopt, kAge),
            "https://watched.example/page");
}

// A page that retitles itself (an unread count) is the same page in the same frame: its address
// is re-read where it was found, with no new search of the window. The frame is the window's
// while its name follows the window's title; when it does not, the frame is chosen anew.
TEST_F(UrlCacheTest, ARetitlingPageIsReReadWhereItWasFoundWithoutASearch) {
  FakeNode& frame = ax.window(1);
  frame.name = "Inbox - Browser";
  FakeNode& document = frame.add(CT::Other).add(CT::Document, "Inbox");
  document.document_address = "https://mail.example/inbox";
  EXPECT_EQ(read(1, "Inbox - Browser"), "https://mail.example/inbox");
  const int visits = ax.visits;
  const int requests = ax.element_requests;
  for (int unread = 1; unread <= 5; ++unread) {
    clock.advance(Millis(1000));
    const std::string title = "(" + std::to_string(unread) + ") Inbox - Browser";
    frame.name = title;
    document.name = "(" + std::to_string(unread) + ") Inbox";  // the page's title is its name
    EXPECT_EQ(read(1, title), "https://mail.example/inbox");
  }
  EXPECT_EQ(ax.visits, visits);
  EXPECT_EQ(ax.element_requests, requests);
  EXPECT_EQ(ax.value_reads, 6);

  // A title the frame's name has not followed (yet): the frame is chosen again, and is the same.
  document.name = "(6) Inbox";
  EXPECT_EQ(read(1, "(6) Inbox - Browser"), "https://mail.example/inbox");
  EXPECT_EQ(ax.element_requests, requests + 1);
  // At a moment when no frame stands out for the window, nothing is read through the frame
  // found before; the next look asks again.
  auto own = ax.windows[1];
  ax.windows.erase(1);
  document.name = "(7) Inbox";
  EXPECT_EQ(read(1, "(7) Inbox - Browser"), "");
  ax.windows[1] = own;
  EXPECT_EQ(read(1, "(7) Inbox - Browser"), "https://mail.example/inbox");
  EXPECT_EQ(ax.visits, visits);
}

// Chromium keeps the tab it left on show to the service: after a switch of tab the document
// read before is another page's, told by its name (its page's title) against the window's. The
// address field, where there is one, tells the address meanwhile; else nothing is read until
// the window is searched again.
TEST_F(UrlCacheTest, ATabLeftButStillOnShowIsNotReadForTheTabSwitchedTo) {
  for (const bool with_field : {true, false}) {
    SCOPED_TRACE(with_field ? "with an address field" : "documents only");
    FakeAccessibility fresh_ax{clock};
    UrlCache fresh;
    FakeNode& root = fresh_ax.window(1);
    FakeNode* field = nullptr;
    if (with_field) {
      field = &root.add(CT::Other).add(CT::Edit, "Address and search bar");
      field->value = "127.0.0.1/other";
    }
    FakeNode& other = root.add(CT::Document, "Other");
    other.document_address = "http://127.0.0.1/other";
    auto at = [&](std::string_view title) {
      return fresh.address(&fresh_ax, clock, 1, title, Rect{0, 0, 800, 600}, kAge).value_or("");
    };
    EXPECT_EQ(at("Other - Chromium"), "http://127.0.0.1/other");
    FakeNode& watched = root.add(CT::Document, "Watched /watched");
    watched.document_address = "http://127.0.0.1/watched";  // both report themselves on show
    if (field) field->value = "127.0.0.1/watched";
    EXPECT_EQ(at("Watched /watched - Chromium"), with_field ? "127.0.0.1/watched" : "");
    clock.advance(kAge);
    EXPECT_EQ(at("Watched /watched - Chromium"), "http://127.0.0.1/watched");
  }
}

// A page that retitles itself faster than its frame's name follows: while no frame stands out for
// the window by name, the frame found for it is kept as long as it stands where the window is,
// and the address is read on every tick; a frame gone from the window's place is not.
TEST_F(UrlCacheTest, AFrameWhoseNameLagsBehindARetitleIsKeptWhereTheWindowIs) {
  const Rect window{100, 50, 900, 650};
  FakeNode& frame = ax.window(1);
  frame.name = "(0) Inbox - Browser";
  frame.rect = Rect{100, 80, 900, 650};  // below the window manager's title bar
  FakeNode& document = frame.add(CT::Other).add(CT::Document, "(0) Inbox");
  document.document_address = "https://mail.example/inbox";
  auto at = [&](std::string_view title) {
    return cache.address(&ax, clock, 1, title, window, kAge).value_or("");
  };
  EXPECT_EQ(at("(0) Inbox - Browser"), "https://mail.example/inbox");
  auto own = ax.windows[1];
  ax.windows.erase(1);  // the frame's name lags: no frame stands out for the window
  for (int unread = 1; unread <= 6; ++unread) {
    clock.advance(Millis(1000));
    document.name = "(" + std::to_string(unread) + ") Inbox";
    frame.name = "(" + std::to_string(unread - 1) + ") Inbox - Browser";
    EXPECT_EQ(at("(" + std::to_string(unread) + ") Inbox - Browser"), "https://mail.example/inbox")
        << unread;
  }
  frame.rect = Rect{1000, 80, 1800, 650};  // not where the window is
  clock.advance(Millis(1000));
  document.name = "(7) Inbox";
  EXPECT_EQ(at("(7) Inbox - Browser"), "");
  ax.windows[1] = own;
}

}  // namespace
}  // namespace purrwick::testing

// How the AT-SPI client tells a window's frame among its process's frames, on frames described
// by what the client reads of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/desktop/atspi_accessibility.h"

namespace purrwick::testing {
namespace {

using linux_platform::choose_frame;
using linux_platform::FrameLook;

// Each row gives choose_frame a list of frames, a window title and one fixed place, and expects an
// index or no choice. Read together, the rows rank the evidence: position outweighs name, an exact
// title outweighs the active flag, and the flag settles only what is still tied. Two identical
// twins at the place give nullopt when neither is active, but 1 when the second is.
TEST(AtspiFrameChoice, OnlyAFrameThatStandsOutIsTheWindowsAndNeverOneNamedForAnotherPage) {
  const Rect place{700, 80, 1500, 680};
  // Same 800 by 600 size as `place` and partly overlapping it, so only position tells the two
  // apart.
  const Rect elsewhere{40, 240, 840, 840};
  const std::string title = "New Tab - Chromium";
  // A nullopt name means the name could not be read, while "" is a name that was read and is
  // empty; the rows use both.
  auto frame = [](Rect at, bool active, std::optional<std::string> name) {
    return FrameLook{at, active, std::move(name)};
  };
  // `chosen` is an index into `frames`, so reordering a row's frames changes its answer. With "(3)
  // Inbox" at the place, 0 is expected while "(4) Inbox" lies elsewhere, but 1 once both are at
  // the place.
  const struct Case {
    const char* name;
    std::string title;
    std::vector<FrameLook> frames;
    std::optional<std::size_t> chosen;
  } cases[] = {
      // Ctrl+N opens a window right over the first: the first frame still reads as active.
      {"a new window over one that reads active, named for its own page",
       title,
       {frame(place, true, "Watched /first - Chromium"), frame(place, false, title)},
       1},
      {"the only frame at the place is named for another page",
       title,
       {frame(place, true, "Watched /first - Chromium"), frame(elsewhere, false, title)},
       std::nullopt},
      {"twins on one page at one place, neither active",
       "Watched /same - Chromium",
       {frame(place, false, "Watched /same - Chromium"),
        frame(place, false, "Watched /same - Chromium")},
       std::nullopt},
      {"twins on one page at one place, one active",
       "Watched /same - Chromium",
       {frame(place, false, "Watched /same - Chromium"),
        frame(place, true, "Watched /same - Chromium")},
       1},
      {"an incognito frame's name carries a suffix the title lacks",
       "Watched /private - Chromium",
       {frame(elsewhere, false, "Watched /same - Chromium"),
        frame(place, false, "Watched /private - Chromium (Incognito)")},
       1},
      {"a frame at the window's place beats a named one elsewhere",
       "Watched /same - Chromium",
       {frame(elsewhere, false, "Watched /same - Chromium"),
        frame(place, false, "Watched /same - Chromium")},
       1},
      {"unnamed popups elsewhere do not count",
       title,
       {frame(place, true, title), frame(Rect{803, 105, 1265, 193}, false, "")},
       0},
      {"a page counting in its title, the frame's name a count behind",
       "(4) Inbox - Chromium",
       {frame(place, false, "(3) Inbox - Chromium"), frame(elsewhere, false, title)},
       0},
      {"a count behind, but another window at the place bears the title",
       "(4) Inbox - Chromium",
       {frame(place, false, "(3) Inbox - Chromium"), frame(place, false, "(4) Inbox - Chromium")},
       1},
      {"a frame whose name cannot be read stays in the running",
       title,
       {frame(place, false, std::nullopt)},
       0},
  };
  for (const auto& c : cases) {
    // Comparing the optionals whole lets a row expect no choice; a mismatch prints the row's name
    // and the remaining rows still run.
    EXPECT_EQ(choose_frame(c.frames, c.title, place), c.chosen) << c.name;
  }
}

}  // namespace
}  // namespace purrwick::testing

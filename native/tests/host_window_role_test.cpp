// Which role a window gets: only the program's own overlay and note pages get theirs, and only
// when their options make them what the role draws; any other window is plain, however much it
// looks like one of them.
#include "host/window_role.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/windows.h"

namespace purrwick {
namespace {

WindowOptions with(WindowOptions options, const std::function<void(WindowOptions&)>& change) {
  change(options);
  return options;
}

TEST(WindowRole, OnlyTheOverlayAndNotePagesHaveARoleOfTheirOwn) {
  struct Case {
    const char* what;
    WindowOptions options;
    WindowRole role;
  };
  const Case cases[] = {
      {"the cat", pet_window_options(), WindowRole::overlay},
      {"the note", note_window_options(), WindowRole::popup},
      {"the settings", settings_window_options(), WindowRole::plain},
      {"a default window", WindowOptions{}, WindowRole::plain},
      // Another page's window made like the overlay or the note takes neither's ways.
      {"transparent, never activated, another page",
       with(pet_window_options(), [](WindowOptions& o) { o.label = "card"; }), WindowRole::plain},
      {"transparent, activated, another page",
       with(note_window_options(), [](WindowOptions& o) { o.label = "settings"; }),
       WindowRole::plain},
      // The pages' own labels on windows that the role could not draw.
      {"the cat opaque",
       with(pet_window_options(), [](WindowOptions& o) { o.transparent = false; }),
       WindowRole::plain},
      {"the cat activated",
       with(pet_window_options(), [](WindowOptions& o) { o.no_activate = false; }),
       WindowRole::plain},
      {"the note never activated",
       with(note_window_options(), [](WindowOptions& o) { o.no_activate = true; }),
       WindowRole::plain},
      {"the note opaque",
       with(note_window_options(), [](WindowOptions& o) { o.transparent = false; }),
       WindowRole::plain},
  };
  for (const Case& c : cases) EXPECT_EQ(window_role(c.options), c.role) << c.what;
}

}  // namespace
}  // namespace purrwick

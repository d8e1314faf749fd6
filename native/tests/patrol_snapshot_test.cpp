#include "core/snapshot.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_host.h"
#include "platform/accessibility.h"

namespace purrwick {
namespace {

TEST(SnapshotJson, KeysInOrderNegativeHandlesAndEscapedTexts) {
  Snapshot s{-9223372036854775807 - 1, 4294967295u, "fire\"fox", "a\\b\n", "https://x/"};
  EXPECT_EQ(snapshot_to_json(s),
            R"({"hwnd":-9223372036854775808,"pid":4294967295,"proc":"fire\"fox",)"
            R"("title":"a\\b\n","url":"https://x/"})");
  auto back = snapshot_from_value(nlohmann::json::parse(snapshot_to_json(s)));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(BustJson, IntegersStayWholeAndFloatsKeepAFraction) {
  Bust b{"site.example/\"x\"", Snapshot{5, 6, "chrome", "T", "u"}, "close", 3, 960.0,
         Point{1.5, 2.0}};
  EXPECT_EQ(bust_to_json(b),
            R"({"label":"site.example/\"x\"","target":{"hwnd":5,"pid":6,"proc":"chrome",)"
            R"("title":"T","url":"u"},"mode":"close","countdown":3,"windowCenterX":960.0,)"
            R"("closePoint":{"x":1.5,"y":2.0}})");
  b.window_center_x = std::numeric_limits<double>::quiet_NaN();
  b.close_point.reset();
  EXPECT_NE(bust_to_json(b).find(R"("windowCenterX":null,"closePoint":null})"), std::string::npos);
  b.window_center_x.reset();
  b.close_point = Point{0, 0};
  EXPECT_NE(bust_to_json(b).find(R"("windowCenterX":null,"closePoint":{"x":0.0,"y":0.0}})"),
            std::string::npos);
}

// The overlay's script reads a bust's target into its own numbers and hands it back to act: a
// frame's id must come back as it went, or act takes the target for another page and the close
// never comes.
TEST(FrameId, ComesBackFromAPageScriptsNumberUnchanged) {
  const std::pair<const char*, const char*> names[] = {
      {":1.0", "/org/a11y/atspi/accessible/1"},
      {":1.0", "/org/a11y/atspi/accessible/2"},
      {":1.17", "/org/a11y/atspi/accessible/1"},
      {":1.4242", "/org/mozilla/a11y/atspi/accessible/3"},
      {"", ""},
  };
  std::set<WindowId> seen;
  for (const auto& [application, object] : names) {
    SCOPED_TRACE(std::string(application) + " " + object);
    const WindowId id = frame_id_of(application, object);
    EXPECT_TRUE(is_frame_id(id));
    EXPECT_EQ(frame_id_of(application, object), id);
    seen.insert(id);
    const std::string sent = snapshot_to_json(Snapshot{id, 7, "chromium", "T", "u"});
    // What the script's JSON.parse and JSON.stringify give back: the id held as a double, and
    // written as the whole number that double is.
    nlohmann::json in_page = nlohmann::json::parse(sent);
    const double held = static_cast<double>(in_page["hwnd"].get<WindowId>());
    in_page["hwnd"] = static_cast<WindowId>(held);
    auto back = snapshot_from_value(nlohmann::json::parse(in_page.dump()));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->window, id);
  }
  EXPECT_EQ(seen.size(), std::size(names));
}

TEST(EmitBust, GoesToEveryWindow) {
  testing::FakeHost host;
  Services app;
  app.host = &host;
  Bust b;
  ASSERT_TRUE(emit_bust(app, b).ok());
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0], (testing::EmittedEvent{"*", "bust", bust_to_json(b)}));
}

}  // namespace
}  // namespace purrwick

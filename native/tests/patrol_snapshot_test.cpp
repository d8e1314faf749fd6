#include "core/snapshot.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_host.h"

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

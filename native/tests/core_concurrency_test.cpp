// Many commands at once from several threads against the real state code: nothing deadlocks,
// no note is lost, and config.json parses whenever it is read.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/actions.h"
#include "services_harness.h"
#include "config/config_file.h"

namespace purrwick::testing {
namespace {

TEST(Concurrency, ManyCommandsAtOnceKeepEveryNoteAndAReadableFile) {
  AppHarness h;
  h.app.threads = std::make_shared<StdThreads>();  // real threads where the commands start any
  constexpr int kThreads = 4;
  constexpr int kNotes = 60;
  std::atomic<bool> done = false;
  std::atomic<int> unreadable = 0;
  std::atomic<int> reads = 0;
  std::atomic<int> failures = 0;

  auto expect_ok = [&](const Answer& a) {
    if (!a.ok) ++failures;
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNotes; ++i) {
        std::string text = fmt::format("t{}-{}", t, i);
        expect_ok(h.call("add_note", nlohmann::json{{"text", text}}.dump()));
        if (i % 2 == 1) {
          expect_ok(h.call("delete_note",
                           nlohmann::json{{"at", "2026-12-15T12:00"}, {"text", text}}.dump()));
        }
        Config sent = default_config();
        sent.snooze_minutes = static_cast<std::uint64_t>(1 + i % 30);
        expect_ok(h.call("save_config", fmt::format(R"({{"cfg":{}}})", config_to_json(sent))));
        expect_ok(h.call(i % 3 ? "snooze" : "cancel_snooze"));
        expect_ok(h.call("start_session", R"({"minutes":3})"));
        expect_ok(h.call("status"));
        expect_ok(h.call("get_config"));
        expect_ok(h.call("input_state"));
        if (i % 5 == 0) expect_ok(h.call("stop_session"));
      }
    });
  }
  // The watcher's share: ending run-out snoozes, refreshing the tray text, stamping moves.
  threads.emplace_back([&] {
    while (!done) {
      h.clock.advance(std::chrono::seconds(7));
      end_snooze(h.app, *h.state, SnoozeEnd::kOver);
      refresh_snooze_item(*h.state);
      auto s = h.state->lock();
      s->last_mouse_move = s->now();
      push_trail(*s, "water", "glass of water");
    }
  });
  // A reader of the file as another program would see it.
  threads.emplace_back([&] {
    while (!done) {
      std::string text = read_file(h.dir + "/config.json");
      if (text.empty()) continue;  // not written yet
      ++reads;
      if (!config_from_json_text(text).ok()) ++unreadable;
    }
  });

  for (int t = 0; t < kThreads; ++t) threads[t].join();
  done = true;
  for (std::size_t t = kThreads; t < threads.size(); ++t) threads[t].join();

  EXPECT_EQ(failures, 0);
  EXPECT_EQ(unreadable, 0);
  EXPECT_GT(reads, 0);
  auto notes = h.state->lock()->config.notes;
  EXPECT_EQ(notes.size(), static_cast<std::size_t>(kThreads * kNotes / 2));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kNotes; i += 2) {
      std::string text = fmt::format("t{}-{}", t, i);
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                              [&](const Note& n) { return n.text == text; }))
          << text;
    }
  }
  auto file = config_from_json_text(h.config_file());
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(file->notes, notes);
  EXPECT_LE(h.state->lock()->trail.size(), kTrailLimit);
}

}  // namespace
}  // namespace purrwick::testing

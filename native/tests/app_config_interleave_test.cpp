// The writers of config.json meeting on the fake clock, in an order a seed draws: the settings
// page (edits, autosaves one at a time with its base, status polls and their adoption, the
// re-read after "reminder-fired"), each of its calls and answers on the way for a random time;
// the chat's notes and reminders; reminders firing; the tray's switch; the note popup; and a
// config folder that fails to write now and then. Afterwards everything any writer was told was
// kept is on disk, and the page's last edit of each field it owns is what is stored.
//
// A few seeds run with the unit tests; PURRWICK_INTERLEAVE_SEEDS=1000 runs more, from
// PURRWICK_INTERLEAVE_FIRST_SEED on (bench/config-writers.sh).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services_harness.h"
#include "app/startup.h"
#include "app/tray.h"
#include "assistant/router.h"
#include "config/config_file.h"
#include "config/config_merge.h"
#include "patrol/nudges.h"

namespace purrwick::testing {
namespace {

Config parse(const std::string& json) {
  auto c = config_from_json_text(json);
  return c.ok() ? *c : Config{};
}

// Events on the fake clock, in time order, then in the order they were planned.
class Timeline {
 public:
  explicit Timeline(FakeClock& clock) : clock_(clock) {}
  void at(Millis delay, std::function<void()> what) {
    queue_.push(Event{now_ + delay.count(), seq_++, std::move(what)});
  }
  bool step() {
    if (queue_.empty()) return false;
    Event e = queue_.top();
    queue_.pop();
    if (e.at > now_) {
      clock_.advance(Millis(e.at - now_));
      now_ = e.at;
    }
    e.what();
    return true;
  }
  long now() const { return now_; }

 private:
  struct Event {
    long at;
    long seq;
    std::function<void()> what;
    bool operator<(const Event& o) const { return at != o.at ? at > o.at : seq > o.seq; }
  };
  FakeClock& clock_;
  std::priority_queue<Event> queue_;
  long now_ = 0;
  long seq_ = 0;
};

struct Run : AppHarness {
  std::mt19937 random;
  Timeline time{clock};
  ChatServices chat_services;
  std::string blocked_dir;
  bool fault = false;
  long end_of_activity = 0;

  explicit Run(unsigned seed) : random(seed) {
    open("pet");
    open("settings");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/blocker") << "a file where a folder should be";
    blocked_dir = dir + "/blocker/config";
    clock.set_local({2026, 12, 15, 12, 0, 0});
  }
  int pick(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
  Millis latency() { return Millis(pick(5) == 0 ? 300 + pick(900) : pick(120)); }

  Answer call_from(const std::string& window, std::string name, std::string args) {
    auto reply = std::make_shared<RecordingReply>();
    invoke_handler(app, CommandCall{window, std::move(name), std::move(args), reply});
    return {reply->ok(), reply->text(), reply->code()};
  }
  // A page's call: on its way for a while, answered, the answer on its way for a while.
  void page_call(std::string name, std::function<std::string()> args,
                 std::function<void(const Answer&)> answered) {
    time.at(latency(), [this, name, args, answered] {
      Answer a = call_from("settings", name, args());
      time.at(latency(), [answered, a] { answered(a); });
    });
  }
  void set_fault(bool on) {
    fault = on;
    state->lock()->config_dir = on ? blocked_dir : dir;
  }

  // ---- the settings page, as src/settings/ keeps its copies
  Config cfg;   // the form as collected
  Config base;  // what the edits since the last stored save are based on
  bool loaded = false;
  bool save_waiting = false;  // an edit whose save has not left yet
  bool in_flight = false;
  bool queued = false;
  bool failing = false;
  int epoch = 0;
  bool reread_after_save = false;
  int page_made = 0;

  bool pending() const { return save_waiting || in_flight || failing; }

  void page_edit() {
    if (!loaded) return;
    switch (pick(6)) {
      case 0:
        cfg.mode = cfg.mode == "close" ? "nag" : "close";
        break;
      case 1:
        cfg.snooze_minutes = 1 + pick(240);
        break;
      case 2:
        cfg.enabled = !cfg.enabled;  // the user's tick
        break;
      case 3:
        cfg.cat.scale = 0.7 + 0.05 * pick(30);
        break;
      case 4:  // Apply in the reminder editor: one of the page's own added or retimed
        if (pick(2) || cfg.reminders.empty()) {
          cfg.reminders.push_back(
              Reminder{"page" + std::to_string(page_made++), "2099-01-01T08:00", true, false});
        } else {
          for (Reminder& r : cfg.reminders) {
            if (r.text.starts_with("page")) {
              r.at = "2099-02-" + std::to_string(10 + pick(18)) + "T08:00";
              break;
            }
          }
        }
        break;
      case 5:  // a page reminder deleted
        for (auto it = cfg.reminders.begin(); it != cfg.reminders.end(); ++it) {
          if (it->text.starts_with("page")) {
            cfg.reminders.erase(it);
            break;
          }
        }
        break;
    }
    ++epoch;
    if (!save_waiting) {
      save_waiting = true;
      time.at(Millis(350), [this] { save_now(); });
    }
  }
  void save_now() {
    save_waiting = false;
    if (in_flight) {
      queued = true;
      return;
    }
    send_save();
  }
  void send_save() {
    const Config record = cfg;
    const Config from = base;
    in_flight = true;
    page_call(
        "save_config",
        [record, from] {
          return fmt::format(R"({{"cfg":{},"base":{}}})", config_to_json(record),
                             config_to_json(from));
        },
        [this, record, from](const Answer& a) {
          in_flight = false;
          ++epoch;
          if (a.ok) {
            failing = false;
            // What the page changed is now what it knows; what it did not change may have
            // been adopted meanwhile and stays.
            for (const ConfigField& f : config_fields()) {
              if (!f.same(record, from)) f.take(base, record);
            }
            if (reread_after_save && !pending()) {
              reread_after_save = false;
              reread();
            }
          } else {
            failing = true;
          }
          if (queued) {
            queued = false;
            send_save();
          } else if (!a.ok && !save_waiting) {
            save_waiting = true;
            time.at(Millis(2000), [this] { save_now(); });
          }
        });
  }
  void poll() {
    const int sent_at = epoch;
    page_call("status", [] { return std::string("{}"); }, [this, sent_at](const Answer& a) {
      if (!a.ok) return;
      const auto st = nlohmann::json::parse(a.text);
      const bool enabled = st.at("enabled").get<bool>();
      // Patrol switched elsewhere while the page has nothing of its own on the way.
      if (sent_at == epoch && !pending() && enabled != cfg.enabled) {
        cfg.enabled = base.enabled = enabled;
      }
    });
  }
  void reread() {
    const int sent_at = epoch;
    page_call("get_config", [] { return std::string("{}"); }, [this, sent_at](const Answer& a) {
      if (!a.ok) return;
      if (sent_at != epoch || pending()) {
        reread_after_save = true;  // an answer older than the page's own change
        return;
      }
      const Config c = parse(a.text);
      cfg.reminders = base.reminders = c.reminders;
      if (c.enabled != cfg.enabled) cfg.enabled = base.enabled = c.enabled;
    });
  }
  void load() {
    page_call("get_config", [] { return std::string("{}"); }, [this](const Answer& a) {
      ASSERT_TRUE(a.ok);
      cfg = base = parse(a.text);
      loaded = true;
    });
  }

  // ---- the others, with what each was told
  std::set<std::string> chat_notes, chat_reminders, popup_notes;
  std::map<std::string, int> fired;
  int made = 0;

  void chat_note() {
    const std::string text = "chat note " + std::to_string(made++);
    (void)route_ask(app, *state, text, chat_services);
    chat_notes.insert(text);  // "Noted." or "kept, saved as soon as it can be"
  }
  void chat_reminder() {
    const std::string text = "chat" + std::to_string(made++);
    clock.set_local({2026, 12, 15, 12, 0, 0});
    (void)route_ask(app, *state, "/remind " + text + " at 12:01", chat_services);
    chat_reminders.insert(text);
    time.at(latency(), [this] { reread(); });  // the page hears "reminder-fired"
  }
  void popup_note(std::string text) {
    Answer a = call_from("note", "add_note", fmt::format(R"({{"text":"{}"}})", text));
    if (a.ok) {
      popup_notes.insert(text);
    } else {
      time.at(Millis(1500), [this, text] { popup_note(text); });  // the box kept the text
    }
  }
  void reminders_fire() {
    clock.set_local({2026, 12, 15, 12, 30, 0});
    const std::vector<Reminder> before = state->lock()->config.reminders;
    reminder_step(app, *state);
    const std::vector<Reminder> after = state->lock()->config.reminders;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
      if (!before[i].done && after[i].done) {
        ++fired[after[i].text];
        time.at(latency(), [this] { reread(); });  // the page hears "reminder-fired"
      }
    }
  }
  void tick() {
    retry_unsaved_config(*state->lock());
    if (time.now() < end_of_activity) time.at(Millis(1000), [this] { tick(); });
  }
  void polling() {
    if (loaded) poll();
    if (time.now() < end_of_activity) time.at(Millis(700), [this] { polling(); });
  }
};

// One run; failures name the seed.
void run_seed(unsigned seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  Run r(seed);
  r.end_of_activity = 120000;
  r.load();
  r.time.at(Millis(1000), [&] { r.tick(); });
  r.time.at(Millis(700), [&] { r.polling(); });
  for (long t = 0; t < r.end_of_activity; t += 50 + r.pick(400)) {
    const int what = r.pick(20);
    r.time.at(Millis(t), [&r, what] {
      if (what < 8) {
        r.page_edit();
      } else if (what < 10) {
        r.chat_note();
      } else if (what < 12) {
        r.chat_reminder();
      } else if (what < 13) {
        r.popup_note("popup " + std::to_string(r.made++));
      } else if (what < 15) {
        r.reminders_fire();
      } else if (what < 16) {
        on_tray_menu(r.app, "enabled");
      } else if (what < 17) {
        r.set_fault(!r.fault);
      }
    });
  }
  // Activity ends; the fault is lifted; what is on its way arrives.
  r.time.at(Millis(r.end_of_activity), [&] { r.set_fault(false); });
  while (r.time.step()) {
  }
  r.poll();
  while (r.time.step()) {
  }
  // Then the program quits.
  RunEvent exit;
  exit.kind = RunEvent::Kind::Exit;
  exit.exit_code = 0;
  on_run_event(r.app, exit);
  ASSERT_FALSE(r.pending()) << "the page still has a save to make";

  const Config disk = parse(r.config_file());
  ASSERT_EQ(config_to_json(disk), config_to_json(r.state->lock()->config));
  std::set<std::string> notes;
  for (const Note& n : disk.notes) EXPECT_TRUE(notes.insert(n.text).second) << "twice: " << n.text;
  for (const auto& t : r.chat_notes) EXPECT_TRUE(notes.contains(t)) << "lost " << t;
  for (const auto& t : r.popup_notes) EXPECT_TRUE(notes.contains(t)) << "lost " << t;
  std::map<std::string, Reminder> reminders;
  for (const Reminder& x : disk.reminders) {
    EXPECT_TRUE(reminders.emplace(x.text, x).second) << "twice: " << x.text;
  }
  for (const auto& t : r.chat_reminders) {
    ASSERT_TRUE(reminders.contains(t)) << "lost " << t;
    if (r.fired.contains(t)) {
      EXPECT_TRUE(reminders[t].done) << t << " fired, then re-armed";
    }
  }
  for (const auto& [t, n] : r.fired) EXPECT_EQ(n, 1) << t << " fired " << n << " times";
  // The page's own: its last edit of each field it owns.
  EXPECT_EQ(disk.mode, r.cfg.mode);
  EXPECT_EQ(disk.snooze_minutes, r.cfg.snooze_minutes);
  EXPECT_EQ(disk.cat.scale, r.cfg.cat.scale);
  std::map<std::string, std::string> page_kept, page_sent;
  for (const Reminder& x : disk.reminders) {
    if (x.text.starts_with("page")) page_kept[x.text] = x.at;
  }
  for (const Reminder& x : r.cfg.reminders) {
    if (x.text.starts_with("page")) page_sent[x.text] = x.at;
  }
  EXPECT_EQ(page_kept, page_sent);
  // The page's switch shows what is stored once the poll has answered.
  EXPECT_EQ(r.cfg.enabled, disk.enabled);
}

unsigned from_environment(const char* name, unsigned otherwise) {
  const char* n = std::getenv(name);
  return n ? static_cast<unsigned>(std::strtoul(n, nullptr, 10)) : otherwise;
}

TEST(ConfigInterleave, EveryKeptChangeIsOnDiskAndThePagesLastEditWins) {
  const unsigned first = from_environment("PURRWICK_INTERLEAVE_FIRST_SEED", 1);
  const unsigned seeds = from_environment("PURRWICK_INTERLEAVE_SEEDS", 4);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    run_seed(seed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace purrwick::testing

/*
 * Takes one chat line, decides whether it is an order, a question or a note, carries it out and
 * announces the answer. route_ask wraps sort_line, which passes orders to run_command, other
 * questions to question and the rest to note_line; the finished reply's bubble then goes out as an
 * "asked" event. Shared state is read and changed under its lock in short blocks, and slow reads
 * of the machine or the weather happen after the lock is released. The helpers for dates, site
 * rows and closed titles work only on what they are given.
 */
#include "assistant/router.h"

#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/actions.h"
#include "assistant/answers.h"
#include "assistant/greeting.h"
#include "assistant/probes.h"
#include "config/notes.h"
#include "config/sanitise.h"
#include "json/writer.h"
#include "text/unicode.h"
#include "util/diagnostics.h"

namespace purrwick {

namespace {

using Kind = AskCommand::Kind;

// Century years are leap years only when divisible by 400: 2000 is one, 2100 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  switch (month) {
    case 2:
      return is_leap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

// The change stays in memory and is written again until config.json takes it (at quit too);
// the user hears that it is not on disk yet.
Reply not_saved_reply(std::string_view what, std::string_view error) {
  // did stays false here, so the reply does not claim the order was fully carried out.
  Reply r = string_reply(fmt::format("I could not save that {}.", what),
                         {std::string(error),
                          "I keep it for now and save it as soon as the file "
                          "can be written."});
  r.bubble = "not saved";
  return r;
}

Reply note_line(Services& app, SharedState& state, std::string_view text) {
  std::string at = local_stamp(app.clock->local_now());
  Status written;
  {
    auto s = state.lock();
    // The note is added and stored under one lock, so no other holder of the lock sees the list
    // between the two steps. The configuration is stored only when append_note returns true.
    if (append_note(s->config.notes, text, std::move(at))) written = store_config(*s);
  }
  if (!written) return not_saved_reply("note", written.error());
  Reply r;
  r.title = "Noted.";
  r.bubble = "noted";
  r.did = true;
  return r;
}

Reply question(Services& app, SharedState& state, std::string_view text,
               const ChatServices& services) {
  AskFacts facts;
  std::string greeting_name;
  {
    // One lock covers everything taken from the shared state, so these facts describe the same
    // moment. They are copied, because they are used after the lock is gone.
    auto s = state.lock();
    facts.site_rows = site_rows(*s);
    facts.closed_titles = closed_titles(s->trail);
    facts.closed_complete = !s->trail_cut;
    facts.closed_since =
        since_start(app.clock->local_now(),
                    std::chrono::duration_cast<std::chrono::seconds>(s->now() - s->started));
    facts.closes_tabs = s->config.mode == "close";
    // Without a session the value stays absent, which differs from 0, a session whose end has been
    // reached. A negative rest is turned into 0 before the cast, since as an unsigned number it
    // would be enormous. Part seconds are cut: 59.9 s left reads as 59.
    if (s->session) {
      auto left = s->session->ends - s->now();
      facts.session_left = left > left.zero()
                               ? static_cast<std::uint64_t>(
                                     std::chrono::duration_cast<std::chrono::seconds>(left).count())
                               : 0;
    }
    facts.note_texts.reserve(s->config.notes.size());
    for (const Note& n : s->config.notes) facts.note_texts.push_back(n.text);
    // An own copy, as the trimmed text may be a view into the configuration, which can change once
    // the lock is released.
    greeting_name = std::string(trim_white_space(s->config.cat.greeting_name));
  }
  // System facts are read without the lock: a disk or the process list may keep us waiting.
  if (app.machine) {
    Machine& machine = *app.machine;
    facts.battery = read_battery(machine);
    facts.drives = local_drives(machine);
    facts.uptime_seconds = machine.uptime_seconds();
    facts.online = machine.internet_connected();
    facts.greeting = greeting_name.empty() ? account_greeting_name(machine) : greeting_name;
    // Listing the processes is done for memory questions alone. The limit of 6 names the largest
    // programs; the report's "other" sums are not passed on.
    if (is_memory_question(text)) {
      MemoryReport report = memory_report(machine, 6);
      facts.memory =
          MemoryFacts{std::move(report.apps), report.total_bytes, report.available_bytes};
    }
    // This call sleeps through the sampling gap, so it must stay behind the question check and
    // outside the lock.
    if (is_cpu_question(text)) facts.cpu = cpu_load(machine, *app.clock);
  } else {
    // With no machine the account name counts as missing, which gives "there" unless a greeting
    // name is configured. Memory and processor questions get facts filled with zeros, not absent
    // ones, while battery and uptime stay absent.
    facts.greeting = greeting_name.empty() ? account_greeting_name(std::nullopt) : greeting_name;
    if (is_memory_question(text)) facts.memory = MemoryFacts{};
    if (is_cpu_question(text)) facts.cpu = CpuFacts{};
  }
  if (is_weather_question(text)) {
    // The weather callback is optional; when it is not set, the question is answered as if the
    // service could not be reached.
    facts.weather =
        services.weather ? services.weather(app, state, text) : WeatherOutcome(Unreachable{});
  }
  return compose_answer(text, facts, services.forecast_host);
}

Reply sort_line(Services& app, SharedState& state, std::string_view text,
                const ChatServices& services) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return note_line(app, state, text);
  // The slash is tested before the question mark, so "/timer 10?" goes to the slash parser and
  // never reaches question().
  if (t.front() == '/') {
    auto parsed = parse_slash_command(text);
    if (!parsed) {
      Reply r;
      r.title = parsed.error();
      r.bubble = "hm?";
      return r;
    }
    return run_command(app, state, std::move(parsed).value(), services);
  }
  if (ends_with_question_mark(t)) {
    // A bare order is tried first, as it ends in a question mark like any question: "timer 10?"
    // starts a session, while a line the parser does not take as an order is answered from facts.
    if (auto command = parse_bare_command(text)) {
      return run_command(app, state, std::move(*command), services);
    }
    return question(app, state, text, services);
  }
  return note_line(app, state, text);
}

}  // namespace

std::string reminder_at(const LocalTime& now, std::uint32_t hour, std::uint32_t minute) {
  int year = now.year, month = now.month, day = now.day;
  // Strictly later in the day means today. The current minute itself counts as past: asked at
  // 17:00, "17:00" means tomorrow, and "17:01" today.
  bool later = hour > static_cast<std::uint32_t>(now.hour) ||
               (hour == static_cast<std::uint32_t>(now.hour) &&
                minute > static_cast<std::uint32_t>(now.minute));
  if (!later) {
    // Moves on by one day, carrying into month and year: 30 April becomes 1 May, and 31 December
    // becomes 1 January of the next year.
    if (day < days_in_month(year, month)) {
      ++day;
    } else if (month < 12) {
      day = 1;
      ++month;
    } else {
      day = 1;
      month = 1;
      ++year;
    }
  }
  // Zero-padded to a fixed width, for example "2025-03-09T07:05". There is no zone or offset, as
  // the time is local.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}", year, month, day, hour, minute);
}

std::string since_start(const LocalTime& now, std::chrono::seconds running) {
  using namespace std::chrono;
  sys_days today{year{now.year} / now.month / now.day};
  // Counts back from the local wall clock. At 00:10 after 20 minutes of running, this gives 23:50
  // on the day before, so the text says "yesterday at 23:50". A negative running time is treated
  // as zero, so the start never lies in the future.
  sys_seconds started = today + hours{now.hour} + minutes{now.minute} + seconds{now.second} -
                        std::max(running, seconds::zero());
  // Rounded down to midnight, so the difference below counts calendar days, not spans of 24 hours.
  sys_days start_day = floor<days>(started);
  hh_mm_ss clock{started - start_day};
  auto days_ago = (today - start_day).count();
  if (days_ago == 0)
    return fmt::format("since I started at {:02}:{:02}", clock.hours().count(),
                       clock.minutes().count());
  if (days_ago == 1) {
    return fmt::format("since I started yesterday at {:02}:{:02}", clock.hours().count(),
                       clock.minutes().count());
  }
  return fmt::format("since I started {} days ago", days_ago);
}

std::vector<SiteRow> site_rows(const Shared& shared) {
  std::vector<SiteRow> rows;
  for (const Focus& site : shared.config.sites) {
    if (!site.enabled || trim_white_space(site.url).empty()) continue;
    SiteRow row;
    row.url = site.url;
    // The usage map is looked up by the address exactly as configured. A recorded entry supplies
    // both the time used and the budget; without one, the time used stays 0 and the budget comes
    // from the configured minutes.
    if (auto it = shared.site_usage.find(site.url); it != shared.site_usage.end()) {
      row.used_seconds = it->second.used_seconds;
      row.budget_seconds = it->second.budget_seconds;
    } else if (site.minutes > std::numeric_limits<std::uint64_t>::max() / 60) {
      // Multiplying by 60 would overflow here, so the budget becomes the largest value instead of
      // wrapping to a small one.
      row.budget_seconds = std::numeric_limits<std::uint64_t>::max();
    } else {
      row.budget_seconds = site.minutes * 60;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> closed_titles(const std::vector<TrailEntry>& trail) {
  std::vector<std::string> titles;
  // The title comes from a "time up" entry and counts only once a "closed" entry follows. "time
  // up" A, "skipped", "closed" yields nothing; "time up" A, "time up" B, "closed" yields B, since
  // the later title replaces the earlier. A "closed" with nothing pending is passed over.
  std::optional<std::string> pending;
  for (const TrailEntry& e : trail) {
    if (e.event == "time up") {
      pending = e.detail;
    } else if (e.event == "skipped") {
      pending.reset();
    } else if (e.event == "closed" && pending) {
      titles.push_back(std::move(*pending));
      pending.reset();
    }
  }
  return titles;
}

Reply run_command(Services& app, SharedState& state, AskCommand command,
                  const ChatServices& services) {
  switch (command.kind) {
    case Kind::kTimer: {
      // The minutes are used as they come, with no range check here; the parser's limits are what
      // keeps them sensible.
      start_focus_session(app, state, command.minutes);
      Reply r = string_reply(fmt::format("Focus session started, {} min", command.minutes));
      r.did = true;
      return r;
    }
    case Kind::kSnooze: {
      start_snooze(app, state, command.minutes);
      Reply r = string_reply(
          fmt::format("Snoozing for {} min. No tabs closed till then.", command.minutes));
      // Clearing the bubble makes route_ask send an empty text in the "asked" event, while the
      // title still appears in the reply. The other orders below that clear it work the same way.
      r.bubble.clear();
      r.did = true;
      return r;
    }
    case Kind::kRemind: {
      std::string at = reminder_at(app.clock->local_now(), command.hour, command.minute);
      // The confirmation is worded before the lock, while command.text still holds the text; it is
      // moved into the reminder further down.
      Reply r = string_reply(fmt::format("I will remind you at {:02}:{:02}: {}", command.hour,
                                         command.minute, command.text));
      Status written;
      {
        auto s = state.lock();
        // A full list is said, not confirmed: the sanitiser keeps the first entries only, so
        // the next save would drop this one.
        if (s->config.reminders.size() >= kMaxReminders) {
          Reply full =
              string_reply(fmt::format("I cannot keep more than {} reminders.", kMaxReminders),
                           {"Delete some in the settings window (done ones too), then ask again."});
          full.bubble = "list full";
          return full;
        }
        Reminder reminder;
        reminder.text = std::move(command.text);
        reminder.at = std::move(at);
        reminder.enabled = true;
        reminder.done = false;
        s->config.reminders.push_back(std::move(reminder));
        written = store_config(*s);
      }
      (void)emit_event(app, "reminder-fired");
      // The reminder is in the list even when the save failed, and the event above is sent in both
      // cases, after the lock is released.
      if (!written) {
        Reply failed = not_saved_reply("reminder", written.error());
        // Puts the promised time and text ahead of the error, so the user still sees what was
        // understood.
        failed.lines.insert(failed.lines.begin(), r.title);
        return failed;
      }
      r.did = true;
      return r;
    }
    case Kind::kHide: {
      set_cat_visible(app, false);
      Reply r = text_reply("Hiding. The tray menu brings me back.");
      r.bubble.clear();
      r.did = true;
      return r;
    }
    case Kind::kStop: {
      // The return value tells whether a session was running; if none was, the reply keeps did at
      // false and suggests how to start one.
      if (stop_focus_session(app, state)) {
        Reply r = text_reply("Focus session stopped.");
        r.did = true;
        return r;
      }
      Reply r = text_reply("No focus session was running.", {"/timer 25 starts one."});
      r.bubble = "no timer";
      return r;
    }
    case Kind::kWake: {
      bool snoozing;
      {
        // The lock covers only this look at the state and is given back before end_snooze, which
        // is handed the state itself.
        auto s = state.lock();
        snoozing = s->snooze_until.has_value();
      }
      if (!snoozing) {
        Reply r = text_reply("I was not snoozing.");
        r.bubble = "awake";
        return r;
      }
      end_snooze(app, state, SnoozeEnd::kEndedEarly);
      Reply r = text_reply("Awake. Back on patrol.");
      r.bubble.clear();
      r.did = true;
      return r;
    }
    case Kind::kSettings: {
      if (services.open_settings) services.open_settings();
      Reply r = text_reply("Opening settings.");
      r.did = true;
      return r;
    }
    case Kind::kQuit: {
      quit_later(app);
      Reply r = text_reply("Bye. Quitting now.");
      r.bubble.clear();
      r.did = true;
      return r;
    }
    case Kind::kHelp:
      // Help has no action of its own; it leaves the switch and gets the fixed list below, with
      // did false.
      break;
  }
  return help_reply();
}

Reply route_ask(Services& app, SharedState& state, std::string_view text,
                const ChatServices& services) {
  Reply reply;
  try {
    reply = sort_line(app, state, text, services);
  } catch (...) {
    // Whatever went wrong inside, the line still gets an answer and the cat still speaks.
    diagnose_caught("the chat");
    reply = text_reply("Something went wrong with that one. Try again?");
    reply.bubble = "hm?";
  }
  // A separate try block, so a failure to send the bubble cannot replace the reply of an order
  // that was already carried out.
  try {
    (void)app.host->emit_to("pet", "asked", json::json_string(reply.bubble));
  } catch (...) {
    // Nobody hears it; the reply stands.
    diagnose_caught("the chat's bubble");
  }
  return reply;
}

}  // namespace purrwick

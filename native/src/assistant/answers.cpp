/*
 * Turns a chat question and a set of already gathered facts into a worded reply. The question is
 * cut into lower-case words, and compose_answer tests those words against fixed word lists, one
 * topic after another; the first topic that matches builds the reply and the later ones are not
 * looked at. Most topics hand over to a helper that checks whether its fact is present, then
 * writes a title and detail lines through the shared formatting functions. The only state is
 * constant, so a reply depends on nothing but the arguments. The order of the tests is part of the
 * behaviour, because one question can hold words from several lists.
 */
#include "assistant/answers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "assistant/words.h"
#include "text/join.h"
#include "text/unicode.h"
#include "util/saturating.h"

namespace purrwick {

namespace {

// Shared separator between a name and its value in the detail lines, so that drives, sites,
// processes and apps all line up in the same style.
constexpr std::string_view kDash = "  \u2014  ";
constexpr std::size_t kLineChars = 70;

using Words = std::vector<std::string>;
using Set = std::span<const std::string_view>;

// Entries in these lists are compared with whole words from question_words, so they must be
// lower-case and hold no space, hyphen or apostrophe; anything else could not match. There is no
// stemming either, which is why plurals and verb forms have entries of their own.
constexpr std::string_view kHelp[] = {"help", "commands"};
constexpr std::string_view kGreeting[] = {"hi",      "hello",     "hey",     "hiya",
                                          "yo",      "hola",      "namaste", "vanakkam",
                                          "morning", "afternoon", "evening"};
// These words do not make a greeting by themselves; they are only tolerated beside a word from
// kGreeting.
constexpr std::string_view kGreetingFiller[] = {"good", "there",  "cat",   "kitty", "purrwick",
                                                "dear", "friend", "buddy", "again", "how",
                                                "are",  "you",    "u",     "doing"};
constexpr std::string_view kMemory[] = {"ram", "memory", "mem", "eating", "hog", "hogging"};
constexpr std::string_view kBattery[] = {"battery", "charge", "charging", "power", "plugged"};
constexpr std::string_view kWeather[] = {"weather",     "rain",     "raining", "rainy",
                                         "temperature", "forecast", "sunny",   "humid",
                                         "humidity",    "hot",      "cold",    "umbrella"};
constexpr std::string_view kDisk[] = {"disk",  "disks",  "storage", "space",
                                      "drive", "drives", "ssd",     "full"};
constexpr std::string_view kProcessor[] = {"cpu",   "processor", "slow", "lagging",
                                           "laggy", "load",      "busy"};
constexpr std::string_view kUptime[] = {"uptime",    "boot",   "booted",  "restart",
                                        "restarted", "reboot", "rebooted"};
// "wi" is here because a hyphen splits words: "wi-fi" arrives as "wi" and "fi".
constexpr std::string_view kInternet[] = {"internet", "online",  "offline",   "wifi",
                                          "wi",       "network", "connected", "connection"};
constexpr std::string_view kSiteTime[] = {"time", "long",   "spent",   "sites",
                                          "site", "budget", "budgets", "minutes"};
constexpr std::string_view kClosed[] = {"close", "closed", "shut", "killed", "tabs", "tab"};
constexpr std::string_view kTimer[] = {"timer", "session", "pomodoro", "focus", "focusing"};
constexpr std::string_view kNotes[] = {"note", "notes", "jot", "jotted", "wrote"};

bool in(Set set, std::string_view word) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

bool any_in(const Words& words, Set set) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return in(set, w); });
}

// a * 100 / b without overflow; 0 when b is 0.
std::uint64_t percent_of(std::uint64_t a, std::uint64_t b) {
  if (b == 0) return 0;
  // The product is formed in 128 bits because a * 100 passes the 64-bit range once a is above
  // roughly 1.8e17. The division drops the fraction, so 999 of 1000 gives 99, not 100.
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::uint64_t>(static_cast<Wide>(a) * 100 / b);
}

// Rounded half away from zero, clamped to the 64-bit range; not a number gives 0.
std::int64_t round_whole(double v) {
  // Converting a NaN or an out-of-range double to an integer is undefined behaviour in C++, so
  // these cases must be settled before the cast at the end.
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // As a double this literal becomes 2^63, one more than the largest int64. The test therefore has
  // to be >=, since 2^63 itself would already overflow the cast.
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::vector<std::string> drive_lines(const std::vector<DriveFacts>& drives) {
  std::vector<std::string> lines;
  for (const DriveFacts& d : drives) {
    lines.push_back(
        fmt::format("{}:{}{}", d.name, kDash, format_free_space(d.total_bytes, d.free_bytes)));
  }
  return lines;
}

std::vector<std::string> site_lines(const std::vector<SiteRow>& rows) {
  std::vector<std::string> lines;
  for (const SiteRow& r : rows) {
    lines.push_back(fmt::format("{}{}{} of {}", r.url, kDash, format_duration(r.used_seconds),
                                format_duration(r.budget_seconds)));
  }
  return lines;
}

std::vector<std::string> closed_tab_lines(const std::vector<std::string>& titles) {
  std::vector<std::string> lines;
  // Walks from the back of the list, so the last entries come first, and stops at five lines. The
  // title in compose_answer still counts every entry.
  for (auto it = titles.rbegin(); it != titles.rend() && lines.size() < 5; ++it) {
    lines.push_back(shorten(*it, kLineChars));
  }
  return lines;
}

// Builds the short list for the title: up to three processes, joined by commas, or an empty string
// when none has a large enough share. cpu_answer relies on that empty string to choose its
// wording.
std::string cpu_top_names(const std::vector<ProcessShare>& top) {
  std::vector<std::string> names;
  for (const ProcessShare& p : top) {
    if (names.size() == 3) break;
    // At 0.5 the share rounds up to 1, so the title cannot show a process at 0%. Written as a
    // negated >= so that a NaN share is skipped too; a plain < would let it through. Skipped
    // entries do not use up one of the three places.
    if (!(p.percent >= 0.5f)) continue;
    names.push_back(fmt::format("{} {}%", p.name, round_whole(p.percent)));
  }
  return join(names, ", ");
}

std::vector<std::string> cpu_lines(const std::vector<ProcessShare>& top) {
  std::vector<std::string> lines;
  for (const ProcessShare& p : top) {
    if (lines.size() == 6) break;
    // Small shares keep one decimal so they do not collapse to a whole number: 0.4 shows as "0.4%"
    // where rounding would give "0%". From 1 upwards the share is rounded, so 1.4 shows as "1%".
    std::string share = p.percent < 1.0f ? fmt::format("{:.1f}%", static_cast<double>(p.percent))
                                         : fmt::format("{}%", round_whole(p.percent));
    lines.push_back(fmt::format("{}{}{}", p.name, kDash, share));
  }
  return lines;
}

std::string battery_level_text(const BatteryFacts& b) {
  return b.percent_known ? fmt::format("{}%", b.percent) : "unknown level";
}

// Takes the last note in the list and cuts it at its first line break, then to the line width. No
// notes gives an empty string.
std::string note_first_line(const std::vector<std::string>& notes) {
  if (notes.empty()) return {};
  std::string_view text = notes.back();
  if (std::size_t lf = text.find('\n'); lf != std::string_view::npos) {
    text = text.substr(0, lf);
    // With Windows line endings the carriage return sits just before the line feed and would
    // otherwise stay at the end of the quoted text.
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  return shorten(text, kLineChars);
}

Reply memory_answer(const AskFacts& facts) {
  if (!facts.memory) return text_reply("I could not read memory just now.");
  const MemoryFacts& m = *facts.memory;
  // The sizes are unsigned, so available memory above the total would wrap round to a huge figure;
  // it counts as nothing in use instead.
  std::uint64_t used = m.available_bytes > m.total_bytes ? 0 : m.total_bytes - m.available_bytes;
  std::string title;
  // Without a list of apps the overall use becomes the title. With one, the title names the first
  // three apps in the order given, and the overall use appears only in the first detail line.
  if (m.apps.empty()) {
    title = fmt::format("{} of {} in use", format_bytes(used), format_bytes(m.total_bytes));
  } else {
    std::vector<std::string> firsts;
    for (std::size_t i = 0; i < m.apps.size() && i < 3; ++i) {
      firsts.push_back(fmt::format("{} {}", m.apps[i].name, format_bytes(m.apps[i].bytes)));
    }
    title = join(firsts, ", ");
  }
  std::vector<std::string> lines;
  lines.push_back(fmt::format("{} of {} in use ({}%)", format_bytes(used),
                              format_bytes(m.total_bytes), percent_of(used, m.total_bytes)));
  // Up to six apps are listed, including the ones already in the title. The process count is added
  // only from two processes on.
  for (std::size_t i = 0; i < m.apps.size() && i < 6; ++i) {
    const AppMemory& a = m.apps[i];
    std::string count = a.processes >= 2 ? fmt::format(", {} processes", a.processes) : "";
    lines.push_back(fmt::format("{}{}{}{}", a.name, kDash, format_bytes(a.bytes), count));
  }
  return string_reply(std::move(title), std::move(lines));
}

Reply battery_answer(const AskFacts& facts) {
  if (!facts.battery) return text_reply("I could not read the battery just now.");
  const BatteryFacts& b = *facts.battery;
  if (!b.has_battery) {
    return text_reply("No battery here \u2014 this is a desktop, or it is not reporting one.");
  }
  std::string state;
  // The order decides what is said when several flags are set: charging wins over being plugged
  // in, and the time left is mentioned only when neither holds.
  if (b.charging) {
    state = ", charging";
  } else if (b.on_ac) {
    state = ", plugged in";
  } else if (b.minutes_left) {
    // The minutes are widened before the multiplication so that it is done in 64 bits. 65 minutes
    // become 3900 seconds, which format_duration writes as "1h 05m".
    state = fmt::format(", about {} left",
                        format_duration(static_cast<std::uint64_t>(*b.minutes_left) * 60));
  } else {
    state = ", on battery";
  }
  std::vector<std::string> lines;
  // The percentage counts only when it is known, and a machine on mains power gets no warning
  // however low the level. Exactly 15 still warns.
  if (b.percent_known && b.percent <= 15 && !b.charging && !b.on_ac) {
    lines.push_back("Low. Plug in soon.");
  }
  return string_reply(fmt::format("Battery {}{}", battery_level_text(b), state), std::move(lines));
}

Reply weather_answer(const AskFacts& facts, std::string_view forecast_host) {
  // Weather facts that were not gathered are answered as if no location was found. The conditional
  // yields a temporary, which the reference keeps alive for the rest of the function.
  const WeatherOutcome& outcome = facts.weather ? *facts.weather : WeatherOutcome(NoLocation{});
  return std::visit(
      [&](const auto& o) -> Reply {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, NoLocation>) {
          return text_reply("I could not find where you are.",
                            {"Location is off in the system's settings, or no fix came in time.",
                             "Say the place instead: weather in Chennai?"});
        } else if constexpr (std::is_same_v<T, PlaceNotFound>) {
          return string_reply(fmt::format("I could not find a place called {}.", o.name),
                              {"Try the city's name on its own."});
        } else if constexpr (std::is_same_v<T, Unreachable>) {
          return text_reply(
              "I could not reach the weather service.",
              {fmt::format("No internet, or {} is not answering just now.", forecast_host)});
        } else if constexpr (std::is_same_v<T, RateLimited>) {
          return text_reply(
              "The weather service has had too many requests from this network today.",
              {"It allows so many a day per internet address, and this connection shares its "
               "address with many other people.",
               "It resets at 05:30. Try again then, or on another network."});
        } else {
          // Every outcome not named above must be a full report. A new alternative in
          // WeatherOutcome needs a branch of its own before this one, or this binding will
          // normally fail to compile.
          const WeatherReport& r = o;
          std::vector<std::string> lines;
          std::string today =
              fmt::format("Today {} to {}", temperature_text(r.low_c), temperature_text(r.high_c));
          if (r.rain_chance_percent) {
            today += fmt::format(", {}% chance of rain", *r.rain_chance_percent);
          }
          lines.push_back(std::move(today));
          lines.push_back(fmt::format("Feels like {}, humidity {}%, wind {} km/h",
                                      temperature_text(r.feels_like_c), r.humidity_percent,
                                      round_whole(r.wind_kmh)));
          // The rate-limit wording takes the place of the plain age line, so the two do not appear
          // together. A report of age 0 without that flag gets no age line.
          if (r.stale_rate_limited) {
            lines.push_back(fmt::format(
                "From {} min ago \u2014 the service has had too many requests from this network "
                "today.",
                r.age_minutes));
          } else if (r.age_minutes > 0) {
            lines.push_back(fmt::format("From {} min ago.", r.age_minutes));
          }
          if (r.place_source == PlaceSource::kWindowsLocation) {
            lines.push_back("Where you are, by the system's location service.");
          } else if (r.place_source == PlaceSource::kSavedPlace) {
            lines.push_back(
                "Could not find where you are; this is the last place you asked about.");
          }
          return string_reply(
              fmt::format("{}: {}, {}", r.place, temperature_text(r.temperature_c), r.description),
              std::move(lines));
        }
      },
      outcome);
}

Reply disk_answer(const AskFacts& facts) {
  const auto& drives = facts.drives;
  if (drives.empty()) return text_reply("I could not read the drives just now.");
  Reply r;
  // A single drive fits in the title and needs no lines; several give a count as title and one
  // line each.
  if (drives.size() == 1) {
    r = string_reply(fmt::format("{}: {}", drives[0].name,
                                 format_free_space(drives[0].total_bytes, drives[0].free_bytes)));
  } else {
    r = string_reply(fmt::format("{} drives", drives.size()), drive_lines(drives));
  }
  for (const DriveFacts& d : drives) {
    // A total of 0 must be excluded, because percent_of returns 0 for it and the drive would look
    // full. The percentage is cut, not rounded, so 9.9% free counts as 9 and warns while 10% does
    // not. Only the first such drive is named.
    if (d.total_bytes != 0 && percent_of(d.free_bytes, d.total_bytes) < 10) {
      r.lines.push_back(fmt::format("{}: is nearly full.", d.name));
      break;
    }
  }
  return r;
}

Reply cpu_answer(const AskFacts& facts) {
  if (!facts.cpu) return text_reply("I could not read the processor just now.");
  std::string names = cpu_top_names(facts.cpu->top);
  std::string title = names.empty()
                          ? fmt::format("Processor {}% busy", facts.cpu->busy_percent)
                          : fmt::format("Processor {}% busy: {}", facts.cpu->busy_percent, names);
  return string_reply(std::move(title), cpu_lines(facts.cpu->top));
}

Reply uptime_answer(const AskFacts& facts) {
  if (!facts.uptime_seconds) return text_reply("I could not read the uptime just now.");
  std::vector<std::string> lines;
  // Seven days are 604800 seconds, so the hint appears from one second past a full week.
  if (*facts.uptime_seconds >= 604801) lines.push_back("A restart would not hurt.");
  return string_reply(fmt::format("Up for {}", format_uptime(*facts.uptime_seconds)),
                      std::move(lines));
}

// Looks for a watched site named in the question and answers for the first matching row, in row
// order. Returning nothing lets compose_answer go on to the remaining topics.
std::optional<Reply> one_site_answer(const Words& words, const AskFacts& facts) {
  for (const SiteRow& row : facts.site_rows) {
    bool named = false;
    for (const std::string& token : site_tokens(row.url)) {
      // A word matches when it begins with the token, so for example.com the token "example" is
      // found by "example", "examples" and "example.com" alike.
      named = std::any_of(words.begin(), words.end(),
                          [&](const std::string& w) { return w.starts_with(token); });
      if (named) break;
    }
    if (!named) continue;
    // Time is up only when there is a budget above 0 and it is used. Otherwise the rest is shown:
    // 1800 budgeted and 600 used leave 1200 seconds, "20 min left". The inner test keeps the
    // unsigned subtraction from wrapping when the budget is 0.
    std::string line =
        row.budget_seconds > 0 && row.used_seconds >= row.budget_seconds
            ? std::string(facts.closes_tabs ? "Time is up on it; I close it when it comes up."
                                            : "Time is up on it; I tell you off when it comes up.")
            : fmt::format("{} left", format_duration(row.budget_seconds > row.used_seconds
                                                         ? row.budget_seconds - row.used_seconds
                                                         : 0));
    return string_reply(
        fmt::format("{}: {} of {} used today", row.url, format_duration(row.used_seconds),
                    format_duration(row.budget_seconds)),
        {std::move(line)});
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> question_words(std::string_view text) {
  // The pieces below are views into this string, so it has to outlive the loop; each word is
  // copied out when it is stored.
  std::string lowered = to_lower_full(text);
  std::string_view s = lowered;
  std::vector<std::string> words;
  // Stores one piece without its outer dots. Inner dots stay, so "example.com." gives
  // "example.com", while a piece of dots alone disappears.
  auto flush = [&](std::size_t start, std::size_t end) {
    std::string_view piece = s.substr(start, end - start);
    while (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '.') piece.remove_suffix(1);
    if (!piece.empty()) words.emplace_back(piece);
  };
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // next_char moves pos past the whole character, so the start must be kept first. A word then
    // ends before the separator and the next begins after it, even when the separator takes
    // several bytes.
    std::size_t at = pos;
    char32_t c = next_char(s, pos);
    if (c != '.' && !is_alphanumeric(c)) {
      flush(start, at);
      start = pos;
    }
  }
  // The last word has no separator after it and would be lost without this call.
  flush(start, s.size());
  return words;
}

// These three share the word lists with compose_answer but ignore its order, so more than one can
// be true for a question: "memory and weather?" satisfies two of them, although only the memory
// topic gets answered.
bool is_memory_question(std::string_view text) { return any_in(question_words(text), kMemory); }
bool is_cpu_question(std::string_view text) { return any_in(question_words(text), kProcessor); }
bool is_weather_question(std::string_view text) { return any_in(question_words(text), kWeather); }

std::string format_bytes(std::uint64_t bytes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // Adding half a mebibyte before the shift rounds to the nearest one: 1.5 MiB gives "2 MB". Just
  // below the limit this can read "1024 MB". The sum cannot overflow because bytes is under 2^30
  // here.
  if (bytes < kGiB) return fmt::format("{} MB", (bytes + (std::uint64_t{1} << 19)) >> 20);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
}

std::string format_duration(std::uint64_t seconds) {
  // Half a minute is added so that the divisions round: 89 seconds give "1 min", 90 give "2 min".
  // The hour test uses the rounded value, so 3570 seconds read "1h 00m" and not "60 min".
  // Saturating keeps a huge input from wrapping to a small one.
  std::uint64_t t = saturating_add(seconds, 30);
  if (t >= 3600) return fmt::format("{}h {:02}m", t / 3600, (t / 60) % 60);
  return fmt::format("{} min", t / 60);
}

std::string format_uptime(std::uint64_t seconds) {
  if (seconds >= 86400) {
    std::uint64_t days = seconds / 86400;
    // Minutes are left out once there are whole days, and part hours are dropped: 100000 seconds
    // give "1 day 3h".
    return fmt::format("{} day{} {}h", days, days >= 2 ? "s" : "", (seconds % 86400) / 3600);
  }
  if (seconds >= 3600) return fmt::format("{}h {:02}m", seconds / 3600, (seconds % 3600) / 60);
  return fmt::format("{} min", seconds / 60);
}

std::string format_free_space(std::uint64_t total, std::uint64_t free) {
  return fmt::format("{} free of {} ({}%)", format_bytes(free), format_bytes(total),
                     percent_of(free, total));
}

std::string temperature_text(double celsius) {
  return fmt::format("{}\u00b0C", round_whole(celsius));
}

std::vector<std::string> site_tokens(std::string_view url) {
  std::vector<std::string> tokens;
  for (std::string word : question_words(url)) {
    while (word.ends_with(".com")) word.resize(word.size() - 4);
    while (word.ends_with(".in")) word.resize(word.size() - 3);
    // The length is checked after the endings are gone, so "x.com" leaves "x" and is dropped.
    // Since one_site_answer matches by prefix, such short tokens would match many unrelated words.
    if (word.size() >= 3 && word != "www") tokens.push_back(std::move(word));
  }
  return tokens;
}

Reply compose_answer(std::string_view question, const AskFacts& facts,
                     std::string_view forecast_host) {
  const Words words = question_words(question);

  // A question with no words at all, such as "?", also gets the help. The size test comes first
  // because the two indexed reads need those words to exist; it also means "what can" alone is not
  // enough.
  if (words.empty() || any_in(words, kHelp) ||
      (words.size() >= 3 && words[0] == "what" && words[1] == "can")) {
    return help_reply();
  }
  // A greeting must be short, hold at least one greeting word and contain nothing outside the two
  // lists. "good morning cat" qualifies; "hi, battery?" does not, and goes on to the battery
  // topic.
  if (words.size() <= 5 && any_in(words, kGreeting) &&
      std::all_of(words.begin(), words.end(), [](const std::string& w) {
        return in(kGreeting, w) || in(kGreetingFiller, w);
      })) {
    std::string_view name = trim_white_space(facts.greeting);
    return string_reply(name.empty() ? std::string("Hi!") : fmt::format("Hi {}!", name),
                        {"Ask me something, or tell me what to do. Help lists everything."});
  }
  // From here the first list with a match wins, so moving a line changes answers. "Is the battery
  // hot?" has words from both the battery and weather lists and is answered about the battery
  // because that test comes first.
  if (any_in(words, kMemory)) return memory_answer(facts);
  if (any_in(words, kBattery)) return battery_answer(facts);
  if (any_in(words, kWeather)) return weather_answer(facts, forecast_host);
  if (any_in(words, kDisk)) return disk_answer(facts);
  if (any_in(words, kProcessor)) return cpu_answer(facts);
  if (any_in(words, kUptime)) return uptime_answer(facts);
  if (any_in(words, kInternet)) {
    return text_reply(facts.online ? "Online."
                                   : "Offline \u2014 no internet connection right now.");
  }
  // Must come before the site time topic: "time on example?" also contains "time", and the general
  // total would otherwise answer a question about one site.
  if (auto site = one_site_answer(words, facts)) return std::move(*site);
  if (any_in(words, kSiteTime)) {
    if (facts.site_rows.empty()) {
      return text_reply("No sites are being watched. Add some on the Focus tab.");
    }
    std::uint64_t total = 0;
    // The sum saturates, so very large counters cannot wrap round to a small total.
    for (const SiteRow& r : facts.site_rows) total = saturating_add(total, r.used_seconds);
    return string_reply(fmt::format("{} on watched sites today", format_duration(total)),
                        site_lines(facts.site_rows));
  }
  if (any_in(words, kClosed)) {
    const auto& titles = facts.closed_titles;
    // Closes before the start, or dropped from the trail, are not known: the answer says so.
    if (titles.empty()) {
      // With an incomplete record an empty list does not prove that nothing was closed since the
      // stated time, so that time is left out of the answer.
      if (!facts.closed_complete) return text_reply("Nothing closed lately.");
      return text_reply(
          fmt::format("Nothing closed {}. Good day, or a quiet one.", facts.closed_since));
    }
    // An incomplete record makes the count a lower bound, worded "at least".
    std::string title =
        fmt::format("Closed {}{} tab{} {}", facts.closed_complete ? "" : "at least ", titles.size(),
                    titles.size() == 1 ? "" : "s", facts.closed_since);
    return string_reply(std::move(title), closed_tab_lines(titles));
  }
  if (any_in(words, kTimer)) {
    // The optional itself tells whether a session is running; a value of 0 still counts as one and
    // shows "0 min left".
    if (facts.session_left) {
      return string_reply(
          fmt::format("Focus session: {} left", format_duration(*facts.session_left)));
    }
    return text_reply("No focus session running.", {"/timer 25 starts one."});
  }
  if (any_in(words, kNotes)) {
    const auto& notes = facts.note_texts;
    if (notes.empty()) return text_reply("No notes yet. Type one here and press Enter.");
    std::string title =
        notes.size() == 1 ? std::string("1 note") : fmt::format("{} notes", notes.size());
    return string_reply(std::move(title), {fmt::format("Last: {}", note_first_line(notes)),
                                           "They are all on the Notes tab."});
  }
  // Reached only when no list matched and no watched site was named.
  return text_reply("I do not know that one.",
                    {"Try: memory? battery? weather? disk? cpu? what did I close? timer?",
                     "Or help? for everything."});
}

}  // namespace purrwick

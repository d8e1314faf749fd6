#include "assistant/command_parse.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "assistant/words.h"
#include "text/unicode.h"

namespace purrwick {

namespace {

using Kind = AskCommand::Kind;

constexpr std::uint64_t kMaxTimer = 600;
constexpr std::uint64_t kMaxSnooze = 1440;

// An optional single "+" and then ASCII digits only, without overflow.
template <class T>
std::optional<T> plain_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  T n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

bool ascii_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t count_ascii_digits(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

std::string_view strip_trailing(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

// How many minutes a unit stands for: the bare number and the minute words count one, the
// hour words sixty; none for anything else.
std::optional<std::uint64_t> unit_minutes(std::string_view unit) {
  std::string u = ascii_lower(unit);
  if (u.empty() || u == "m" || u == "min" || u == "mins" || u == "minute" || u == "minutes") {
    return 1;
  }
  if (u == "h" || u == "hr" || u == "hrs" || u == "hour" || u == "hours") return 60;
  return std::nullopt;
}

// The leading ASCII digits of a word, and what follows them.
std::pair<std::string_view, std::string_view> split_digits(std::string_view s) {
  std::size_t n = 0;
  if (!s.empty() && s.front() == '+') n = 1;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return {s.substr(0, n), s.substr(n)};
}

// A count of minutes as people write one: "45", "45min", "45 min", "1h", "2 hours", "1h30"
// (a number too big for its unit saturates). None when the word is no such count.
std::optional<std::uint64_t> read_minutes(std::string_view word, std::string_view next_word) {
  constexpr std::uint64_t kHuge = 1'000'000'000'000;  // far above every limit; no overflow
  auto count = [&](std::string_view digits) -> std::optional<std::uint64_t> {
    if (digits.empty() || digits == "+") return std::nullopt;
    auto n = plain_number<std::uint64_t>(digits);
    return n ? std::min(*n, kHuge) : kHuge;  // all digits, only too long for 64 bits
  };
  auto [digits, unit] = split_digits(word);
  auto n = count(digits);
  if (!n) return std::nullopt;
  if (unit.empty()) {
    // "45 min", "2 hours"; any other next word is left alone ("45 please").
    if (auto per = unit_minutes(next_word); per && !next_word.empty()) return *n * *per;
    return *n;
  }
  if (auto per = unit_minutes(unit)) return *n * *per;
  // "1h30", "1h30m", "1h30min"
  std::string lowered = ascii_lower(unit);
  if (lowered.front() == 'h') {
    auto [rest_digits, rest_unit] = split_digits(std::string_view(unit).substr(1));
    auto m = count(rest_digits);
    auto per = unit_minutes(rest_unit);
    if (m && per == 1u && rest_digits.front() != '+') return *n * 60 + std::min(*m, kHuge);
  }
  return std::nullopt;
}

// The argument as minutes, clamped to 1..max: the default when there is none; an error (the
// chat asks again) when it is there but no count of minutes. A leading "for" is skipped, and
// words after the count are ignored.
Result<std::uint64_t> minutes_argument(std::string_view args, std::uint64_t fallback,
                                       std::uint64_t max, std::string_view ask_again) {
  auto words = white_space_words(args);
  if (!words.empty() && ascii_lower(words.front()) == "for") words.erase(words.begin());
  if (words.empty()) return fallback;
  std::string_view word = strip_trailing(words.front(), "?!.,;");
  std::string_view next = words.size() > 1 ? strip_trailing(words[1], "?!.,;") : "";
  auto n = read_minutes(word, next);
  if (!n) return fail(std::string(ask_again));
  return std::clamp<std::uint64_t>(*n, 1, max);
}

std::string clean_word(std::string_view word) { return ascii_lower(trim_token(word)); }

// "-1", "(-5pm)": a minus sign right before the number, which trimming the word would drop.
bool negative(std::string_view word) {
  std::string_view kept = trim_token(word);
  if (kept.empty()) return false;
  std::string_view before = word.substr(0, static_cast<std::size_t>(kept.data() - word.data()));
  return before.ends_with("-") || before.ends_with("\u2212");
}

bool ends_with_meridiem(std::string_view s) { return s.ends_with("am") || s.ends_with("pm"); }

Result<AskCommand> parse_reminder(std::string_view args) {
  std::string_view body = trim_white_space(strip_trailing(trim_white_space(args), "?.!"));
  std::vector<std::string_view> words = white_space_words(body);
  std::vector<std::string> clean;
  clean.reserve(words.size());
  // A negative number is no time of day: it is left out of every pass (and stays in the
  // text), so "at -1" is asked about again instead of read as 1:00.
  for (std::string_view w : words) clean.push_back(negative(w) ? std::string() : clean_word(w));

  struct Found {
    std::size_t first, last;
    ClockTime time;
  };
  std::optional<Found> found;
  // Pass 1: "5pm", or "5" followed by "pm".
  for (std::size_t i = 0; i < words.size() && !found; ++i) {
    if (clean[i].size() > 2 && ends_with_meridiem(clean[i])) {
      if (auto t = parse_clock_time(clean[i])) {
        found = Found{i, i, *t};
        break;
      }
    }
    if (i + 1 < words.size() && (clean[i + 1] == "am" || clean[i + 1] == "pm")) {
      if (auto t = parse_clock_time(clean[i] + clean[i + 1])) found = Found{i, i + 1, *t};
    }
  }
  // Pass 2: clock marks with at least three digits ("17:30", "5.30").
  for (std::size_t i = 0; i < words.size() && !found; ++i) {
    const std::string& c = clean[i];
    if (c.find_first_of(":.") != std::string::npos && count_ascii_digits(c) >= 3) {
      if (auto t = parse_clock_time(c)) found = Found{i, i, *t};
    }
  }
  // Pass 3: bare numbers of three or four digits, or any after "at" or "@".
  for (std::size_t i = 0; i < words.size() && !found; ++i) {
    const std::string& c = clean[i];
    if (c.empty() || !ascii_digits(c)) continue;
    bool after_at = i > 0 && (clean[i - 1] == "at" || words[i - 1] == "@");
    if (c.size() == 3 || c.size() == 4 || after_at) {
      if (auto t = parse_clock_time(c)) found = Found{i, i, *t};
    }
  }
  if (!found) return fail(std::string(kRemindWhenError));

  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= found->first && i <= found->last) continue;
    if (i + 1 == found->first && (clean[i] == "at" || clean[i] == "on" || words[i] == "@")) {
      continue;
    }
    kept.push_back(i);
  }
  std::size_t from = 0;
  while (from < kept.size()) {
    const std::string& c = clean[kept[from]];
    if (c != "me" && c != "to" && c != "of" && c != "that" && c != "about") break;
    ++from;
  }
  std::string text;
  for (std::size_t k = from; k < kept.size(); ++k) {
    if (!text.empty()) text += ' ';
    text += words[kept[k]];
  }
  std::string_view tail = trim_white_space(strip_trailing(text, ",;"));
  if (tail.empty()) return fail(std::string(kRemindWhatError));

  AskCommand cmd;
  cmd.kind = Kind::kRemind;
  cmd.text = std::string(tail);
  cmd.hour = found->time.hour;
  cmd.minute = found->time.minute;
  return cmd;
}

AskCommand simple(Kind kind) {
  AskCommand c;
  c.kind = kind;
  return c;
}

}  // namespace

std::string_view trim_token(std::string_view text) {
  auto keep = [](char32_t c) { return c == ':' || c == '.' || is_alphanumeric(c); };
  // The first kept character's start and the last kept character's end.
  std::size_t start = std::string_view::npos;
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t at = pos;
    char32_t c = next_char(text, pos);
    if (keep(c)) {
      if (start == std::string_view::npos) start = at;
      end = pos;
    }
  }
  if (start == std::string_view::npos) return text.substr(0, 0);
  return text.substr(start, end - start);
}

std::optional<ClockTime> parse_clock_time(std::string_view text) {
  std::string lowered = to_lower_full(trim_white_space(text));
  std::string_view body = lowered;
  int meridiem = 0;  // 1 am, 2 pm
  if (body.size() >= 2 && ends_with_meridiem(body)) {
    meridiem = body.ends_with("am") ? 1 : 2;
    body = trim_white_space(body.substr(0, body.size() - 2));
  }
  std::optional<std::uint32_t> hour, minute;
  if (std::size_t mark = body.find_first_of(":."); mark != std::string_view::npos) {
    hour = plain_number<std::uint32_t>(body.substr(0, mark));
    minute = plain_number<std::uint32_t>(body.substr(mark + 1));
  } else if (body.size() > 2 && ascii_digits(body)) {
    hour = plain_number<std::uint32_t>(body.substr(0, body.size() - 2));
    minute = plain_number<std::uint32_t>(body.substr(body.size() - 2));
  } else {
    hour = plain_number<std::uint32_t>(body);
    minute = 0;
  }
  if (!hour || !minute) return std::nullopt;
  if (meridiem == 1 && *hour == 12) *hour = 0;
  if (meridiem == 2 && *hour <= 11) *hour += 12;
  if (*hour > 23 || *minute > 59) return std::nullopt;
  return ClockTime{*hour, *minute};
}

Result<AskCommand> parse_slash_command(std::string_view text) {
  std::string_view t = trim_white_space(text);
  while (!t.empty() && t.front() == '/') t.remove_prefix(1);
  t = trim_white_space(t);
  FirstWord first = split_first_word(t);
  std::string word = to_lower_full(first.word);
  std::string_view args = trim_white_space(first.rest);

  if (word.empty() || word == "help") return simple(Kind::kHelp);
  if (word == "timer" || word == "focus" || word == "session" || word == "pomodoro") {
    auto minutes = minutes_argument(args, kChatSessionMinutes, kMaxTimer, kTimerHowLongError);
    if (!minutes) return fail(minutes.error());
    AskCommand c = simple(Kind::kTimer);
    c.minutes = *minutes;
    return c;
  }
  if (word == "snooze" || word == "pause") {
    auto minutes = minutes_argument(args, kChatSnoozeMinutes, kMaxSnooze, kSnoozeHowLongError);
    if (!minutes) return fail(minutes.error());
    AskCommand c = simple(Kind::kSnooze);
    c.minutes = *minutes;
    return c;
  }
  if (word == "remind" || word == "reminder" || word == "remindme") return parse_reminder(args);
  if (word == "hide" || word == "away" || word == "sleep") return simple(Kind::kHide);
  if (word == "stop" || word == "end") return simple(Kind::kStop);
  if (word == "wake" || word == "resume" || word == "unsnooze") return simple(Kind::kWake);
  if (word == "settings" || word == "options" || word == "preferences") {
    return simple(Kind::kSettings);
  }
  if (word == "quit" || word == "exit" || word == "bye") return simple(Kind::kQuit);
  return fail(fmt::format("I do not know /{}. Try /help", word));
}

std::optional<AskCommand> parse_bare_command(std::string_view text) {
  std::string_view t = trim_white_space(strip_question_marks(trim_white_space(text)));
  if (t.empty() || t.front() == '/') return std::nullopt;
  FirstWord first = split_first_word(t);
  std::string word = to_lower_full(first.word);
  bool alone_ok;
  static constexpr std::string_view kNeedsArgs[] = {
      "timer", "session", "focus", "pomodoro", "snooze", "pause", "remind", "reminder", "remindme"};
  static constexpr std::string_view kAlone[] = {"hide",     "sleep",    "away", "stop", "wake",
                                                "unsnooze", "settings", "quit", "exit"};
  if (std::find(std::begin(kNeedsArgs), std::end(kNeedsArgs), word) != std::end(kNeedsArgs)) {
    alone_ok = false;
  } else if (std::find(std::begin(kAlone), std::end(kAlone), word) != std::end(kAlone)) {
    alone_ok = true;
  } else {
    return std::nullopt;
  }
  if (trim_white_space(first.rest).empty() && !alone_ok) return std::nullopt;
  auto parsed = parse_slash_command("/" + std::string(t));
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace purrwick

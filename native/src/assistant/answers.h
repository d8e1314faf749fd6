// Answers to chat questions: the question's words, a fixed order of topics (help, greeting,
// memory, battery, weather, disk, processor, uptime, internet, one watched site, site time,
// closed tabs, timer, notes), each worded from the facts it is given. No input or output, no
// lock, never fails. Outside text (titles, addresses, notes) is only ever quoted as text.
//
//   AskFacts facts = ...;                                // gathered by the router
//   Reply r = compose_answer("is my battery eating memory?", facts);   // the memory topic
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/facts.h"
#include "assistant/reply.h"

namespace purrwick {

// Lower-cased, split at every character that is neither a letter, a digit nor ".", outer dots
// removed, empty pieces dropped: "What's my RAM?" gives what, s, my, ram.
std::vector<std::string> question_words(std::string_view text);

// Whether the question asks for one of the slow facts.
bool is_memory_question(std::string_view text);
bool is_cpu_question(std::string_view text);
bool is_weather_question(std::string_view text);

// The host named when the forecast service cannot be reached; the online services set it.
Reply compose_answer(std::string_view question, const AskFacts& facts,
                     std::string_view forecast_host = "the weather service");

// "512 MB" below 1 GiB, "1.5 GB" from it on (powers of 1024).
std::string format_bytes(std::uint64_t bytes);
// Rounded to the minute: "59 min", "1h 05m".
std::string format_duration(std::uint64_t seconds);
// Not rounded: "12 min", "3h 07m", "1 day 4h", "2 days 0h".
std::string format_uptime(std::uint64_t seconds);
// "{free} free of {total} ({percent}%)".
std::string format_free_space(std::uint64_t total, std::uint64_t free);
// "{}°C", rounded half away from zero; not a number shows 0.
std::string temperature_text(double celsius);

// The names a question can point at a watched site by: its address's words without ".com" and
// ".in" endings, at least 3 bytes, not "www".
std::vector<std::string> site_tokens(std::string_view url);

}  // namespace purrwick

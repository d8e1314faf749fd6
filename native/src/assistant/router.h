// The chat's entry: every line typed in the chat box is sorted into a slash order, a bare order
// ending in "?", a question or a note, carried out or answered, and its short form sent to the
// cat as the "asked" event. No state of its own: everything lives in Shared.
//
//   ChatServices services{.open_settings = [&] { ... }, .weather = &weather_lookup};
//   Reply r = route_ask(app, *state, "/timer 25", services);   // on a worker, never main
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/services.h"
#include "core/shared.h"
#include "assistant/command_parse.h"
#include "assistant/facts.h"
#include "assistant/reply.h"
#include "core/weather_outcome.h"
#include "config/config.h"
#include "platform/clock.h"

namespace purrwick {

// What the chat reaches beyond the state and its actions.
struct ChatServices {
  // Opens (or brings up) the settings window; called from the worker, returns at once.
  std::function<void()> open_settings;
  // The weather lookup; none answers as if the service could not be reached.
  WeatherLookup weather = nullptr;
  // The forecast service's host, named when it cannot be reached.
  std::string forecast_host = "the weather service";
};

// Sorts, carries out or answers one line and sends "asked" with the reply's bubble to the pet
// window before returning. Never throws: a failure inside still answers.
Reply route_ask(Services& app, SharedState& state, std::string_view text,
                const ChatServices& services);

// Carries out one parsed order.
Reply run_command(Services& app, SharedState& state, AskCommand command,
                  const ChatServices& services);

// The stamp of a chat reminder at hour:minute: today when that is later than now (to the
// minute), else tomorrow.
std::string reminder_at(const LocalTime& now, std::uint32_t hour, std::uint32_t minute);

// When the program started, as the chat says it: "since I started at 09:05", "... yesterday at
// 22:10", "... 3 days ago"; `now` less `running`, on the local calendar.
std::string since_start(const LocalTime& now, std::chrono::seconds running);

// The enabled watched sites with an address, with their time today (the watcher's copy, else
// nothing used of the configured budget). Caller holds the lock.
std::vector<SiteRow> site_rows(const Shared& shared);
// Titles of the interventions that ended with the tab or window closed, oldest first: a
// "time up" entry followed by "closed" (a "skipped" in between drops it).
std::vector<std::string> closed_titles(const std::vector<TrailEntry>& trail);

}  // namespace purrwick

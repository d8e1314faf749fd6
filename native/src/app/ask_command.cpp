/*
 * Decodes the chat line's text, takes the shared state, fills in what a chat turn may use and
 * resolves the call with the routed reply.
 */
#include <utility>

#include "app/command_bodies.h"
#include "app/windows.h"
#include "assistant/router.h"
#include "online/weather_lookup.h"

namespace purrwick {

void ask_command(Services& app, CommandCall call, const nlohmann::json& args) {
  auto text = command_arg<std::string>(call.name, args, "text");
  if (!text) {
    call.reply->reject(text.failure());
    return;
  }
  SharedHandle state = command_detail::state_for(app, call);
  if (!state) return;
  ChatServices services;
  // The turn runs on a worker, so opening the window is posted to the main thread.
  services.open_settings = [&app] {
    defer_to_main(app, [](Services& a) { open_settings_window(a); });
  };
  services.weather = &weather_lookup;
  services.forecast_host = forecast_host();
  Reply reply = route_ask(app, *state, *text, services);
  call.reply->resolve(reply_json(reply));
}

}  // namespace purrwick

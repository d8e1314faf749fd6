// The page side of the command bridge: a script message from __HOST__.core.invoke becomes a
// CommandCall, and its reply goes back through WebKit's reply object, on the main thread, from
// whichever thread answers.
#pragma once

#include <functional>
#include <string>

#include "host/host.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace purrwick::linux_platform {

class GtkHost;

// The script-message handler's name: window.webkit.messageHandlers.purrwick.
inline constexpr const char* kMessageHandler = "purrwick";

// Main thread, inside the script-message signal. `own` may answer a call the window handles
// itself (true when it did); the others go to the program.
void handle_script_message(GtkHost& host, const std::string& label, WebKitWebView* view,
                           JSCValue* message, WebKitScriptMessageReply* reply,
                           const std::function<bool(CommandCall&)>& own = {});

}  // namespace purrwick::linux_platform

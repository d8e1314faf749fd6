#include "linux/host/command_bridge.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <exception>

#include "linux/host/gtk_host.h"
#include "linux/host/gtk_main.h"

namespace purrwick::linux_platform {
namespace {

// The reply travels as text: "1" and the JSON reply, or "0" and the error text; the page's
// script turns it back into a resolved or rejected promise.
class ScriptReply final : public CommandReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    if (!answered_.load()) finish("0the command gave no answer");
  }
  void resolve(std::string json) override { finish("1" + json); }
  void reject(std::string error) override { finish("0" + error); }

 private:
  void finish(std::string text) {
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    auto send = [reply, context, text = std::move(text)] {
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_bytes_unref(bytes);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread()) {
      send();
    } else {
      post_to_main_loop(std::move(send));
    }
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

std::string property_text(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v && jsc_value_is_string(v)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(v);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    out.assign(data ? data : "", size);
    g_bytes_unref(bytes);
  }
  if (v) g_object_unref(v);
  return out;
}

// Only the program's own pages reach native code: a page that was somehow navigated elsewhere
// keeps no bridge.
bool own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string prefix = std::string(kPageOrigin) + "/";
  return uri && std::string(uri).rfind(prefix, 0) == 0;
}

}  // namespace

void handle_script_message(GtkHost& host, const std::string& label, WebKitWebView* view,
                           JSCValue* message, WebKitScriptMessageReply* reply,
                           const std::function<bool(CommandCall&)>& own) {
  auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
  if (!own_page(view) || !host.manifest().capability_covers(label)) {
    answer->reject("this page may not call the program");
    return;
  }
  if (!jsc_value_is_object(message)) {
    answer->reject("malformed command message");
    return;
  }
  CommandCall call;
  call.window_label = label;
  call.name = property_text(message, "name");
  call.args_json = property_text(message, "args");
  if (call.args_json.empty()) call.args_json = "{}";
  call.reply = answer;
  if (own && own(call)) return;
  host.dispatch_command(std::move(call));
}

}  // namespace purrwick::linux_platform

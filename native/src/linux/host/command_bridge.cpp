#include "linux/host/command_bridge.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <exception>
#include <memory>

#include "host/bridge_text.h"
#include "linux/system/gobject_ptr.h"
#include "linux/host/gtk_host.h"
#include "linux/host/gtk_main.h"
#include "util/c_handle.h"

namespace purrwick::linux_platform {
namespace {

using ReplyHandle = CHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// What a reply needs to be sent: WebKit's reply object and the page's script context, both held
// until the answer has gone, and released on the main thread.
struct ReplyTarget {
  ReplyHandle reply;
  GObjectPtr<JSCContext> context;
};

// The reply travels as text (host/bridge_text.h); the page's script turns it back into a
// resolved or rejected promise.
class ScriptReply final : public CommandReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : target_(std::make_shared<ReplyTarget>(
            ReplyTarget{ReplyHandle(webkit_script_message_reply_ref(reply)),
                        GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))})) {}
  ~ScriptReply() override {
    if (!answered_.load()) finish(bridge_text(Error{"the command gave no answer"}));
  }
  void resolve(std::string json) override { finish(bridge_text(json)); }

 private:
  void send_error(Error error) override { finish(bridge_text(error)); }

  void finish(std::string text) {
    if (answered_.exchange(true)) return;
    std::shared_ptr<ReplyTarget> target = std::move(target_);
    auto send = [target, text = std::move(text)] {
      GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
      GObjectPtr<JSCValue> value(
          jsc_value_new_string_from_bytes(target->context.get(), bytes.get()));
      webkit_script_message_reply_return_value(target->reply.get(), value.get());
      target->reply.reset();
      target->context.reset();
    };
    if (on_main_thread()) {
      send();
    } else if (!post_to_main_loop(send)) {
      // The loop has ended: WebKit's objects are not released off its thread; the process is
      // going away with them.
      (void)target->reply.release();
      (void)target->context.release();
    }
  }

  std::shared_ptr<ReplyTarget> target_;
  std::atomic<bool> answered_{false};
};

std::string property_text(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
  std::string out;
  if (v && jsc_value_is_string(v.get())) {
    GBytesPtr bytes(jsc_value_to_string_as_bytes(v.get()));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    out.assign(data ? data : "", size);
  }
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

#include "linux/host/command_bridge.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "host/bridge_text.h"
#include "json/record.h"
#include "linux/system/gobject_ptr.h"
#include "linux/host/gtk_host.h"
#include "linux/host/gtk_main.h"
#include "text/quoted.h"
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

// A text property of the message: the empty text when it is not a string; none when it is not
// well-formed (a lone surrogate). The string travels as JSON, where a lone surrogate stays an
// escape that the reader refuses; read straight as UTF-8 it would silently end the text there,
// and "status\ud800junk" would run `status`.
std::optional<std::string> property_text(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
  if (!v || !jsc_value_is_string(v.get())) return std::string();
  const GCharsPtr quoted(jsc_value_to_json(v.get(), 0));
  if (!quoted) return std::nullopt;
  auto text = json::from_text<std::string>(quoted.get());
  if (!text) return std::nullopt;
  return std::move(text).value();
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
  auto name = property_text(message, "name");
  if (!name) {
    answer->reject(fail(ErrorCode::InvalidArgs,
                        "the command name is not well-formed text (it holds a lone surrogate)"));
    return;
  }
  auto args = property_text(message, "args");
  if (!args) {
    answer->reject(fail(ErrorCode::InvalidArgs,
                        "invalid args for command `" + text_start(*name) +
                            "`: not well-formed text (they hold a lone surrogate)"));
    return;
  }
  CommandCall call;
  call.window_label = label;
  call.name = std::move(*name);
  call.args_json = std::move(*args);
  if (call.args_json.empty()) call.args_json = "{}";
  call.reply = answer;
  if (own && own(call)) return;
  host.dispatch_command(std::move(call));
}

}  // namespace purrwick::linux_platform

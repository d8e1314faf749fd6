// The GTK host end to end inside one process: a page of a test store loads over the custom
// scheme under the page policy, calls commands through __HOST__ and hears events emitted from
// other threads.
#include <gtest/gtest.h>
#include <glib.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <thread>

#include "host/manifest.h"
#include "linux/host/gtk_host.h"

namespace purrwick {
const AssetTable& host_test_assets();  // generated from tests/linux/pages
}

namespace purrwick::linux_platform {
namespace {

TEST(GtkHost, PagesReachNativeCodeThroughHostOnly) {
  auto manifest = build_app_context(host_test_assets());
  ASSERT_TRUE(manifest.ok());
  GtkHost* host = nullptr;
  std::string report;
  std::vector<std::string> calls;
  std::vector<RunEvent::Kind> run_events;

  GtkHostOptions options;
  options.command_handler = [&](CommandCall call) {
    calls.push_back(call.window_label + ":" + call.name);
    if (call.name == "echo") {
      call.reply->resolve(call.args_json);
    } else if (call.name == "fails") {
      call.reply->reject(fail(ErrorCode::DoesNotFit, "it failed: ünïcode"));
    } else if (call.name == "later") {
      std::thread([reply = call.reply] { reply->resolve(R"({"from":"a thread"})"); }).detach();
    } else if (call.name == "emit_pings") {
      call.reply->resolve("null");
      std::thread([host] {
        for (int i = 0; i < 3; ++i) (void)host->emit("ping", std::to_string(i));
        (void)host->emit_to("settings", "ping", R"({"only":"settings"})");
        (void)host->emit_to("elsewhere", "ping", "99");
        (void)host->emit_to("settings", "pinged", "null");
      }).detach();
    } else if (call.name == "report") {
      report = call.args_json;
      call.reply->resolve("null");
      host->request_exit(0);
    }
    // Anything else is left unanswered: the page's promise rejects when the reply goes away.
  };
  options.setup = [&]() -> Status {
    WindowOptions window;
    window.label = "settings";
    window.page = "/bridge.html";
    window.title = "bridge test";
    window.inner_size = LogicalSize{400, 300};
    auto w = host->create_window(window);
    if (!w) return fail(w.error());
    return {};
  };
  auto built = GtkHost::build(*manifest, std::move(options));
  ASSERT_TRUE(built.ok()) << built.error();
  host = built->get();
  // A page that never reports must not hang the test.
  const guint deadline = g_timeout_add_seconds(
      60, [](gpointer h) { static_cast<GtkHost*>(h)->request_exit(7); return G_SOURCE_REMOVE; },
      host);
  const int code = host->run([&](RunEvent& e) {
    run_events.push_back(e.kind);
    if (e.kind == RunEvent::Kind::ExitRequested && !e.exit_code) e.prevent_exit = true;
  });
  g_source_remove(deadline);
  ASSERT_EQ(code, 0) << "the page never reported";

  auto r = nlohmann::json::parse(report).at("r");
  EXPECT_EQ(r["inlineRan"], false);                       // the policy blocks inline scripts
  EXPECT_EQ(r["nonced"], "rgb(1, 2, 3)");                 // the nonce is on the policy
  // With a nonce among the style sources, style attributes no longer apply.
  EXPECT_NE(r["attribute"], "rgb(4, 5, 6)");
  EXPECT_EQ(r["hostType"], "object");
  EXPECT_EQ(r["intact"], true);
  EXPECT_EQ(r["echo"], nlohmann::json::parse(R"({"a":1,"text":"é\"\n\u2028","list":[true,null]})"));
  EXPECT_EQ(r["noArgs"], nlohmann::json::object());
  // The code travels beside the text; a ":" in the text stays in it.
  EXPECT_EQ(r["failed"], nlohmann::json::parse(R"([true, "it failed: ünïcode", "does_not_fit"])"));
  EXPECT_EQ(r["later"], nlohmann::json::parse(R"({"from":"a thread"})"));
  EXPECT_EQ(r["straight"], nlohmann::json::parse(R"x([
      "0invalid_args:the command name is not well-formed text (it holds a lone surrogate)",
      "0invalid_args:invalid args for command `echo`: not well-formed text (they hold a lone surrogate)",
      "1{\"t\":\"\ud83d\ude3a\u0000\"}"])x"));
  EXPECT_EQ(r["unanswered"], nlohmann::json::parse(R"([true, "the command gave no answer", ""])"));
  EXPECT_EQ(r["missingScript"], "error");
  EXPECT_EQ(r["miss"], nlohmann::json::parse(R"([500, "asset not found: /missing.js"])"));
  EXPECT_EQ(r["got"], nlohmann::json::parse(R"([["ping",0],["after a failure",0],
      ["ping",1],["after a failure",1],["ping",2],["after a failure",2],
      ["ping",{"only":"settings"}],["after a failure",{"only":"settings"}]])"));
  EXPECT_EQ(calls.front(), "settings:echo");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "settings:echo"), 3);  // none refused ran
  EXPECT_EQ(run_events.front(), RunEvent::Kind::Ready);
  EXPECT_EQ(run_events.back(), RunEvent::Kind::Exit);
}

}  // namespace
}  // namespace purrwick::linux_platform

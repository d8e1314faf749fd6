// The command bridge: exact names, argument decoding in order with its error texts, failures
// inside bodies, and commands on the task runner.
#include <future>

#include <gtest/gtest.h>

#include "app/command_bodies.h"
#include "app/commands.h"
#include "host/bridge_text.h"
#include "services_harness.h"
#include "text/quoted.h"

namespace purrwick::testing {
namespace {

// Near misses in case, spacing, punctuation or a trailing newline must all be refused: names are
// neither trimmed nor folded before the lookup.
TEST(Bridge, NamesMatchExactly) {
  AppHarness h;
  for (const char* name : {"Quit_app", "quit_app ", "quit-app", "QUIT_APP", "", "status\n"}) {
    Answer a = h.call(name);
    // The name is repeated as it was sent, so the empty one leaves two spaces in a row: "Command
    // not found".
    EXPECT_EQ(a.text, fmt::format("Command {} not found", name));
    EXPECT_EQ(a.code, ErrorCode::NotFound) << name;
  }
  // Four of the names are close to quit_app. An empty list of exit codes shows that none of them
  // reached it.
  EXPECT_TRUE(h.host.exit_codes.empty());
  // An exact name still works on the same harness, so the refusals above come from the names and
  // not from the setup.
  EXPECT_TRUE(h.call("status").ok);
}

// What a page sent may be a megabyte; an error text repeats only its first characters.
TEST(Bridge, ErrorTextsQuoteOnlyTheStartOfWhatWasSent) {
  // Covers both places where sent text comes back: the command's name, quoted bare, and a string
  // argument, quoted inside double quotes.
  AppHarness h;
  // 1 << 20 is 1,048,576 characters, far beyond what an error text may repeat.
  const std::string big(1 << 20, 'x');
  const std::string start(kQuotedChars, 'x');
  // For a string argument the ellipsis stands after the closing quote, so it cannot be taken for
  // part of the value.
  const std::string shown = "\"" + start + "\"\u2026";
  // The second row is the boundary: a name of exactly kQuotedChars characters is shown whole,
  // without an ellipsis. The last row puts the long string one level down, in a field of the
  // record, and the error still names the argument `target`.
  struct Case {
    std::string command;
    std::string args;
    std::string error;
  } cases[] = {
      {big, "{}", "Command " + start + "\u2026 not found"},
      {std::string(kQuotedChars, 'x'), "{}", "Command " + start + " not found"},
      {"snooze", R"({"minutes":")" + big + "\"}",
       "invalid args `minutes` for command `snooze`: invalid type: string " + shown +
           ", expected u64"},
      {"set_hitbox", R"({"x":")" + big + "\"}",
       "invalid args `x` for command `set_hitbox`: invalid type: string " + shown +
           ", expected i32"},
      {"act", R"({"target":{"hwnd":")" + big + "\"}}",
       "invalid args `target` for command `act`: invalid type: string " + shown +
           ", expected i64"},
  };
  for (const Case& c : cases) {
    Answer a = h.call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    // The label is cut to 20 characters because the first row's command is itself a megabyte long
    // and would flood the test's output.
    EXPECT_EQ(a.text, c.error) << c.command.substr(0, 20);
  }
}

// Each row is one call with its exact error text. Arguments are decoded before the body runs, so a
// refused call must leave the state and the host as they were.
TEST(Bridge, ArgumentsDecodeByTheirKindsAndFailWithoutEffect) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;  // empty: the call succeeds
  };
  // The number rows sit at the edges of their types. 2147483648 is one above the largest i32 but
  // still an integer to the parser, so it is an invalid value; 18446744073709551616 is 2^64, one
  // above the largest u64, so the parser reads it as floating point and it is an invalid type. An
  // absent or null `minutes` is accepted, while for `at` the two are different errors. Where
  // several keys are missing, the first in the command's order is named: delete_note with "{}"
  // names `at`.
  const Case cases[] = {
      {"snooze", "{}", ""},
      {"snooze", R"({"minutes":null})", ""},
      {"snooze", R"({"minutes":-5})",
       "invalid args `minutes` for command `snooze`: invalid value: integer `-5`, expected u64"},
      {"snooze", R"({"minutes":2.5})",
       "invalid args `minutes` for command `snooze`: invalid type: floating point `2.5`, expected "
       "u64"},
      {"snooze", R"({"minutes":"5"})",
       "invalid args `minutes` for command `snooze`: invalid type: string \"5\", expected u64"},
      {"start_session", R"({"minutes":18446744073709551616})",
       "invalid args `minutes` for command `start_session`: invalid type: floating point "
       "`1.8446744073709552e19`, expected u64"},
      {"set_hitbox", R"({"x":1,"y":2,"w":3,"h":4})", ""},
      {"set_hitbox", R"({"x":-2147483648,"y":2147483647,"w":0,"h":-1,"extra":[]})", ""},
      {"set_hitbox", R"({"x":10.5,"y":2,"w":3,"h":4})",
       "invalid args `x` for command `set_hitbox`: invalid type: floating point `10.5`, expected "
       "i32"},
      {"set_hitbox", R"({"x":2147483648,"y":2,"w":3,"h":4})",
       "invalid args `x` for command `set_hitbox`: invalid value: integer `2147483648`, expected "
       "i32"},
      {"set_hitbox", R"({"x":-2147483649,"y":2,"w":3,"h":4})",
       "invalid args `x` for command `set_hitbox`: invalid value: integer `-2147483649`, "
       "expected i32"},
      {"set_hitbox", R"({"x":1,"y":2,"w":3})",
       "invalid args `h` for command `set_hitbox`: command set_hitbox missing required key h"},
      {"delete_note", "{}",
       "invalid args `at` for command `delete_note`: command delete_note missing required key at"},
      {"delete_note", R"({"text":"a"})",
       "invalid args `at` for command `delete_note`: command delete_note missing required key at"},
      {"delete_note", R"({"at":null,"text":"a"})",
       "invalid args `at` for command `delete_note`: invalid type: null, expected a string"},
      {"demo_note", R"({"action":"type"})", ""},
      {"demo_note", R"({"action":"type","text":null})", ""},
      {"demo_note", R"({"text":"hi"})",
       "invalid args `action` for command `demo_note`: command demo_note missing required key "
       "action"},
      {"size_note", R"({"height":0})", ""},
      {"size_note", R"({"height":-1e300})", ""},
      {"size_note", R"({"height":"300"})",
       "invalid args `height` for command `size_note`: invalid type: string \"300\", expected "
       "f64"},
      {"set_cat_visible", R"({"visible":1})",
       "invalid args `visible` for command `set_cat_visible`: invalid type: integer `1`, "
       "expected a boolean"},
      {"jslog", R"({"msg":5})",
       "invalid args `msg` for command `jslog`: invalid type: integer `5`, expected a string"},
      {"jslog", R"({"msg":"anything"})", ""},
      {"open_note", R"({"x":1})",
       "invalid args `y` for command `open_note`: command open_note missing required key y"},
      {"add_note", R"({"text":["a"]})",
       "invalid args `text` for command `add_note`: invalid type: sequence, expected a string"},
      {"save_config", R"({"cfg":{"enabled":true}})",
       "invalid args `cfg` for command `save_config`: missing field `mode`"},
      {"save_config", R"({"cfg":[true,"close",3,5,1000]})",
       "invalid args `cfg` for command `save_config`: invalid length 5, expected struct Config "
       "with 16 elements"},
      {"save_config", R"({"cfg":{"enabled":true,"enabled":false}})",
       "invalid args `cfg` for command `save_config`: duplicate field `enabled`"},
      {"save_config", R"({"cfg":{"cat":{"scale":1,"scale":1}}})",
       "invalid args `cfg` for command `save_config`: duplicate field `scale`"},
      {"save_config", R"({"cfg":[true,"close",3,5,1000],"base":{"enabled":true}})",
       "invalid args `cfg` for command `save_config`: invalid length 5, expected struct Config "
       "with 16 elements"},
      {"act", R"({"target":{"title":"a","title":"b"}})",
       "invalid args `target` for command `act`: duplicate field `title`"},
      {"autostart_set", R"({"on":"yes"})",
       "invalid args `on` for command `autostart_set`: invalid type: string \"yes\", expected a "
       "boolean"},
  };
  for (const Case& c : cases) {
    // A new harness for each row: what an accepted call leaves behind would otherwise fail the
    // checks for an untouched state in a later row.
    AppHarness h;
    Answer a = h.call(c.command, c.args);
    // An empty error text marks a row that must succeed.
    if (*c.error) {
      EXPECT_FALSE(a.ok) << c.command << " " << c.args;
      EXPECT_EQ(a.text, c.error);
      EXPECT_EQ(a.code, ErrorCode::InvalidArgs) << c.command << " " << c.args;
      // Nothing of the body happened.
      auto s = h.state->lock();
      // The code alone would not show a body that ran before the refusal, so the traces a body can
      // leave are checked one by one: the trail, the snooze and the session here, then the host's
      // events and posted work.
      EXPECT_TRUE(s->trail.empty()) << c.command;
      EXPECT_FALSE(s->snooze_until || s->session);
      EXPECT_TRUE(h.host.events.empty()) << c.command;
      EXPECT_TRUE(h.host.posted.empty()) << c.command;
    } else {
      EXPECT_TRUE(a.ok) << c.command << " " << c.args << ": " << a.text;
    }
  }
}

// Calls the decoder directly, so no command body runs. A record may come as an object, where the
// unknown key `x` is ignored, or as an array in field order, where a sixth element is an error.
TEST(Bridge, SnapshotArgumentsAreReadAsTheirRecord) {
  struct Case {
    const char* target;
    const char* error;
  };
  // When several fields are missing, the first in field order is named: {"title":"t"} lacks four
  // and reports `hwnd`. 4294967296 is 2^32, one above the largest u32, and 9223372036854775808 is
  // 2^63, one above the largest i64.
  const Case cases[] = {
      {R"({"hwnd":-5,"pid":7,"proc":"firefox","title":"t","url":"u","x":{}})", ""},
      {R"([1,2,"p","t","u"])", ""},
      {R"({"hwnd":1,"pid":2,"proc":"p","title":"t"})", "missing field `url`"},
      {R"({"title":"t"})", "missing field `hwnd`"},
      {R"([1,2,"p","t"])", "invalid length 4, expected struct Snapshot with 5 elements"},
      {R"([1,2,"p","t","u",6])", "invalid length 6, expected fewer elements in array"},
      {R"({"hwnd":1,"pid":4294967296,"proc":"p","title":"t","url":"u"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"hwnd":9223372036854775808,"pid":1,"proc":"p","title":"t","url":"u"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"("window")", "invalid type: string \"window\", expected struct Snapshot"},
  };
  for (const Case& c : cases) {
    // Doubled braces are literal ones in a format string, so the target "window" becomes
    // {"target":"window"}. The parsed object holds one value per key, which is why duplicate
    // fields are tested from the raw text in the table above instead.
    auto args = nlohmann::json::parse(fmt::format(R"({{"target":{}}})", c.target));
    auto r = command_arg<Snapshot>("act", args, "target");
    if (*c.error) {
      // ASSERT rather than EXPECT: error() on a successful Result would throw from std::get, so
      // the test has to stop here first.
      ASSERT_FALSE(r.ok()) << c.target;
      EXPECT_EQ(r.error(), fmt::format("invalid args `target` for command `act`: {}", c.error));
    } else {
      // The text after << is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(r.ok()) << c.target << ": " << r.error();
    }
  }
  // With the key absent altogether the text names the command and the key, unlike a field missing
  // inside the record.
  auto missing = command_arg<Snapshot>("act", nlohmann::json::object(), "target");
  EXPECT_EQ(missing.error(),
            "invalid args `target` for command `act`: command act missing required key target");
}

// A clock that can be made to fail, to throw from inside a locked section.
class BrokenClock : public FakeClock {
 public:
  Instant now() const override {
    if (broken) throw std::runtime_error("clock stopped");
    return FakeClock::now();
  }
  // Atomic, so that the test may flip it while another thread reads the time.
  std::atomic<bool> broken = false;
};

// A command that throws must become an ordinary error answer, and the unwinding must release the
// state's lock on the way out.
TEST(Bridge, AFailureInsideABodyAnswersWithAnErrorAndFreesTheLock) {
  AppHarness h;
  BrokenClock clock;
  // The clock still works while the state is built on it. It is broken only afterwards, so that
  // the throw falls inside the command.
  auto state = SharedState::create(clock, default_config(), h.dir, {});
  FakeHost host;
  h.app.state = state;
  h.app.host = &host;

  clock.broken = true;
  Answer a = h.call("status");  // reads the clock with the lock held
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "command status failed: clock stopped");
  // An exception carries no code of its own, so the answer has None and the message alone tells
  // what happened.
  EXPECT_EQ(a.code, ErrorCode::None);

  clock.broken = false;
  // Takes the same lock again: had the throw left it held, this call could not get through.
  EXPECT_TRUE(h.call("status").ok);
  EXPECT_EQ(h.call("snooze", R"({"minutes":3})").text, "3");
}

// A task's body is handed its own Services, in which the desktop and autostart are null, so a
// worker cannot use them by mistake.
TEST(Bridge, ATaskCannotReachTheMainThreadsServices) {
  AppHarness h;
  h.app.tasks = std::make_shared<TaskRunner>(1);
  // Reports from the worker which pointers are set, as the body's Services is not visible from the
  // test itself.
  CommandRun look = task_command([](Services& app, CommandCall call, const nlohmann::json&) {
    // The worker's handle: no main-thread desktop or autostart; the rest as the main's.
    call.reply->resolve(nlohmann::json{{"desktop", app.desktop != nullptr},
                                       {"autostart", app.autostart != nullptr},
                                       {"host", app.host != nullptr},
                                       {"clock", app.clock != nullptr},
                                       {"machine", app.machine != nullptr},
                                       {"state", app.state != nullptr}}
                            .dump());
  });
  auto reply = std::make_shared<RecordingReply>();
  CommandCall call{"pet", "ask", "{}", reply};
  look(h.app, call, nlohmann::json::object());
  // The worker fills in the reply, so its text may be read only after this wait.
  reply->wait();
  // The keys come out in alphabetical order, not in the order written above, because
  // nlohmann::json sorts an object's keys.
  EXPECT_EQ(reply->text(), R"({"autostart":false,"clock":true,"desktop":false,"host":true,"machine":true,"state":true})");
  EXPECT_NE(h.app.desktop, nullptr);  // the main thread keeps its own
  h.app.tasks.reset();
}

// Holds one task at a gate for as long as the main thread needs to answer other commands, so the
// result does not depend on timing or sleeps.
TEST(Bridge, ASlowTaskDoesNotDelayTheMainThread) {
  AppHarness h;
  // With two workers the failing task can run while the slow one occupies the other.
  h.app.tasks = std::make_shared<TaskRunner>(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A static can be used in the body below without being captured. It points at a local of this
  // test, so it is of use only while the test runs.
  static std::shared_future<void>* gate = nullptr;
  gate = &released;
  CommandRun slow = task_command([](Services&, CommandCall call, const nlohmann::json& args) {
    gate->wait();
    call.reply->resolve(args.dump());
  });
  // Throws without having touched its reply. The wrapper has to answer in its place, or the page
  // would wait forever.
  CommandRun broken = task_command([](Services&, CommandCall, const nlohmann::json&) {
    throw std::runtime_error("no answer");
  });

  auto slow_reply = std::make_shared<RecordingReply>();
  CommandCall slow_call{"note", "ask", R"({"text":"hi"})", slow_reply};
  slow(h.app, slow_call, nlohmann::json{{"text", "hi"}});
  auto broken_reply = std::make_shared<RecordingReply>();
  CommandCall broken_call{"note", "ask", "{}", broken_reply};
  broken(h.app, broken_call, nlohmann::json::object());

  // The main thread answers while the slow task still waits.
  EXPECT_TRUE(h.call("status").ok);
  EXPECT_TRUE(h.call("snooze").ok);
  // Certain rather than likely: the slow body cannot get past the gate before set_value below.
  EXPECT_FALSE(slow_reply->answered());

  // Must come before the wait on the slow reply, which would otherwise block for good.
  release.set_value();
  slow_reply->wait();
  EXPECT_EQ(slow_reply->text(), R"({"text":"hi"})");
  broken_reply->wait();
  EXPECT_FALSE(broken_reply->ok());
  // The same form as a throw on the main thread: "command <name> failed: <what>".
  EXPECT_EQ(broken_reply->text(), "command ask failed: no answer");
  h.app.tasks.reset();  // joins the workers
}

// The page acts on the code, so each failure's code must reach the reply with its text,
// whichever path the failure took: the table, the argument decoding, a body's own result, a
// task on a worker; and the text the page's script reads carries both.
TEST(Bridge, AnErrorsCodeTravelsWithItsText) {
  AppHarness h;
  h.app.tasks = std::make_shared<TaskRunner>(1);
  struct Case {
    const char* command;
    const char* args;
    ErrorCode code;
    const char* text;
  };
  // One row for each stage that can refuse a call: the lookup of the name, the parsing of the
  // argument text, the decoding of one argument, and the same decoding on a worker. The "{" row
  // fails before any argument is looked at, so its text names none.
  const Case cases[] = {
      {"set_view", "{}", ErrorCode::NotFound, "Command set_view not found"},
      {"snooze", "{", ErrorCode::InvalidArgs,
       "invalid args for command `snooze`: EOF while parsing an object at line 1 column 1"},
      {"snooze", R"({"minutes":"5"})", ErrorCode::InvalidArgs,
       "invalid args `minutes` for command `snooze`: invalid type: string \"5\", expected u64"},
      // A task decodes its own arguments on the worker.
      {"ask", "{}", ErrorCode::InvalidArgs,
       "invalid args `text` for command `ask`: command ask missing required key text"},
  };
  for (const Case& c : cases) {
    auto reply = std::make_shared<RecordingReply>();
    // Goes through the handler with a recording reply, so that rows answered on the spot and the
    // one answered by a worker are checked in the same way.
    invoke_handler(h.app, CommandCall{"pet", c.command, c.args, reply});
    reply->wait();
    EXPECT_FALSE(reply->ok()) << c.command;
    EXPECT_EQ(reply->code(), c.code) << c.command << " " << c.args;
    EXPECT_EQ(reply->text(), c.text);
  }
  h.app.tasks.reset();

  // A body's own failure keeps the code it was given.
  CommandCall call{"pet", "x", "{}", std::make_shared<RecordingReply>()};
  // The failure is handed to answer directly, so "x" need not be a command.
  command_detail::answer(call, fail(ErrorCode::DoesNotFit, "too wide"));
  // The call holds its reply under a more general type. The cast is right because the reply was
  // made as a RecordingReply just above.
  auto& recorded = static_cast<RecordingReply&>(*call.reply);
  EXPECT_EQ(recorded.code(), ErrorCode::DoesNotFit);
  EXPECT_EQ(recorded.text(), "too wide");

  // What the page's script reads: the code, then the text as it is (a ":" in it included).
  EXPECT_EQ(bridge_text(fail(ErrorCode::NotFound, "Command a:b not found")),
            "0not_found:Command a:b not found");
  // An empty message still keeps the colon. The code's name contains none, so the first colon ends
  // the code and any later one belongs to the text.
  EXPECT_EQ(bridge_text(fail(ErrorCode::DoesNotFit, "")), "0does_not_fit:");
  // None has the empty name, so the colon follows the 0 at once.
  EXPECT_EQ(bridge_text(fail("disk full")), "0:disk full");
  // A success is "1" and then the JSON as it is, with no code and no colon between them.
  EXPECT_EQ(bridge_text(std::string_view(R"({"a":1})")), R"(1{"a":1})");
}

// Destroying the runner must first finish the queue, and a task that throws must not take its
// worker or the process down.
TEST(TaskRunner, RunsWhatWasPostedBeforeItStops) {
  // Declared outside the block so that it outlives the workers, and atomic because three of them
  // may add to it at once.
  std::atomic<int> ran = 0;
  {
    TaskRunner runner(3);
    for (int i = 0; i < 50; ++i) runner.post([&] { ++ran; });
    // Throws an int, which a handler for std::exception alone would miss. An exception that leaves
    // a thread's function ends the whole program.
    runner.post([] { throw 1; });
    runner.post([&] { ++ran; });
  }
  // 50 from the loop and 1 posted after the throwing task, which does not count itself. No wait is
  // needed, as the runner is already gone here.
  EXPECT_EQ(ran, 51);
}

}  // namespace
}  // namespace purrwick::testing

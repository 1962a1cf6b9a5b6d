// The command dispatcher: names, argument decoding, threads, error forms.

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "build_config.h"
#include "commands/app_info.h"
#include "commands/dispatcher.h"
#include "lib/main_thread.h"

namespace {

using kestrim::Command;
using kestrim::CommandResult;
using kestrim::Json;
using kestrim::RunOn;

// Runs the default main context (the shell's main thread) until the reply arrives.
std::string call(const kestrim::Dispatcher& dispatcher, std::string_view name, const Json& args) {
  std::optional<std::string> reply;
  dispatcher.dispatch(name, args, [&](std::string envelope) {
    EXPECT_FALSE(reply.has_value()) << "replied twice";
    reply = std::move(envelope);
  });
  // The iteration below does not block, so the deadline is looked at again on each turn; a
  // blocking one could sleep on if no reply ever came.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!reply && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  // The marker is not JSON, so a test that parses it fails, as does one that compares it with an
  // envelope.
  return reply.value_or("<no reply>");
}

// The same for a whole bridge message. The reply is shared with the callback,
// so one that comes after the deadline writes into live storage.
std::string call_message(const kestrim::Dispatcher& dispatcher, std::string_view message) {
  // Owned jointly by this function and the callback; the callback holds its own copy of the
  // pointer, not a reference to this local.
  auto reply = std::make_shared<std::optional<std::string>>();
  dispatcher.dispatch_message(message, [reply](std::string envelope) { *reply = std::move(envelope); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!*reply && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return reply->value_or("<no reply>");
}

// A command table with the real app_info and small commands that succeed, return an error or
// throw. The echo command keeps a pointer to the fixture, so the fixture must stay in place and
// outlive any running echo; its atomic members already rule out copying and moving.
struct Fixture {
  kestrim::ShellState state;
  kestrim::CommandTable table;
  // Atomic because worker threads write these two while the test's thread reads them.
  std::atomic<int> echo_runs = 0;
  std::atomic<std::thread::id> worker_thread;

  Fixture() {
    kestrim::install_app_info(table, state);
    table.add("echo", Command{RunOn::Worker, [this](const Json& args) -> CommandResult {
                                auto text = kestrim::arg_string(args, "echo", "text");
                                if (!text) return std::unexpected(text.error());
                                // Counted only after the argument has been decoded, so zero means
                                // the command's own work was not reached.
                                ++echo_runs;
                                worker_thread = std::this_thread::get_id();
                                return Json(*text);
                              }});
    // Returns its error as a value with a code, the form that must come through as an object and
    // not as a string.
    table.add("coded", Command{RunOn::Worker, [](const Json&) -> CommandResult {
                                 return std::unexpected(kestrim::coded_error("no_update"));
                               }});
    table.add("throws", Command{RunOn::Worker, [](const Json&) -> CommandResult {
                                  throw std::runtime_error("disk on fire");
                                }});
    // An int is not a std::exception, so a handler for that type alone would let it escape.
    table.add("throws_main", Command{RunOn::Main, [](const Json&) -> CommandResult { throw 42; }});
    // The byte 0xFF cannot occur in UTF-8: the command itself succeeds and the trouble starts only
    // when its result is written out.
    table.add("bad_utf8", Command{RunOn::Main, [](const Json&) -> CommandResult { return Json(std::string("\xff")); }});
  }
};

TEST(Dispatcher, AppInfoHasSixMembersInOrder) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  // Compared as whole text, since parsing would hide the order of the members. Json() is null,
  // which stands for omitted arguments; an empty object must give the same reply.
  EXPECT_EQ(call(dispatcher, "app_info", Json()),
            std::string(R"({"ok":{"shell_version":"0.1.0","shell_level":1,"os":"linux","arch":")") +
                kestrim::build::kArch + R"(","bundle":"factory","debug":false}})");
  EXPECT_EQ(call(dispatcher, "app_info", Json::object()), call(dispatcher, "app_info", Json()));
}

TEST(Dispatcher, UnknownAndCaseDifferentNamesRejectWithAString) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  // Near misses: other case, a trailing space, a missing underscore, no name at all. "Echo"
  // differs from a registered command only by case, so the run count below would show a lookup
  // that ignores case.
  for (const char* name : {"App_Info", "APP_INFO", "app_info ", "appinfo", "", "Echo"}) {
    SCOPED_TRACE(name);
    Json envelope = Json::parse(call(dispatcher, name, Json::object()));
    ASSERT_TRUE(envelope.contains("error"));
    EXPECT_TRUE(envelope["error"].is_string());
    EXPECT_FALSE(envelope.contains("ok"));
  }
  EXPECT_EQ(f.echo_runs, 0);
}

struct DecodeCase {
  const char* label;
  const char* args_json;
  const char* expected_problem;
};

constexpr DecodeCase kDecodeCases[] = {
    {"missing member", "{}", "missing field"},
    {"omitted arguments", "null", "missing field"},
    {"number instead of string", R"({"text":5})", "expected a string, got number"},
    {"null member", R"({"text":null})", "expected a string, got null"},
    {"arguments not an object", R"("text")", "expected an object, got string"},
    {"arguments an array", "[1]", "expected an object, got array"},
};

TEST(Dispatcher, DecodingErrorsNameArgumentCommandAndProblemAndRunNothing) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(c.label);
    Json envelope = Json::parse(call(dispatcher, "echo", Json::parse(c.args_json)));
    ASSERT_TRUE(envelope["error"].is_string()) << envelope.dump();
    auto text = envelope["error"].get<std::string>();
    EXPECT_NE(text.find("echo"), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected_problem), std::string::npos) << text;
    // The argument can be named only where a member was looked for: in an object, or in omitted
    // arguments, which count as having no members. A string or an array is rejected as a whole, so
    // those two rows skip this check.
    if (std::string_view(c.args_json).starts_with("{") || std::string_view(c.args_json) == "null")
      EXPECT_NE(text.find("`text`"), std::string::npos) << text;
  }
  EXPECT_EQ(f.echo_runs, 0);
}

TEST(Dispatcher, WorkerCommandsRunOffTheMainThreadAndReplyOnIt) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  const auto main_id = std::this_thread::get_id();
  bool replied_at_once = false;
  std::optional<std::string> reply;
  std::thread::id reply_thread;
  // Uses dispatch directly and not call(), because call() runs the main loop and would hide when
  // the reply arrives.
  dispatcher.dispatch("echo", Json{{"text", "سلام"}}, [&](std::string envelope) {
    reply = std::move(envelope);
    reply_thread = std::this_thread::get_id();
  });
  // Read before the main loop has turned once. However fast the worker is, its reply has to wait
  // for the loop, so nothing may be here yet. Both locals are written by the callback on this
  // thread and need no lock.
  replied_at_once = reply.has_value();
  while (!reply) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(replied_at_once);
  EXPECT_EQ(*reply, R"({"ok":"سلام"})");
  EXPECT_EQ(reply_thread, main_id);
  // A thread id that was never set would also differ from the main one; the "ok" reply above shows
  // that echo ran and stored its own.
  EXPECT_NE(f.worker_thread.load(), main_id);
}

TEST(Dispatcher, MainThreadCommandsAnswerBeforeDispatchReturns) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  std::optional<std::string> reply;
  // The main loop is not run here, so the reply can only have come from inside dispatch.
  dispatcher.dispatch("app_info", Json(), [&](std::string envelope) { reply = std::move(envelope); });
  EXPECT_TRUE(reply.has_value());
}

TEST(Dispatcher, ErrorValuesPassUnchangedAndExceptionsBecomeOneRejection) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  EXPECT_EQ(call(dispatcher, "coded", Json()), R"({"error":{"code":"no_update"}})");
  EXPECT_EQ(call(dispatcher, "throws", Json()), R"({"error":"disk on fire"})");
  // A thrown int carries no text, so only the form of the rejection is checked.
  Json main_throw = Json::parse(call(dispatcher, "throws_main", Json()));
  EXPECT_TRUE(main_throw["error"].is_string());
  // A result that cannot be written as JSON is a rejection too, not a crash.
  Json bad = Json::parse(call(dispatcher, "bad_utf8", Json()));
  EXPECT_TRUE(bad["error"].is_string());
}

TEST(Dispatcher, MalformedBridgeMessagesReject) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  // In order: empty, not JSON, JSON that is no object, no command name, and a command name that is
  // no string.
  for (const char* message : {"", "not json", "[]", R"({"args":{}})", R"({"cmd":7})"}) {
    SCOPED_TRACE(message);
    std::optional<std::string> reply;
    dispatcher.dispatch_message(message, [&](std::string envelope) { reply = std::move(envelope); });
    // The main loop is not run, so a rejection has to arrive before dispatch_message returns.
    ASSERT_TRUE(reply);
    EXPECT_TRUE(Json::parse(*reply)["error"].is_string());
  }
  std::optional<std::string> reply;
  // Leaving out "args" is allowed and is not a malformed message.
  dispatcher.dispatch_message(R"({"cmd":"app_info"})", [&](std::string envelope) { reply = std::move(envelope); });
  ASSERT_TRUE(reply);
  EXPECT_TRUE(Json::parse(*reply).contains("ok"));
}

// Nested empty arrays: deep(3) is "[[[]]]".
std::string deep(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// An object with the given number of distinct members: members(2) is {"k0":0,"k1":0} and
// members(0) is {}. Only the first member goes without a comma.
std::string members(std::size_t count) {
  std::string out = "{";
  for (std::size_t i = 0; i < count; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return out + "}";
}

// Deep nesting once overflowed the stack (even for an unknown command) and
// many members took quadratic time on the main thread: both are refused
// before any tree is built (a crash or a long wait here is the fault).
TEST(Dispatcher, OversizedMessagesAreRefusedBeforeParsing) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  // The default limits; the boundary rows are computed from them and so follow when they change.
  const kestrim::MessageLimits limits;
  struct Case {
    const char* label;
    std::string message;
    bool refused;
  };
  // The message object and "args" are two levels themselves, so max_depth - 2 more reach the limit
  // exactly and max_depth - 1 pass it by one. The row with max_members is accepted although the
  // message has four further members outside "m", so the limit cannot be on the message's total.
  // In the escaped-quote row, a scan that took \" for the end of the string would count the 50
  // brackets as nesting.
  const Case kCases[] = {
      {"deep args of an unknown command", R"({"cmd":"nope","args":)" + deep(100000) + "}", true},
      {"deep args at the limit", R"({"cmd":"echo","args":{"text":"x","n":)" + deep(limits.max_depth - 2) + "}}", false},
      {"one level beyond", R"({"cmd":"echo","args":{"text":"x","n":)" + deep(limits.max_depth - 1) + "}}", true},
      {"brackets inside a string do not count", R"({"cmd":"echo","args":{"text":")" + deep(100000) + R"("}})", false},
      {"escaped quote keeps the string open", R"({"cmd":"echo","args":{"text":"\")" + deep(50) + R"("}})", false},
      {"many members", R"({"cmd":"echo","args":)" + members(80000) + "}", true},
      {"members at the limit", R"({"cmd":"echo","args":{"text":"x","m":)" + members(limits.max_members) + "}}", false},
      {"too large", R"({"cmd":"echo","args":{"text":")" + std::string(limits.max_bytes, 'a') + R"("}})", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Checks the limit function by itself; the dispatcher's use of it is checked below.
    EXPECT_EQ(kestrim::message_within_limits(c.message), !c.refused);
    if (c.refused) {
      // Refused before any worker is involved: the reply is already there.
      std::optional<std::string> reply;
      dispatcher.dispatch_message(c.message, [&](std::string envelope) { reply = std::move(envelope); });
      ASSERT_TRUE(reply);
      EXPECT_EQ(Json::parse(*reply)["error"], "malformed bridge message");
      continue;
    }
    // An accepted one answers from a worker; waited for, so none is still
    // running (or writing its reply) when the fixture goes.
    EXPECT_TRUE(Json::parse(call_message(dispatcher, c.message)).contains("ok")) << "accepted and run";
  }
}

TEST(Dispatcher, AHugeUnknownNameIsNotEchoed) {
  Fixture f;
  kestrim::Dispatcher dispatcher(f.table);
  Json envelope = Json::parse(call(dispatcher, std::string(100000, 'x'), Json::object()));
  ASSERT_TRUE(envelope["error"].is_string());
  // The bound is far below the 100000 characters sent, so the name cannot be in the reply in full;
  // the short name below is quoted whole.
  EXPECT_LT(envelope["error"].get<std::string>().size(), 200u);
  EXPECT_EQ(Json::parse(call(dispatcher, "nope", Json::object()))["error"], "unknown command `nope`");
}

TEST(WorkerPool, AWaitingTaskDoesNotHoldUpOthers) {
  std::promise<void> release;
  // Shared, because 16 tasks wait for the same release and a plain future has a single owner. Each
  // task holds its own copy.
  auto released = release.get_future().share();
  std::atomic<int> blocked_running = 0;
  // More waiting tasks than a fixed-size pool would have threads.
  for (int i = 0; i < 16; ++i)
    kestrim::run_on_worker([released, &blocked_running] {
      ++blocked_running;
      released.wait();
    });
  std::promise<void> quick;
  auto quick_done = quick.get_future();
  kestrim::run_on_worker([&quick] { quick.set_value(); });
  // Must finish while the 16 tasks are still held; if it were queued behind them, this wait would
  // time out.
  EXPECT_EQ(quick_done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  release.set_value();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for the tasks to start, as they count in a local by reference. Each one counts before it
  // waits and then uses only its own copy of the future, so at 16 none touches the local again.
  while (blocked_running < 16 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(blocked_running, 16);
}

// The main loop is not running while the worker hands its work over (as
// before gtk_main starts, after it returns, or between a test's iterations):
// the work must still wait for the main thread, never run on the worker.
TEST(MainThread, WorkHandedOverWhileTheLoopIsIdleRunsOnTheMainThread) {
  const auto main_id = std::this_thread::get_id();
  std::atomic<bool> ran = false;
  std::thread::id ran_on;
  std::promise<void> handed_over;
  kestrim::run_on_worker([&] {
    kestrim::dispatch_to_main([&] {
      ran_on = std::this_thread::get_id();
      // Set after ran_on: the atomic store makes the plain thread id visible to whoever sees true
      // here.
      ran = true;
    });
    // Signalled after dispatch_to_main has returned. Had the work been run in place on the worker,
    // ran would already be true when the test looks at it.
    handed_over.set_value();
  });
  ASSERT_EQ(handed_over.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(ran) << "ran on the worker before the main loop iterated";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ran && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran_on, main_id);
}

}  // namespace

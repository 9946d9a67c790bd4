/*
 * Tests the bridge that takes a page's JSON message, checks its token and its caller's window and
 * origin against a permission set, checks the arguments against the kinds each handler declares,
 * and answers through a callback with a JSON envelope. BridgeTest builds one bridge over an "sql"
 * group whose handlers echo their arguments, run on a two-worker pool. Its call() turns the
 * asynchronous answer into a parsed envelope by blocking on a promise. Standalone tests build
 * their own bridge around a handler that waits on a gate, so they can observe shutdown and the
 * waiting-queue limit while a call is held. The envelope and nesting helpers are also checked
 * directly.
 */
#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "bridge/worker_pool.hpp"

namespace lumra::bridge {
namespace {

using nlohmann::json;

// A bridge over one "sql"-like group whose handlers echo their arguments.
class BridgeTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so workers_ exists before bridge_ receives it.
  // "secret" is the token that every message built by call() carries.
  BridgeTest() : workers_(std::make_shared<WorkerPool>(2)), bridge_(permissions(), {group()}, "secret", workers_) {}

  // Admits only window "main" and exactly these four names. "plugin:sql|select" has a handler but
  // is absent here, so the table expects an ACL refusal for it rather than "not found".
  static PermissionSet permissions() {
    PermissionSet set;
    set.window_label = "main";
    // "plugin:sql|vanished" is admitted but has no handler.
    set.commands = {"plugin:sql|load", "plugin:sql|execute", "plugin:sql|close", "plugin:sql|vanished"};
    return set;
  }

  // Each entry gives a name, its declared argument keys with their kinds, and a handler. echo
  // returns the arguments' JSON text unchanged, so a success envelope's value equals the args
  // sent. close always fails, which shows a handler's own error text reaching the envelope.
  static CommandGroup group() {
    const auto echo = [](const json& args) -> CommandResult { return JsonText{args.dump()}; };
    return {"sql",
            {{"load", {{"db", ArgKind::Text}}, echo},
             {"execute", {{"db", ArgKind::Text}, {"query", ArgKind::Text}, {"values", ArgKind::List}}, echo},
             {"close", {{"db", ArgKind::OptionalText}}, [](const json&) -> CommandResult { return Error{"closed badly"}; }},
             {"select", {}, echo}}};
  }

  // handle answers through the callback, possibly on another thread. The promise makes the test
  // block until that single answer arrives. Capturing the promise by reference holds because
  // answer.get() returns only after set_value has run.
  json call(const Caller& caller, const std::string& message) {
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    bridge_.handle(caller, message, [&answered](std::string envelope) { answered.set_value(std::move(envelope)); });
    return json::parse(answer.get());
  }

  // Builds a well-formed message with the right token. The default caller is window "main" with a
  // private origin, the one combination the permission set admits.
  json call(const std::string& cmd, const json& args, const Caller& caller = {"main", true}) {
    return call(caller, json{{"token", "secret"}, {"cmd", cmd}, {"args", args}}.dump());
  }

  std::shared_ptr<WorkerPool> workers_;
  Bridge bridge_;
};

// Each case is one call. An empty error text means the test expects ok:true and a value equal to
// the args. Otherwise it expects ok:false and exactly that text.
TEST_F(BridgeTest, AdmitsAndRefusesWithTheBridgeTexts) {
  struct Case {
    std::string cmd;
    json args;
    const char* window;
    bool private_origin;
    std::string error;  // empty: success
  };
  // Traced examples: "plugin:sql" has no '|' and is not listed, so the ACL refuses it.
  // "plugin:sql|vanished" passes the ACL but has no handler, so the text names only "vanished". An
  // empty command yields two spaces in "Command  not found". OptionalText accepts both an absent
  // db and a null one, so close's handler runs and answers "closed badly".
  const std::vector<Case> cases = {
      {"plugin:sql|load", {{"db", "sqlite:app.db"}}, "main", true, ""},
      {"plugin:window|set_title", {{"title", "x"}}, "main", true, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:sql|select", json::object(), "main", true, "Command plugin:sql|select not allowed by ACL"},
      {"plugin:sql|load", {{"db", "sqlite:app.db"}}, "other", true, "Command plugin:sql|load not allowed by ACL"},
      {"plugin:sql|load", {{"db", "sqlite:app.db"}}, "main", false, "Command plugin:sql|load not allowed by ACL"},
      {"plugin:sql", json::object(), "main", true, "Command plugin:sql not allowed by ACL"},
      {"plugin:sql|vanished", json::object(), "main", true, "Command vanished not found"},
      {"load", {{"db", "sqlite:app.db"}}, "main", true, "Command load not found"},
      {"", json::object(), "main", true, "Command  not found"},
      {"plugin:sql|execute", {{"db", "sqlite:app.db"}, {"query", "SELECT 1"}}, "main", true,
       "invalid args `values` for command `execute`: command execute missing required key values"},
      {"plugin:sql|execute", {{"query", "x"}, {"values", json::array()}}, "main", true,
       "invalid args `db` for command `execute`: command execute missing required key db"},
      {"plugin:sql|execute", {{"db", 5}, {"query", "x"}, {"values", json::array()}}, "main", true,
       "invalid args `db` for command `execute`: invalid type: integer `5`, expected a string"},
      {"plugin:sql|execute", {{"db", "a"}, {"query", "x"}, {"values", "1"}}, "main", true,
       "invalid args `values` for command `execute`: invalid type: string \"1\", expected a sequence"},
      {"plugin:sql|execute", {{"db", "a"}, {"query", nullptr}, {"values", json::array()}}, "main", true,
       "invalid args `query` for command `execute`: invalid type: null, expected a string"},
      {"plugin:sql|load", {{"db", 1.5}}, "main", true,
       "invalid args `db` for command `load`: invalid type: floating point `1.5`, expected a string"},
      {"plugin:sql|load", {{"db", json::array()}}, "main", true,
       "invalid args `db` for command `load`: invalid type: sequence, expected a string"},
      {"plugin:sql|load", {{"db", json::object()}}, "main", true,
       "invalid args `db` for command `load`: invalid type: map, expected a string"},
      {"plugin:sql|close", {{"db", true}}, "main", true,
       "invalid args `db` for command `close`: invalid type: boolean `true`, expected a string"},
      {"plugin:sql|close", json::object(), "main", true, "closed badly"},
      {"plugin:sql|close", {{"db", nullptr}}, "main", true, "closed badly"},
      {"plugin:sql|load", json::array({1}), "main", true,
       "invalid args `db` for command `load`: invalid type: sequence, expected a map of arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.args.dump());
    // The window and origin vary per case, so the same command is refused for window "other" and
    // for a non-private origin.
    const json envelope = call(c.cmd, c.args, Caller{c.window, c.private_origin});
    if (c.error.empty()) {
      EXPECT_EQ(envelope["ok"], true);
      EXPECT_EQ(envelope["value"], c.args);
    } else {
      EXPECT_EQ(envelope["ok"], false);
      EXPECT_EQ(envelope["error"], c.error);
    }
  }
}

// Checks on the message itself: a non-object, a missing or wrong token, a non-string cmd, and 300
// nested brackets, which exceed the 256-level limit named in the error text. Every case expects
// its exact refusal text.
TEST_F(BridgeTest, RefusesMalformedOrForeignMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not json", "invalid bridge message: not a JSON object"},
      {"[1,2]", "invalid bridge message: not a JSON object"},
      {R"({"cmd":"plugin:sql|load","args":{"db":"x"}})", "bridge call refused: it does not come from the application's document"},
      {R"({"token":"wrong","cmd":"plugin:sql|load","args":{"db":"x"}})", "bridge call refused: it does not come from the application's document"},
      {R"({"token":"secret","cmd":7})", "invalid bridge message: the command name must be a string"},
      {R"({"token":"secret","cmd":"plugin:sql|load","args":)" + std::string(300, '[') + std::string(300, ']') + "}",
       "invalid bridge message: nested deeper than 256 levels"},
  };
  for (const auto& [message, error] : cases) {
    SCOPED_TRACE(message.substr(0, 80));
    // The caller is the admitted one, so each refusal comes from the message text alone.
    const json envelope = call(Caller{"main", true}, message);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"], error);
  }
}

// A null args is read as an empty record. The error is therefore the missing required key db, not
// a type error about null.
TEST_F(BridgeTest, MissingOrNullArgsAreAnEmptyRecord) {
  const json envelope = call(Caller{"main", true}, R"({"token":"secret","cmd":"plugin:sql|load","args":null})");
  EXPECT_EQ(envelope["error"], "invalid args `db` for command `load`: command load missing required key db");
}

// Fifty calls share two workers. Each callback fills the promise at its own index, and value.db ==
// i shows that every answer reaches its own call. The promises vector is sized up front and never
// resized, so the references the callbacks hold stay valid.
TEST_F(BridgeTest, AnswersConcurrentCallsIndependently) {
  std::vector<std::future<std::string>> answers;
  std::vector<std::promise<std::string>> promises(50);
  for (std::size_t i = 0; i < promises.size(); ++i) {
    answers.push_back(promises[i].get_future());
    const json message = {{"token", "secret"}, {"cmd", "plugin:sql|load"}, {"args", {{"db", std::to_string(i)}}}};
    bridge_.handle({"main", true}, message.dump(), [&promises, i](std::string e) { promises[i].set_value(std::move(e)); });
  }
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(json::parse(answers[i].get())["value"]["db"], std::to_string(i));
  }
}

// The calling thread (the window's main thread) only hands the text over:
// reading, admitting and refusing happen on a worker, whatever the message.
TEST_F(BridgeTest, MessagesAreReadAndAnsweredOffTheCallingThread) {
  // 4 << 20 is 4,194,304 bytes: even a message this large is not read on the calling thread.
  const std::string large(4 << 20, 'x');
  const std::vector<std::string> messages = {
      "not json",
      R"({"token":"wrong","cmd":"plugin:sql|load","args":{"db":"x"}})",
      R"({"token":"secret","cmd":"plugin:window|set_title","args":{}})",
      R"({"token":"secret","cmd":"plugin:sql|load","args":{"db":5}})",
      R"({"token":"secret","cmd":"plugin:sql|load","args":{"db":"x"}})",
      R"({"token":"secret","cmd":"plugin:sql|load","args":{"db":")" + large + R"("}})",
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message.substr(0, 60));
    std::promise<std::thread::id> answered_on;
    // The callback records the id of the thread it runs on. A different id from this thread shows
    // handle did not answer inline.
    bridge_.handle({"main", true}, message, [&answered_on](std::string) { answered_on.set_value(std::this_thread::get_id()); });
    EXPECT_NE(answered_on.get_future().get(), std::this_thread::get_id());
  }
}

// Shutdown: after close() nothing new runs, and the wait covers exactly the
// calls admitted before it.
TEST(BridgeShutdown, RefusesNewCallsAndWaitsForAdmittedOnes) {
  // A shared_future lets the handler copy the gate by value and wait on it from a worker.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Counts handler runs. The final check of 1 shows that the call made after close() never reached
  // the handler.
  std::atomic<int> runs = 0;
  const auto held = [released, &runs](const json&) -> CommandResult {
    ++runs;
    released.wait();
    return JsonText{"true"};
  };
  PermissionSet permissions;
  permissions.window_label = "main";
  permissions.commands = {"plugin:sql|hold"};
  auto workers = std::make_shared<WorkerPool>(2);
  Bridge bridge(permissions, {{"sql", {{"hold", {}, held}}}}, "secret", workers);
  const std::string message = R"({"token":"secret","cmd":"plugin:sql|hold"})";

  // With no call admitted, even a zero budget succeeds at once.
  EXPECT_TRUE(bridge.wait_for_running(std::chrono::milliseconds(0)));  // nothing admitted yet
  std::promise<std::string> first;
  bridge.handle({"main", true}, message, [&first](std::string e) { first.set_value(std::move(e)); });
  // close() comes after the first call is admitted but while it is blocked or still queued. That
  // call must still complete and answer true.
  bridge.close();
  std::promise<std::string> late;
  bridge.handle({"main", true}, message, [&late](std::string e) { late.set_value(std::move(e)); });
  // The late call is answered with the closing refusal without running, since runs ends at 1.
  EXPECT_EQ(json::parse(late.get_future().get())["error"], kClosingRefusal);

  // The admitted call is still running: a short budget runs out.
  EXPECT_FALSE(bridge.wait_for_running(std::chrono::milliseconds(50)));
  // Opening the gate lets the admitted call finish, so the long wait then succeeds.
  release.set_value();
  EXPECT_TRUE(bridge.wait_for_running(std::chrono::seconds(30)));
  EXPECT_EQ(json::parse(first.get_future().get())["value"], true);
  // Joining the pool ensures every task has ended before runs is read.
  workers->join();
  EXPECT_EQ(runs, 1);
}

// The pool is built with one worker and two waiting places. The first call occupies the worker,
// the next two wait, and any call beyond that is refused at once.
TEST(BridgeQueue, CallsBeyondTheWaitingLimitAreAnsweredAtOnce) {
  // One worker, two places in the queue; the first call holds the worker.
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Only the first call blocks: std::exchange returns true once and leaves false for every later
  // call.
  bool first = true;
  const Handler hold = [&](const json& args) -> CommandResult {
    if (std::exchange(first, false)) {
      started.set_value();
      released.wait();
    }
    return JsonText{args.dump()};
  };
  PermissionSet permissions;
  permissions.window_label = "main";
  permissions.commands = {"plugin:sql|load"};
  const Bridge bridge(permissions, {{"sql", {{"load", {{"db", ArgKind::Text}}, hold}}}}, "secret",
                      std::make_shared<WorkerPool>(1, 2));

  std::vector<std::promise<std::string>> promises(5);
  auto send = [&](std::size_t i) {
    const json message = {{"token", "secret"}, {"cmd", "plugin:sql|load"}, {"args", {{"db", std::to_string(i)}}}};
    bridge.handle({"main", true}, message.dump(), [&promises, i](std::string e) { promises[i].set_value(std::move(e)); });
  };
  send(0);
  // Waiting until call 0 is inside its handler ensures it has left the queue. Calls 1 and 2 then
  // take the two places, and calls 3 and 4 find the queue full.
  started.get_future().wait();
  for (std::size_t i = 1; i < promises.size(); ++i) send(i);
  // Calls 3 and 4 found the queue full and are answered while 0 still runs.
  for (std::size_t i : {3, 4}) {
    const json refused = json::parse(promises[i].get_future().get());
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "call refused: 2 calls are already waiting; call again once some are answered");
  }
  release.set_value();
  // Once released, the held call and the two queued ones all answer with their own db.
  for (std::size_t i : {0, 1, 2}) {
    EXPECT_EQ(json::parse(promises[i].get_future().get())["value"]["db"], std::to_string(i));
  }
  // The queue has room again.
  std::promise<std::string> again;
  auto answer = again.get_future();
  // After the queue drains, a new call is admitted again, so the refusal reflects the current
  // queue length and is not permanent.
  bridge.handle({"main", true}, json{{"token", "secret"}, {"cmd", "plugin:sql|load"}, {"args", {{"db", "a"}}}}.dump(),
                [&again](std::string e) { again.set_value(std::move(e)); });
  EXPECT_EQ(json::parse(answer.get())["ok"], true);
}

// success_envelope places the value text verbatim, compact form included. error_envelope escapes
// quotes and newlines, so parsing the envelope gives back the exact text.
TEST(Envelope, EscapesErrorsAndKeepsValueText) {
  EXPECT_EQ(success_envelope({R"([1,"a"])"}), R"({"ok":true,"value":[1,"a"]})");
  EXPECT_EQ(json::parse(error_envelope("bad \"quote\"\n"))["error"], "bad \"quote\"\n");
  // Invalid UTF-8 in an error text still yields valid JSON.
  EXPECT_TRUE(json::accept(error_envelope("bad \xFF byte")));
}

// nesting_within(text, limit) counts only brackets outside strings. An escaped quote does not end
// the string, so the brackets after it are not counted. "[[[" reaches depth 3 and exceeds 2 even
// though it is unbalanced, while "[[]]" peaks at 2.
TEST(Nesting, CountsBracketsOutsideStrings) {
  EXPECT_TRUE(nesting_within(R"({"a":"[[[[[[[["})", 2));
  EXPECT_TRUE(nesting_within(R"({"a":"\"[[[["})", 2));
  EXPECT_FALSE(nesting_within("[[[", 2));
  EXPECT_TRUE(nesting_within("[[]]", 2));
}

}  // namespace
}  // namespace lumra::bridge

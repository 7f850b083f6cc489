// The deskhost bridge protocol over a fake shell: what each page message does
// and what the page gets back, in order.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bridge_protocol.h"
#include "fake_host.h"

using glowbard::shell::Bridge;
using glowbard::shell::BridgeInvocation;
using glowbard::shell::Delivery;

namespace {

// The shell's ports: a main queue run by hand, threads run at once, a window
// that records what it was asked.
class FakePort : public glowbard::shell::BridgePort, public glowbard::shell::WindowControl {
 public:
  // Emptied by send before each message, so a comparison covers one message only.
  std::vector<Delivery> delivered;
  std::vector<std::string> windowOps;
  bool maximised = false;
  // While this is false Window returns null, which is how the bridge learns that the window has
  // gone.
  bool open = true;
  bool threadsFail = false;

  // Tasks only queue up here and run in posting order once RunMain is called. A test that forgets
  // RunMain sees no deliveries from them.
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  // The work runs to its end before this returns, so whatever it posts is already queued when
  // RunMain starts. With threadsFail set it throws the error std::thread gives when no thread can
  // be created.
  void StartThread(std::function<void()> work) override {
    if (threadsFail)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    work();
  }
  void Deliver(const Delivery& d) override { delivered.push_back(d); }
  WindowControl* Window() override { return open ? this : nullptr; }

  // Runs the main queue until it is empty.
  void RunMain() {
    for (;;) {
      std::function<void()> task;
      {
        // The lock covers only taking the task out. The task itself runs unlocked, because it may
        // call Post, and locking the same std::mutex again on this thread would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  void Minimise() override { windowOps.push_back("minimise"); }
  void ToggleMaximise() override {
    maximised = !maximised;
    windowOps.push_back("toggleMaximise");
  }
  void Maximise() override {
    maximised = true;
    windowOps.push_back("maximise");
  }
  bool IsMaximised() override { return maximised; }
  // Later calls to Window return null, and nothing in this class opens the window again.
  void Close() override {
    windowOps.push_back("close");
    open = false;
  }
  void StartResize(int edge) override { windowOps.push_back("resize " + std::to_string(edge)); }
  void StartMove() override { windowOps.push_back("move"); }
  void GuardClose(bool on) override { windowOps.push_back(on ? "guard" : "unguard"); }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

struct BridgeTest : ::testing::Test {
  // The app is started on the fake host before a test sends its first message.
  BridgeTest() : app(glowbard::NewApp()) { app->startup(&host); }

  // Each message gets a new Bridge, but app and port carry over, so window state left by one
  // message is seen by the next. The queue is run while the bridge still exists, so no task it
  // posted is left to run after its end.
  std::vector<Delivery> send(const std::string& message, bool automation = false) {
    Bridge bridge(*app, automation, port);
    port.delivered.clear();
    bridge.HandleMessage(message);
    port.RunMain();
    return port.delivered;
  }

  // Declared before app, which was handed its address in startup. Members are destroyed in reverse
  // order, so the host outlives the app.
  testutil::FakeHost host;
  std::unique_ptr<glowbard::App> app;
  FakePort port;
};

TEST_F(BridgeTest, CallsRunTheBoundMethodAndResolveWithItsResult) {
  host.answer("/home/u/show.glw");
  // A resolve payload is JSON text, hence the quotes around the path, while the reject payloads
  // below are plain messages.
  EXPECT_EQ(send(R"({"id":"a:1","kind":"call","method":"RequestSavePath","args":[]})"),
            (std::vector<Delivery>{{"resolve", "a:1", R"("/home/u/show.glw")"}}));

  // An empty args list is well formed and fails only on the method's argument count; a missing
  // list or a method that is not a string is malformed. Without the automation switch, emit is
  // refused just like the made-up kind fly.
  const struct {
    const char* message;
    const char* error;
  } rejected[] = {
      {R"({"id":"2","kind":"call","method":"Nope","args":[]})", "unknown method App.Nope"},
      {R"({"id":"2","kind":"call","method":"SaveBinary","args":[]})",
       "App.SaveBinary takes 1 argument(s), got 0"},
      {R"({"id":"2","kind":"call","method":"SaveBinary"})", "malformed call"},
      {R"({"id":"2","kind":"call","method":7,"args":[]})", "malformed call"},
      {R"({"id":"2","kind":"fly"})", R"(unknown request "fly")"},
      {R"({"id":"2","kind":"emit","name":"x","argument":"1"})", R"(unknown request "emit")"},
  };
  for (const auto& r : rejected) {
    EXPECT_EQ(send(r.message), (std::vector<Delivery>{{"reject", "2", r.error}})) << r.message;
  }
}

// An answer needs a string id to go back to, so a numeric id is passed over in silence, as is a
// message without a kind.
TEST_F(BridgeTest, TextsNotFromTheBridgeScriptGetNoAnswer) {
  // The brackets are never closed, so the text is not JSON either. At this depth a parser that
  // recurses for each bracket without a limit could run out of stack.
  std::string deep(100000, '[');
  for (const std::string& text :
       {std::string("not json"), std::string("[]"), std::string(R"({"kind":"call"})"),
        std::string(R"({"id":1,"kind":"call"})"), std::string(R"({"id":"1"})"), std::string(),
        R"({"id":"1","kind":"call","method":"LoadProject","args":)" + deep}) {
    EXPECT_TRUE(send(text).empty()) << text.substr(0, 60);
  }
}

// The rows build on each other and must keep their order: maximise makes the first isMaximised
// answer true, and toggleMaximise then makes the second answer false.
TEST_F(BridgeTest, WindowOperationsActOnTheWindowAndAnswer) {
  const struct {
    const char* message;
    Delivery answer;
    const char* op;
  } cases[] = {
      {R"({"id":"1","kind":"window","op":"minimise"})", {"resolve", "1", "null"}, "minimise"},
      {R"({"id":"1","kind":"window","op":"maximise"})", {"resolve", "1", "null"}, "maximise"},
      {R"({"id":"1","kind":"window","op":"isMaximised"})", {"resolve", "1", "true"}, ""},
      {R"({"id":"1","kind":"window","op":"toggleMaximise"})",
       {"resolve", "1", "null"},
       "toggleMaximise"},
      {R"({"id":"1","kind":"window","op":"isMaximised"})", {"resolve", "1", "false"}, ""},
      {R"({"id":"1","kind":"window","op":"startResize","edge":3})",
       {"resolve", "1", "null"},
       "resize 3"},
      {R"({"id":"1","kind":"window","op":"startResize","edge":9})",
       {"reject", "1", "startResize: edge must be a whole number from 1 to 8"},
       ""},
      {R"({"id":"1","kind":"window","op":"startResize","edge":"2"})",
       {"reject", "1", "startResize: edge must be a whole number from 1 to 8"},
       ""},
      {R"({"id":"1","kind":"window","op":"startMove"})", {"resolve", "1", "null"}, "move"},
      {R"({"id":"1","kind":"window","op":"spin"})",
       {"reject", "1", R"(unknown window operation "spin")"},
       ""},
  };
  for (const auto& c : cases) {
    port.windowOps.clear();
    EXPECT_EQ(send(c.message), std::vector<Delivery>{c.answer}) << c.message;
    // An empty op means the window must not have been touched, which holds for the refused edges
    // and for isMaximised, a pure question.
    EXPECT_EQ(port.windowOps, c.op[0] ? std::vector<std::string>{c.op} : std::vector<std::string>{})
        << c.message;
  }

  // Quit answers first, then closes; a closed window answers nothing more.
  port.windowOps.clear();
  EXPECT_EQ(send(R"({"id":"q","kind":"window","op":"quit"})"),
            (std::vector<Delivery>{{"resolve", "q", "null"}}));
  EXPECT_EQ(port.windowOps, std::vector<std::string>{"close"});
  // The port is still closed from the quit above, so even the new Bridge that send makes delivers
  // nothing.
  EXPECT_TRUE(send(R"({"id":"1","kind":"window","op":"minimise"})").empty());
}

TEST_F(BridgeTest, EventsArriveInOrderAndAutomationCanSendThem) {
  // Uses one Bridge directly, since send would drain the queue after each message and could not
  // show that two waiting events keep their order.
  Bridge bridge(*app, false, port);
  bridge.Emit("upload:status", R"("one")");
  bridge.Emit("upload:status", R"("two")");
  port.RunMain();
  EXPECT_EQ(port.delivered, (std::vector<Delivery>{{"event", "upload:status", R"("one")"},
                                                   {"event", "upload:status", R"("two")"}}));

  // The argument is a string that itself holds JSON, and its text is passed on as it stands. The
  // event is delivered before the answer to the sender. An argument that does not parse, such as a
  // lone brace, gives a rejection and no event.
  EXPECT_EQ(send(R"({"id":"e","kind":"emit","name":"x","argument":"{\"a\":1}"})", true),
            (std::vector<Delivery>{{"event", "x", R"({"a":1})"}, {"resolve", "e", "null"}}));
  EXPECT_EQ(send(R"({"id":"e","kind":"emit","name":"x","argument":"{"})", true),
            (std::vector<Delivery>{{"reject", "e", "the event argument is not JSON"}}));
  EXPECT_EQ(send(R"({"id":"e","kind":"emit","name":"x"})", true),
            (std::vector<Delivery>{{"reject", "e", "malformed emit"}}));
}

TEST_F(BridgeTest, ACallThatCannotStartIsRejected) {
  // StartThread now throws, and the exception has to end as a rejection instead of leaving
  // HandleMessage.
  port.threadsFail = true;
  const auto answer = send(R"({"id":"t","kind":"call","method":"LoadProject","args":[]})");
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].kind, "reject");
  // Only the prefix is compared, because the text after it comes from the system error and differs
  // between libraries.
  EXPECT_EQ(answer[0].payload.rfind("cannot start the call: ", 0), 0u) << answer[0].payload;
}

TEST(BridgeInvocation, PassesTheMethodNamesTheAutomationSwitchAndTheShellVersion) {
  // The raw string needs its js delimiter because the expected text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early. Quotes inside names and
  // versions must come out escaped, or they would end the script's string.
  EXPECT_EQ(BridgeInvocation({"LoadProject", "Save\"X"}, false, "0.1.0 (WebKitGTK 2.44.3)"),
            R"js((["LoadProject","Save\"X"], false, "0.1.0 (WebKitGTK 2.44.3)");)js");
  EXPECT_EQ(BridgeInvocation({}, true, "a\"b"), R"(([], true, "a\"b");)");
}

}  // namespace

// The deskhost bridge's protocol, apart from GTK so that it is tested on its
// own: reading a message the page's bridge script posts, routing it to the
// bound App method or a window operation, and the answers and events that go
// back. The GTK shell provides the ports (main loop, threads, the web view,
// the window); tests provide fakes.
//
// Messages are JSON objects with a string "id" and "kind":
//   {"kind": "call", "method": NAME, "args": [...]}   -> the App method, on a thread of its own
//   {"kind": "window", "op": OP, "edge": 1..8}        -> a window operation, on the main thread
//   {"kind": "emit", "name": NAME, "argument": JSON}  -> an event, with automation only
// Texts that are not such objects did not come from the bridge script and get
// no answer. Each answer is a Delivery: "resolve" (payload: JSON result),
// "reject" (payload: error text); events are "event" deliveries (id: name).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace glowbard::shell {

struct Delivery {
  std::string kind;
  std::string id;
  std::string payload;
  bool operator==(const Delivery& o) const {
    return kind == o.kind && id == o.id && payload == o.payload;
  }
};

// The page function that receives deliveries, called with the arguments
// `kind`, `id` and `payload`.
extern const char* const kReceiveFunctionBody;

// What follows the bridge script's function expression: its call with the
// method names, the automation switch and the shell's version text (shown in
// the page's about dialog), as in `(["LoadProject"], false, "0.1.0");`.
std::string BridgeInvocation(const std::vector<std::string>& methods, bool automation,
                             const std::string& shellVersion);

// The window operations the page may ask for (main thread only).
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void Minimise() = 0;
  virtual void ToggleMaximise() = 0;
  virtual void Maximise() = 0;
  virtual bool IsMaximised() = 0;
  virtual void Close() = 0;
  virtual void StartResize(int edge) = 0;  // 1..8 = n, ne, e, se, s, sw, w, nw
  virtual void StartMove() = 0;
  // While guarded, closing the window from outside (its manager's close, the
  // session ending) does not close it but asks the page with the event
  // "window:close-requested"; the page answers by quitting or not.
  virtual void GuardClose(bool on) = 0;
};

// What the bridge needs from the shell.
class BridgePort {
 public:
  virtual ~BridgePort() = default;
  // Runs `task` on the main thread after everything posted before it; from
  // any thread. Tasks posted after the window has closed may be dropped.
  virtual void Post(std::function<void()> task) = 0;
  // Runs `work` on a new thread; throws std::system_error when none can start.
  virtual void StartThread(std::function<void()> work) = 0;
  // Hands a delivery to the page (main thread).
  virtual void Deliver(const Delivery& delivery) = 0;
  // The window, or null once it has closed (main thread).
  virtual WindowControl* Window() = 0;
};

class Bridge {
 public:
  Bridge(const App& app, bool automation, BridgePort& port)
      : app_(app), automation_(automation), port_(port) {}

  // A message from the page (main thread).
  void HandleMessage(std::string_view text);
  // An event for the page's subscribers (any thread); delivered in order.
  void Emit(const std::string& name, const std::string& argumentJson);

 private:
  void resolve(const std::string& id, const std::string& json);
  void reject(const std::string& id, const std::string& message);
  void startThread(const std::string& id, std::function<void()> work);

  const App& app_;
  const bool automation_;
  BridgePort& port_;
};

}  // namespace glowbard::shell

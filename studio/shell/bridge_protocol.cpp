/*
 * Takes messages from the page, routes them by kind and sends the answers back under the id each
 * message carried. HandleMessage runs on the main thread and does window operations there, while
 * bound methods and emitted events go through startThread. Worker threads never deliver by
 * themselves: they post a task, and that task calls resolve, reject or Deliver on the main thread.
 * Tasks and threads hold a bare pointer to the bridge, so it must outlive them.
 */
#include "bridge_protocol.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <exception>

#include "bindings.h"
#include "json_parse.h"
#include "json_text.h"

namespace glowbard::shell {
namespace {

using platform::JsonString;

// `msg` must be an object. The key is looked up first because RapidJSON's operator[] asserts on a
// missing member.
bool hasString(const rapidjson::Value& msg, const char* key) {
  return msg.HasMember(key) && msg[key].IsString();
}

// The length is passed along so that a text with a zero character inside is not cut short there.
std::string stringOf(const rapidjson::Value& v) {
  return std::string(v.GetString(), v.GetStringLength());
}

}  // namespace

const char* const kReceiveFunctionBody =
    "if (window.__deskhostReceive) window.__deskhostReceive(kind, id, payload);";

std::string BridgeInvocation(const std::vector<std::string>& methods, bool automation,
                             const std::string& shellVersion) {
  std::string names = "[";
  for (size_t i = 0; i < methods.size(); ++i) {
    if (i > 0) names += ',';
    platform::AppendJsonString(names, methods[i]);
  }
  names += ']';
  std::string call = "(" + names + ", " + (automation ? "true" : "false") + ", ";
  platform::AppendJsonString(call, shellVersion);
  return call + ");";
}

void Bridge::resolve(const std::string& id, const std::string& json) {
  port_.Deliver({"resolve", id, json});
}

void Bridge::reject(const std::string& id, const std::string& message) {
  port_.Deliver({"reject", id, message});
}

// Name and argument are copied into the task, since the caller may be gone when it runs. Events
// reach the page in the order of their posts.
void Bridge::Emit(const std::string& name, const std::string& argumentJson) {
  port_.Post([this, name, argumentJson] { port_.Deliver({"event", name, argumentJson}); });
}

// Must be called on the main thread, because a failed start is answered from here directly. The
// catch covers only the start: an exception thrown inside `work` arises on the other thread and
// does not come here.
void Bridge::startThread(const std::string& id, std::function<void()> work) {
  try {
    port_.StartThread(std::move(work));
  } catch (const std::exception& ex) {
    reject(id, std::string("cannot start the call: ") + ex.what());
  }
}

void Bridge::HandleMessage(std::string_view text) {
  rapidjson::Document msg;
  std::string error;
  // The order matters: the members may be looked up only once the text has parsed and proved to be
  // an object.
  if (!platform::ParseJson(text, msg, error) || !msg.IsObject() || !hasString(msg, "id") ||
      !hasString(msg, "kind")) {
    return;  // not from the bridge script
  }
  const std::string id = stringOf(msg["id"]);
  const std::string kind = stringOf(msg["kind"]);

  if (kind == "call") {
    if (!hasString(msg, "method") || !msg.HasMember("args")) {
      reject(id, "malformed call");
      return;
    }
    const std::string method = stringOf(msg["method"]);
    // The arguments go back to text because CallBoundMethod takes JSON text, and `msg` ends with
    // this function while the thread runs on. Only their presence is checked here, not that they
    // are an array.
    rapidjson::StringBuffer args;
    rapidjson::Writer<rapidjson::StringBuffer> w(args);
    msg["args"].Accept(w);
    const std::string argsJson(args.GetString(), args.GetSize());
    startThread(id, [this, id, method, argsJson] {
      const CallResult r = CallBoundMethod(app_, method, argsJson);
      port_.Post([this, id, r] {
        if (r.ok) {
          resolve(id, r.json);
        } else {
          reject(id, r.error);
        }
      });
    });
    return;
  }

  if (kind == "window") {
    WindowControl* window = port_.Window();
    // With the window gone the request gets no answer, neither resolve nor reject.
    if (window == nullptr) return;
    const std::string op = hasString(msg, "op") ? stringOf(msg["op"]) : "";
    if (op == "minimise") {
      window->Minimise();
    } else if (op == "toggleMaximise") {
      window->ToggleMaximise();
    } else if (op == "maximise") {
      window->Maximise();
    } else if (op == "isMaximised") {
      resolve(id, window->IsMaximised() ? "true" : "false");
      return;
    } else if (op == "quit") {
      // The answer goes first; the window closes once it is on its way.
      resolve(id, "null");
      // The window is asked for again when the task runs, as it may have closed in the meantime.
      port_.Post([this] {
        if (WindowControl* w = port_.Window()) w->Close();
      });
      return;
    } else if (op == "startResize") {
      // IsInt comes before GetInt, so 2.5 or "3" is refused without being read as a number; 0 and
      // 9 fail the range, 1 and 8 pass.
      const bool valid = msg.HasMember("edge") && msg["edge"].IsInt() &&
                         msg["edge"].GetInt() >= 1 && msg["edge"].GetInt() <= 8;
      if (!valid) {
        reject(id, "startResize: edge must be a whole number from 1 to 8");
        return;
      }
      window->StartResize(msg["edge"].GetInt());
    } else if (op == "startMove") {
      window->StartMove();
    } else if (op == "guardClose") {
      // A missing or non-boolean "on" counts as false and lifts the guard.
      window->GuardClose(msg.HasMember("on") && msg["on"].IsBool() && msg["on"].GetBool());
    } else {
      reject(id, "unknown window operation " + JsonString(op));
      return;
    }
    // Operations that have no result of their own and did not return above are answered here.
    resolve(id, "null");
    return;
  }

  // Without automation an emit falls through to the rejection at the end, like any unknown kind.
  if (kind == "emit" && automation_) {
    if (!hasString(msg, "name") || !hasString(msg, "argument")) {
      reject(id, "malformed emit");
      return;
    }
    const std::string name = stringOf(msg["name"]);
    const std::string argument = stringOf(msg["argument"]);
    // Parsed only as a check; the page is sent the original text.
    rapidjson::Document check;
    if (!platform::ParseJson(argument, check, error)) {
      reject(id, "the event argument is not JSON");
      return;
    }
    // From a worker thread, as the back end's own events are sent.
    startThread(id, [this, id, name, argument] {
      // Emit posts its event before the answer is posted, so the page sees the event first.
      Emit(name, argument);
      port_.Post([this, id] { resolve(id, "null"); });
    });
    return;
  }
  reject(id, "unknown request " + JsonString(kind));
}

}  // namespace glowbard::shell

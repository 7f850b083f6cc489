/*
 * Turns a method name and a JSON array of arguments into a call on the App and returns the result
 * as JSON text. One static table holds each method's name, its parameter types and a lambda that
 * makes the call. CallBoundMethod finds the row, parses the array, checks the number and then the
 * type of the arguments, and only then runs the lambda. The lambdas read their arguments through
 * Args, which checks nothing itself and relies on that order.
 */
#include "bindings.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <functional>
#include <map>

#include "json_parse.h"
#include "json_text.h"

namespace glowbard {
namespace {

// The two shapes an argument can have. A new one needs a case in matches and typeName and an
// accessor in Args.
enum class ArgType { String, StringMap };

// Arguments checked against a method's signature before it is called.
class Args {
 public:
  // Holds a reference, not a copy: the parsed document must outlive this object.
  explicit Args(const rapidjson::Value& array) : array_(array) {}
  // The index and type must already have been checked, since rapidjson's accessors only assert
  // them. The explicit length keeps a text with an embedded null character whole.
  std::string str(rapidjson::SizeType i) const {
    return std::string(array_[i].GetString(), array_[i].GetStringLength());
  }
  // Assignment through the index operator means that when a name occurs twice in the object, the
  // later value wins.
  std::map<std::string, std::string> map(rapidjson::SizeType i) const {
    std::map<std::string, std::string> out;
    for (auto it = array_[i].MemberBegin(); it != array_[i].MemberEnd(); ++it) {
      out[std::string(it->name.GetString(), it->name.GetStringLength())] =
          std::string(it->value.GetString(), it->value.GetStringLength());
    }
    return out;
  }

 private:
  const rapidjson::Value& array_;
};

// A row of the table. The indexes that `call` reads must lie within `params` and agree with its
// types, because only `params` is checked before the call.
struct Binding {
  const char* name;
  std::vector<ArgType> params;
  std::function<std::string(const App&, const Args&)> call;  // returns JSON text
};

// Built on first use and never changed, so pointers to its rows stay valid. Results that are plain
// text go through JsonString or they would not be JSON; methods that already answer JSON text,
// such as VideoExportBegin or the journal's List, are passed on as they are, since wrapping them
// would quote them a second time.
const std::vector<Binding>& bindings() {
  static const std::vector<Binding> table = {
      {"RequestSavePath",
       {},
       [](const App& a, const Args&) { return platform::JsonString(a.RequestSavePath()); }},
      {"SaveBinary",
       {ArgType::String},
       [](const App& a, const Args& x) { return platform::JsonString(a.SaveBinary(x.str(0))); }},
      {"SaveBinaryData",
       {ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.SaveBinaryData(x.str(0)));
       }},
      {"SaveTextFile",
       {ArgType::String, ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.SaveTextFile(x.str(0), x.str(1)));
       }},
      {"SaveProjectToPath",
       {ArgType::String, ArgType::String, ArgType::StringMap},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.SaveProjectToPath(x.str(0), x.str(1), x.map(2)));
       }},
      {"LoadProject", {}, [](const App& a, const Args&) { return ToJSON(a.LoadProject()); }},
      {"TakeOpenRequest",
       {},
       [](const App& a, const Args&) { return ToJSON(a.TakeOpenRequest()); }},
      {"LoadRequestedProject",
       {ArgType::String},
       [](const App& a, const Args& x) { return ToJSON(a.LoadRequestedProject(x.str(0))); }},
      {"GetPicoConnectionStatus",
       {},
       [](const App& a, const Args&) { return ToJSON(a.GetPicoConnectionStatus()); }},
      {"UploadToPico",
       {ArgType::String},
       [](const App& a, const Args& x) { return platform::JsonString(a.UploadToPico(x.str(0))); }},
      {"KeepBackup",
       {ArgType::String},
       [](const App& a, const Args& x) { return platform::JsonString(a.KeepBackup(x.str(0))); }},
      // Video export (video_export.cpp): frames and samples as base64 texts.
      {"VideoExportFormats", {}, [](const App& a, const Args&) { return a.VideoExportFormats(); }},
      {"VideoExportBegin",
       {ArgType::String},
       [](const App& a, const Args& x) { return a.VideoExportBegin(x.str(0)); }},
      {"VideoExportFrame",
       {ArgType::String, ArgType::String, ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.VideoExportFrame(x.str(0), x.str(1), x.str(2)));
       }},
      {"VideoExportFinish",
       {ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.VideoExportFinish(x.str(0)));
       }},
      {"VideoExportCancel",
       {ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.VideoExportCancel(x.str(0)));
       }},
      {"TakeVideoBatch", {}, [](const App& a, const Args&) { return a.TakeVideoBatch(); }},
      {"ReadProjectFile",
       {ArgType::String},
       [](const App& a, const Args& x) { return ToJSON(a.ReadProjectFile(x.str(0))); }},
      {"VideoBatchReport",
       {ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.VideoBatchReport(x.str(0)));
       }},
      {"VideoBatchDone",
       {ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.VideoBatchDone(x.str(0)));
       }},
      // Recovery journals: texts in, "OK" / "Error: …" or {text, error} out.
      {"JournalList", {}, [](const App& a, const Args&) { return a.recovery().List(); }},
      {"JournalAppend",
       {ArgType::String, ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.recovery().Append(x.str(0), x.str(1)));
       }},
      {"JournalReplace",
       {ArgType::String, ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.recovery().Replace(x.str(0), x.str(1)));
       }},
      {"JournalRead",
       {ArgType::String},
       [](const App& a, const Args& x) { return a.recovery().Read(x.str(0)); }},
      {"JournalRemove",
       {ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.recovery().Remove(x.str(0)));
       }},
      {"JournalPutAudio",
       {ArgType::String, ArgType::String, ArgType::String},
       [](const App& a, const Args& x) {
         return platform::JsonString(a.JournalPutAudio(x.str(0), x.str(1), x.str(2)));
       }},
      {"ReleaseAudio",
       {ArgType::String},
       [](const App& a, const Args& x) { return platform::JsonString(a.ReleaseAudio(x.str(0))); }},
      {"JournalGetAudio",
       {ArgType::String, ArgType::String},
       [](const App& a, const Args& x) { return a.recovery().GetAudio(x.str(0), x.str(1)); }},
  };
  return table;
}

// Worded to follow "must be" in the error text of CallBoundMethod.
const char* typeName(ArgType t) {
  return t == ArgType::String ? "a string" : "an object of strings";
}

// An empty object passes as a StringMap; one value that is not a string, null included, fails the
// whole argument.
bool matches(const rapidjson::Value& v, ArgType t) {
  if (t == ArgType::String) return v.IsString();
  if (!v.IsObject()) return false;
  for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
    if (!it->value.IsString()) return false;
  }
  return true;
}

}  // namespace

// The order is that of the table's rows.
std::vector<std::string> BoundMethodNames() {
  std::vector<std::string> names;
  for (const Binding& b : bindings()) names.emplace_back(b.name);
  return names;
}

CallResult CallBoundMethod(const App& app, std::string_view method,
                           std::string_view argumentsJson) {
  CallResult r;
  const Binding* binding = nullptr;
  for (const Binding& b : bindings()) {
    if (method == b.name) {
      binding = &b;
      break;
    }
  }
  // Tested before the arguments are parsed, so an unknown name is reported even when the arguments
  // are malformed too.
  if (binding == nullptr) {
    r.error = "unknown method App." + std::string(method);
    return r;
  }
  rapidjson::Document doc;
  std::string parseError;
  // Malformed JSON and valid JSON that is no array give the same message; the parser's own text is
  // not passed on. A method without parameters still needs "[]".
  if (!platform::ParseJson(argumentsJson, doc, parseError) || !doc.IsArray()) {
    r.error = "App." + std::string(method) + ": arguments must be a JSON array";
    return r;
  }
  // The count has to match before the loop below, which uses the same index for `doc` and
  // `params`. SaveTextFile with ["a"] gives "App.SaveTextFile takes 2 argument(s), got 1".
  if (doc.Size() != binding->params.size()) {
    r.error = "App." + std::string(method) + " takes " + std::to_string(binding->params.size()) +
              " argument(s), got " + std::to_string(doc.Size());
    return r;
  }
  for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
    // Stops at the first argument that does not fit and counts from one: ["a", 5] for SaveTextFile
    // reports argument 2.
    if (!matches(doc[i], binding->params[i])) {
      r.error = "App." + std::string(method) + ": argument " + std::to_string(i + 1) + " must be " +
                typeName(binding->params[i]);
      return r;
    }
  }
  // `doc` lives until this function returns, which covers the reference held by Args. `ok` becomes
  // true whatever the method answers, because its own failures are part of `json`.
  r.json = binding->call(app, Args(doc));
  r.ok = true;
  return r;
}

}  // namespace glowbard

/*
 * Turns a project document or data from the page into a file the user picks, and passes upload
 * news to the page. The exports share one path: the content is compiled, decoded or checked first,
 * then the save dialog asks for a place, then the bytes are written atomically. Failures and
 * cancelled dialogs come back as result text. Dialogs and events go through the host pointer that
 * startup stores; before that, events are dropped and dialogs answer with an error.
 */
#include "app.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>

#include "base64.h"
#include "bingen.h"
#include "files.h"
#include "json_text.h"
#include "system_clock.h"

namespace glowbard {

const SaveDialogOptions kProjectSaveDialog{
    "Save Project", "myshow.glw", {"Glowbard Project (*.glw)", "*.glw"}};
const SaveDialogOptions kBinarySaveDialog{
    "Export Show Binary", "show.bin", {"Binary Files (*.bin)", "*.bin"}};

std::string ToJSON(const UploadManualEject& value) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("drive");
  w.String(value.Drive.c_str(), static_cast<rapidjson::SizeType>(value.Drive.size()));
  w.Key("reason");
  w.String(value.Reason.c_str(), static_cast<rapidjson::SizeType>(value.Reason.size()));
  w.EndObject();
  // The writer escapes control characters, so the buffer has no raw zero byte that could cut this
  // C-string copy short.
  return buf.GetString();
}

std::unique_ptr<App> NewApp(platform::DeviceServices devices, std::string recoveryFolder) {
  return std::make_unique<App>(std::move(devices), std::move(recoveryFolder));
}

App::App(platform::DeviceServices devices, std::string recoveryFolder)
    : devices_(std::move(devices)), recovery_(std::move(recoveryFolder)) {
  // Only the clock and the tasks get a fallback; volumes and serial ports left out by the caller
  // stay null.
  if (!devices_.clock) devices_.clock = std::make_shared<platform::SystemClock>();
  if (!devices_.tasks) devices_.tasks = std::make_shared<platform::ThreadTasks>();
}

// The release store pairs with the acquire load in context(), so a thread that sees the pointer
// also sees the host as set up before this call. The App does not own the host.
void App::startup(HostContext* context) { context_.store(context, std::memory_order_release); }

void App::emitUploadStatus(const std::string& text) const {
  HostContext* ctx = context();
  if (ctx == nullptr || text.empty()) return;
  ctx->Emit("upload:status", platform::JsonString(text));
}

void App::emitUploadManualEject(const UploadManualEject& payload) const {
  HostContext* ctx = context();
  if (ctx == nullptr) return;
  ctx->Emit("upload:manual-eject", ToJSON(payload));
}

DialogAnswer App::saveDialog(const SaveDialogOptions& options) const {
  HostContext* ctx = context();
  if (ctx == nullptr) return {"", "the window is not ready"};
  return ctx->SaveFileDialog(options);
}

// On failure only the error is set, leaving no bytes and a count of 0, so callers must test ok()
// first.
GeneratedShow App::generateBinaryBytes(std::string_view projectJson) const {
  bingen::Outcome out = bingen::GenerateFromJSON(projectJson);
  GeneratedShow show;
  if (!out.ok()) {
    show.error = out.error;
    return show;
  }
  show.Bytes = std::move(out.result.Bytes);
  show.EventCount = out.result.EventCount;
  return show;
}

std::string App::RequestSavePath() const {
  DialogAnswer answer = saveDialog(kProjectSaveDialog);
  // A dialog failure is folded into the empty path, so the page cannot tell it from a cancel.
  return answer.error.empty() ? answer.path : "";
}

std::string App::SaveBinary(const std::string& projectJson) const {
  // Compiling comes before the dialog, so a document that fails never makes the user choose a
  // file.
  GeneratedShow show = generateBinaryBytes(projectJson);
  if (!show.ok()) return "Error: " + show.error;

  DialogAnswer answer = saveDialog(kBinarySaveDialog);
  if (!answer.error.empty() || answer.path.empty()) return "Export cancelled";

  std::string error;
  if (!platform::WriteFileAtomic(answer.path, show.Bytes, error)) {
    return "Error saving file: " + error;
  }
  return "Success! Exported " + std::to_string(show.EventCount) + " events to " + answer.path;
}

std::string App::SaveBinaryData(const std::string& base64) const {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!platform::DecodeBase64(base64, bytes, error)) {
    return "Error decoding binary data: " + error;
  }
  DialogAnswer answer = saveDialog(kBinarySaveDialog);
  if (!answer.error.empty() || answer.path.empty()) return "Cancelled";

  if (!platform::WriteFileAtomic(answer.path, bytes, error)) {
    return "Error saving file: " + error;
  }
  return "OK";
}

namespace {

// The page names the suggestion only: its last path element, and one of the
// two export types, so the call cannot pick a folder or a kind of file.
struct TextExportKind {
  const char* extension;
  FileFilter filter;
};
const TextExportKind kTextExportKinds[] = {
    {".json", {"JSON Files (*.json)", "*.json"}},
    {".csv", {"CSV Files (*.csv)", "*.csv"}},
};

// Cuts at the last slash of either kind: "a/b\c.csv" gives "c.csv". A name ending in a slash gives
// "", which SaveTextFile then refuses for lack of an extension.
std::string baseName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Only the text is lowered, so the suffix must be lower case already: "DATA.CSV" matches ".csv".
// The unsigned char cast keeps negative char values out of tolower, where they are undefined.
bool endsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char c = text[text.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string App::SaveTextFile(const std::string& fileName, const std::string& text) const {
  const std::string name = baseName(fileName);
  const TextExportKind* kind = nullptr;
  for (const TextExportKind& k : kTextExportKinds) {
    if (endsWithNoCase(name, k.extension)) kind = &k;
  }
  if (kind == nullptr) return "Error: exports are .json or .csv files";

  DialogAnswer answer = saveDialog({"Export Inspector Data", name, kind->filter});
  if (!answer.error.empty() || answer.path.empty()) return "Cancelled";

  std::string error;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  if (!platform::WriteFileAtomic(answer.path, data, text.size(), error)) {
    return "Error saving file: " + error;
  }
  return "OK";
}

}  // namespace glowbard

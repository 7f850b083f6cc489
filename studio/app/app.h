// App: the one object whose methods the page calls through the desktop bridge.
// It holds only the shell context stored by `startup`; every method starts from
// nothing and reports failures inside its result text.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "project_files.h"

namespace glowbard {

// Payload of "upload:manual-eject".
struct UploadManualEject {
  std::string Drive;
  std::string Reason;
};
std::string ToJSON(const UploadManualEject& value);

// Result of the generator as the back end sees it.
struct GeneratedShow {
  std::vector<uint8_t> Bytes;
  uint64_t EventCount = 0;
  std::string error;  // the generator's failure; empty on success
  bool ok() const { return error.empty(); }
};

// Dialog settings used by the methods below.
extern const SaveDialogOptions kProjectSaveDialog;  // "Save Project", myshow.glw
extern const SaveDialogOptions kBinarySaveDialog;   // "Export Show Binary", show.bin

class App {
 public:
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Stores the shell context. Called once by the shell before the page runs.
  void startup(HostContext* context);
  HostContext* context() const { return context_.load(std::memory_order_acquire); }

  // Events for the page; nothing is sent before startup, nor an empty text.
  void emitUploadStatus(const std::string& text) const;
  void emitUploadManualEject(const UploadManualEject& payload) const;

  // ---- methods the page calls ----
  // The project path chosen in the save dialog; "" when cancelled or failed.
  std::string RequestSavePath() const;
  // Compiles the document and saves show.bin where the user chooses.
  std::string SaveBinary(const std::string& projectJson) const;
  // Saves show.bin bytes compiled by the page, given as padded standard base64.
  std::string SaveBinaryData(const std::string& base64) const;
  // Writes the project archive (.glw) to `path`: "Saved" or a failure text
  // (project_files.cpp).
  std::string SaveProjectToPath(const std::string& path, const std::string& projectJson,
                                const std::map<std::string, std::string>& audioFiles) const;
  // Lets the user pick a .glw archive and reads it (project_files.cpp).
  LoadResponse LoadProject() const;

  // ---- back-end helpers ----
  GeneratedShow generateBinaryBytes(std::string_view projectJson) const;

 private:
  DialogAnswer saveDialog(const SaveDialogOptions& options) const;
  std::atomic<HostContext*> context_{nullptr};
};

// Makes an App with an empty context.
std::unique_ptr<App> NewApp();

}  // namespace glowbard

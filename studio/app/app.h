// App: the one object whose methods the page calls through the desktop bridge.
// It holds only the shell context stored by `startup`; every method starts from
// nothing and reports failures inside its result text.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices.h"
#include "host.h"
#include "project_files.h"
#include "recovery.h"

namespace glowbard {

// Payload of "upload:manual-eject".
struct UploadManualEject {
  std::string Drive;
  std::string Reason;
};
std::string ToJSON(const UploadManualEject& value);

// Result of GetPicoConnectionStatus: what is attached, taken fresh on each call.
struct PicoConnectionStatus {
  bool Connected = false;
  std::string Mode = "NONE";  // NONE, BOOTLOADER, USB, SERIAL, USB+SERIAL
  std::string USBDrive;       // volume root with a trailing "/", "" when none
  std::string SerialPort;     // port name, "" when none
  bool SerialPortLocked = false;
};
std::string ToJSON(const PicoConnectionStatus& value);

// Result of the generator as the back end sees it.
struct GeneratedShow {
  std::vector<uint8_t> Bytes;
  uint64_t EventCount = 0;
  std::string error;  // the generator's failure; empty on success
  bool ok() const { return error.empty(); }
};

// A project file handed to the program from outside (its command line, or a
// later launch while it runs), as the page sees it: `Id` 0 when there is none.
struct OpenRequest {
  uint64_t Id = 0;
  std::string Name;  // the file's name, for the page's question
};
std::string ToJSON(const OpenRequest& value);

// Dialog settings used by the methods below.
extern const SaveDialogOptions kProjectSaveDialog;  // "Save Project", myshow.glw
extern const SaveDialogOptions kBinarySaveDialog;   // "Export Show Binary", show.bin

class App {
 public:
  // Without device services the App finds no volume and no serial port.
  // `recoveryFolder` "" keeps the journals in the user's state folder.
  explicit App(platform::DeviceServices devices = {}, std::string recoveryFolder = "");
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Stores the shell context. Called once by the shell before the page runs.
  void startup(HostContext* context);
  HostContext* context() const { return context_.load(std::memory_order_acquire); }

  // Events for the page; nothing is sent before startup, nor an empty text.
  void emitUploadStatus(const std::string& text) const;
  void emitUploadManualEject(const UploadManualEject& payload) const;
  // What an upload sends, once it is compiled ("upload:summary", pico.cpp).
  void emitUploadSummary(const std::vector<uint8_t>& showBytes) const;
  // Keeps `path` as the one pending open request (a newer one replaces it) and
  // tells the page with "project:open-request" (open_requests.cpp).
  void requestOpen(const std::string& path);

  // ---- methods the page calls ----
  // The project path chosen in the save dialog; "" when cancelled or failed.
  std::string RequestSavePath() const;
  // Compiles the document and saves show.bin where the user chooses.
  std::string SaveBinary(const std::string& projectJson) const;
  // Saves show.bin bytes compiled by the page, given as padded standard base64.
  std::string SaveBinaryData(const std::string& base64) const;
  // Saves an export of the binary inspector (.json or .csv text) where the user
  // chooses, suggesting `fileName`: "OK", "Cancelled" or a failure text.
  std::string SaveTextFile(const std::string& fileName, const std::string& text) const;
  // Writes the project archive (.glw) to `path`: "Saved" or a failure text
  // (project_files.cpp).
  std::string SaveProjectToPath(const std::string& path, const std::string& projectJson,
                                const std::map<std::string, std::string>& audioFiles) const;
  // Lets the user pick a .glw archive and reads it (project_files.cpp).
  LoadResponse LoadProject() const;
  // Takes the pending open request: the page holds it from now on, and no
  // later call sees it again (open_requests.cpp).
  OpenRequest TakeOpenRequest() const;
  // Reads the archive of the request taken with this id (decimal), as
  // LoadProject reads the chosen file; "Cancelled" for any other id.
  LoadResponse LoadRequestedProject(const std::string& id) const;
  // One snapshot of the attached Pico: drive, serial port, port lock (pico.cpp).
  PicoConnectionStatus GetPicoConnectionStatus() const;
  // Compiles the document, writes show.bin to the Pico's drive and asks the
  // device to reload it; progress goes out as "upload:status" (pico.cpp).
  std::string UploadToPico(const std::string& projectJson) const;
  // Keeps the project file at `path` as it is now beside it as "PATH.bak"
  // (one generation) before it is first overwritten by auto-save: "OK" (also
  // when there is no file yet) or a failure text (project_files.cpp).
  std::string KeepBackup(const std::string& path) const;
  // The page's recovery journals (recovery.h).
  const RecoveryStore& recovery() const { return recovery_; }

  // ---- back-end helpers ----
  GeneratedShow generateBinaryBytes(std::string_view projectJson) const;

 private:
  DialogAnswer saveDialog(const SaveDialogOptions& options) const;
  std::string serialReset(const std::string& target) const;
  LoadResponse readProject(const std::string& path) const;

  // Open requests: the pending one and the one the page has taken.
  struct PathRequest {
    uint64_t id = 0;
    std::string path;
  };
  mutable std::mutex requestsMutex_;
  uint64_t lastRequestId_ = 0;
  mutable PathRequest pending_;
  mutable PathRequest taken_;
  std::atomic<HostContext*> context_{nullptr};
  platform::DeviceServices devices_;
  RecoveryStore recovery_;
};

// Makes an App with an empty context.
std::unique_ptr<App> NewApp(platform::DeviceServices devices = {}, std::string recoveryFolder = "");

}  // namespace glowbard

// App: the one object whose methods the page calls through the desktop bridge.
// It holds only the shell context stored by `startup`; every method starts from
// nothing and reports failures inside its result text.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio_store.h"
#include "devices.h"
#include "host.h"
#include "project_files.h"
#include "recovery.h"
#include "video_export.h"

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

// A batch of video exports asked for on the command line (--export-video):
// each input project goes to its output file with the same options.
struct VideoBatch {
  struct File {
    std::string input;
    std::string output;
  };
  std::vector<File> files;
  std::string size = "1920x1080";
  int fps = 30;
  std::string view = "track";
  std::string format = "webm";
};

// Applies a frame change to `picture` (RGBA, 4 bytes a pixel): little-endian
// 32-bit words, pairs (skip, count) each followed by `count` pixels, skipped
// pixels left as they are. False, with `picture` partly changed, for a change
// that does not fit the picture.
bool ApplyFrameDelta(const uint8_t* delta, size_t size, std::vector<uint8_t>& picture);

// Reads the command line of a batch export (the words after --export-video):
// INPUT... [-o FILE-OR-FOLDER] [--size WxH] [--fps N] [--view track|field]
// [--format webm|mp4]. One input may go to a file; several go to a folder
// (existing), each named after its input; without -o each goes beside its
// input. `isFolder` tells whether a path is an existing folder. On a mistake
// returns false with a message for the user.
bool ParseVideoBatch(const std::vector<std::string>& words,
                     const std::function<bool(const std::string&)>& isFolder, VideoBatch& batch,
                     std::string& error);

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
  // (project_files.cpp). Audio values are data URLs, or addresses of the audio
  // store as a load answered them; an address it no longer holds fails the save.
  std::string SaveProjectToPath(const std::string& path, const std::string& projectJson,
                                const std::map<std::string, std::string>& audioFiles) const;
  // Lets the user pick a .glw archive and reads it (project_files.cpp). Its
  // audio is kept in the audio store; the answer gives each file's address.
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
  // ---- video export (video_export.cpp) ----
  // The formats the installed encoders can write, as a JSON list ("webm", "mp4").
  std::string VideoExportFormats() const;
  // Starts an export: `settingsJson` {width, height, fps, format, name, path};
  // without a path the save dialog asks, suggesting `name`. Answers JSON
  // {status: "ok", id, path} | {status: "cancelled"} | {status: "error", message}.
  std::string VideoExportBegin(const std::string& settingsJson) const;
  // The next frame as its change from the one before (ApplyFrameDelta) and its
  // samples (float32 stereo, little-endian), both base64: "OK" or a failure
  // text; a failure ends the export and removes its file.
  std::string VideoExportFrame(const std::string& id, const std::string& deltaBase64,
                               const std::string& pcmBase64) const;
  // Completes the file and puts it in place: "OK" or a failure text.
  std::string VideoExportFinish(const std::string& id) const;
  // Stops the export and leaves no file: "OK".
  std::string VideoExportCancel(const std::string& id) const;
  // Command-line batch: the job ({files: [{input, output}], options}) once,
  // then {files: []}; reading an input of the job; one outcome line per file
  // (printed); the end, with the exit status "0" or "1".
  std::string TakeVideoBatch() const;
  LoadResponse ReadProjectFile(const std::string& path) const;
  std::string VideoBatchReport(const std::string& outcomeJson) const;
  std::string VideoBatchDone(const std::string& status) const;
  // Set by the program before the page runs.
  void setVideoEncoders(std::shared_ptr<VideoEncoders> encoders) {
    encoders_ = std::move(encoders);
  }
  void setVideoBatch(VideoBatch batch, std::function<void(const std::string&)> print,
                     std::function<void(int)> done);

  // The page's recovery journals (recovery.h).
  const RecoveryStore& recovery() const { return recovery_; }
  // RecoveryStore::PutAudio, with an address of the audio store kept as the
  // data URL of what it names.
  std::string JournalPutAudio(const std::string& id, const std::string& hash,
                              const std::string& text) const;
  // The audio the page refers to by address (audio_store.h); the shell serves it.
  AudioStore& audio() const { return audio_; }
  // The page has dropped the audio at this address: "OK".
  std::string ReleaseAudio(const std::string& uri) const;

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
  mutable AudioStore audio_;

  // Video exports under way, by id, and the command-line batch.
  struct VideoSession;
  std::shared_ptr<VideoEncoders> encoders_;
  mutable std::mutex videoMutex_;
  mutable uint64_t lastVideoId_ = 0;
  mutable std::map<uint64_t, std::shared_ptr<VideoSession>> videoSessions_;
  std::shared_ptr<VideoSession> videoSession(const std::string& id) const;
  void endVideoSession(const std::string& id) const;
  VideoBatch batch_;
  mutable bool batchTaken_ = false;
  std::function<void(const std::string&)> batchPrint_;
  std::function<void(int)> batchDone_;
};

// Makes an App with an empty context.
std::unique_ptr<App> NewApp(platform::DeviceServices devices = {}, std::string recoveryFolder = "");

}  // namespace glowbard

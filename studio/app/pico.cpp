// Device detection and upload: GetPicoConnectionStatus, UploadToPico with its
// serial reset and drive watcher.
//
// Threads: each method runs on the caller's thread (a call from the page runs
// on a thread of its own) and may overlap any other; nothing here is shared
// between calls but the device services. The drive watcher runs as a task of
// its own after UploadToPico has returned and holds only what it captured.
#include "pico.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app.h"
#include "bingen.h"
#include "drive_file.h"

namespace glowbard {
namespace {

using std::chrono::milliseconds;

// Texts of the upload, as the page shows them.
constexpr const char* kGenerating = "Generating show.bin...";
constexpr const char* kLookingForDrive = "Looking for Glowbard USB drive...";
constexpr const char* kSelectDrive = "Select the Glowbard USB drive...";
constexpr const char* kFolderDialogTitle = "Select Glowbard USB Drive (USB MODE)";
constexpr const char* kNoPicoFound = "No Pico found. (Hold CONFIG btn while plugging in?)";
constexpr const char* kScanningPorts = "Scanning for Glowbard serial port (auto-reset)...";
constexpr const char* kResetting = "Resetting Glowbard device via serial...";
constexpr const char* kAutoResetFailed =
    "Auto-reset failed; please safely eject the drive before unplugging.";
// This text and the two below are reasons that serialReset returns; UploadToPico passes them on in
// the manual eject event, not as a status.
constexpr const char* kNoSuitablePorts = "no suitable USB serial ports found";
constexpr const char* kResetFailed = "RESET_FAILED";
// Followed by the port's name, as in "PORT_LOCKED:COM3".
constexpr const char* kPortLockedPrefix = "PORT_LOCKED:";
constexpr const char* kWatcherReason =
    "Device did not disconnect/reload automatically after the reset command.";

// Counted for each port, not for the whole upload.
constexpr int kResetAttempts = 3;
constexpr milliseconds kRetryWait{350};
constexpr milliseconds kSignalWait{250};
constexpr milliseconds kWatchPoll{250};
// With a poll every 250 ms, about 80 looks at the drive before the watcher gives up.
constexpr milliseconds kWatchLimit{20000};

std::string upper(std::string s) {
  // The cast to unsigned char is needed: toupper and tolower are undefined for the negative values
  // a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::string& s) {
  w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
}

// Little-endian: the bytes 10 27 00 00 (hex) read as 10000. The caller must make sure that four
// bytes are there from `at` on. Widening before the shift keeps the top byte out of a sign bit.
uint32_t readU32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// Watches `root` until it goes (the device reloads) or the time is up, when it
// tells the page that the device has to be ejected by hand.
void watchDrive(HostContext* context, std::shared_ptr<platform::Volumes> volumes,
                std::shared_ptr<platform::Clock> clock, std::string root) {
  const platform::Clock::TimePoint deadline = clock->Now() + kWatchLimit;
  while (clock->Now() < deadline) {
    // The drive going away is the expected end, so nothing is reported.
    if (!volumes->Available(root)) return;
    clock->SleepFor(kWatchPoll);
  }
  if (context != nullptr) {
    context->Emit("upload:manual-eject", ToJSON(UploadManualEject{root, kWatcherReason}));
  }
}

}  // namespace

// ---- recognition -------------------------------------------------------------

bool isKnownRP2040VID(const std::string& vid) {
  const size_t first = vid.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return false;
  const size_t last = vid.find_last_not_of(" \t\r\n\f\v");
  // Trimmed and in capitals, a text like " 0x2e8a " becomes "0X2E8A", which contains "2E8A" and
  // matches.
  const std::string v = upper(vid.substr(first, last - first + 1));
  for (const char* known : {"2E8A", "239A", "1B4F", "1209"}) {
    if (contains(v, known)) return true;
  }
  return false;
}

bool isPicoLikeUSBSerialPort(const platform::SerialPortInfo* port) {
  // A port that is not USB is turned down before its texts are looked at. After that a known
  // vendor id is enough, and the product text is only consulted for other vendors.
  if (port == nullptr || !port->usb) return false;
  if (isKnownRP2040VID(port->vendorId)) return true;
  const std::string product = upper(port->product);
  return contains(product, "PICO") || contains(product, "GLOWBARD");
}

// Judges by the wording alone: "Device or resource busy" counts as locked, "No such file or
// directory" does not. The words are in small letters because the text is lowered first.
bool isPortLockedError(const std::string& failure) {
  if (failure.empty()) return false;
  const std::string text = lower(failure);
  for (const char* word : {"access", "denied", "busy", "in use", "cannot access"}) {
    if (contains(text, word)) return true;
  }
  return false;
}

ShowSummary SummariseShow(const std::vector<uint8_t>& bytes) {
  ShowSummary s;
  s.maxEvents = bingen::kMaxEvents;
  // Too short to hold the part before the events: the summary keeps its zeros, with only the
  // maximum filled in.
  if (bytes.size() < bingen::kEventsOffset) return s;
  const uint32_t declared = uint32_t(bytes[6]) | uint32_t(bytes[7]) << 8;
  // Whole records that the bytes have room for. The smaller of this and the declared count is
  // used, so a header that declares 10 events over room for 3 gives 3 and the loop stays inside
  // the data.
  const size_t fit = (bytes.size() - bingen::kEventsOffset) / bingen::kEventSize;
  s.events = static_cast<uint32_t>(std::min<size_t>(declared, fit));
  uint32_t mask[7] = {};
  uint64_t end = 0;
  for (uint32_t k = 0; k < s.events; ++k) {
    const size_t at = bingen::kEventsOffset + bingen::kEventSize * k;
    // Summed in 64 bits, since two 32-bit values can pass the 32-bit range: 4294967000 + 1000 is
    // 4294968000, which is cut to 4294967295 when stored below. Events need not be in order, as
    // the largest end is kept.
    end = std::max<uint64_t>(end, uint64_t(readU32(bytes, at)) + readU32(bytes, at + 4));
    // Each record carries seven mask words in its bytes 20 to 47. Joining them with OR counts a
    // prop once however many events address it: the masks 0011 and 0110 give 0111, three props.
    for (size_t w = 0; w < 7; ++w) mask[w] |= readU32(bytes, at + 20 + 4 * w);
  }
  for (uint32_t word : mask) s.props += static_cast<uint32_t>(std::bitset<32>(word).count());
  s.lengthMs = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
  return s;
}

std::string ToJSON(const ShowSummary& value) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("events");
  w.Uint(value.events);
  w.Key("maxEvents");
  w.Uint(value.maxEvents);
  w.Key("props");
  w.Uint(value.props);
  w.Key("lengthMs");
  w.Uint(value.lengthMs);
  w.EndObject();
  return buf.GetString();
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // Without this an empty folder would give "/" and the name, a path at the root of the file
  // system.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string ToJSON(const PicoConnectionStatus& value) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.StartObject();
  w.Key("connected");
  w.Bool(value.Connected);
  w.Key("mode");
  writeString(w, value.Mode);
  w.Key("usbDrive");
  writeString(w, value.USBDrive);
  w.Key("serialPort");
  writeString(w, value.SerialPort);
  w.Key("serialPortLocked");
  w.Bool(value.SerialPortLocked);
  w.EndObject();
  return buf.GetString();
}

void App::emitUploadSummary(const std::vector<uint8_t>& showBytes) const {
  HostContext* ctx = context();
  // Without a shell context nobody can receive the event, so the show is not summarised either.
  if (ctx == nullptr) return;
  ctx->Emit("upload:summary", ToJSON(SummariseShow(showBytes)));
}

// ---- status ------------------------------------------------------------------

PicoConnectionStatus App::GetPicoConnectionStatus() const {
  PicoConnectionStatus status;
  if (platform::Volumes* volumes = devices_.volumes.get()) {
    // The first volume with a marker decides and ends the scan, unlike the upload, which goes
    // through the whole list and keeps the last match.
    for (const platform::VolumeRoot& v : volumes->List()) {
      if (!volumes->Available(v.root)) continue;
      const char* mode = nullptr;
      // Tested first because an RP2040 bootloader drive also holds an INDEX.HTM and would
      // otherwise pass for the upload drive.
      if (volumes->HasFile(v.root, kBootloaderMarker)) {
        mode = "BOOTLOADER";
      } else if (volumes->HasFile(v.root, kUploadDriveMarker) ||
                 volumes->HasFile(v.root, kShowFile)) {
        mode = "USB";
      }
      if (mode == nullptr) continue;
      status.Connected = true;
      status.Mode = mode;
      status.USBDrive = v.root;
      break;
    }
  }

  platform::SerialPorts* serial = devices_.serialPorts.get();
  std::vector<platform::SerialPortInfo> ports;
  std::string error;
  // Without serial ports to list, what the volume scan found still stands.
  if (serial == nullptr || !serial->List(ports, error)) return status;
  auto pico = std::find_if(ports.begin(), ports.end(), [](const platform::SerialPortInfo& p) {
    return isPicoLikeUSBSerialPort(&p);
  });
  if (pico == ports.end()) return status;
  status.SerialPort = pico->name;
  status.Connected = true;
  // A mode of "BOOTLOADER" fits neither case and stays as it is, though the port's name is still
  // filled in.
  if (status.Mode == "NONE") {
    status.Mode = "SERIAL";
  } else if (status.Mode == "USB") {
    status.Mode = "USB+SERIAL";
  }

  // Probe whether another program holds the port: open and close at once.
  if (auto port = serial->Open(pico->name, kPicoBaud, error)) {
    port->Close();
  } else if (isPortLockedError(error)) {
    // Set only when the error reads like a lock. A port that fails to open for another reason is
    // still reported as found, with the flag left as it was.
    status.SerialPortLocked = true;
  }
  return status;
}

// ---- upload ------------------------------------------------------------------

std::string App::UploadToPico(const std::string& projectJson) const {
  emitUploadStatus(kGenerating);
  GeneratedShow show = generateBinaryBytes(projectJson);
  // Ends before any drive is looked for, so a project that does not compile leaves the show on the
  // device untouched.
  if (!show.ok()) return "Error generating binary: " + show.error;
  emitUploadSummary(show.Bytes);
  const std::string count = std::to_string(show.EventCount);

  // The upload drive: the last volume (never the system root, never a
  // bootloader) that holds the drive's index page or, failing that, a show.
  emitUploadStatus(kLookingForDrive);
  std::string target;
  if (platform::Volumes* volumes = devices_.volumes.get()) {
    for (const platform::VolumeRoot& v : volumes->List()) {
      if (v.system || !volumes->Available(v.root)) continue;
      if (volumes->HasFile(v.root, kBootloaderMarker)) continue;
      if (volumes->HasFile(v.root, kUploadDriveMarker) || volumes->HasFile(v.root, kShowFile)) {
        // No break here: a later match replaces an earlier one, which makes the last volume win.
        target = v.root;
      }
    }
  }
  // No drive was recognised, so the user points to the folder, which is then used without a marker
  // test. A missing window, a failed dialog and a cancelled one all end with the same text.
  if (target.empty()) {
    emitUploadStatus(kSelectDrive);
    HostContext* ctx = context();
    if (ctx == nullptr) return kNoPicoFound;
    DialogAnswer answer = ctx->OpenDirectoryDialog(kFolderDialogTitle);
    if (!answer.error.empty() || answer.path.empty()) return kNoPicoFound;
    target = answer.path;
  }

  const std::string file = JoinPath(target, kShowFile);
  emitUploadStatus("Uploading show.bin to " + target + "...");
  platform::DriveWriteResult written = platform::WriteFileToDrive(file, show.Bytes);
  using Failed = platform::DriveWriteResult::Failed;
  if (written.failed == Failed::Open) return "Failed to open " + target + ": " + written.error;
  if (written.failed == Failed::Write) return "Failed to write to " + target + ": " + written.error;
  // A failed sync is only logged and does not end the upload by itself; the result of the
  // verification is looked at next.
  if (!written.syncError.empty()) {
    std::printf("Warning: Sync failed %s\n", written.syncError.c_str());
    std::fflush(stdout);
  }
  // A show that did not arrive whole must not be loaded: no reset request.
  if (written.failed == Failed::Verify) {
    return "Failed to verify show.bin on " + target + ": " + written.error;
  }

  const std::string failure = serialReset(target);
  // An empty reason means that the reset request was sent, not that the device has been seen to
  // reload; the watcher started by serialReset follows that up.
  if (failure.empty()) return "Success! Uploaded " + count + " events. Device is reloading.";

  // The show is already on the drive, so the answer still begins with "Success!". The event
  // carries the reason and the status text asks for the eject.
  emitUploadManualEject({target, failure});
  emitUploadStatus(kAutoResetFailed);
  return "Success! Uploaded " + count + " events to " + target + ". Manual eject required.";
}

// Asks the device through its serial port to reload the show just written.
// Returns "" when the request was sent, otherwise why not.
std::string App::serialReset(const std::string& target) const {
  emitUploadStatus(kScanningPorts);
  platform::SerialPorts* serial = devices_.serialPorts.get();
  std::vector<platform::SerialPortInfo> ports;
  std::string error;
  if (serial == nullptr) return kNoSuitablePorts;
  if (!serial->List(ports, error)) return error;
  std::vector<std::string> picoPorts;
  for (const platform::SerialPortInfo& p : ports) {
    if (isPicoLikeUSBSerialPort(&p)) picoPorts.push_back(p.name);
  }
  if (picoPorts.empty()) return kNoSuitablePorts;

  // The watcher needs the volume's root, while `target` may be a folder the user picked inside it.
  // The "/" only fills the value: no watcher starts without the volume service.
  const std::string watchRoot = devices_.volumes ? devices_.volumes->RootOf(target) : "/";
  // Dereferenced without a test, so the clock has to be set before an upload, and so does the task
  // service used below.
  platform::Clock& clock = *devices_.clock;
  emitUploadStatus(kResetting);
  clock.SleepFor(kRetryWait);

  // Remembers the last port that looked locked. It outweighs other failures in the answer, even if
  // a later attempt or port fails differently.
  std::string lockedPort;
  for (const std::string& name : picoPorts) {
    // The first request that goes out ends both loops. With a single port that never opens, the
    // waits add up to 350 ms before the loop and 3 times 350 ms in it, 1400 ms in all.
    for (int attempt = 1; attempt <= kResetAttempts; ++attempt) {
      emitUploadStatus("Resetting via " + name + " (attempt " + std::to_string(attempt) + "/" +
                       std::to_string(kResetAttempts) + ")...");
      std::unique_ptr<platform::SerialConnection> port = serial->Open(name, kPicoBaud, error);
      if (!port) {
        if (isPortLockedError(error)) lockedPort = name;
        clock.SleepFor(kRetryWait);
        continue;
      }
      std::string ignored;
      port->SetDTR(true, ignored);
      port->SetRTS(true, ignored);
      clock.SleepFor(kSignalWait);
      // Only this byte decides whether the request counts as sent. Failures of the two control
      // lines and of the newline after it are ignored.
      const bool sent = port->WriteByte('r', error);
      if (sent) port->WriteByte('\n', ignored);
      clock.SleepFor(kSignalWait);
      // Closed before the outcome is looked at, so that the port is released on success and ahead
      // of a retry alike.
      port->Close();
      if (sent) {
        if (devices_.volumes) {
          // Everything is captured by value, because this call returns while the watcher may run
          // for another 20 seconds. The copied service pointers share ownership; the context is a
          // plain pointer and has to stay valid that long.
          devices_.tasks->Start([ctx = context(), volumes = devices_.volumes, clk = devices_.clock,
                                 watchRoot] { watchDrive(ctx, volumes, clk, watchRoot); });
        }
        return "";
      }
      clock.SleepFor(kRetryWait);
    }
  }
  return lockedPort.empty() ? kResetFailed : kPortLockedPrefix + lockedPort;
}

}  // namespace glowbard

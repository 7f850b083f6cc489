/*
 * Keeps unsaved work on disk as one journal file per id, with a folder of audio files beside it.
 * Ids and hashes are checked before they become part of a path, and then a single mutex covers the
 * file work, so calls on different journals also wait for each other. The writing methods create
 * their folder when needed and answer "OK" or an error text, while the reading ones wrap bytes and
 * error in a small JSON object. When no state folder is known, the folder stays empty: writes
 * fail, reads find nothing, and listing and removing still succeed.
 */
#include "recovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "files.h"
#include "json_text.h"

namespace fs = std::filesystem;

namespace glowbard {
namespace {

constexpr const char* kJournalSuffix = ".journal";
constexpr const char* kAudioSuffix = ".audio";

fs::path pathOf(const std::string& utf8) { return fs::u8path(utf8); }
std::string utf8Of(const fs::path& p) {
  // u8string() gives std::string in C++17 but std::u8string in C++20; copying through iterators
  // compiles with both.
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Takes the error number as an argument because closing the descriptor may change errno; callers
// save it before they clean up.
std::string failure(const std::string& what, const std::string& path, int err) {
  return "Error: " + what + " " + path + ": " + std::strerror(err);
}

// An empty journal that was read well gives two empty strings, so the page must judge success by
// "error", not by "text".
std::string readAnswer(const std::string& text, const std::string& error) {
  std::string out = "{\"text\":";
  platform::AppendJsonString(out, text);
  out += ",\"error\":";
  platform::AppendJsonString(out, error);
  out += '}';
  return out;
}

// Reads a whole file; false with `error` set when it cannot.
bool readWhole(const std::string& path, const char* missing, std::string& text,
               std::string& error) {
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    error = errno == ENOENT ? missing : std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  for (;;) {
    const int64_t n = platform::ReadSome(fd, buffer, sizeof buffer);
    if (n < 0) {
      // The message is taken before CloseFile, which may overwrite errno.
      error = std::strerror(errno);
      platform::CloseFile(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  platform::CloseFile(fd);
  return true;
}

// Measures the file's age on its own clock and applies it to the system clock: a file written 5 s
// ago gives -5 s, added to the present system time.
int64_t millisOf(fs::file_time_type t) {
  // The file clock's epoch is not 1970 everywhere: go through the system clock.
  const auto now = std::chrono::system_clock::now() +
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(
                       t - fs::file_time_type::clock::now());
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

}  // namespace

// Neither '.' nor '/' is allowed, so an id such as "../x" is refused and a good one stays a single
// name inside the folder. It also lets List recover the id by cutting off the extension.
bool IsJournalId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// Upper-case digits are refused so that one hash has just one spelling, and with it one file name.
bool IsAudioHash(const std::string& hash) {
  return hash.size() == 64 && std::all_of(hash.begin(), hash.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder)) {
  if (folder_.empty()) {
    const std::string state = platform::UserStateFolder();
    if (!state.empty()) folder_ = utf8Of(pathOf(state) / "glowbard-studio" / "recovery");
  }
}

// Tests folder_ and not `path`, because PutAudio passes a path that is not empty even when folder_
// is. A folder that already exists is no error.
bool RecoveryStore::ensureFolder(const std::string& path, std::string& error) const {
  if (folder_.empty()) {
    error = "Error: no folder for recovery journals (HOME is not set)";
    return false;
  }
  std::error_code ec;
  fs::create_directories(pathOf(path), ec);
  if (ec) {
    error = "Error: create " + path + ": " + ec.message();
    return false;
  }
  return true;
}

std::string RecoveryStore::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  struct Entry {
    std::string id;
    uint64_t size;
    int64_t modified;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  if (!folder_.empty()) {
    // A missing folder sets `ec` in the constructor, so the loop never starts and the answer is
    // [].
    for (fs::directory_iterator it(pathOf(folder_), ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() != kJournalSuffix) continue;
      const std::string id = utf8Of(p.stem());
      if (!IsJournalId(id)) continue;
      // A separate error code keeps one file that vanished meanwhile from ending the loop, which
      // stops on `ec`. Without a size the entry is dropped; without a time it stays, with 0, and
      // sorts last.
      std::error_code e2;
      const uint64_t size = fs::file_size(p, e2);
      if (e2) continue;
      const auto when = fs::last_write_time(p, e2);
      entries.push_back({id, size, e2 ? 0 : millisOf(when)});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
  std::string out = "[";
  for (const Entry& e : entries) {
    if (out.size() > 1) out += ',';
    out += "{\"id\":";
    platform::AppendJsonString(out, e.id);
    out +=
        ",\"size\":" + std::to_string(e.size) + ",\"modified\":" + std::to_string(e.modified) + "}";
  }
  out += ']';
  return out;
}

std::string RecoveryStore::Append(const std::string& id, const std::string& text) const {
  if (!IsJournalId(id)) return "Error: invalid journal name";
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  if (!ensureFolder(folder_, error)) return error;
  const std::string path = utf8Of(pathOf(folder_) / (id + kJournalSuffix));
  platform::FileStatus status;
  // Must be asked before the file is opened, since opening creates a new journal and the answer
  // would then be yes each time.
  const bool existed = platform::StatusOfPath(path, status);
  const int fd = platform::OpenForAppending(path);
  if (fd < 0) return failure("open", path, errno);
  size_t done = 0;
  // A write may take only part of the text: of 10 bytes, 4 may go first and the other 6 on the
  // next turn. Empty text skips the loop but still leaves a journal behind.
  while (done < text.size()) {
    const int64_t n = platform::WriteSome(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      const int err = errno;
      platform::CloseFile(fd);
      return failure("write", path, err);
    }
    done += static_cast<size_t>(n);
  }
  if (!platform::SyncToMedium(fd)) {
    const int err = errno;
    platform::CloseFile(fd);
    return failure("flush", path, err);
  }
  platform::CloseFile(fd);
  // A new journal's name must outlive a power cut as well as its bytes.
  if (!existed) platform::SyncFolder(folder_);
  return "OK";
}

std::string RecoveryStore::Replace(const std::string& id, const std::string& text) const {
  if (!IsJournalId(id)) return "Error: invalid journal name";
  std::lock_guard<std::mutex> lock(mutex_);
  std::string error;
  if (!ensureFolder(folder_, error)) return error;
  const std::string path = utf8Of(pathOf(folder_) / (id + kJournalSuffix));
  if (!platform::WriteFileAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 error)) {
    return "Error: " + error;
  }
  // Unlike Append, this syncs the folder on every successful call, whether or not the journal
  // existed before.
  platform::SyncFolder(folder_);
  return "OK";
}

std::string RecoveryStore::Read(const std::string& id) const {
  if (!IsJournalId(id)) return readAnswer("", "invalid journal name");
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text, error;
  // Without a folder readWhole is not called, `error` stays empty, and the answer falls back to
  // "no such journal".
  if (folder_.empty() ||
      !readWhole(utf8Of(pathOf(folder_) / (id + kJournalSuffix)), "no such journal", text, error)) {
    return readAnswer("", error.empty() ? "no such journal" : error);
  }
  return readAnswer(text, "");
}

std::string RecoveryStore::Remove(const std::string& id) const {
  if (!IsJournalId(id)) return "Error: invalid journal name";
  std::lock_guard<std::mutex> lock(mutex_);
  if (folder_.empty()) return "OK";
  std::error_code ec;
  const fs::path base = pathOf(folder_);
  // The journal goes first, so a failure on the audio leaves no listed journal with its audio half
  // gone. Calling again then passes the missing journal without error and retries the audio.
  fs::remove(base / (id + kJournalSuffix), ec);
  if (ec) return "Error: remove " + id + kJournalSuffix + ": " + ec.message();
  fs::remove_all(base / (id + kAudioSuffix), ec);
  if (ec) return "Error: remove " + id + kAudioSuffix + ": " + ec.message();
  return "OK";
}

std::string RecoveryStore::PutAudio(const std::string& id, const std::string& hash,
                                    const std::string& text) const {
  if (!IsJournalId(id)) return "Error: invalid journal name";
  if (!IsAudioHash(hash)) return "Error: invalid audio hash";
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string dir = utf8Of(pathOf(folder_) / (id + kAudioSuffix));
  std::string error;
  // Has to come before any use of `dir`: with an empty folder_ that path would be relative to the
  // working directory.
  if (!ensureFolder(dir, error)) return error;
  const std::string path = utf8Of(pathOf(dir) / hash);
  platform::FileStatus status;
  // The name stands for the content, so a regular file of the same size counts as already kept and
  // is not written again. A different size leads to a fresh write.
  if (platform::StatusOfPath(path, status) && status.regular && status.size == text.size())
    return "OK";
  if (!platform::WriteFileAtomic(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 error)) {
    return "Error: " + error;
  }
  platform::SyncFolder(dir);
  return "OK";
}

std::string RecoveryStore::GetAudio(const std::string& id, const std::string& hash) const {
  if (!IsJournalId(id)) return readAnswer("", "invalid journal name");
  if (!IsAudioHash(hash)) return readAnswer("", "invalid audio hash");
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text, error;
  if (folder_.empty() || !readWhole(utf8Of(pathOf(folder_) / (id + kAudioSuffix) / hash),
                                    "no such audio", text, error)) {
    return readAnswer("", error.empty() ? "no such audio" : error);
  }
  return readAnswer(text, "");
}

}  // namespace glowbard

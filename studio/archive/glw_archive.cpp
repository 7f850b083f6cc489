/*
 * Saves a project's JSON text and base64 audio as one deflated ZIP, and reads such a ZIP back from
 * a path or from memory. A save waits its turn for the resolved target, lets libzip build the
 * archive in a temporary file beside it, then syncs that file and renames it into place. Both read
 * functions check the archive's size, open a libzip handle and pass it to one shared loop, which
 * tests declared sizes before it inflates an entry. Failures come back as text, so callers must
 * look at the result before using it.
 */
#include "glw_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "base64.h"

namespace glowbard::archive {
namespace {

// ---------------------------------------------------------------------------
// Small helpers

std::string sysFailure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  // Copied before zip_error_fini, because the text belongs to the error object.
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// The result can be opened as a directory: "a.glw" gives ".", "/a.glw" gives "/" and "/x/a.glw"
// gives "/x".
std::string dirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link keeps pointing where it did; its target gets the new archive.
std::string resolveTarget(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. Renaming onto the link's own path
  // would replace the link with a plain file.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    // realpath fails on a dangling link, and the path then comes back as given.
    if (realpath(path.c_str(), buf) != nullptr) return buf;
  }
  return path;
}

// The umask can be read only by setting it, so it is set to 0 and put back at once. The lock keeps
// two of these calls from overlapping, where one could read the other's 0 and restore that. A
// umask of 022 gives 0644.
mode_t newFileMode() {
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Saves to one path wait for each other and run in the order they arrived.
class PathTurns {
 public:
  // Holds one place in the queue of a path: the constructor blocks until its number is served, the
  // destructor calls the next. Three saves to one path draw 0, 1 and 2 and run in that order.
  class Turn {
   public:
    Turn(PathTurns& owner, std::string key) : owner_(owner), key_(std::move(key)) {
      std::unique_lock<std::mutex> lock(owner_.mutex_);
      // A path without saves gets a fresh counter with both numbers 0, so its first save draws 0
      // and does not wait.
      Counter& c = owner_.paths_[key_];
      const uint64_t mine = c.issued++;
      owner_.changed_.wait(lock, [&] { return owner_.paths_[key_].serving == mine; });
    }
    ~Turn() {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      Counter& c = owner_.paths_[key_];
      // When serving catches up with issued, nobody is waiting, and the counter is dropped so the
      // map does not grow with every path ever saved. After the last of three saves both numbers
      // are 3.
      if (++c.serving == c.issued) owner_.paths_.erase(key_);
      // All paths share one condition variable, so every waiter is woken and checks its own
      // number; waking just one could pick a save that is not next.
      owner_.changed_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PathTurns& owner_;
    std::string key_;
  };

 private:
  // issued - serving is the number of saves that hold or await a turn, so serving never passes
  // issued.
  struct Counter {
    uint64_t issued = 0;
    uint64_t serving = 0;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Counter> paths_;
};

PathTurns& saveTurns() {
  static PathTurns turns;
  return turns;
}

// ---------------------------------------------------------------------------
// Writing

struct AudioEntry {
  std::string name;
  // libzip keeps a pointer to these bytes, so they must not change or move until the archive is
  // closed.
  std::vector<uint8_t> bytes;
};

// Parses one data URL the way the writer accepts it. False: pass it over.
bool parseAudioValue(const std::string& id, const std::string& value, AudioEntry& out) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos) return false;
  const std::string_view head(value.data(), comma);
  const size_t colon = head.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view mime = head.substr(colon + 1);
  // With the head "data:audio/mpeg;base64" the mime starts as "audio/mpeg;base64" and this pair of
  // cuts leaves "audio/mpeg". A missing separator gives npos, which keeps the whole text.
  mime = mime.substr(0, mime.find(':'));
  mime = mime.substr(0, mime.find(';'));

  out.name = "audio/" + id + "." + ExtensionForMime(mime);
  // The path check allows slashes between elements, so the id is tested for one separately. Id
  // "a/b" would otherwise be stored as "audio/a/b.wav" and read back as "b".
  if (!IsSafeZipPath(out.name) || id.find('/') != std::string::npos) return false;
  std::string error;
  return platform::DecodeBase64(std::string_view(value).substr(comma + 1), out.bytes, error);
}

// Adds `size` bytes at `data` (kept alive by the caller until the archive is
// closed) as a deflated entry. Returns false with zip's error text.
bool addDeflated(zip_t* za, const std::string& name, const void* data, size_t size,
                 std::string& error) {
  // The final 0 tells libzip not to free the buffer, which stays the caller's.
  zip_source_t* src = zip_source_buffer(za, data, size, 0);
  if (src == nullptr) {
    error = zip_strerror(za);
    return false;
  }
  // On success the archive owns the source; on failure it is still ours and must be freed. Without
  // an overwrite flag, a name already present is refused.
  const zip_int64_t index = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    error = zip_strerror(za);
    zip_source_free(src);
    return false;
  }
  // Date and time fields come out as the earliest DOS date (1980-01-01 00:00),
  // so the same project always gives the same bytes.
  if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), 0, 0) != 0) {
    error = zip_strerror(za);
    return false;
  }
  return true;
}

// Flushes the finished temporary file and puts it in place of the target.
bool commit(const std::string& tmp, const std::string& target, mode_t mode, std::string& error) {
  int fd = open(tmp.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = sysFailure("open", tmp, errno);
    return false;
  }
  // mkstemp creates files as 0600. The mode is set before the rename, so the target never appears
  // with the wrong permissions, and fchmod is not subject to the umask.
  if (fchmod(fd, mode) != 0) {
    error = sysFailure("chmod", target, errno);
    close(fd);
    return false;
  }
  // Must come before the rename: otherwise a crash could leave the target's name on data that
  // never reached the disk.
  if (fsync(fd) != 0) {
    error = sysFailure("sync", target, errno);
    close(fd);
    return false;
  }
  if (close(fd) != 0) {
    error = sysFailure("close", target, errno);
    return false;
  }
  // rename swaps the file in one step only within a file system, which is why the temporary file
  // lies in the target's directory.
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    error = sysFailure("rename", target, errno);
    return false;
  }
  // Make the rename durable too; the new archive is in place either way.
  int dfd = open(dirOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

struct ZipCloser {
  // Read handles have nothing to save, so they are discarded rather than closed with zip_close.
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

enum class ReadOutcome { Ok, PassOver, OverLimit };

// Reads an entry that declares `declared` bytes, allowing at most `limit`.
// Inflating stops one byte past the smaller of the two; libzip checks the
// CRC-32 at the end of the data. Anything but exactly `declared` bytes with a
// good CRC passes the entry over, except output past `limit`, which the
// caller refuses as a whole.
ReadOutcome readEntry(zip_t* za, zip_uint64_t index, uint64_t declared, uint64_t limit,
                      std::string& out) {
  std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(za, index, 0));
  if (!f) return ReadOutcome::PassOver;
  // The extra byte tells an entry of the right length from a longer one. For 100 declared bytes
  // the cap is 101: reading 100 is a match, reading 101 a mismatch.
  const uint64_t cap = (declared < limit ? declared : limit) + 1;
  out.resize(static_cast<size_t>(cap));
  uint64_t got = 0;
  // zip_fread may return less than asked. Asking beyond the declared size also makes libzip reach
  // the end of the data, where it compares the CRC.
  while (got < cap) {
    const zip_int64_t n = zip_fread(f.get(), out.data() + got, cap - got);
    if (n < 0) return ReadOutcome::PassOver;  // damaged stream or CRC mismatch
    if (n == 0) break;
    got += static_cast<uint64_t>(n);
  }
  // Tested before the mismatch below, which would otherwise turn an entry past the limit into one
  // that is merely skipped.
  if (got > limit) return ReadOutcome::OverLimit;
  if (got != declared) return ReadOutcome::PassOver;
  out.resize(static_cast<size_t>(got));
  return ReadOutcome::Ok;
}

std::string mimeForExtension(std::string_view ext) {
  if (ext == "wav") return "audio/wav";
  if (ext == "ogg") return "audio/ogg";
  return "audio/mpeg";
}

bool endsWith(std::string_view s, char c) { return !s.empty() && s.back() == c; }

// Walks the entries in archive order. On an error projectJson may already be filled, so callers
// must test ok() first.
ProjectArchive readOpened(zip_t* za) {
  ProjectArchive result;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<uint64_t>(count) > kMaxEntries) {
    result.error = "Too many files in archive (max " + std::to_string(kMaxEntries) + ")";
    return result;
  }
  // Collected apart and moved into the result only at the end, so audioFiles stays unset on every
  // error return.
  AudioMap audio;
  uint64_t total = 0;
  std::string bytes;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0 ||
        (st.valid & ZIP_STAT_SIZE) == 0) {
      continue;
    }
    const std::string_view name(st.name);
    if (endsWith(name, '/')) continue;  // a directory

    const bool isProject = name == "project.json";
    const bool isAudio = name.rfind("audio/", 0) == 0;
    if (isProject && st.size > kMaxProjectJsonBytes) {
      result.error = "project.json too large (max " + std::to_string(kMaxProjectJsonBytes >> 20) + "MB)";
      return result;
    }
    if (isAudio && st.size > kMaxAudioFileBytes) {
      result.error = "Audio file too large (max " + std::to_string(kMaxAudioFileBytes >> 20) + "MB)";
      return result;
    }
    // Subtracting avoids the overflow that total + st.size could have with a huge declared size.
    // It cannot go below zero, since total grows only by sizes that passed this test. With 1000
    // MiB extracted, an entry declaring 25 MiB is refused, as 24 are left.
    if (st.size > kMaxTotalExtractedBytes - total) {
      result.error = "Total extracted size exceeds limit (max " +
                     std::to_string(kMaxTotalExtractedBytes >> 20) + "MB)";
      return result;
    }
    if (!isProject && !isAudio) continue;

    const uint64_t limit = isProject ? kMaxProjectJsonBytes : kMaxAudioFileBytes;
    switch (readEntry(za, i, st.size, limit, bytes)) {
      case ReadOutcome::PassOver:
        // Goes on with the next entry, whereas the break for Ok leaves only the switch.
        continue;
      case ReadOutcome::OverLimit:
        result.error = "File exceeded size limit during extraction";
        return result;
      case ReadOutcome::Ok:
        break;
    }
    total += bytes.size();

    if (isProject) {
      result.projectJson = std::move(bytes);
      result.hasProjectJson = true;
      // A moved-from string has unspecified contents; clearing it gives the next entry a known
      // start.
      bytes.clear();
      continue;
    }
    // For "audio/x.y.wav" the file is "x.y.wav", the id "x" and the extension "wav". A name
    // without a dot has been read and counted by now, but is not kept.
    const std::string_view file = name.substr(name.rfind('/') + 1);
    const size_t firstDot = file.find('.');
    if (firstDot == std::string_view::npos) continue;
    const std::string id(file.substr(0, firstDot));
    const std::string_view ext = file.substr(file.rfind('.') + 1);
    const std::string mime = mimeForExtension(ext);
    std::string url;
    // 5 is the length of "data:" and 8 that of ";base64,". Four bytes of audio/wav need 5 + 9 + 8
    // + 8 = 30 characters.
    url.reserve(5 + mime.size() + 8 + (bytes.size() + 2) / 3 * 4);
    url += "data:";
    url += mime;
    url += ";base64,";
    url += EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    audio[id] = std::move(url);
  }
  result.audioFiles = std::move(audio);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------

bool IsSafeZipPath(std::string_view name) {
  if (name.empty() || name.size() > 4096) return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return false;
  }
  if (name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A doubled or trailing slash yields an empty element, so "a//b" and "a/" are both refused.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string ExtensionForMime(std::string_view mime) {
  auto has = [&](const char* s) { return mime.find(s) != std::string_view::npos; };
  if (has("mpeg") || has("mp3")) return "mp3";
  if (has("wav")) return "wav";
  if (has("ogg")) return "ogg";
  return "bin";
}

std::string EncodeBase64(const uint8_t* data, size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Filling with '=' first means the tail branches below write only the real characters and the
  // padding is already there.
  std::string out((size + 2) / 3 * 4, '=');
  char* o = out.data();
  size_t i = 0;
  // Written as i + 3 <= size because size - 3 would wrap around for inputs under three bytes.
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  // One byte left gives two characters and two more bits of it go in the second: 0x4D becomes
  // "TQ==". Two bytes left, 0x4D 0x61, become "TWE=". With none left nothing is added.
  if (size - i == 1) {
    const uint32_t v = uint32_t(data[i]) << 16;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
  } else if (size - i == 2) {
    const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string WriteProjectArchive(const std::string& path, std::string_view projectJson,
                                const AudioMap& audio) {
  // Resolved before the turn is taken, so a save through a link queues with saves to the file it
  // points at.
  const std::string target = resolveTarget(path);
  PathTurns::Turn turn(saveTurns(), target);

  mode_t mode = newFileMode();
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "Error creating file: " + sysFailure("open", path, EISDIR);
    // Replacing a file keeps its permission bits; the umask-based mode is for new files only.
    mode = st.st_mode & 07777;
  }

  // The temporary file reserves a name beside the target; libzip writes the
  // archive under that name when it is closed.
  std::string tmp = dirOf(target) + "/." + baseOf(target) + ".tmp-XXXXXX";
  // mkstemp writes the chosen name into tmp itself. From here on the file exists, so each failure
  // path has to unlink it.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return "Error creating file: " + sysFailure("open", path, errno);
  close(fd);

  int code = 0;
  // ZIP_TRUNCATE makes libzip ignore the empty file mkstemp left instead of reading it as an
  // archive.
  zip_t* za = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za == nullptr) {
    unlink(tmp.c_str());
    return "Error creating file: " + zipErrorText(code);
  }
  // Only for use while za is open. The message is built before the call, so it outlives the handle
  // whose error text it copies.
  auto abandon = [&](std::string text) {
    zip_discard(za);
    unlink(tmp.c_str());
    return text;
  };

  std::string error;
  if (!addDeflated(za, "project.json", projectJson.data(), projectJson.size(), error)) {
    return abandon("Error writing project.json: " + error);
  }

  // Decoded audio stays alive until the archive is closed (libzip reads it then).
  std::list<AudioEntry> entries;
  for (const auto& [id, value] : audio) {
    AudioEntry entry;
    if (!parseAudioValue(id, value, entry)) continue;
    entries.push_back(std::move(entry));
    const AudioEntry& e = entries.back();
    if (!addDeflated(za, e.name, e.bytes.data(), e.bytes.size(), error)) {
      // An entry that libzip refuses (it was already added) is passed over.
      entries.pop_back();
      continue;
    }
  }

  // Compression and writing happen here. A failed close leaves za open, so abandon can still
  // discard it; a successful one frees it, and a failed commit therefore only unlinks.
  if (zip_close(za) != 0) {
    return abandon("Error saving file: " + std::string(zip_strerror(za)));
  }
  if (!commit(tmp, target, mode, error)) {
    unlink(tmp.c_str());
    return "Error saving file: " + error;
  }
  return "";
}

ProjectArchive ReadProjectArchive(const std::string& path) {
  ProjectArchive result;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    result.error = "Failed to stat file: " + sysFailure("stat", path, errno);
    return result;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxZipBytes) {
    result.error = "Project file too large (max " + std::to_string(kMaxZipBytes >> 20) + "MB)";
    return result;
  }
  // Checked again on the open file, in case it grew in between.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = "Failed to open zip: " + sysFailure("open", path, errno);
    return result;
  }
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxZipBytes) {
    close(fd);
    result.error = "Project file too large (max " + std::to_string(kMaxZipBytes >> 20) + "MB)";
    return result;
  }
  int code = 0;
  // On success libzip takes over fd and closes it with the archive; on failure fd is still ours to
  // close.
  ZipHandle za(zip_fdopen(fd, ZIP_RDONLY, &code));
  if (!za) {
    close(fd);
    result.error = "Failed to open zip: " + zipErrorText(code);
    return result;
  }
  return readOpened(za.get());
}

ProjectArchive ReadProjectArchiveBytes(const uint8_t* data, size_t size) {
  ProjectArchive result;
  if (size > kMaxZipBytes) {
    result.error = "Project file too large (max " + std::to_string(kMaxZipBytes >> 20) + "MB)";
    return result;
  }
  zip_error_t err;
  zip_error_init(&err);
  // libzip reads straight from data and does not free it, so the memory must stay valid until this
  // function returns.
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
  if (src == nullptr) {
    result.error = "Failed to open zip: " + std::string(zip_error_strerror(&err));
    zip_error_fini(&err);
    return result;
  }
  // The archive takes over src only when opening succeeds, hence the explicit free in the failure
  // branch.
  ZipHandle za(zip_open_from_source(src, ZIP_RDONLY, &err));
  if (!za) {
    zip_source_free(src);
    result.error = "Failed to open zip: " + std::string(zip_error_strerror(&err));
    zip_error_fini(&err);
    return result;
  }
  zip_error_fini(&err);
  return readOpened(za.get());
}

}  // namespace glowbard::archive

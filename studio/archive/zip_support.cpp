/*
 * Lets libzip read and create archives through a descriptor that the caller has already opened,
 * and keeps the rules for entry names and audio data URLs. OpenInput and CreateOnDescriptor each
 * wrap the descriptor in an FdSource, whose callback turns libzip's commands into reads and writes
 * at explicit offsets. Reading and writing keep separate positions, and the archive's final length
 * is known only once libzip commits. A reading source belongs to the OpenArchive, while a writing
 * one deletes itself when libzip frees it. Failures come back as a null handle with the text in
 * `error`.
 */
#include "zip_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base64.h"
#include "codec.h"
#include "file_io.h"
#include "glw_archive.h"

namespace glowbard::archive::zipsupport {

std::string SysFailure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

// The text is copied into a string before zip_error_fini, because libzip keeps the message inside
// the error object and releases it there.
std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// libzip's view of an open file: read at offsets (so handles on several
// threads can share the descriptor), or, for a new archive, written at
// offsets. Never closes the descriptor.
class FdSource {
 public:
  // `size` bounds reads and seeks from the end, so it must be the input's real length; a sink
  // starts from 0 and tracks its growth in written_ instead.
  FdSource(int fd, uint64_t size, bool writable) : fd_(fd), size_(size), writable_(writable) {
    zip_error_init(&error_);
  }
  ~FdSource() { zip_error_fini(&error_); }
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;

  zip_source_t* create(zip_error_t* error) {
    return zip_source_function_create(&FdSource::callback, this, error);
  }

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<FdSource*>(self)->handle(data, len, cmd);
  }

  // Stores the cause for a later ZIP_SOURCE_ERROR and returns the -1 that tells libzip to ask for
  // it.
  zip_int64_t fail(int zipCode, int sysCode) {
    zip_error_set(&error_, zipCode, sysCode);
    return -1;
  }

  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        position_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // The inner min keeps the unsigned subtraction from wrapping when the position is past the
        // end. With size 100 and position 90, a request for 64 bytes is cut to 10; at position 120
        // it becomes 0, which libzip takes as end of data.
        const uint64_t want = std::min<uint64_t>(len, size_ - std::min(size_, position_));
        uint64_t done = 0;
        while (done < want) {
          const int64_t n =
              platform::ReadAt(fd_, static_cast<char*>(data) + done, want - done, position_ + done);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return fail(ZIP_ER_READ, errno);
          if (n == 0) break;  // the file shrank meanwhile
          done += static_cast<uint64_t>(n);
        }
        position_ += done;
        return static_cast<zip_int64_t>(done);
      }
      case ZIP_SOURCE_SEEK: {
        // A target outside 0 to size_ gives -1 with error_ already filled in, and position_ stays
        // as it was.
        const zip_int64_t to = zip_source_seek_compute_offset(position_, size_, data, len, &error_);
        if (to < 0) return -1;
        position_ = static_cast<uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(position_);
      case ZIP_SOURCE_STAT: {
        // A new archive: "no such file" makes libzip start an empty one.
        if (writable_) return fail(ZIP_ER_READ, ENOENT);
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = size_;
        st->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_BEGIN_WRITE:
        written_ = 0;
        writePosition_ = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const char* from = static_cast<const char*>(data);
        uint64_t done = 0;
        while (done < len) {
          const int64_t n = platform::WriteAt(fd_, from + done, len - done, writePosition_ + done);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) return fail(ZIP_ER_WRITE, errno);
          // A write that makes no progress is reported as a full disk, since retrying it could
          // loop forever.
          if (n == 0) return fail(ZIP_ER_WRITE, ENOSPC);
          done += static_cast<uint64_t>(n);
        }
        writePosition_ += done;
        // Keeps the furthest end reached, not the latest position. After 500 bytes, seeking back
        // to 30 and writing 4 leaves written_ at 500, so the commit doesn't cut off the tail.
        written_ = std::max(written_, writePosition_);
        return static_cast<zip_int64_t>(done);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to =
            zip_source_seek_compute_offset(writePosition_, written_, data, len, &error_);
        if (to < 0) return -1;
        writePosition_ = static_cast<uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(writePosition_);
      case ZIP_SOURCE_COMMIT_WRITE: {
        // Whatever lay beyond the archive's end in a file goes (a device has no end).
        platform::FileStatus st;
        if (platform::StatusOf(fd_, st) && st.regular && !platform::TruncateFile(fd_, written_)) {
          return fail(ZIP_ER_WRITE, errno);
        }
        return 0;
      }
      case ZIP_SOURCE_ROLLBACK_WRITE:
        return 0;
      case ZIP_SOURCE_REMOVE:
        return fail(ZIP_ER_OPNOTSUPP, 0);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_FREE:
        if (writable_) delete this;  // a sink belongs to its archive handle
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_SUPPORTS:
        if (writable_) {
          return zip_source_make_command_bitmap(
              ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
              ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
              ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_COMMIT_WRITE,
              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
              ZIP_SOURCE_REMOVE, -1);
        }
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default:
        return fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  // Borrowed: it must stay open until libzip has finished with the source.
  int fd_;
  uint64_t size_;
  bool writable_;
  uint64_t position_ = 0;
  uint64_t written_ = 0;
  uint64_t writePosition_ = 0;
  zip_error_t error_;
};

OpenArchive::OpenArchive() = default;
OpenArchive::~OpenArchive() {
  za.reset();  // the handle goes before the source it reads
}
OpenArchive::OpenArchive(OpenArchive&&) noexcept = default;
OpenArchive& OpenArchive::operator=(OpenArchive&&) noexcept = default;

// A descriptor of 0 or more takes precedence over the memory buffer. On failure the result has a
// null `za`, so callers must test that before use.
OpenArchive OpenInput(const ArchiveInput& input, std::string& error) {
  OpenArchive open;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = nullptr;
  if (input.fd >= 0) {
    open.file = std::make_unique<FdSource>(input.fd, input.size, false);
    src = open.file->create(&err);
  } else {
    // The 0 tells libzip not to free the buffer, so the caller's data must outlive the returned
    // archive.
    src = zip_source_buffer_create(input.data, input.size, 0, &err);
  }
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  if (za == nullptr) {
    // zip_open_from_source takes over the source only when it succeeds, so after a failure it
    // still has to be released here.
    if (src != nullptr) zip_source_free(src);
    error = zip_error_strerror(&err);
  }
  zip_error_fini(&err);
  open.za.reset(za);
  return open;
}

// The caller owns the returned handle and ends it with zip_close or zip_discard; either one frees
// the sink, but the descriptor stays open.
zip_t* CreateOnDescriptor(int fd, std::string& error) {
  // Freed by the source when libzip frees it with the archive handle.
  auto* sink = new FdSource(fd, 0, true);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = sink->create(&err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &err) : nullptr;
  if (za == nullptr) {
    if (src != nullptr) {
      zip_source_free(src);  // frees the sink
    } else {
      // No source was made, so no ZIP_SOURCE_FREE will arrive to delete the sink.
      delete sink;
    }
    error = zip_error_strerror(&err);
  }
  zip_error_fini(&err);
  return za;
}

}  // namespace glowbard::archive::zipsupport

namespace glowbard::archive {

// Accepts only relative, slash-separated names whose parts are all real names. "audio/a.mp3"
// passes, while "a//b", "a/" and "a/../b" fail on an empty or dotted part; a directory entry with
// its trailing slash is therefore refused too.
bool IsSafeZipPath(std::string_view name) {
  if (name.empty() || name.size() > 4096) return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return false;
  }
  if (name[0] == '/') return false;
  // Refuses drive prefixes such as "C:x", which has no slash to give it away; "1:x" passes.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Matches case-sensitive fragments anywhere in the type, first hit winning: "audio/mpeg" gives
// mp3, "audio/x-wav" gives wav and "audio/flac" falls through to bin.
std::string ExtensionForMime(std::string_view mime) {
  auto has = [&](const char* s) { return mime.find(s) != std::string_view::npos; };
  if (has("mpeg") || has("mp3")) return "mp3";
  if (has("wav")) return "wav";
  if (has("ogg")) return "ogg";
  return "bin";
}

// Null bytes yield the bare prefix with nothing after the comma.
std::string DataUrlOf(const AudioBytes& audio) {
  std::string url = "data:" + audio.mime + ";base64,";
  if (!audio.bytes) return url;
  const std::string& bytes = *audio.bytes;
  const size_t head = url.size();
  // The string grows to its full length first and is then encoded in place, avoiding a second
  // large buffer. For "audio/wav" the prefix is 22 characters, so 3 bytes of audio make 26 in
  // total. url.data() is read after the resize because growing may move the text.
  codec::ResizeLarge(url, head + platform::EncodedLength(bytes.size()));
  platform::EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         url.data() + head);
  return url;
}

}  // namespace glowbard::archive

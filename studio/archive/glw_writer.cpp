// Writing project archives: every entry deflated first, side by side, then
// laid out by libzip straight into a FileReplacement of the target.
#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "codec.h"
#include "files.h"
#include "glw_archive.h"
#include "zip_support.h"

namespace glowbard::archive {
namespace {

// Saves to one path wait for each other and run in the order they arrived.
class PathTurns {
 public:
  class Turn {
   public:
    Turn(PathTurns& owner, std::string key) : owner_(owner), key_(std::move(key)) {
      std::unique_lock<std::mutex> lock(owner_.mutex_);
      Counter& c = owner_.paths_[key_];
      const uint64_t mine = c.issued++;
      owner_.changed_.wait(lock, [&] { return owner_.paths_[key_].serving == mine; });
    }
    ~Turn() {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      Counter& c = owner_.paths_[key_];
      if (++c.serving == c.issued) owner_.paths_.erase(key_);
      owner_.changed_.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    PathTurns& owner_;
    std::string key_;
  };

 private:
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

// The entry name of an audio file; false for an id that would make an unsafe one.
bool audioEntryName(const std::string& id, std::string_view mime, std::string& name) {
  name = "audio/" + id + "." + ExtensionForMime(mime);
  return IsSafeZipPath(name) && id.find('/') == std::string::npos;
}

// An audio value as the writer accepts it: the entry name and the base64 text.
bool parseAudioValue(const std::string& id, const std::string& value, std::string& name,
                     std::string_view& base64) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos || value.find(',', comma + 1) != std::string::npos) return false;
  const std::string_view head(value.data(), comma);
  const size_t colon = head.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view mime = head.substr(colon + 1);
  mime = mime.substr(0, mime.find(':'));
  mime = mime.substr(0, mime.find(';'));

  if (!audioEntryName(id, mime, name)) return false;
  base64 = std::string_view(value).substr(comma + 1);
  return true;
}

// Hands libzip an entry that is already deflated, so that it copies the data
// as it is (the pieces in order, with the CRC and sizes given).
class DeflatedSource {
 public:
  explicit DeflatedSource(codec::Deflated data) : data_(std::move(data)) {
    zip_error_init(&error_);
  }
  ~DeflatedSource() { zip_error_fini(&error_); }

  zip_source_t* create(zip_t* za) {
    return zip_source_function(za, &DeflatedSource::callback, this);
  }

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<DeflatedSource*>(self)->handle(data, len, cmd);
  }
  zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        part_ = 0;
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        zip_uint64_t done = 0;
        char* out = static_cast<char*>(data);
        while (done < len && part_ < data_.parts.size()) {
          const std::string& p = data_.parts[part_];
          const size_t n = std::min<size_t>(len - done, p.size() - offset_);
          std::memcpy(out + done, p.data() + offset_, n);
          done += n;
          offset_ += n;
          if (offset_ == p.size()) {
            ++part_;
            offset_ = 0;
          }
        }
        return static_cast<zip_int64_t>(done);
      }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = data_.size;
        st->comp_size = data_.compressedSize;
        st->crc = data_.crc;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  codec::Deflated data_;
  size_t part_ = 0;
  size_t offset_ = 0;
  zip_error_t error_;
};

// Adds a deflated entry. Returns false with zip's error text.
bool addDeflated(zip_t* za, const std::string& name, DeflatedSource& source, std::string& error) {
  zip_source_t* src = source.create(za);
  if (src == nullptr) {
    error = zip_strerror(za);
    return false;
  }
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

}  // namespace

std::string WriteProjectArchive(const std::string& path, std::string_view projectJson,
                                const AudioMap& audio, const AudioBytesMap& held) {
  const std::string target = platform::ReplacementTarget(path);
  PathTurns::Turn turn(saveTurns(), target);

  std::string error;
  platform::FileReplacement file;
  if (!file.Open(path, 0666, error)) return "Error creating file: " + error;

  // Everything is deflated first, side by side; libzip then lays out the
  // archive around the deflated data.
  std::vector<std::string> names = {"project.json"};
  std::vector<codec::DeflateInput> inputs = {{projectJson, false}};
  for (const auto& [id, value] : audio) {
    std::string name;
    std::string_view base64;
    if (held.count(id) != 0 || !parseAudioValue(id, value, name, base64)) continue;
    names.push_back(std::move(name));
    inputs.push_back({base64, true});
  }
  for (const auto& [id, entry] : held) {
    std::string name;
    if (!entry.bytes || !audioEntryName(id, entry.mime, name)) continue;
    names.push_back(std::move(name));
    inputs.push_back({*entry.bytes, false});
  }
  std::vector<codec::Deflated> deflated = codec::DeflateAll(inputs);
  std::list<DeflatedSource> sources;  // alive until the archive is closed

  zip_t* za = zipsupport::CreateOnDescriptor(file.fd(), error);
  if (za == nullptr) return "Error creating file: " + error;
  auto abandon = [&](std::string text) {
    zip_discard(za);
    return text;  // the replacement is abandoned as `file` goes
  };

  if (!deflated[0].ok)
    return abandon("Error writing JSON data: the project could not be compressed");
  sources.emplace_back(std::move(deflated[0]));
  if (!addDeflated(za, names[0], sources.back(), error)) {
    return abandon("Error writing project.json: " + error);
  }
  for (size_t i = 1; i < names.size(); ++i) {
    if (!deflated[i].ok) continue;  // not base64: passed over
    sources.emplace_back(std::move(deflated[i]));
    addDeflated(za, names[i], sources.back(), error);  // refused by libzip: passed over
  }

  if (zip_close(za) != 0) {
    return abandon("Error saving file: " + std::string(zip_strerror(za)));
  }
  if (!file.Commit(error)) return "Error saving file: " + error;
  return "";
}

}  // namespace glowbard::archive

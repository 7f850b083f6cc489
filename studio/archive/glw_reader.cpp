// Reading project archives: limits checked on the declared sizes first, then
// the entries to keep inflated side by side, each thread on a handle of its
// own over one open file.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "base64.h"
#include "codec.h"
#include "file_io.h"
#include "glw_archive.h"
#include "memory.h"
#include "zip_support.h"

namespace glowbard::archive {
namespace {

using zipsupport::ArchiveInput;
using zipsupport::FileHandle;
using zipsupport::OpenArchive;
using zipsupport::SysFailure;

// Room for an entry's inflated bytes, reserved for its declared size: an
// entry that declares far more than it holds costs only what it holds.
using platform::GrowingBuffer;

// Buffers kept from one entry to the next.
struct ReadBuffers {
  GrowingBuffer raw;
  std::vector<uint8_t> input = std::vector<uint8_t>(1 << 20);
};

// Works on the bytes of an entry while it is still being inflated: the CRC-32
// of every finished region and, for audio, its base64 text at its place in
// `out`. At most two regions are in work at a time.
class RegionWorker {
 public:
  static constexpr uint64_t kRegion = 3 << 20;  // a multiple of 3: regions encode independently

  RegionWorker(const uint8_t* raw, uint64_t declared, char* out)
      : raw_(raw), declared_(declared), out_(out) {}
  ~RegionWorker() { waitAll(); }

  // `available` bytes of the entry exist; starts every whole region below it.
  void progress(uint64_t available) {
    const uint64_t usable = std::min(available, declared_);
    while (started_ + kRegion <= usable) start(kRegion);
  }
  // All `declared` bytes exist: does the rest here, waits, answers the CRC-32.
  uint32_t finish() {
    progress(declared_);
    if (started_ < declared_ || declared_ == 0) start(declared_ - started_, /*here=*/true);
    waitAll();
    uLong crc = crc32(0, nullptr, 0);
    for (const Region& r : regions_)
      crc = crc32_combine(crc, r.crc, static_cast<z_off_t>(r.length));
    return static_cast<uint32_t>(crc);
  }

 private:
  struct Region {
    uint64_t start, length;
    uint32_t crc = 0;
  };
  void start(uint64_t length, bool here = false) {
    if (running_.size() >= 2) {
      running_.front().get();
      running_.pop_front();
    }
    regions_.push_back({started_, length});
    started_ += length;
    // The deque keeps elements in place as it grows at the back.
    Region* region = &regions_.back();
    auto work = [this, region] {
      const uint8_t* from = raw_ + region->start;
      region->crc = static_cast<uint32_t>(crc32(0, from, static_cast<uInt>(region->length)));
      if (out_ != nullptr)
        platform::EncodeBase64(from, region->length, out_ + region->start / 3 * 4);
    };
    if (here) {
      work();
    } else {
      running_.push_back(std::async(std::launch::async, work));
    }
  }
  void waitAll() {
    for (auto& f : running_) f.get();
    running_.clear();
  }

  const uint8_t* raw_;
  uint64_t declared_;
  char* out_;
  uint64_t started_ = 0;
  std::deque<Region> regions_;
  std::deque<std::future<void>> running_;
};

enum class ReadOutcome { Ok, PassOver, OverLimit };

constexpr uint64_t kOutputWindow = 8 << 20;

// Reads an entry that declares `st.size` bytes, allowing at most `limit`.
// Inflating stops one byte past the smaller of the two. With `out` set, the
// base64 of the bytes goes to out[0..] (sized by the caller); the bytes stay
// in buffers.raw. Anything but exactly the declared size with the declared
// CRC-32 passes the entry over, except output past `limit`, which the caller
// refuses as a whole.
ReadOutcome readEntry(zip_t* za, zip_uint64_t index, const zip_stat_t& st, uint64_t limit,
                      ReadBuffers& buffers, char* out) {
  const uint64_t declared = st.size;
  const uint64_t cap = std::min(declared, limit) + 1;
  if (!buffers.raw.reserve(static_cast<size_t>(cap))) return ReadOutcome::PassOver;
  uint8_t* raw = buffers.raw.data();
  RegionWorker worker(raw, declared, out);

  const bool known = (st.valid & ZIP_STAT_COMP_METHOD) && (st.valid & ZIP_STAT_CRC) &&
                     (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE;
  const bool inflateHere = known && st.comp_method == ZIP_CM_DEFLATE;
  const bool storedHere = known && st.comp_method == ZIP_CM_STORE;
  // Deflated and stored entries are read as they lie in the archive and
  // inflated here, straight into place; anything else goes through libzip's
  // own decompression and CRC check.
  FileHandle f(zip_fopen_index(za, index, inflateHere || storedHere ? ZIP_FL_COMPRESSED : 0));
  if (!f) return ReadOutcome::PassOver;

  uint64_t got = 0;
  bool ended = false;
  if (inflateHere) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return ReadOutcome::PassOver;
    bool broken = false;
    while (got < cap && !ended) {
      if (z.avail_in == 0) {
        const zip_int64_t n = zip_fread(f.get(), buffers.input.data(), buffers.input.size());
        if (n <= 0) {  // a read error, or the data ended before the deflate stream did
          broken = true;
          break;
        }
        z.next_in = buffers.input.data();
        z.avail_in = static_cast<uInt>(n);
      }
      // Output goes in windows, each asked for before it is written.
      const uint64_t window = std::min<uint64_t>(cap - got, kOutputWindow);
      if (!buffers.raw.willWrite(static_cast<size_t>(got + window))) {
        broken = true;
        break;
      }
      z.next_out = raw + got;
      z.avail_out = static_cast<uInt>(window);
      const int rc = inflate(&z, Z_NO_FLUSH);
      got = z.total_out;
      if (rc == Z_STREAM_END) {
        ended = true;
      } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
        broken = true;
      }
      if (broken) break;
      worker.progress(got);
    }
    inflateEnd(&z);
    if (got > limit) return ReadOutcome::OverLimit;
    if (broken || !ended) return ReadOutcome::PassOver;
  } else {
    while (got < cap) {
      const uint64_t window = std::min<uint64_t>(cap - got, kOutputWindow);
      if (!buffers.raw.willWrite(static_cast<size_t>(got + window))) return ReadOutcome::PassOver;
      const zip_int64_t n = zip_fread(f.get(), raw + got, window);
      if (n < 0) return ReadOutcome::PassOver;  // damaged stream or CRC mismatch
      if (n == 0) break;
      got += static_cast<uint64_t>(n);
      worker.progress(got);
    }
    if (got > limit) return ReadOutcome::OverLimit;
  }
  if (got != declared) return ReadOutcome::PassOver;
  const uint32_t crc = worker.finish();
  if ((st.valid & ZIP_STAT_CRC) && crc != st.crc) return ReadOutcome::PassOver;
  return ReadOutcome::Ok;
}

std::string mimeForExtension(std::string_view ext) {
  if (ext == "wav") return "audio/wav";
  if (ext == "ogg") return "audio/ogg";
  return "audio/mpeg";
}

bool endsWith(std::string_view s, char c) { return !s.empty() && s.back() == c; }

enum class Kind { Other, Project, Audio };

struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  uint64_t size = 0;
  int method = -1;      // the compression method, -1 when the record gives none
  bool listed = false;  // its directory record could be read
  Kind kind = Kind::Other;
};

struct EntryResult {
  ReadOutcome outcome = ReadOutcome::PassOver;
  std::string payload;  // the project text, or the audio's data URL or bytes
  bool named = false;   // audio whose entry name gives an id (kept when read)
};

// Deflate makes at most 1032 bytes of every byte it is given.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Whether the entry's data could come to its declared size at all; one that
// cannot is damaged (or lies), and is passed over before any memory is set
// aside for it.
bool sizeIsPossible(const zip_stat_t& st, uint64_t archiveSize) {
  if (!(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD)) return true;
  // The compressed data lies inside the archive, or the entry lies.
  if (st.comp_size > archiveSize) return false;
  if (st.comp_method == ZIP_CM_STORE) return st.size <= st.comp_size;
  if (st.comp_method == ZIP_CM_DEFLATE) return st.size <= (st.comp_size + 1) * kMaxDeflateRatio;
  return true;
}

// Reads one project or audio entry of `za`.
EntryResult readOne(zip_t* za, const Entry& entry, uint64_t archiveSize, ReadBuffers& buffers,
                    const ReadOptions& options) {
  EntryResult r;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, entry.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return r;
  if (!sizeIsPossible(st, archiveSize)) return r;
  if (entry.kind == Kind::Project) {
    r.outcome = readEntry(za, entry.index, st, kMaxProjectJsonBytes, buffers, nullptr);
    if (r.outcome == ReadOutcome::Ok) {
      r.payload.assign(reinterpret_cast<const char*>(buffers.raw.data()), st.size);
    }
    return r;
  }
  // An audio name without a dot gives no id: it is read (and counted) all the
  // same, but kept nowhere.
  const std::string_view file = std::string_view(entry.name).substr(entry.name.rfind('/') + 1);
  if (file.find('.') == std::string_view::npos) {
    r.outcome = readEntry(za, entry.index, st, kMaxAudioFileBytes, buffers, nullptr);
    return r;
  }
  r.named = true;
  if (options.audioAsBytes) {
    r.outcome = readEntry(za, entry.index, st, kMaxAudioFileBytes, buffers, nullptr);
    if (r.outcome == ReadOutcome::Ok) {
      codec::ResizeLarge(r.payload, static_cast<size_t>(st.size));
      std::memcpy(r.payload.data(), buffers.raw.data(), static_cast<size_t>(st.size));
    }
    return r;
  }
  const std::string prefix =
      "data:" + mimeForExtension(file.substr(file.rfind('.') + 1)) + ";base64,";
  auto layOut = [&] {
    codec::ResizeLarge(r.payload,
                       prefix.size() + platform::EncodedLength(static_cast<size_t>(st.size)));
    std::memcpy(r.payload.data(), prefix.data(), prefix.size());
    return r.payload.data() + prefix.size();
  };
  // Audio compresses little: an entry whose data is near its declared size
  // gets its data URL laid out first, and its base64 written in place while it
  // inflates. One that declares far more than its data holds is inflated
  // first, and encoded only once it has turned out whole.
  const bool nearItsSize = (st.valid & ZIP_STAT_COMP_SIZE) && st.size / 4 <= st.comp_size + 4096;
  if (nearItsSize) {
    r.outcome = readEntry(za, entry.index, st, kMaxAudioFileBytes, buffers, layOut());
    if (r.outcome != ReadOutcome::Ok) r.payload.clear();
    return r;
  }
  r.outcome = readEntry(za, entry.index, st, kMaxAudioFileBytes, buffers, nullptr);
  if (r.outcome != ReadOutcome::Ok) return r;
  char* out = layOut();
  const uint8_t* raw = buffers.raw.data();
  const uint64_t piece = RegionWorker::kRegion;
  codec::RunParallel(static_cast<size_t>((st.size + piece - 1) / piece), [&](size_t k) {
    const uint64_t start = k * piece;
    platform::EncodeBase64(raw + start, static_cast<size_t>(std::min(piece, st.size - start)),
                           out + start / 3 * 4);
  });
  return r;
}

// Reads the listed entries side by side, each reader on a handle of its own
// (a libzip archive is not to be shared between threads), largest first.
void readBatch(const ArchiveInput& input, const std::vector<Entry>& entries,
               std::vector<size_t> batch, const ReadOptions& options,
               std::map<size_t, EntryResult>& results) {
  std::sort(batch.begin(), batch.end(),
            [&](size_t a, size_t b) { return entries[a].size > entries[b].size; });
  std::vector<EntryResult> done(batch.size());
  std::atomic<size_t> next{0};
  // Small projects are read on the calling thread alone.
  uint64_t bytes = 0;
  for (size_t k : batch) bytes += entries[k].size;
  constexpr uint64_t kWorthAThread = 4 << 20;
  const size_t readers =
      bytes < kWorthAThread
          ? 1
          : std::min<size_t>(batch.size(), std::max(1u, std::thread::hardware_concurrency()));
  // One task per reader rather than per entry: opening a handle reads the
  // central directory again, so each reader opens one and takes entries until
  // none are left. It opens only once it has an entry: where there are fewer
  // threads than readers, the tasks left over find nothing to do.
  codec::RunParallel(readers, [&](size_t) {
    OpenArchive archive;
    bool opened = false;
    ReadBuffers buffers;
    for (size_t k = next++; k < batch.size(); k = next++) {
      if (!opened) {
        std::string error;
        archive = zipsupport::OpenInput(input, error);
        opened = true;
      }
      if (archive.za)
        done[k] = readOne(archive.za.get(), entries[batch[k]], input.size, buffers, options);
    }
  });
  for (size_t k = 0; k < batch.size(); ++k) results[batch[k]] = std::move(done[k]);
}

// The limit checks of one entry against the running total; "" when it passes.
std::string checkLimits(const Entry& e, uint64_t total) {
  if (e.kind == Kind::Project && e.size > kMaxProjectJsonBytes) {
    return "project.json too large (max " + std::to_string(kMaxProjectJsonBytes >> 20) + "MB)";
  }
  if (e.kind == Kind::Audio && e.size > kMaxAudioFileBytes) {
    return "Audio file too large (max " + std::to_string(kMaxAudioFileBytes >> 20) + "MB)";
  }
  if (e.size > kMaxTotalExtractedBytes - total) {
    return "Total extracted size exceeds limit (max " +
           std::to_string(kMaxTotalExtractedBytes >> 20) + "MB)";
  }
  return "";
}

// Entries are stored or deflated; the page's reader knows no other method.
std::string checkMethod(const Entry& e) {
  if (e.kind == Kind::Other || e.method < 0 || e.method == ZIP_CM_STORE ||
      e.method == ZIP_CM_DEFLATE) {
    return "";
  }
  return "Unsupported zip compression method: " + std::to_string(e.method);
}

// Reads archive bytes. The entries are taken in central-directory order with
// a running total of the declared sizes of every file entry, read or not;
// entries to read are read ahead, side by side, as far as the limits allow
// when every one of them turns out good, and their outcomes are then taken in
// order.
ProjectArchive readArchive(const ArchiveInput& input, const ReadOptions& options) {
  ProjectArchive result;
  // An empty file is no archive (libzip would take empty memory for an empty one).
  if (input.size == 0) {
    result.error = "Failed to open zip: " + zipsupport::ZipErrorText(ZIP_ER_NOZIP);
    return result;
  }
  std::string error;
  OpenArchive archive = zipsupport::OpenInput(input, error);
  zip_t* const za = archive.za.get();
  if (za == nullptr) {
    result.error = "Failed to open zip: " + error;
    return result;
  }
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<uint64_t>(count) > kMaxEntries) {
    result.error = "Too many files in archive (max " + std::to_string(kMaxEntries) + ")";
    return result;
  }
  std::vector<Entry> entries(static_cast<size_t>(count));
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    e.index = i;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      continue;
    }
    e.listed = true;
    e.name = st.name;
    e.size = st.size;
    if (st.valid & ZIP_STAT_COMP_METHOD) e.method = st.comp_method;
    if (e.name == "project.json")
      e.kind = Kind::Project;
    else if (e.name.rfind("audio/", 0) == 0)
      e.kind = Kind::Audio;
  }
  auto isFile = [](const Entry& e) { return e.listed && !endsWith(e.name, '/'); };
  auto wanted = [&](const Entry& e) {
    return e.kind == Kind::Project || (e.kind == Kind::Audio && options.audio);
  };

  AudioMap audio;
  uint64_t total = 0;
  std::map<size_t, EntryResult> results;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (!isFile(e)) continue;
    std::string refusal = checkLimits(e, total);
    if (refusal.empty()) refusal = checkMethod(e);
    if (!refusal.empty()) {
      result.error = refusal;
      return result;
    }
    const uint64_t before = total;
    total += e.size;
    if (!wanted(e)) continue;

    auto found = results.find(i);
    if (found == results.end()) {
      std::vector<size_t> batch;
      uint64_t planned = before;
      for (size_t j = i; j < entries.size(); ++j) {
        if (!isFile(entries[j])) continue;
        if (!checkLimits(entries[j], planned).empty() || !checkMethod(entries[j]).empty()) break;
        planned += entries[j].size;
        if (wanted(entries[j])) batch.push_back(j);
      }
      readBatch(input, entries, batch, options, results);
      found = results.find(i);
    }
    EntryResult r = std::move(found->second);
    results.erase(found);
    if (r.outcome == ReadOutcome::PassOver) continue;
    if (r.outcome == ReadOutcome::OverLimit) {
      result.error = "File exceeded size limit during extraction";
      return result;
    }
    if (e.kind == Kind::Project) {
      result.projectJson = std::move(r.payload);
      result.hasProjectJson = true;
    } else if (r.named) {
      const std::string_view file = std::string_view(e.name).substr(e.name.rfind('/') + 1);
      std::string id(file.substr(0, file.find('.')));
      if (options.audioAsBytes) {
        result.audioBytes[id] = {mimeForExtension(file.substr(file.rfind('.') + 1)),
                                 std::make_shared<const std::string>(std::move(r.payload))};
      } else {
        audio[id] = std::move(r.payload);
      }
    }
  }
  result.audioFiles = std::move(audio);
  return result;
}

}  // namespace

ProjectArchive ReadProjectArchive(const std::string& path, const ReadOptions& options) {
  ProjectArchive result;
  platform::FileStatus st;
  if (!platform::StatusOfPath(path, st)) {
    result.error = "Failed to stat file: " + SysFailure("stat", path, errno);
    return result;
  }
  const std::string tooLarge =
      "Project file too large (max " + std::to_string(kMaxZipBytes >> 20) + "MB)";
  if (st.size > kMaxZipBytes) {
    result.error = tooLarge;
    return result;
  }
  // One open file for every reading thread: a save that replaces the file
  // meanwhile puts a new file in its place and leaves this one as it was.
  int fd = platform::OpenForReading(path);
  if (fd < 0) {
    result.error = "Failed to open zip: " + SysFailure("open", path, errno);
    return result;
  }
  if (!platform::StatusOf(fd, st) || st.size > kMaxZipBytes) {
    platform::CloseFile(fd);
    result.error = tooLarge;
    return result;
  }
  ArchiveInput input;
  input.fd = fd;
  input.size = st.size;
  result = readArchive(input, options);
  platform::CloseFile(fd);
  return result;
}

ProjectArchive ReadProjectArchiveBytes(const uint8_t* data, size_t size,
                                       const ReadOptions& options) {
  if (size > kMaxZipBytes) {
    ProjectArchive result;
    result.error = "Project file too large (max " + std::to_string(kMaxZipBytes >> 20) + "MB)";
    return result;
  }
  ArchiveInput input;
  input.data = data;
  input.size = size;
  return readArchive(input, options);
}

}  // namespace glowbard::archive

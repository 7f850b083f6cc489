// Project archives (.glw): a ZIP file holding "project.json" and the audio the
// show plays, one entry "audio/<buffer id>.<extension>" per audio file.
//
// The writer (glw_writer.cpp) deflates every entry (on all cores, codec.h) and puts the archive
// in place only when it is complete and flushed; the reader applies the size
// and count limits below before and while inflating, and passes over entries
// it cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace glowbard::archive {

// Limits shared with the page's reader.
constexpr uint64_t kMaxZipBytes = 524288000;              // 500 MiB, the whole archive
constexpr uint64_t kMaxProjectJsonBytes = 10485760;       // 10 MiB, project.json
constexpr uint64_t kMaxAudioFileBytes = 209715200;        // 200 MiB, one audio entry
constexpr uint64_t kMaxTotalExtractedBytes = 1073741824;  // 1 GiB, everything extracted
constexpr uint64_t kMaxEntries = 100;

// Buffer id -> data URL ("data:<mime>;base64,<data>").
using AudioMap = std::map<std::string, std::string>;

// An audio file as its encoded bytes, shared rather than copied between the
// reader, whoever holds it meanwhile, and the writer.
struct AudioBytes {
  std::string mime;  // audio/wav, audio/ogg or audio/mpeg as the reader gives it
  std::shared_ptr<const std::string> bytes;
};
// Buffer id -> audio bytes.
using AudioBytesMap = std::map<std::string, AudioBytes>;

// Writes the archive for `projectJson` and `audio` to `path` (already checked
// and normalised by the caller). Returns "" on success, otherwise one of
//   "Error creating file: ..."        the temporary file could not be made
//   "Error writing project.json: ..." / "Error writing JSON data: ..."
//   "Error saving file: ..."          compressing, writing, flushing or renaming failed
// The archive is built as a platform::FileReplacement of the target: flushed
// to the medium and renamed over it, so the target is always either the old
// file or the complete new one, and no temporary file remains on failure (nor,
// where the file system allows unnamed files, when the writer is killed). A
// device given as the target is written in place.
// Saves to one path are carried out one after another in the order they
// arrive, so the last save to start is the one that stays.
//
// Audio values are split at every comma into exactly two pieces; the MIME type
// sits between the first colon and the next ";" or ":" of the first piece and
// chooses the extension; the second piece must be padded standard base64.
// Values that break these rules, and buffer ids that would make an unsafe
// entry name (holding "/", "\\" or NUL), are passed over.
//
// `held` adds audio given as bytes, under the same rules for ids and with the
// extension of its MIME type; an id in both maps is written from `held`.
std::string WriteProjectArchive(const std::string& path, std::string_view projectJson,
                                const AudioMap& audio, const AudioBytesMap& held = {});

struct ProjectArchive {
  std::string projectJson;  // "" when the archive holds no readable project.json
  bool hasProjectJson = false;
  std::optional<AudioMap> audioFiles;  // set on success (possibly empty)
  AudioBytesMap audioBytes;            // the audio instead, with ReadOptions::audioAsBytes
  std::string error;                   // "" on success
  bool ok() const { return error.empty(); }
};

// What to read besides project.json.
struct ReadOptions {
  bool audio = true;  // false: audio entries are checked against the limits but not read
  // true: audio comes as bytes in `audioBytes` (audioFiles stays empty), not
  // as data URLs.
  bool audioAsBytes = false;
};

// Reads the archive at `path`. Failures (the text in `error`):
//   "Failed to stat file: ...", "Project file too large (max 500MB)",
//   "Failed to open zip: ...", "Too many files in archive (max 100)",
//   "project.json too large (max 10MB)", "Audio file too large (max 200MB)",
//   "Total extracted size exceeds limit (max 1024MB)" (declared sizes of every
//   file entry, also those not read or passed over), "File exceeded size limit
//   during extraction", "Unsupported zip compression method: N" (a
//   project.json or audio entry neither stored nor deflated).
// Directory entries and entries other than "project.json" and "audio/..." are
// not read. An entry that cannot be opened or inflated, fails its CRC-32,
// declares more compressed bytes than the archive holds or more bytes than its
// compressed data could inflate to, or
// inflates to a different size than it declares is passed over; inflating
// stops as soon as it passes the declared size. The buffer id of "audio/x.y.z"
// is "x"; the MIME type is audio/wav for "wav", audio/ogg for "ogg" and
// audio/mpeg otherwise. A later entry of the same name or id replaces an
// earlier one.
// Entries are inflated side by side, all from one open file, so that a save
// replacing the file meanwhile cannot mix two archives.
ProjectArchive ReadProjectArchive(const std::string& path, const ReadOptions& options = {});

// The same over archive bytes in memory (standard input of glowbard-compile).
ProjectArchive ReadProjectArchiveBytes(const uint8_t* data, size_t size,
                                       const ReadOptions& options = {});

// The page reader's rule for entry names: not empty, at most 4096 bytes, no NUL
// or backslash, not absolute, no drive letter, and no empty, "." or ".."
// element.
bool IsSafeZipPath(std::string_view name);

// "mp3" when the MIME type contains "mpeg" or "mp3", else "wav", "ogg" by
// containment, else "bin"; case-sensitive.
std::string ExtensionForMime(std::string_view mime);

// The data URL of an audio file: "data:<mime>;base64,<its bytes>".
std::string DataUrlOf(const AudioBytes& audio);

}  // namespace glowbard::archive

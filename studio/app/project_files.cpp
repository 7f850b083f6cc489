// App::SaveProjectToPath, App::LoadProject and App::KeepBackup over the archive library.
#include "project_files.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "app.h"
#include "codec.h"
#include "file_io.h"
#include "files.h"
#include "glw_archive.h"
#include "json_text.h"
#include "savepath.h"

namespace glowbard {

const OpenDialogOptions kProjectOpenDialog{"Open Project", {"Glowbard Project (*.glw)", "*.glw"}};

std::string ToJSON(const LoadResponse& value) {
  // Texts count double to leave room for escapes. The addresses are not doubled, and 8 for each
  // entry covers its four quotes, colon and comma. It is only an estimate: with more escapes than
  // that the string simply grows.
  size_t estimate =
      value.ProjectJson.size() * 2 + value.FilePath.size() * 2 + value.Error.size() * 2 + 128;
  if (value.AudioFiles) {
    for (const auto& [id, url] : *value.AudioFiles) estimate += id.size() * 2 + url.size() + 8;
  }
  std::string out;
  archive::codec::ResizeLarge(out, estimate);  // the pages at once; the size is set below
  // Clearing drops the length but keeps the memory, which the appends below then fill.
  out.clear();
  out += "{\"projectJson\":";
  platform::AppendJsonString(out, value.ProjectJson);
  out += ",\"audioFiles\":";
  // An unset map is written as null, an empty one as {}.
  if (value.AudioFiles) {
    out += '{';
    bool first = true;
    for (const auto& [id, url] : *value.AudioFiles) {
      if (!first) out += ',';
      first = false;
      platform::AppendJsonString(out, id);
      out += ':';
      platform::AppendJsonString(out, url);
    }
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"filePath\":";
  platform::AppendJsonString(out, value.FilePath);
  out += ",\"error\":";
  platform::AppendJsonString(out, value.Error);
  out += '}';
  return out;
}

std::string App::SaveProjectToPath(const std::string& path, const std::string& projectJson,
                                   const std::map<std::string, std::string>& audioFiles) const {
  platform::SavePathResult checked = platform::validateSavePath(path, {".glw"});
  if (!checked.ok()) return "Error: Invalid path - " + checked.error;
  // Audio the page refers to by address is written from the bytes held here.
  archive::AudioBytesMap held;
  for (const auto& [id, value] : audioFiles) {
    // Other values stay in `audioFiles` and go to the archive writer as they came.
    if (!IsAudioUri(value)) continue;
    std::optional<archive::AudioBytes> found = audio_.Find(value);
    // Returns before the archive writer is called, so a missing sound leaves the file at `path` as
    // it was.
    if (!found) return "Error saving file: the audio " + id + " is no longer open";
    held[id] = std::move(*found);
  }
  std::string error = archive::WriteProjectArchive(checked.path, projectJson, audioFiles, held);
  return error.empty() ? "Saved" : error;
}

std::string App::KeepBackup(const std::string& path) const {
  platform::SavePathResult checked = platform::validateSavePath(path, {".glw"});
  if (!checked.ok()) return "Error: Invalid path - " + checked.error;
  // A file that does not exist yet is no failure: before a first save there is nothing to back up,
  // and the answer is "OK". From here on each way out has to close `fd`.
  const int fd = platform::OpenForReading(checked.path);
  if (fd < 0)
    return errno == ENOENT ? "OK" : "Error: open " + checked.path + ": " + std::strerror(errno);
  platform::FileStatus status;
  if (!platform::StatusOf(fd, status) || !status.regular) {
    platform::CloseFile(fd);
    return "Error: " + checked.path + " is not a file";
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (;;) {
    const int64_t n = platform::ReadSome(fd, buffer, sizeof buffer);
    if (n < 0) {
      // Saved first, because closing the file may change errno.
      const int err = errno;
      platform::CloseFile(fd);
      return "Error: read " + checked.path + ": " + std::strerror(err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  platform::CloseFile(fd);
  std::string error;
  // "song.glw" is copied to "song.glw.bak". The write starts only after the whole file was read,
  // so a read error leaves an earlier backup alone.
  if (!platform::WriteFileAtomic(checked.path + ".bak", bytes, error)) return "Error: " + error;
  return "OK";
}

LoadResponse App::LoadProject() const {
  LoadResponse response;
  HostContext* ctx = context();
  DialogAnswer answer =
      ctx ? ctx->OpenFileDialog(kProjectOpenDialog) : DialogAnswer{"", "no window"};
  if (!answer.error.empty() || answer.path.empty()) {
    response.Error = "Cancelled";
    return response;
  }
  return readProject(answer.path);
}

LoadResponse App::readProject(const std::string& path) const {
  LoadResponse response;
  archive::ReadOptions options;
  options.audioAsBytes = true;
  archive::ProjectArchive read = archive::ReadProjectArchive(path, options);
  // Nothing has been kept at this point, so a failed read leaves no addresses to release.
  if (!read.ok()) {
    response.Error = read.error;
    return response;
  }
  response.ProjectJson = std::move(read.projectJson);
  // The page fetches each file by its address; the bytes stay here for saving.
  std::map<std::string, std::string> addresses;
  // Each load makes new addresses, even for a file that is already open. Their bytes stay in
  // memory until the page gives them back through ReleaseAudio.
  for (auto& [id, audio] : read.audioBytes) addresses[id] = audio_.Keep(std::move(audio));
  response.AudioFiles = std::move(addresses);
  response.FilePath = path;
  return response;
}

std::string App::JournalPutAudio(const std::string& id, const std::string& hash,
                                 const std::string& text) const {
  // Text that is no address of the store goes to the journal unchanged.
  if (!IsAudioUri(text)) return recovery_.PutAudio(id, hash, text);
  std::optional<archive::AudioBytes> found = audio_.Find(text);
  // An entry without a byte buffer is treated like a released one, as there is nothing to encode.
  if (!found || !found->bytes) return "Error: the audio is no longer open";
  // The journal keeps data URLs, so that recovering needs nothing of this run.
  return recovery_.PutAudio(id, hash, archive::DataUrlOf(*found));
}

// Unknown and malformed addresses answer "OK" too, so releasing twice does no harm.
std::string App::ReleaseAudio(const std::string& uri) const {
  audio_.Release(uri);
  return "OK";
}

}  // namespace glowbard

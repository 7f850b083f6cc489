// App::SaveProjectToPath and App::LoadProject over the archive library.
#include "project_files.h"

#include <string_view>

#include "app.h"
#include "codec.h"
#include "glw_archive.h"
#include "savepath.h"

namespace glowbard {

const OpenDialogOptions kProjectOpenDialog{"Open Project", {"Glowbard Project (*.glw)", "*.glw"}};

namespace {

// Appends `s` as a JSON string. The audio's base64 is most of a response and
// never needs escaping, so plain runs are copied whole.
void appendJsonString(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

}  // namespace

std::string ToJSON(const LoadResponse& value) {
  size_t estimate =
      value.ProjectJson.size() * 2 + value.FilePath.size() * 2 + value.Error.size() * 2 + 128;
  if (value.AudioFiles) {
    for (const auto& [id, url] : *value.AudioFiles) estimate += id.size() * 2 + url.size() + 8;
  }
  std::string out;
  archive::codec::ResizeLarge(out, estimate);  // the pages at once; the size is set below
  out.clear();
  out += "{\"projectJson\":";
  appendJsonString(out, value.ProjectJson);
  out += ",\"audioFiles\":";
  if (value.AudioFiles) {
    out += '{';
    bool first = true;
    for (const auto& [id, url] : *value.AudioFiles) {
      if (!first) out += ',';
      first = false;
      appendJsonString(out, id);
      out += ':';
      appendJsonString(out, url);
    }
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"filePath\":";
  appendJsonString(out, value.FilePath);
  out += ",\"error\":";
  appendJsonString(out, value.Error);
  out += '}';
  return out;
}

std::string App::SaveProjectToPath(const std::string& path, const std::string& projectJson,
                                   const std::map<std::string, std::string>& audioFiles) const {
  platform::SavePathResult checked = platform::validateSavePath(path, {".glw"});
  if (!checked.ok()) return "Error: Invalid path - " + checked.error;
  std::string error = archive::WriteProjectArchive(checked.path, projectJson, audioFiles);
  return error.empty() ? "Saved" : error;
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
  archive::ProjectArchive read = archive::ReadProjectArchive(answer.path);
  if (!read.ok()) {
    response.Error = read.error;
    return response;
  }
  response.ProjectJson = std::move(read.projectJson);
  response.AudioFiles = std::move(read.audioFiles);
  response.FilePath = answer.path;
  return response;
}

}  // namespace glowbard

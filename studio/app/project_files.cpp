// App::SaveProjectToPath and App::LoadProject over the archive library.
#include "project_files.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "app.h"
#include "glw_archive.h"
#include "savepath.h"

namespace glowbard {

const OpenDialogOptions kProjectOpenDialog{"Open Project", {"Glowbard Project (*.glw)", "*.glw"}};

std::string ToJSON(const LoadResponse& value) {
  // Sized up front: the audio is most of the text and needs no escaping.
  size_t estimate = value.ProjectJson.size() + value.FilePath.size() + value.Error.size() + 128;
  if (value.AudioFiles) {
    for (const auto& [id, url] : *value.AudioFiles) estimate += id.size() + url.size() + 8;
  }
  rapidjson::StringBuffer buf(nullptr, estimate + estimate / 16);
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  auto str = [&w](const std::string& s) {
    w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
  };
  w.StartObject();
  w.Key("projectJson");
  str(value.ProjectJson);
  w.Key("audioFiles");
  if (value.AudioFiles) {
    w.StartObject();
    for (const auto& [id, url] : *value.AudioFiles) {
      w.Key(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
      str(url);
    }
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("filePath");
  str(value.FilePath);
  w.Key("error");
  str(value.Error);
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize());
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
  DialogAnswer answer = ctx ? ctx->OpenFileDialog(kProjectOpenDialog) : DialogAnswer{"", "no window"};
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

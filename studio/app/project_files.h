// Project files of the desktop program: the record LoadProject answers with and
// the open dialog it shows. The methods themselves are members of App.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "host.h"

namespace glowbard {

// Result of App::LoadProject. On failure only `Error` is set.
struct LoadResponse {
  std::string ProjectJson;                                       // "projectJson"
  std::optional<std::map<std::string, std::string>> AudioFiles;  // "audioFiles", null on failure
  std::string FilePath;                                          // "filePath"
  std::string Error;                                             // "error"
};
std::string ToJSON(const LoadResponse& value);

extern const OpenDialogOptions kProjectOpenDialog;  // "Open Project", *.glw

}  // namespace glowbard

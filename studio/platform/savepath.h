// Lexical checks on a path chosen for saving a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glowbard::platform {

// Which rules a path follows. Windows: "\" and "/" separate, drive letters and
// \\server\share prefixes name volumes. Posix: "/" separates, absolute means
// beginning with "/".
enum class PathFlavour { Windows, Posix };

#ifdef _WIN32
constexpr PathFlavour kNativeFlavour = PathFlavour::Windows;
#else
constexpr PathFlavour kNativeFlavour = PathFlavour::Posix;
#endif

// Lexical normalisation: repeated separators and "." elements go, ".." removes
// the element before it (or is dropped at the root), a trailing separator goes.
// Windows separators come out as backslashes. An empty result is ".".
std::string CleanPath(std::string_view path, PathFlavour flavour);

bool IsAbsolutePath(std::string_view path, PathFlavour flavour);

struct SavePathResult {
  std::string path;   // the normalised path when valid
  std::string error;  // empty when valid
  bool ok() const { return error.empty(); }
};

// Checks a save target, first failing rule wins:
//   "path cannot be empty", "path contains invalid characters" (a NUL byte),
//   "path must be absolute", "path contains invalid traversal sequences" (any
//   ".." left after normalising), "invalid file extension" (when `allowed` is
//   not empty; compared case-insensitively, each entry with its leading dot).
// The caller writes to the returned normalised path.
SavePathResult validateSavePath(std::string_view path, const std::vector<std::string>& allowed,
                                PathFlavour flavour = kNativeFlavour);

}  // namespace glowbard::platform

/*
 * Normalises a path purely as text and decides whether a file may be saved there; the file system
 * is not asked, so symbolic links stay unresolved. validateSavePath cleans the path first, runs
 * the absolute, traversal and extension checks on the cleaned form and returns that form. Windows
 * volume prefixes are recognised only once slashes have become backslashes, so both CleanPath and
 * IsAbsolutePath convert a copy before measuring the prefix.
 */
#include "savepath.h"

#include <cctype>

namespace glowbard::platform {
namespace {

bool isSep(char c, PathFlavour f) { return c == '/' || (f == PathFlavour::Windows && c == '\\'); }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the volume prefix of a Windows path whose separators are already
// backslashes: "C:" or "\\server\share". 0 when there is none.
size_t windowsVolumeLength(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
  // A "\\.\" or "\\?\" prefix is no volume: "\\.\COM1" cleans to "\COM1", which then fails as not
  // absolute.
  if (p.size() >= 5 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\' && p[2] != '.' && p[2] != '?') {
    size_t host_end = p.find('\\', 2);
    if (host_end == std::string_view::npos || host_end == 2) return 0;
    size_t share_start = host_end + 1;
    if (share_start >= p.size() || p[share_start] == '\\') return 0;
    size_t share_end = p.find('\\', share_start);
    // For "\\srv\pub\a.bin" the share starts at 6 and ends at 9, so the volume is "\\srv\pub".
    return share_end == std::string_view::npos ? p.size() : share_end;
  }
  return 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string CleanPath(std::string_view input, PathFlavour flavour) {
  const char sep = flavour == PathFlavour::Windows ? '\\' : '/';
  std::string path(input);
  if (flavour == PathFlavour::Windows) {
    for (char& c : path)
      if (c == '/') c = '\\';
  }
  size_t vol = flavour == PathFlavour::Windows ? windowsVolumeLength(path) : 0;
  std::string_view rest = std::string_view(path).substr(vol);
  // "C:show.bin" has a volume but is not rooted, so it stays relative to the drive's current
  // folder.
  const bool rooted = !rest.empty() && isSep(rest[0], flavour);

  // The parts are views into `path`, which must not change until `out` is built.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSep(rest[i], flavour)) ++i;
    size_t start = i;
    while (i < rest.size() && !isSep(rest[i], flavour)) ++i;
    std::string_view elem = rest.substr(start, i - start);
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A leading ".." survives only in a relative path: "../a" stays, while "/a/../../b" becomes
      // "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
      }
      continue;
    }
    parts.push_back(elem);
  }

  std::string out = path.substr(0, vol);
  if (rooted) out += sep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out.append(parts[k]);
  }
  if (!rooted && parts.empty()) out += '.';
  return out;
}

bool IsAbsolutePath(std::string_view p, PathFlavour flavour) {
  if (flavour == PathFlavour::Posix) return !p.empty() && p[0] == '/';
  std::string path(p);
  for (char& c : path)
    if (c == '/') c = '\\';
  size_t vol = windowsVolumeLength(path);
  if (vol == 0) return false;
  if (path[0] == '\\') return true;  // \\server\share
  return path.size() > 2 && path[2] == '\\';
}

SavePathResult validateSavePath(std::string_view path, const std::vector<std::string>& allowed,
                                PathFlavour flavour) {
  if (path.empty()) return {"", "path cannot be empty"};
  // A NUL byte would silently cut the path short at the system call.
  if (path.find('\0') != std::string_view::npos) return {"", "path contains invalid characters"};

  std::string clean = CleanPath(path, flavour);
  if (!IsAbsolutePath(clean, flavour)) return {"", "path must be absolute"};
  // Matches two dots anywhere, so a name such as "a..b.bin" is refused too.
  if (clean.find("..") != std::string::npos) {
    return {"", "path contains invalid traversal sequences"};
  }
  if (!allowed.empty()) {
    size_t last_sep = clean.find_last_of("/\\");
    size_t dot = clean.rfind('.');
    std::string ext;
    // The dot must follow the last separator: "/shows.d/track" has no extension, and an empty one
    // matches only an empty entry.
    if (dot != std::string::npos && (last_sep == std::string::npos || dot > last_sep)) {
      ext = lower(std::string_view(clean).substr(dot));
    }
    bool match = false;
    for (const std::string& a : allowed) {
      if (lower(a) == ext) {
        match = true;
        break;
      }
    }
    if (!match) return {"", "invalid file extension"};
  }
  return {clean, ""};
}

}  // namespace glowbard::platform

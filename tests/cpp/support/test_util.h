// Helpers shared by the back-end tests: a temporary folder removed afterwards,
// whole-file reads and folder listings.
#pragma once

#ifdef _WIN32
#include <filesystem>
#include <random>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace testutil {

#ifdef _WIN32
// Windows: names are UTF-8 here and wide in the file system.
class TempDir {
 public:
  TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::mt19937 generator{std::random_device{}()};
    // create_directory returns false for a name that is already taken, so another random name is
    // tried, up to 100 times. If none works, path_ stays empty.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path p =
          fs::temp_directory_path(ec) / ("glowbard-test-" + std::to_string(generator()));
      if (fs::create_directory(p, ec)) path_ = p.u8string();
    }
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(std::filesystem::u8path(path_), ec);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};
#else
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so it needs this
    // writable string. If it fails, path_ stays empty.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/glowbard-test-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    if (made != nullptr) path_ = made;
  }
  ~TempDir() { removeAll(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  // Removes the contents before the folder, because rmdir only takes an empty one. lstat does not
  // follow symbolic links, so a link is unlinked and its target is left alone. An empty path, left
  // by a failed constructor, does nothing.
  static void removeAll(const std::string& p) {
    struct stat st;
    if (p.empty() || lstat(p.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      if (DIR* d = opendir(p.c_str())) {
        while (dirent* e = readdir(d)) {
          std::string n = e->d_name;
          // Without this test the recursion would enter the folder itself again and climb into its
          // parent.
          if (n != "." && n != "..") removeAll(p + "/" + n);
        }
        closedir(d);
      }
      rmdir(p.c_str());
    } else {
      unlink(p.c_str());
    }
  }
  std::string path_;
};
#endif

// A file that cannot be opened gives an empty vector, just like an empty file.
inline std::vector<uint8_t> readFile(const std::string& path) {
#ifdef _WIN32
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
#else
  std::ifstream in(path, std::ios::binary);
#endif
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces existing content. The stream is a temporary that closes at the end of the statement, so
// the text can be read back as soon as this returns. Binary mode keeps line ends as given.
inline void writeText(const std::string& path, const std::string& text) {
#ifdef _WIN32
  std::ofstream(std::filesystem::u8path(path), std::ios::binary) << text;
#else
  std::ofstream(path, std::ios::binary) << text;
#endif
}

#ifdef _WIN32
inline std::set<std::string> listDir(const std::string& path) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(path), ec)) {
    names.insert(e.path().filename().u8string());
  }
  return names;
}
#else
// A missing folder gives an empty set, the same as an empty folder; hidden files are included.
inline std::set<std::string> listDir(const std::string& path) {
  std::set<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}
#endif

inline std::vector<uint8_t> bytesOf(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace testutil

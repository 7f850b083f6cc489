#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace glowbard::platform {
namespace {

std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

}  // namespace

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string TemporaryNameBeside(const std::string& target) {
  size_t slash = target.find_last_of('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return DirOf(target) + "/." + base + ".tmp-XXXXXX";
}

std::string ReplacementTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) != nullptr) return buf;
  }
  return path;
}

mode_t NewFileMode(mode_t bits) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  mode_t mask = umask(0);
  umask(mask);
  return bits & ~mask;
}

bool WriteFileAtomic(const std::string& requested, const uint8_t* data, size_t size,
                     std::string& error) {
  if (requested.empty()) {
    error = "open : empty path";
    return false;
  }
  const std::string target = ReplacementTarget(requested);
  const std::string dir = DirOf(target);

  mode_t mode = NewFileMode(0644);
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = failure("open", requested, EISDIR);
      return false;
    }
    mode = st.st_mode & 07777;
  }

  std::string tmp = TemporaryNameBeside(target);
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = failure("open", requested, errno);
    return false;
  }
  auto fail = [&](const char* op, int err) {
    close(fd);
    unlink(tmp.c_str());
    error = failure(op, requested, err);
    return false;
  };

  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    done += static_cast<size_t>(n);
  }
  if (fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (fsync(fd) != 0) return fail("sync", errno);
  if (close(fd) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    error = failure("close", requested, err);
    return false;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    error = failure("rename", requested, err);
    return false;
  }
  // Make the rename itself durable; a failure here does not undo the write.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace glowbard::platform

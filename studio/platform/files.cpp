#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace glowbard::platform {
namespace {

std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

std::string dirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that will really be replaced: a symbolic link is resolved so that
// the link stays and its target gets the new contents.
std::string resolveTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) != nullptr) return buf;
  }
  return path;
}

mode_t currentUmask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

}  // namespace

bool WriteFileAtomic(const std::string& requested, const uint8_t* data, size_t size,
                     std::string& error) {
  if (requested.empty()) {
    error = "open : empty path";
    return false;
  }
  const std::string target = resolveTarget(requested);
  const std::string dir = dirOf(target);

  mode_t mode = 0644 & ~currentUmask();
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = failure("open", requested, EISDIR);
      return false;
    }
    mode = st.st_mode & 07777;
  }

  std::string tmp = dir + "/." + baseOf(target) + ".tmp-XXXXXX";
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

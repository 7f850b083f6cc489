/*
 * Thin POSIX wrappers that work on plain descriptors and keep no state of their own. Failures come
 * straight from the system call with its errno, and neither short transfers nor EINTR are retried,
 * so callers loop where they need the full count.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace glowbard::platform {
namespace {

void fill(const struct stat& st, FileStatus& status) {
  status.directory = S_ISDIR(st.st_mode);
  status.regular = S_ISREG(st.st_mode);
  // st_size has a portable meaning for regular files but not for folders, pipes or devices, hence
  // 0 for those.
  status.size = status.regular ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

bool StatusOf(int fd, FileStatus& status) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  fill(st, status);
  return true;
}

bool StatusOfPath(const std::string& path, FileStatus& status) {
  struct stat st;
  // stat() follows symbolic links, so the status is that of the file a link leads to.
  if (stat(path.c_str(), &st) != 0) return false;
  fill(st, status);
  return true;
}

int64_t ReadSome(int fd, void* buffer, size_t size) { return read(fd, buffer, size); }

int64_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  return pread(fd, buffer, size, static_cast<off_t>(offset));
}

int64_t WriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
  return pwrite(fd, buffer, size, static_cast<off_t>(offset));
}

bool TruncateFile(int fd, uint64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

void CloseFile(int fd) { close(fd); }

int OpenForAppending(const std::string& path) {
  // The mode counts only when the file is created; an existing file keeps its permissions.
  // O_APPEND moves each write to the current end.
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

int64_t WriteSome(int fd, const void* buffer, size_t size) { return write(fd, buffer, size); }

bool SyncToMedium(int fd) { return fdatasync(fd) == 0; }

bool SyncFolder(const std::string& path) {
  // A folder is flushed through a read-only descriptor; O_DIRECTORY makes the open fail for
  // anything else.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

std::string UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An unset, empty or relative value such as "state" falls through to HOME, which must be
  // absolute too.
  if (state != nullptr && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.local/state";
}

void ReadStandardInputAsBytes() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace glowbard::platform

#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace glowbard::platform {
namespace {

std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

// Opens an unnamed file in `dir`; -1 when the file system (or kernel) has no
// O_TMPFILE, and the caller falls back to a named temporary file.
int openUnnamed(const std::string& dir, int& err) {
#ifdef O_TMPFILE
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  err = fd < 0 ? errno : 0;
  return fd;
#else
  err = EOPNOTSUPP;
  return -1;
#endif
}

bool unnamedUnsupported(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// Gives the unnamed file behind `fd` a hidden name beside `target`.
bool linkUnnamed(int fd, const std::string& target, std::string& name, int& err) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> letter(0, 61);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryNameBeside(target);
    // mkstemp's letters, without creating the file: linkat does that.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
      name[i] = kLetters[letter(generator)];
    }
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) break;
  }
  err = errno;
  name.clear();
  return false;
}

void syncFolder(const std::string& dir) {
  // Makes the rename itself durable; a failure here does not undo the write.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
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

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!named_.empty()) unlink(named_.c_str());
  named_.clear();
}

bool FileReplacement::Open(const std::string& path, mode_t newFileBits, std::string& error) {
  abandon();
  requested_ = path;
  if (path.empty()) {
    error = "open : empty path";
    return false;
  }
  target_ = ReplacementTarget(path);
  mode_ = NewFileMode(newFileBits);
  inPlace_ = false;

  struct stat st;
  if (stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = failure("open", path, EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a FIFO: renaming over it would put a plain file in its
      // place. A FIFO without a reader fails at once instead of waiting.
      inPlace_ = true;
      fd_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd_ < 0) {
        error = failure("open", path, errno);
        return false;
      }
      fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      return true;
    }
    mode_ = st.st_mode & 07777;
  }

  int err = 0;
  fd_ = openUnnamed(DirOf(target_), err);
  if (fd_ < 0 && unnamedUnsupported(err)) {
    named_ = TemporaryNameBeside(target_);
    fd_ = mkstemp(named_.data());
    err = errno;
    if (fd_ < 0) named_.clear();
  }
  if (fd_ < 0) {
    error = failure("open", path, err);
    return false;
  }
  return true;
}

bool FileReplacement::Write(const uint8_t* data, size_t size, std::string& error) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = failure("write", requested_, errno);
      abandon();
      return false;
    }
    if (n == 0) {  // nothing more fits: no error number, but not written either
      error = failure("write", requested_, ENOSPC);
      abandon();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileReplacement::Commit(std::string& error) {
  if (fd_ < 0) {
    error = failure("write", requested_, EBADF);
    return false;
  }
  auto fail = [&](const char* op, int err) {
    error = failure(op, requested_, err);
    abandon();
    return false;
  };
  if (inPlace_) {
    // Terminals and pipes cannot be flushed to a medium; devices that can
    // report their failures (a full disk) here.
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
      return fail("sync", errno);
    }
    const int rc = close(fd_);
    fd_ = -1;
    if (rc != 0) return fail("close", errno);
    return true;
  }
  if (fchmod(fd_, mode_) != 0) return fail("chmod", errno);
  if (fsync(fd_) != 0) return fail("sync", errno);
  int err = 0;
  if (named_.empty() && !linkUnnamed(fd_, target_, named_, err)) return fail("rename", err);
  const int rc = close(fd_);
  fd_ = -1;
  if (rc != 0) return fail("close", errno);
  if (rename(named_.c_str(), target_.c_str()) != 0) return fail("rename", errno);
  named_.clear();
  syncFolder(DirOf(target_));
  return true;
}

bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size,
                     std::string& error) {
  FileReplacement file;
  return file.Open(path, 0644, error) && file.Write(data, size, error) && file.Commit(error);
}

}  // namespace glowbard::platform

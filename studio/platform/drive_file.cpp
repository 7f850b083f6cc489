/*
 * Overwrites a file with a byte buffer and judges success by reading it back. WriteFileToDrive
 * truncates, writes, flushes and closes; verify then reopens the path, asks the kernel to drop its
 * cached pages and compares. The flush must come first, since pages not yet written out stay
 * cached despite that request. A failed flush is noted in syncError, but the read-back still
 * decides the result.
 */
#include "drive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glowbard::platform {
namespace {

std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

// Reads the whole file back and compares it with what was written.
bool verify(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = failure("open", path, errno);
    return false;
  }
  // Without this the read would be answered from the pages just written.
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  // One spare byte exposes a file that is too long: with 10 bytes sent, a 12-byte file fills all
  // 11 and is reported as "11 or more".
  std::vector<uint8_t> back(bytes.size() + 1);
  size_t got = 0;
  while (got < back.size()) {
    ssize_t n = read(fd, back.data() + got, back.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = failure("read", path, errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != bytes.size()) {
    error = path + " holds " + std::to_string(got) + (got > bytes.size() ? " or more" : "") +
            " bytes instead of the " + std::to_string(bytes.size()) + " sent";
    return false;
  }
  if (std::memcmp(back.data(), bytes.data(), bytes.size()) != 0) {
    error = path + " differs from the bytes sent";
    return false;
  }
  return true;
}

}  // namespace

DriveWriteResult WriteFileToDrive(const std::string& path, const std::vector<uint8_t>& bytes) {
  using Failed = DriveWriteResult::Failed;
  DriveWriteResult r;
  // O_TRUNC discards the old contents at once, so a failure further on leaves a partial file at
  // `path`.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    r.failed = Failed::Open;
    r.error = failure("open", path, errno);
    return r;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.failed = Failed::Write;
      // The text is built before close(), which may change errno.
      r.error = failure("write", path, errno);
      close(fd);
      return r;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) r.syncError = failure("sync", path, errno);
  close(fd);  // nothing is left to lose once the flush has been asked for

  if (!verify(path, bytes, r.error)) r.failed = Failed::Verify;
  return r;
}

}  // namespace glowbard::platform

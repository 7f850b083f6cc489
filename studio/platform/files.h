// Whole-file writes that never leave a half-written target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glowbard::platform {

// A whole-file write that replaces `path` only when it is complete: the one
// way every writer of the back end and the command-line compiler puts a file
// in place.
//
// The bytes go to a temporary file beside the target, are flushed to the
// medium and then renamed over the target, so the target is either the old
// file or the complete new one. The temporary file has no name until it is
// complete (O_TMPFILE, linked in at Commit) where the file system allows it,
// so a writer that is killed leaves nothing behind; elsewhere it is a hidden
// ".NAME.tmp-XXXXXX" removed on every failure. A new file gets `newFileBits`
// less the umask; a replaced file keeps its permission bits. A symbolic link
// is followed: its target is replaced. A target that exists and is not a
// regular file (a device, a FIFO) is written in place and never replaced.
//
// On Windows (files_win.cpp) the temporary file always has a name, is flushed
// with FlushFileBuffers and put in place with ReplaceFileW (which keeps the
// replaced file's attributes) or MoveFileExW; there are no permission bits.
//
// Errors name the operation and the requested path:
// "open /dir/show.bin: Permission denied", "write ...: No space left on device".
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();  // abandons a replacement that was not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool Open(const std::string& path, mode_t newFileBits, std::string& error);
  // The descriptor the new contents go to (open for reading and writing).
  int fd() const { return fd_; }
  // Writes all of `data` at the current offset.
  bool Write(const uint8_t* data, size_t size, std::string& error);
  // Flushes the file and puts it in place of the target.
  bool Commit(std::string& error);

 private:
  void abandon();

  std::string requested_;  // the path as given, for messages
  std::string target_;     // the file really replaced
  std::string named_;      // the temporary file's name, when it has one
  mode_t mode_ = 0;
  int fd_ = -1;
  bool inPlace_ = false;
};

// Writes `size` bytes to `path` as a whole file (a FileReplacement; new files
// rw-r--r-- less the umask). On failure returns false with the message, and no
// temporary file remains.
bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size, std::string& error);

inline bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string& error) {
  return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

// The file a replacement of `path` really replaces: the path itself, or for a
// symbolic link the file it points to (so the link stays a link).
std::string ReplacementTarget(const std::string& path);
// The folder part of a path: "." when there is none, "/" for the root.
std::string DirOf(const std::string& path);
// A mkstemp template for a hidden temporary file beside `target`.
std::string TemporaryNameBeside(const std::string& target);
// `bits` less the process's umask. Reading the umask means setting it for a
// moment; all readers share one lock so that concurrent writers cannot leave
// the process with a cleared umask.
mode_t NewFileMode(mode_t bits);

}  // namespace glowbard::platform

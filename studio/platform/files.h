// Whole-file writes that never leave a half-written target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glowbard::platform {

// Writes `size` bytes to `path` as a whole file, creating it or replacing it.
// The bytes go to a temporary file beside the target, are flushed to the medium
// and then renamed over the target, so the target is either the old file or the
// complete new one. A new file gets rw-r--r-- (less the umask); a replaced file
// keeps its permission bits. A symbolic link is followed: its target is replaced.
// On failure returns false with a message such as
// "open /dir/show.bin: Permission denied", and no temporary file remains.
bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size, std::string& error);

// Helpers for writers that replace files the same way.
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

inline bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string& error) {
  return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

}  // namespace glowbard::platform

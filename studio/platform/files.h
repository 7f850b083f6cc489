// Whole-file writes that never leave a half-written target.
#pragma once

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
bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size,
                     std::string& error);

inline bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string& error) {
  return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}

}  // namespace glowbard::platform

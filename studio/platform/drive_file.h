// Writing show.bin onto a device's drive: in place, flushed, then read back.
//
// The file is created or cut to zero length and written as it stands (no
// temporary file and rename): the device watches for its show.bin and has room
// for one copy. The flush drops the written pages from the page cache so that
// the read-back comes from the medium where the medium is a real device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glowbard::platform {

struct DriveWriteResult {
  enum class Failed { Nothing, Open, Write, Verify };
  Failed failed = Failed::Nothing;
  std::string error;      // "open /media/u/GLOWBARD/show.bin: Permission denied"
  std::string syncError;  // the flush failed (the write itself went on)
  bool ok() const { return failed == Failed::Nothing; }
};

// Writes `bytes` to `path` (permissions rw-rw-rw- less the umask for a new
// file), flushes it to the medium, closes it, reads it back and compares.
DriveWriteResult WriteFileToDrive(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace glowbard::platform

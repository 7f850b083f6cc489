// Reading and writing open files by descriptor: the calls the archive code and
// glowbard-compile make, with one unit per system (file_io.cpp for POSIX,
// file_io_win.cpp for Windows, where names are UTF-8 turned into wide names).
//
// Failures return -1 or false with errno set, so callers build the same
// messages on both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glowbard::platform {

struct FileStatus {
  bool directory = false;
  bool regular = false;  // a file on a disk, not a device, pipe or folder
  uint64_t size = 0;     // of a regular file
};

// Opens `path` (UTF-8) read-only, not inherited by child processes. A folder
// opens too, as with POSIX open(2), so that the caller can say what it is.
int OpenForReading(const std::string& path);
bool StatusOf(int fd, FileStatus& status);
bool StatusOfPath(const std::string& path, FileStatus& status);
// Reads at the current position (read(2)); 0 at the end.
int64_t ReadSome(int fd, void* buffer, size_t size);
// Reads or writes at `offset`; threads may share the descriptor (pread(2),
// pwrite(2)). On Windows these move the descriptor's position, so a descriptor
// is read either at offsets or from its position, never both.
int64_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
int64_t WriteAt(int fd, const void* buffer, size_t size, uint64_t offset);
bool TruncateFile(int fd, uint64_t size);
void CloseFile(int fd);

// Opens `path` for appending, creating it (owner read/write only) when missing.
int OpenForAppending(const std::string& path);
// Writes at the current position (write(2)); what was written, or -1.
int64_t WriteSome(int fd, const void* buffer, size_t size);
// Makes what was written to `fd` durable on the medium (fdatasync; _commit).
bool SyncToMedium(int fd);
// Makes a folder's entries (a file just created in it) durable; nothing to do
// on Windows, where the entry goes with the file.
bool SyncFolder(const std::string& path);

// The user's folder for state that outlives a session but is no document:
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state; on Windows
// %LOCALAPPDATA%. "" when none can be found.
std::string UserStateFolder();

// Standard input carries bytes as they are (Windows would otherwise turn CR LF
// into LF and stop at Ctrl-Z).
void ReadStandardInputAsBytes();
// The program's arguments in UTF-8 (on Windows read from the wide command line,
// since `argv` holds them in the ANSI code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace glowbard::platform

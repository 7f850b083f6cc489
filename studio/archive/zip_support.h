// ZIP plumbing shared by the archive reader and writer: libzip handles, error
// texts, and libzip sources over an open file descriptor (read with pread by
// any number of handles, or written as a FileReplacement's new contents).
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace glowbard::archive::zipsupport {

// "open /path: No such file or directory".
std::string SysFailure(const char* op, const std::string& path, int err);

// libzip's text for one of its error codes.
std::string ZipErrorText(int code);

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using FileHandle = std::unique_ptr<zip_file_t, FileCloser>;

// Where an archive is read from: bytes in memory, or an open file read with
// pread, which threads may share (each handle keeps its own position).
struct ArchiveInput {
  const uint8_t* data = nullptr;
  int fd = -1;
  uint64_t size = 0;
};

class FdSource;

// An archive handle with what backs it (destroyed after the handle).
struct OpenArchive {
  OpenArchive();
  ~OpenArchive();
  OpenArchive(OpenArchive&&) noexcept;
  OpenArchive& operator=(OpenArchive&&) noexcept;

  std::unique_ptr<FdSource> file;
  ZipHandle za;
};

// Opens the input read-only; a null handle with the error text on failure.
OpenArchive OpenInput(const ArchiveInput& input, std::string& error);

// A new, empty archive whose bytes libzip writes to `fd` (from offset 0, with
// pwrite) when it is closed; the caller keeps `fd` open and flushes it.
// Returns null with the error text on failure.
zip_t* CreateOnDescriptor(int fd, std::string& error);

}  // namespace glowbard::archive::zipsupport

/*
 * Implements the descriptor calls on top of Win32 handles. Files are opened with CreateFileW, to
 * control sharing and access, and then wrapped in a C runtime descriptor. Sequential reads and
 * writes go through the runtime, while status, truncation and transfers at an offset fetch the
 * handle back and call Win32 directly. Those Win32 failures pass through setErrno, so callers see
 * errno either way.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "file_io.h"
#include "win_text.h"

namespace glowbard::platform {
namespace {

// The handle is borrowed: it still belongs to the descriptor and must not be closed here.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Sets errno from GetLastError() (EIO when there is no counterpart).
void setErrno() {
  // Call this right after the failing function, because another Win32 call may replace the last
  // error.
  const int err = ErrnoOfWindowsError(GetLastError());
  errno = err != 0 ? err : EIO;
}

// Splits a 64-bit offset into the two 32-bit halves Win32 expects: 0x100000005 gives Offset 5 and
// OffsetHigh 1.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// Win32 counts are 32 bits wide, so a plain cast would turn a 4 GiB request into 0. Capped at 1
// GiB, a large request is served in part and the caller must continue from the returned count.
DWORD chunk(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, 1u << 30)); }

}  // namespace

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. The null security attributes
// keep child processes from inheriting the handle.
int OpenForReading(const std::string& path) {
  // Shared for deletion too: a save may replace the file while it is read,
  // and this handle keeps reading the old one, as on POSIX.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrno();
    return -1;
  }
  // On success the descriptor owns the handle and _close releases both, so CloseHandle belongs
  // only on the failure path. _O_BINARY keeps ReadSome from translating line ends.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

bool StatusOf(int fd, FileStatus& status) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  status = FileStatus{};
  // Succeeds with both flags false and size 0, which tells the caller to read until the end
  // instead of relying on a size.
  if (GetFileType(h) != FILE_TYPE_DISK) return true;  // a console, a pipe, a device
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    // A handle that was handed over without the right to ask (a redirected
    // standard input under Wine) is read as a stream, to its end.
    return true;
  }
  status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.regular = !status.directory;
  if (status.regular) {
    status.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return true;
}

bool StatusOfPath(const std::string& path, FileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    setErrno();
    return false;
  }
  status = FileStatus{};
  status.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.regular = !status.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  if (status.regular) {
    status.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return true;
}

int64_t ReadSome(int fd, void* buffer, size_t size) {
  // _read returns an int, so the count is held to INT_MAX to keep the result from being mistaken
  // for an error.
  return _read(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

int64_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  OVERLAPPED o = at(offset);
  DWORD got = 0;
  if (!ReadFile(handleOf(fd), buffer, chunk(size), &got, &o)) {
    // With an explicit offset, ReadFile reports a start at or past the end as an error; it becomes
    // 0 here, as pread returns.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    setErrno();
    return -1;
  }
  return got;
}

int64_t WriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
  OVERLAPPED o = at(offset);
  DWORD put = 0;
  if (!WriteFile(handleOf(fd), buffer, chunk(size), &put, &o)) {
    setErrno();
    return -1;
  }
  return put;
}

bool TruncateFile(int fd, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  // Sets the length directly, without moving the file position as SetEndOfFile would require.
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end)) return true;
  setErrno();
  return false;
}

void CloseFile(int fd) { _close(fd); }

int OpenForAppending(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the end. Leaving
  // out FILE_SHARE_WRITE means a second open for writing fails while this one lasts. OPEN_ALWAYS
  // keeps existing contents.
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    setErrno();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int64_t WriteSome(int fd, const void* buffer, size_t size) {
  return _write(fd, buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

bool SyncToMedium(int fd) { return _commit(fd) == 0; }

bool SyncFolder(const std::string&) { return true; }

std::string UserStateFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  return local != nullptr && local[0] != 0 ? Narrow(local) : "";
}

// Must run before the first read from standard input, since bytes already read have been
// translated.
void ReadStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // If the wide command line cannot be split, the arguments are passed on as they came in `argv`,
  // without conversion to UTF-8.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
  // CommandLineToArgvW returns the array and its strings as one block, so a single LocalFree
  // releases everything.
  LocalFree(wide);
  return args;
}

}  // namespace glowbard::platform

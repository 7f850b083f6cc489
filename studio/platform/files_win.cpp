// Whole-file replacement on Windows: the new bytes go to a temporary file beside
// the target, are flushed (FlushFileBuffers), and the file is then put in the
// target's place with ReplaceFileW, which keeps the replaced file's attributes
// and security, or with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH) for a new target. Windows has no file without a
// name, so a writer that is killed can leave its hidden temporary file behind;
// every failure that the writer sees removes it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "files.h"
#include "win_text.h"

namespace glowbard::platform {
namespace {

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string failure(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// What a name refers to, without following it when it is a link.
enum class Kind { Missing, File, Folder, Link, Device };

Kind kindOf(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Reserved device names (NUL, COM1) have no attributes on some systems but open.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Kind::Missing;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_DISK ? Kind::File : Kind::Device;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return Kind::Device;
  // A name such as "NUL" or "COM3" reports plain attributes: ask its handle.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Kind::File;
  const DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_DISK ? Kind::File : Kind::Device;
}

// The final path of a link, without the "\\?\" prefix the system adds.
std::string finalPath(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring out(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
  if (n >= out.size()) {
    out.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
  }
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return {};
  out.resize(n);
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    out = L"\\\\" + out.substr(8);
  } else if (out.rfind(L"\\\\?\\", 0) == 0) {
    out = out.substr(4);
  }
  return Narrow(out);
}

// The absolute form of a path, with backslashes only ("/shows/a.bin" on drive
// Z: becomes "Z:\shows\a.bin"). ReplaceFileW does not take every form that
// the other calls take (Wine's fails on "/tmp/show.bin"), and the temporary
// file's name is made from this form.
std::string fullPath(const std::string& path) {
  const std::wstring wide = Widen(path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, out.data(), nullptr);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return Narrow(out);
}

// Wraps a handle in a descriptor (which then owns it); -1 and the handle
// closed when that fails.
int descriptorOf(HANDLE h) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

}  // namespace

std::string DirOf(const std::string& path) {
  const size_t slash = lastSeparator(path);
  if (slash == std::string::npos) {
    // "C:show.bin" lies in drive C's current folder.
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  }
  // The root keeps its separator: "C:\", "\".
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string TemporaryNameBeside(const std::string& target) {
  const size_t slash = lastSeparator(target);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (slash == std::string::npos) return ".\\." + base + ".tmp-XXXXXX";
  return target.substr(0, slash + 1) + "." + base + ".tmp-XXXXXX";
}

std::string ReplacementTarget(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (kindOf(wide) == Kind::Link) {
    std::string resolved = finalPath(wide);
    if (!resolved.empty()) return resolved;
  }
  return path;
}

// Windows files have no permission bits: new files take their folder's
// inherited access rules.
mode_t NewFileMode(mode_t bits) { return bits; }

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!named_.empty()) DeleteFileW(Widen(named_).c_str());
  named_.clear();
}

bool FileReplacement::Open(const std::string& path, mode_t newFileBits, std::string& error) {
  abandon();
  requested_ = path;
  if (path.empty()) {
    error = "open : empty path";
    return false;
  }
  target_ = fullPath(ReplacementTarget(path));
  mode_ = NewFileMode(newFileBits);
  inPlace_ = false;
  const std::wstring target = Widen(target_);

  switch (kindOf(target)) {
    case Kind::Folder:
      error = failure("open", path, EISDIR);
      return false;
    case Kind::Device: {
      // A device (NUL, a serial port) is written in place: there is no file
      // to put in its place.
      inPlace_ = true;
      HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        error = WindowsFailure("open", path, GetLastError());
        return false;
      }
      fd_ = descriptorOf(h);
      if (fd_ < 0) {
        error = failure("open", path, EMFILE);
        return false;
      }
      return true;
    }
    default:
      break;
  }

  // A hidden name of its own beside the target, created only if it is new.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> letter(0, 61);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  DWORD err = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && err == ERROR_FILE_EXISTS; ++attempt) {
    std::string name = TemporaryNameBeside(target_);
    for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[letter(generator)];
    HANDLE h = CreateFileW(Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      named_ = name;
      fd_ = descriptorOf(h);
      if (fd_ < 0) {
        abandon();
        error = failure("open", path, EMFILE);
        return false;
      }
      return true;
    }
    err = GetLastError();
  }
  // Windows says "path not found" also when the folder is a file; POSIX's
  // "Not a directory" tells the user more.
  if (err == ERROR_PATH_NOT_FOUND) {
    const DWORD folder = GetFileAttributesW(Widen(DirOf(target_)).c_str());
    if (folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error = failure("open", path, ENOTDIR);
      return false;
    }
  }
  error = WindowsFailure("open", path, err);
  return false;
}

bool FileReplacement::Write(const uint8_t* data, size_t size, std::string& error) {
  HANDLE h = handleOf(fd_);
  size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, data + done, want, &put, nullptr)) {
      error = WindowsFailure("write", requested_, GetLastError());
      abandon();
      return false;
    }
    if (put == 0) {  // nothing more fits
      error = failure("write", requested_, ENOSPC);
      abandon();
      return false;
    }
    done += put;
  }
  return true;
}

bool FileReplacement::Commit(std::string& error) {
  if (fd_ < 0) {
    error = failure("write", requested_, EBADF);
    return false;
  }
  auto fail = [&](const char* op, DWORD code) {
    error = WindowsFailure(op, requested_, code);
    abandon();
    return false;
  };
  if (inPlace_) {
    // Consoles, pipes and NUL cannot be flushed (Wine refuses NUL's flush as
    // access denied); devices that can report their failures here.
    if (!FlushFileBuffers(handleOf(fd_))) {
      const DWORD code = GetLastError();
      if (code != ERROR_INVALID_FUNCTION && code != ERROR_INVALID_HANDLE &&
          code != ERROR_NOT_SUPPORTED && code != ERROR_ACCESS_DENIED) {
        return fail("sync", code);
      }
    }
    _close(fd_);
    fd_ = -1;
    return true;
  }
  if (!FlushFileBuffers(handleOf(fd_))) return fail("sync", GetLastError());
  _close(fd_);
  fd_ = -1;

  const std::wstring temporary = Widen(named_);
  const std::wstring target = Widen(target_);
  // ReplaceFileW keeps what belongs to the file that is there (attributes,
  // access rules); it fails when there is none, and then the file is moved in.
  if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                    REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS |
                        REPLACEFILE_IGNORE_ACL_ERRORS,
                    nullptr, nullptr)) {
    const DWORD code = GetLastError();
    const bool noTarget = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                          GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!noTarget) return fail("rename", code);
    if (!MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return fail("rename", GetLastError());
    }
  }
  named_.clear();
  return true;
}

bool WriteFileAtomic(const std::string& path, const uint8_t* data, size_t size,
                     std::string& error) {
  FileReplacement file;
  return file.Open(path, 0644, error) && file.Write(data, size, error) && file.Commit(error);
}

}  // namespace glowbard::platform

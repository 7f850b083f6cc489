// Writing show.bin onto a device's drive on Windows: created or truncated in
// place, flushed with FlushFileBuffers, closed, then read back without the
// system's file cache (FILE_FLAG_NO_BUFFERING), so that the comparison reads
// what reached the medium.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "drive_file.h"
#include "win_text.h"

namespace glowbard::platform {
namespace {

constexpr size_t kAlign = 4096;  // a multiple of every sector size in use

// Reads the whole file back and compares it with what was written.
bool verify(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const std::wstring wide = Widen(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
  bool unbuffered = h != INVALID_HANDLE_VALUE;
  if (!unbuffered) {
    // Some file systems refuse unbuffered reads; then read through the cache.
    h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    error = WindowsFailure("open", path, GetLastError());
    return false;
  }
  // Unbuffered reads need sector-aligned memory and lengths.
  const size_t room = (bytes.size() + 1 + kAlign - 1) / kAlign * kAlign;
  auto* back =
      static_cast<uint8_t*>(VirtualAlloc(nullptr, room, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (back == nullptr) {
    CloseHandle(h);
    error = "read " + path + ": out of memory";
    return false;
  }
  size_t got = 0;
  bool ok = true;
  while (got < bytes.size() + 1) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(room - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(h, back + got, want, &n, nullptr)) {
      error = WindowsFailure("read", path, GetLastError());
      ok = false;
      break;
    }
    if (n == 0) break;
    got += n;
    if (unbuffered && n % kAlign != 0) break;  // a short read is the end
  }
  CloseHandle(h);
  if (ok && got != bytes.size()) {
    error = path + " holds " + std::to_string(got) + (got > bytes.size() ? " or more" : "") +
            " bytes instead of the " + std::to_string(bytes.size()) + " sent";
    ok = false;
  } else if (ok && std::memcmp(back, bytes.data(), bytes.size()) != 0) {
    error = path + " differs from the bytes sent";
    ok = false;
  }
  VirtualFree(back, 0, MEM_RELEASE);
  return ok;
}

}  // namespace

DriveWriteResult WriteFileToDrive(const std::string& path, const std::vector<uint8_t>& bytes) {
  using Failed = DriveWriteResult::Failed;
  DriveWriteResult r;
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    r.failed = Failed::Open;
    r.error = WindowsFailure("open", path, GetLastError());
    return r;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    const bool written = WriteFile(h, bytes.data() + done, want, &put, nullptr);
    if (!written || put == 0) {
      r.failed = Failed::Write;
      r.error = written ? "write " + path + ": No space left on device"
                        : WindowsFailure("write", path, GetLastError());
      CloseHandle(h);
      return r;
    }
    done += put;
  }
  if (!FlushFileBuffers(h)) r.syncError = WindowsFailure("sync", path, GetLastError());
  CloseHandle(h);  // nothing is left to lose once the flush has been asked for

  if (!verify(path, bytes, r.error)) r.failed = Failed::Verify;
  return r;
}

}  // namespace glowbard::platform

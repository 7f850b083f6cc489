// Windows only: UTF-8 names to the wide names of the Win32 calls and back, and
// Win32 error codes as the errno values whose texts the POSIX build shows.
#pragma once

#include <string>

namespace glowbard::platform {

// UTF-8 to UTF-16. Invalid UTF-8 comes out with U+FFFD in its place, so a bad
// name fails to open instead of opening another file.
std::wstring Widen(const std::string& utf8);
// UTF-16 to UTF-8.
std::string Narrow(const std::wstring& utf16);
// The errno value of a GetLastError() code (0 when none fits), so that messages
// read the same as on Linux ("No such file or directory", "Permission denied").
int ErrnoOfWindowsError(unsigned long code);
// "open C:\shows\show.bin: Permission denied" for a GetLastError() code.
std::string WindowsFailure(const char* op, const std::string& path, unsigned long code);

}  // namespace glowbard::platform

// The Windows file units: whole-file replacement, writes to a device drive and
// descriptor reads under names with letters outside ASCII, Windows path forms,
// and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>
#include <vector>

#include "drive_file.h"
#include "file_io.h"
#include "files.h"
#include "test_util.h"
#include "win_text.h"

namespace {

using glowbard::platform::Widen;
using testutil::bytesOf;
using testutil::listDir;
using testutil::readFile;
using testutil::TempDir;

// Names the ANSI code page cannot hold: they work only through wide calls.
const std::vector<std::string> kNames = {
    "show.bin",
    "Lichtshow f\xC3\xBCr \xC3\x84gypten.bin",    // Lichtshow für Ägypten
    "\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xBC.bin",   // ショー
    "\xCF\x86\xCF\x89\xCF\x84\xCE\xB1 show.glw",  // φωτα
    "fireworks \xF0\x9F\x8E\x86.bin",             // an emoji: a surrogate pair
};

TEST(WindowsWholeFile, WritesAndReplacesUnderAnyName) {
  for (const std::string& name : kNames) {
    TempDir dir;
    const std::string path = dir / name;
    std::string error;
    ASSERT_TRUE(glowbard::platform::WriteFileAtomic(path, bytesOf("first"), error))
        << name << ": " << error;
    EXPECT_EQ(readFile(path), bytesOf("first")) << name;
    ASSERT_TRUE(glowbard::platform::WriteFileAtomic(path, bytesOf("second, longer"), error))
        << error;
    EXPECT_EQ(readFile(path), bytesOf("second, longer")) << name;
    // The file carries the real name (the wide call saw it), and no temporary file stays.
    EXPECT_NE(GetFileAttributesW(Widen(path).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_EQ(listDir(dir.path()), std::set<std::string>{name});
  }
}

// Paths as users and other programs write them: forward slashes, relative to
// the current folder, with "." elements. (A path that starts with "/" names a
// folder on the current drive in Windows but a Unix path in Wine, so it is
// left to the command-line tests, which run under Wine only.)
TEST(WindowsWholeFile, ReplacesUnderEveryPathForm) {
  TempDir dir;
  std::string slashed = dir / "show.bin";
  for (char& c : slashed)
    if (c == '\\') c = '/';
  SetCurrentDirectoryW(Widen(dir.path()).c_str());
  const std::vector<std::string> forms = {slashed, "./show.bin", "show.bin", ".\\show.bin",
                                          (dir / ".") + "\\show.bin"};
  for (const std::string& form : forms) {
    for (const char* text : {"first", "second"}) {
      std::string error;
      ASSERT_TRUE(glowbard::platform::WriteFileAtomic(form, bytesOf(text), error))
          << form << ": " << error;
      EXPECT_EQ(readFile(dir / "show.bin"), bytesOf(text)) << form;
    }
    EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.bin"}) << form;
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  SetCurrentDirectoryW(temp);  // the folder can go
}

TEST(WindowsWholeFile, FailuresNameTheOperationAndLeaveNothing) {
  TempDir dir;
  CreateDirectoryW(Widen(dir / "folder.bin").c_str(), nullptr);
  testutil::writeText(dir / "file", "a file, not a folder");
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir / "missing\\show.bin",
       "open " + (dir / "missing\\show.bin") + ": No such file or directory"},
      {dir / "folder.bin", "open " + (dir / "folder.bin") + ": Is a directory"},
      {dir / "file\\show.bin", "open " + (dir / "file\\show.bin") + ": Not a directory"},
      {"", "open : empty path"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(glowbard::platform::WriteFileAtomic(c.path, bytesOf("x"), error)) << c.path;
    EXPECT_EQ(error, c.message);
  }
  EXPECT_EQ(listDir(dir.path()), (std::set<std::string>{"file", "folder.bin"}));
}

TEST(WindowsWholeFile, ADeviceIsWrittenInPlace) {
  std::string error;
  EXPECT_TRUE(glowbard::platform::WriteFileAtomic("NUL", bytesOf("into nothing"), error)) << error;
}

TEST(WindowsWholeFile, AReaderKeepsTheOldFileWhileItIsReplaced) {
  TempDir dir;
  const std::string path = dir / "show.glw";
  std::string error;
  ASSERT_TRUE(glowbard::platform::WriteFileAtomic(path, bytesOf("old bytes"), error)) << error;
  const int fd = glowbard::platform::OpenForReading(path);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(glowbard::platform::WriteFileAtomic(path, bytesOf("new bytes!"), error)) << error;
  char buf[16] = {};
  EXPECT_EQ(glowbard::platform::ReadAt(fd, buf, sizeof buf, 0), 9);
  EXPECT_EQ(std::string(buf), "old bytes");
  glowbard::platform::CloseFile(fd);
  EXPECT_EQ(readFile(path), bytesOf("new bytes!"));
}

TEST(WindowsPaths, FolderAndTemporaryNames) {
  using glowbard::platform::DirOf;
  using glowbard::platform::TemporaryNameBeside;
  const std::vector<std::pair<std::string, std::string>> dirs = {
      {"C:\\shows\\show.bin", "C:\\shows"},
      {"C:\\show.bin", "C:\\"},
      {"C:/a/b.bin", "C:/a"},
      {"show.bin", "."},
      {"C:show.bin", "C:"},
      {"\\show.bin", "\\"},
      {"\\\\server\\share\\x.bin", "\\\\server\\share"},
  };
  for (const auto& [path, dir] : dirs) EXPECT_EQ(DirOf(path), dir) << path;
  EXPECT_EQ(TemporaryNameBeside("C:\\a\\show.bin"), "C:\\a\\.show.bin.tmp-XXXXXX");
  EXPECT_EQ(TemporaryNameBeside("C:/a/show.bin"), "C:/a/.show.bin.tmp-XXXXXX");
  EXPECT_EQ(TemporaryNameBeside("show.bin"), ".\\.show.bin.tmp-XXXXXX");
}

TEST(WindowsDriveFile, WritesFlushesAndReadsBack) {
  for (const std::string& name : kNames) {
    TempDir dir;
    const std::string path = dir / name;
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    auto r = glowbard::platform::WriteFileToDrive(path, bytes);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
    EXPECT_EQ(r.syncError, "");
    EXPECT_EQ(readFile(path), bytes);
    // An existing, longer file is cut to the new length.
    r = glowbard::platform::WriteFileToDrive(path, bytesOf("short"));
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(readFile(path), bytesOf("short"));
  }
  auto r = glowbard::platform::WriteFileToDrive("Z:\\no\\such\\folder\\show.bin", bytesOf("x"));
  EXPECT_EQ(r.failed, glowbard::platform::DriveWriteResult::Failed::Open);
  EXPECT_EQ(r.error, "open Z:\\no\\such\\folder\\show.bin: No such file or directory");
}

TEST(WindowsFileIo, DescriptorsUnderWideNames) {
  TempDir dir;
  const std::string path = dir / kNames[2];
  std::string error;
  ASSERT_TRUE(glowbard::platform::WriteFileAtomic(path, bytesOf("0123456789"), error)) << error;
  glowbard::platform::FileStatus st;
  ASSERT_TRUE(glowbard::platform::StatusOfPath(path, st));
  EXPECT_TRUE(st.regular);
  EXPECT_EQ(st.size, 10u);

  const int fd = glowbard::platform::OpenForReading(path);
  ASSERT_GE(fd, 0);
  char buf[4] = {};
  EXPECT_EQ(glowbard::platform::ReadAt(fd, buf, 3, 4), 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  EXPECT_EQ(glowbard::platform::ReadAt(fd, buf, 3, 10), 0);  // the end
  glowbard::platform::CloseFile(fd);
  const int again = glowbard::platform::OpenForReading(path);
  EXPECT_EQ(glowbard::platform::ReadSome(again, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  glowbard::platform::CloseFile(again);

  // A folder opens, as on POSIX, and says what it is.
  const int folder = glowbard::platform::OpenForReading(dir.path());
  ASSERT_GE(folder, 0);
  ASSERT_TRUE(glowbard::platform::StatusOf(folder, st));
  EXPECT_TRUE(st.directory);
  EXPECT_FALSE(st.regular);
  glowbard::platform::CloseFile(folder);

  errno = 0;
  EXPECT_EQ(glowbard::platform::OpenForReading(dir / "missing.json"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(WindowsText, Utf8AndUtf16RoundTrip) {
  for (const std::string& name : kNames) {
    EXPECT_EQ(glowbard::platform::Narrow(Widen(name)), name);
  }
  EXPECT_EQ(Widen("\xC3\xBC"), std::wstring(L"\u00FC"));
  EXPECT_EQ(Widen("\xF0\x9F\x8E\x86").size(), 2u);  // a surrogate pair
  EXPECT_EQ(Widen("a\xFF"
                  "b"),
            std::wstring(L"a\uFFFDb"));  // never another file's name
}

TEST(WindowsText, ErrorsReadAsOnLinux) {
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, "open x: No such file or directory"},
      {ERROR_PATH_NOT_FOUND, "open x: No such file or directory"},
      {ERROR_ACCESS_DENIED, "open x: Permission denied"},
      {ERROR_SHARING_VIOLATION, "open x: Permission denied"},
      {ERROR_DISK_FULL, "open x: No space left on device"},
      {ERROR_HANDLE_DISK_FULL, "open x: No space left on device"},
      {ERROR_FILE_EXISTS, "open x: File exists"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glowbard::platform::WindowsFailure("open", "x", c.code), c.text);
  // Codes without a POSIX counterpart keep the system's own text.
  EXPECT_EQ(glowbard::platform::ErrnoOfWindowsError(ERROR_CRC), 0);
  EXPECT_NE(glowbard::platform::WindowsFailure("read", "x", ERROR_CRC), "read x: ");
}

}  // namespace

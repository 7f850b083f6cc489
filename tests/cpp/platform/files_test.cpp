// Whole-file writes: the target is either the old file or the complete new one,
// and nothing else is left in the folder.
#include "files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

using glowbard::platform::WriteFileAtomic;
using testutil::bytesOf;
using testutil::listDir;
using testutil::readFile;
using testutil::TempDir;

namespace {

mode_t modeOf(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(WriteFileAtomic, CreatesAndReplacesWholeFiles) {
  TempDir dir;
  const std::string target = dir / "show.bin";
  const mode_t old_mask = umask(022);

  std::string error;
  ASSERT_TRUE(WriteFileAtomic(target, bytesOf("first version"), error)) << error;
  EXPECT_EQ(readFile(target), bytesOf("first version"));
  EXPECT_EQ(modeOf(target), 0644u);

  // A shorter replacement leaves nothing of the old contents; the file keeps
  // the permissions the user gave it.
  chmod(target.c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomic(target, bytesOf("v2"), error)) << error;
  EXPECT_EQ(readFile(target), bytesOf("v2"));
  EXPECT_EQ(modeOf(target), 0600u);

  ASSERT_TRUE(WriteFileAtomic(target, std::vector<uint8_t>{}, error)) << error;
  EXPECT_TRUE(readFile(target).empty());
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.bin"});
  umask(old_mask);
}

TEST(WriteFileAtomic, FollowsASymbolicLinkInsteadOfReplacingIt) {
  TempDir dir;
  testutil::writeText(dir / "real.bin", "old");
  ASSERT_EQ(symlink((dir / "real.bin").c_str(), (dir / "link.bin").c_str()), 0);

  std::string error;
  ASSERT_TRUE(WriteFileAtomic(dir / "link.bin", bytesOf("new"), error)) << error;
  struct stat st;
  ASSERT_EQ(lstat((dir / "link.bin").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(dir / "real.bin"), bytesOf("new"));
}

TEST(WriteFileAtomic, FailuresNameTheTargetAndLeaveNothingBehind) {
  TempDir dir;
  testutil::writeText(dir / "plain-file", "x");
  ASSERT_EQ(mkdir((dir / "folder.bin").c_str(), 0755), 0);
  testutil::writeText(dir / "folder.bin/inside", "keep");

  struct {
    std::string target;
    std::string wantError;
  } cases[] = {
      {dir / "missing/show.bin",
       "open " + (dir / "missing/show.bin") + ": No such file or directory"},
      {dir / "plain-file/show.bin", "open " + (dir / "plain-file/show.bin") + ": Not a directory"},
      {dir / "folder.bin", "open " + (dir / "folder.bin") + ": Is a directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(c.target, bytesOf("data"), error)) << c.target;
    EXPECT_EQ(error, c.wantError);
  }
  EXPECT_EQ(listDir(dir.path()), (std::set<std::string>{"folder.bin", "plain-file"}));
  EXPECT_EQ(readFile(dir / "folder.bin/inside"), bytesOf("keep"));
}

// A write that fails half-way (here: the file size limit) keeps the old file.
TEST(WriteFileAtomic, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const std::string target = dir / "show.bin";
  testutil::writeText(target, "the old show");

  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  std::string error;
  const bool ok = WriteFileAtomic(target, std::vector<uint8_t>(4096, 0xAB), error);

  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "write " + target + ": File too large");
  EXPECT_EQ(readFile(target), bytesOf("the old show"));
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.bin"});
}

// A target that is a device is written in place: a failed write (the device
// is full) is an error, and the device node stays what it was.
TEST(WriteFileAtomic, WritesADeviceInPlaceAndReportsItsFailure) {
  struct stat before;
  if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode) || access("/dev/full", W_OK)) {
    GTEST_SKIP() << "no writable /dev/full";
  }
  std::string error;
  EXPECT_FALSE(WriteFileAtomic("/dev/full", bytesOf("show"), error));
  EXPECT_EQ(error, "write /dev/full: No space left on device");
  struct stat after;
  ASSERT_EQ(stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);

  EXPECT_TRUE(WriteFileAtomic("/dev/null", bytesOf("show"), error)) << error;
}

// A writer killed before it finishes leaves no file of its own behind.
TEST(FileReplacement, AKilledWriterLeavesNothingBehind) {
  TempDir dir;
  const std::string target = dir / "show.bin";
  testutil::writeText(target, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    glowbard::platform::FileReplacement file;
    std::string error;
    const std::vector<uint8_t> bytes(1 << 16, 7);
    if (file.Open(target, 0644, error)) file.Write(bytes.data(), bytes.size(), error);
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.bin"});
  EXPECT_EQ(readFile(target), bytesOf("old"));
}

}  // namespace

TEST(NewFileMode, ConcurrentReadersLeaveTheUmaskAlone) {
  // Reading the umask sets it for a moment; writers on several threads (saves,
  // exports) must never leave the process with a cleared mask.
  const mode_t before = umask(027);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(glowbard::platform::NewFileMode(0666), static_cast<mode_t>(0640));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(umask(before), static_cast<mode_t>(027));
}

TEST(PathHelpers, FolderAndTemporaryName) {
  using glowbard::platform::DirOf;
  using glowbard::platform::TemporaryNameBeside;
  const std::pair<const char*, const char*> dirs[] = {
      {"/a/b/show.bin", "/a/b"}, {"/show.bin", "/"}, {"show.bin", "."}, {"a/show.bin", "a"}};
  for (const auto& [path, dir] : dirs) EXPECT_EQ(DirOf(path), dir) << path;
  EXPECT_EQ(TemporaryNameBeside("/a/b/show.bin"), "/a/b/.show.bin.tmp-XXXXXX");
  EXPECT_EQ(TemporaryNameBeside("show.bin"), "./.show.bin.tmp-XXXXXX");
}

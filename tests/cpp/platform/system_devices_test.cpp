// The machine's own device services: pseudo-terminals standing for serial
// ports named as extra devices, the real mount table, and a tmpfs mounted
// under /media (where the test may mount; skipped otherwise).
#include "system_devices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "test_util.h"

using glowbard::platform::MountTableVolumes;
using glowbard::platform::ParseExtraSerialPorts;
using glowbard::platform::SerialPortInfo;
using glowbard::platform::SystemSerialPorts;
using glowbard::platform::VolumeRoot;

namespace {

TEST(ExtraSerialPorts, EntriesOfTheVariable) {
  // Semicolons cut this text into five entries, of which the relative name and the empty one are
  // dropped. Commas separate the fields, but the third field runs to the end of its entry, so the
  // comma in the product name survives. Blanks around a field are trimmed.
  auto ports = ParseExtraSerialPorts(
      " /dev/ttyS4 , 2E8A , Glowbard Pico, rev 2 ;relative,2E8A;;/dev/ttyUSB9;/dev/ttyS5,1209");
  // Fatal on a mismatch, because the lines below index the vector up to 2.
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].name, "/dev/ttyS4");
  EXPECT_EQ(ports[0].vendorId, "2E8A");
  EXPECT_EQ(ports[0].product, "Glowbard Pico, rev 2");
  EXPECT_TRUE(ports[0].usb);
  EXPECT_EQ(ports[1].name, "/dev/ttyUSB9");
  EXPECT_EQ(ports[1].vendorId, "");
  EXPECT_EQ(ports[2].vendorId, "1209");
  EXPECT_EQ(ports[2].product, "");
  EXPECT_TRUE(ParseExtraSerialPorts("").empty());
}

// A pseudo-terminal: the test holds the device's end, the program the port.
struct Pty {
  // If openpty fails, path stays empty, and the test checks that before it goes on.
  Pty() {
    char name[128];
    if (openpty(&device, &port, name, nullptr, nullptr) == 0) path = name;
  }
  // The port end is held until here as well, so the terminal does not hang up when the program
  // closes its own descriptor.
  ~Pty() {
    close(device);
    close(port);
  }
  // Collects what the program wrote until the line goes quiet. Nothing within timeoutMs gives an
  // empty string.
  std::string read(int timeoutMs = 1000) {
    std::string out;
    pollfd p{device, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0) {
      char buf[64];
      ssize_t n = ::read(device, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      // Only the first bytes get the long wait; after them 50 ms of silence ends the read.
      timeoutMs = 50;
    }
    return out;
  }
  int device = -1, port = -1;
  std::string path;
};

TEST(ExtraSerialPorts, ListedOpenedLockedAndWritten) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  testutil::TempDir dir;
  testutil::writeText(dir / "file", "not a device");
  // Three extra ports are configured, but only the first is a terminal: one path does not exist
  // and one is a plain file, and List must leave both out.
  SystemSerialPorts ports({{pty.path, true, "2E8A", "Simulated Pico"},
                           {dir / "missing", true, "2E8A", ""},
                           {dir / "file", true, "2E8A", ""}});

  std::vector<SerialPortInfo> list;
  std::string error;
  ASSERT_TRUE(ports.List(list, error)) << error;
  ASSERT_FALSE(list.empty());
  // The machine may have serial ports of its own, so the total is unknown and the extra port is
  // looked for at the end of the list.
  EXPECT_EQ(list.back().name, pty.path) << "only the device that is there";
  EXPECT_EQ(list.back().vendorId, "2E8A");
  EXPECT_EQ(list.back().product, "Simulated Pico");
  EXPECT_TRUE(list.back().usb);

  auto first = ports.Open(pty.path, 115200, error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(ports.Open(pty.path, 115200, error)) << "held by the first";
  EXPECT_EQ(error, "Serial port busy");
  std::string ignored;
  first->SetDTR(true, ignored);  // a pseudo-terminal has no modem lines: refused, harmless
  ASSERT_TRUE(first->WriteByte('r', error)) << error;
  ASSERT_TRUE(first->WriteByte('\n', error)) << error;
  // Closing also has to give up the lock, or the flock below would fail.
  first->Close();
  EXPECT_EQ(pty.read(), "r\n") << "raw: the line feed is not turned into CR LF";

  // Another program holding the port the same way.
  int other = open(pty.path.c_str(), O_RDWR | O_NOCTTY);
  // An flock belongs to the open file description, so a second open() conflicts with the port's
  // lock even inside one process. LOCK_NB makes a conflict an error instead of a wait.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(ports.Open(pty.path, 115200, error));
  EXPECT_EQ(error, "Serial port busy");
  // This is the only descriptor of that description, so closing it drops the lock and the port can
  // be opened again.
  close(other);
  EXPECT_TRUE(ports.Open(pty.path, 115200, error)) << error;

  EXPECT_FALSE(ports.Open(dir / "missing", 115200, error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(ports.Open("/dev/no-such-port", 115200, error));
  EXPECT_FALSE(error.empty());
}

TEST(MountTableVolumes, SystemRootFirst) {
  MountTableVolumes volumes;
  auto list = volumes.List();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].root, "/");
  EXPECT_TRUE(list[0].system);
  for (size_t i = 1; i < list.size(); ++i) {
    EXPECT_FALSE(list[i].system);
    EXPECT_EQ(list[i].root.back(), '/');
    // The order is checked from the third entry on, since the system root stands first whatever
    // its name.
    if (i > 1) EXPECT_LT(list[i - 1].root, list[i].root);
  }
  EXPECT_TRUE(volumes.Available("/"));

  testutil::TempDir dir;
  mkdir((dir / "SHOWS").c_str(), 0755);
  testutil::writeText(dir / "INDEX.HTM", "x");
  EXPECT_TRUE(volumes.HasFile(dir.path(), "INDEX.HTM"));
  EXPECT_TRUE(volumes.HasFile(dir.path() + "/", "INDEX.HTM"));
  EXPECT_FALSE(volumes.HasFile(dir.path(), "show.bin"));
  EXPECT_FALSE(volumes.Available(dir / "SHOWS")) << "a folder is not a mounted volume";
  // The temporary folder may lie on a mount of its own, so the exact root is not known here and
  // only its properties are checked.
  const std::string root = volumes.RootOf(dir / "SHOWS");
  EXPECT_EQ(root.back(), '/');
  EXPECT_TRUE(volumes.Available(root));
  // The root must be a leading part of the path; rfind with position 0 tests just that. A root of
  // /tmp/ is compared as /tmp, while "/" is kept whole because cutting its slash would leave
  // nothing to compare.
  EXPECT_EQ((dir / "SHOWS").rfind(root == "/" ? "/" : root.substr(0, root.size() - 1), 0), 0u);
}

TEST(MountTableVolumes, AMountUnderMediaComesAndGoes) {
  const std::string base = "/media/glowbard-test-" + std::to_string(getpid());
  const std::string mountPoint = base + "/GLOWBARD";
  mkdir("/media", 0755);
  if (mkdir(base.c_str(), 0755) != 0 || mkdir(mountPoint.c_str(), 0755) != 0) {
    rmdir(base.c_str());
    GTEST_SKIP() << "cannot make " << mountPoint << ": " << std::strerror(errno);
  }
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    // Saved first because the rmdir calls may overwrite errno before the message is built.
    const int err = errno;
    rmdir(mountPoint.c_str());
    rmdir(base.c_str());
    GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << std::strerror(err);
  }
  MountTableVolumes volumes;
  const std::string root = mountPoint + "/";
  // Asks for a new list on each call, so the same volumes object has to notice the mount going
  // away.
  auto has = [&] {
    for (const VolumeRoot& v : volumes.List()) {
      if (v.root == root) return true;
    }
    return false;
  };
  EXPECT_TRUE(has());
  EXPECT_TRUE(volumes.Available(root));
  // A path that is already the root maps to itself, and the folder made below maps up to the same
  // root.
  EXPECT_EQ(volumes.RootOf(mountPoint + "/"), root);
  mkdir((mountPoint + "/SHOWS").c_str(), 0755);
  EXPECT_EQ(volumes.RootOf(mountPoint + "/SHOWS"), root);

  // MNT_DETACH takes the mount out of the tree at once, even if something still uses it. The
  // folder stays behind, which is what the next checks need.
  ASSERT_EQ(umount2(mountPoint.c_str(), MNT_DETACH), 0);
  EXPECT_FALSE(has());
  EXPECT_FALSE(volumes.Available(root)) << "the folder left behind is not the volume";
  rmdir(mountPoint.c_str());
  rmdir(base.c_str());
  EXPECT_FALSE(volumes.Available(root));
}

}  // namespace

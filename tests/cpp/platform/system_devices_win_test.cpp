// The Windows device units: drive letters (the rules as tables, and real drives
// of this machine, one of them mapped onto a temporary folder), COM port facts
// from what SetupAPI reports, and the serial calls on a port that is not there.
#include "system_devices_win.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_util.h"
#include "win_text.h"

namespace {

using glowbard::platform::DriveLetterVolumes;
using glowbard::platform::VolumeRoot;
using glowbard::platform::Widen;

std::vector<std::string> roots(const std::vector<VolumeRoot>& v) {
  std::vector<std::string> out;
  for (const VolumeRoot& r : v) out.push_back(r.root + (r.system ? " system" : ""));
  return out;
}

TEST(DriveRoots, LettersCToZInOrderWithTheSystemDrive) {
  struct Case {
    uint32_t mask;
    char system;
    std::vector<std::string> want;
  };
  const uint32_t A = 1u << 0, B = 1u << 1, C = 1u << 2, D = 1u << 3, E = 1u << 4, Z = 1u << 25;
  const std::vector<Case> cases = {
      {0, 'C', {}},
      {A | B, 'C', {}},  // floppy letters are never looked at
      {C, 'C', {"C:/ system"}},
      {C | E | D, 'C', {"C:/ system", "D:/", "E:/"}},
      {C | D | Z, 'd', {"C:/", "D:/ system", "Z:/"}},
      {0xFFFFFFFFu, 'C', {"C:/ system", "D:/", "E:/", "F:/", "G:/", "H:/", "I:/", "J:/",
                          "K:/",        "L:/", "M:/", "N:/", "O:/", "P:/", "Q:/", "R:/",
                          "S:/",        "T:/", "U:/", "V:/", "W:/", "X:/", "Y:/", "Z:/"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roots(glowbard::platform::DriveRoots(c.mask, c.system)), c.want) << c.mask;
  }
}

TEST(DriveRoots, RootOfAPath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"e:\\shows\\show.bin", "E:/"}, {"E:", "E:/"},    {"Z:/x", "Z:/"},
      {"\\\\server\\share\\x", ""},   {"show.bin", ""}, {"", ""},
  };
  for (const auto& [path, want] : cases)
    EXPECT_EQ(glowbard::platform::DriveRootOf(path), want) << path;
}

TEST(PortFromDevice, UsbVendorAndFriendlyName) {
  struct Case {
    std::string port, instance, friendly;
    bool usb;
    std::string vendor, product;
  };
  const std::vector<Case> cases = {
      {"COM5", "USB\\VID_2E8A&PID_000A&MI_00\\6&2C1A&0&0000", "USB Serial Device (COM5)", true,
       "2E8A", "USB Serial Device"},
      {"COM7", "USB\\VID_2e8a&PID_000A\\E66038B713849D31", "Glowbard Pico (COM7)", true, "2E8A",
       "Glowbard Pico"},
      {"COM3", "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "USB Serial Port (COM3)", true, "0403",
       "USB Serial Port"},
      {"COM12", "USB\\SOMETHING\\1", "Pico thing", true, "", "Pico thing"},
      {"COM1", "ACPI\\PNP0501\\1", "Communications Port (COM1)", false, "", ""},
      {"COM4", "BTHENUM\\{00001101}_VID&00010075_PID&0100\\7&1",
       "Standard Serial over Bluetooth link (COM4)", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto info = glowbard::platform::PortFromDevice(c.port, c.instance, c.friendly);
    EXPECT_EQ(info.name, c.port);
    EXPECT_EQ(info.usb, c.usb) << c.instance;
    EXPECT_EQ(info.vendorId, c.vendor) << c.instance;
    EXPECT_EQ(info.product, c.product) << c.instance;
  }
}

TEST(DriveLetterVolumes, TheSystemDriveAnswers) {
  DriveLetterVolumes volumes;
  const auto list = volumes.List();
  ASSERT_FALSE(list.empty());
  int systems = 0;
  for (const VolumeRoot& v : list) {
    systems += v.system ? 1 : 0;
    EXPECT_EQ(v.root.size(), 3u);
    EXPECT_EQ(v.root.substr(1), ":/");
  }
  EXPECT_EQ(systems, 1);
  wchar_t windows[MAX_PATH];
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::string system = std::string(1, static_cast<char>(windows[0])) + ":/";
  EXPECT_TRUE(volumes.Available(system));
  EXPECT_TRUE(volumes.HasFile(system, "Windows"));
  EXPECT_FALSE(volumes.HasFile(system, "no-such-marker.htm"));
  EXPECT_EQ(volumes.RootOf(glowbard::platform::Narrow(windows)), system.substr(0, 2) + "\\");
}

// A drive that stands for a plugged-in Pico: it is listed, its marker is seen,
// and a letter without a drive is not available. Under Wine the test script
// maps a drive letter onto a folder holding INDEX.HTM and names it in
// GLOWBARD_TEST_PICO_DRIVE ("Q:/"); elsewhere a letter is mapped onto a
// temporary folder here, as `subst` does, and removed again.
TEST(DriveLetterVolumes, APicoDriveWithItsMarker) {
  testutil::TempDir dir;
  std::string root;
  std::wstring mapped;
  if (const char* given = std::getenv("GLOWBARD_TEST_PICO_DRIVE")) {
    root = given;
  } else {
    testutil::writeText(dir / "INDEX.HTM", "<html></html>");
    const DWORD used = GetLogicalDrives();
    for (char l = 'Y'; l >= 'D' && root.empty(); --l) {
      if ((used & (1u << (l - 'A'))) == 0) root = std::string(1, l) + ":/";
    }
    ASSERT_FALSE(root.empty()) << "no free drive letter";
    mapped = {static_cast<wchar_t>(root[0]), L':'};
    ASSERT_TRUE(DefineDosDeviceW(0, mapped.c_str(), Widen(dir.path()).c_str())) << GetLastError();
  }

  DriveLetterVolumes volumes;
  bool listed = false;
  for (const VolumeRoot& v : volumes.List()) listed = listed || (v.root == root && !v.system);
  EXPECT_TRUE(listed) << root;
  EXPECT_TRUE(volumes.Available(root));
  EXPECT_TRUE(volumes.HasFile(root, "INDEX.HTM"));
  EXPECT_FALSE(volumes.HasFile(root, "INFO_UF2.TXT"));
  EXPECT_EQ(volumes.RootOf(root.substr(0, 2) + "\\show.bin"), root.substr(0, 2) + "\\");

  if (!mapped.empty()) {
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, mapped.c_str(), nullptr);
    EXPECT_FALSE(volumes.Available(root));
  }
  // A letter with no drive behind it.
  const DWORD used = GetLogicalDrives();
  for (char l = 'D'; l <= 'Y'; ++l) {
    if ((used & (1u << (l - 'A'))) == 0) {
      EXPECT_FALSE(volumes.Available(std::string(1, l) + ":/")) << l;
      break;
    }
  }
}

TEST(WindowsSerialPorts, ListsAndRefusesAMissingPort) {
  glowbard::platform::WindowsSerialPorts ports;
  std::vector<glowbard::platform::SerialPortInfo> list;
  std::string error;
  EXPECT_TRUE(ports.List(list, error)) << error;
  for (const auto& p : list) EXPECT_EQ(p.name.rfind("COM", 0), 0u) << p.name;

  auto conn = ports.Open("COM219", 115200, error);
  EXPECT_EQ(conn, nullptr);
  EXPECT_EQ(error, "open COM219: No such file or directory");
}

}  // namespace

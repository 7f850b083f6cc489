// The machine's own device services on Windows: volumes by drive letter,
// serial ports from SetupAPI (COM port names, USB vendor ids and the device
// manager's friendly names) opened with the Win32 communications calls, the
// system clock and detached threads (system_clock.h, which is standard C++).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices.h"

namespace glowbard::platform {

// The drive roots C: to Z: present in `logicalDrives` (GetLogicalDrives' bit
// mask: bit 0 is A), in letter order, written "E:/". A and B are never looked
// at. The drive whose letter is `systemLetter` is the system root.
std::vector<VolumeRoot> DriveRoots(uint32_t logicalDrives, char systemLetter);

// "E:/" for any path on drive E ("e:\shows\show.bin", "E:"); "" for a path
// without a drive letter.
std::string DriveRootOf(const std::string& path);

// Drive letters: every present drive from C to Z (GetLogicalDrives), the
// Windows drive flagged as the system root. A drive is available while its
// volume answers (GetVolumeInformationW: a card reader without a card, or a
// drive that was pulled, does not).
class DriveLetterVolumes : public Volumes {
 public:
  std::vector<VolumeRoot> List() override;
  bool Available(const std::string& root) override;
  bool HasFile(const std::string& root, const std::string& name) override;
  // The volume root with a backslash ("E:\", "\\server\share\"), from
  // GetVolumePathNameW.
  std::string RootOf(const std::string& path) override;
};

// One enumerated port from what SetupAPI says of it: its port name ("COM5"),
// its device instance id ("USB\VID_2E8A&PID_000A&MI_00\6&2C1A&0&0000",
// "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000") and its friendly name
// ("USB Serial Device (COM5)"). A port is on USB when its instance id names a
// USB vendor id; the product text is the friendly name without its " (COM5)".
SerialPortInfo PortFromDevice(const std::string& portName, const std::string& instanceId,
                              const std::string& friendlyName);

// COM ports of the "Ports" device class, in SetupAPI's order. Opening is
// exclusive on Windows: a port that another program has open fails with
// "Serial port busy".
class WindowsSerialPorts : public SerialPorts {
 public:
  bool List(std::vector<SerialPortInfo>& ports, std::string& error) override;
  std::unique_ptr<SerialConnection> Open(const std::string& name, int baud,
                                         std::string& error) override;
};

DeviceServices SystemDevices();

}  // namespace glowbard::platform

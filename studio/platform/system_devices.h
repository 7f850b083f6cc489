// The machine's own device services: volumes from the mount table (GIO),
// serial ports from libserialport, the system clock and detached threads.
//
// Extra serial devices. A board whose USB descriptors libserialport cannot
// read, or a serial device that is not on USB at all, can be named in the
// environment variable GLOWBARD_EXTRA_SERIAL_PORTS: entries separated by ";",
// each "DEVICE,VENDOR-ID,PRODUCT" (the last two may be left out), for example
//   GLOWBARD_EXTRA_SERIAL_PORTS="/dev/ttyS4,2E8A,Glowbard Pico"
// Such a device is listed after the enumerated ports, as a USB port with that
// vendor id and product text, whenever its path names a character device.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices.h"

namespace glowbard::platform {

inline constexpr const char* kExtraSerialPortsVariable = "GLOWBARD_EXTRA_SERIAL_PORTS";

// Reads the entries of GLOWBARD_EXTRA_SERIAL_PORTS. Entries whose device is
// not an absolute path are left out.
std::vector<SerialPortInfo> ParseExtraSerialPorts(std::string_view text);

// Mounted volumes: the system root, then the mounts of removable or external
// file systems (FAT, exFAT, NTFS, HFS+, UDF, ISO 9660) and every mount under
// /media, /run/media or /mnt, ordered by mount path.
class MountTableVolumes : public Volumes {
 public:
  std::vector<VolumeRoot> List() override;
  bool Available(const std::string& root) override;
  bool HasFile(const std::string& root, const std::string& name) override;
  std::string RootOf(const std::string& path) override;
};

// Serial ports as libserialport enumerates them, followed by the extra devices.
// Opening takes an exclusive advisory lock (flock) on the port right away; a
// port that another program has locked fails with "Serial port busy".
class SystemSerialPorts : public SerialPorts {
 public:
  explicit SystemSerialPorts(std::vector<SerialPortInfo> extra = {}) : extra_(std::move(extra)) {}
  bool List(std::vector<SerialPortInfo>& ports, std::string& error) override;
  std::unique_ptr<SerialConnection> Open(const std::string& name, int baud,
                                         std::string& error) override;

 private:
  bool isExtra(const std::string& name) const;
  std::vector<SerialPortInfo> extra_;
};

// Everything above, with the extra serial devices read from the environment.
DeviceServices SystemDevices();

}  // namespace glowbard::platform

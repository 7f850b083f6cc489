// What the App needs from the machine to find and talk to a Pico: mounted
// volumes, serial ports, a clock to wait on and a way to start a task that
// outlives a call. Real implementations are in system_devices.h; tests hand the
// App scripted fakes (tests/cpp/support/fake_devices.h).
//
// Threads: every method may be called from any thread at any time; calls from
// the page overlap (a status poll during an upload), so implementations keep no
// state between calls that another call could disturb.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glowbard::platform {

// ---- volumes ---------------------------------------------------------------
// A mounted volume as the device scans see it. `root` is the mount point with a
// trailing "/" ("/media/user/GLOWBARD/"); the system root "/" is flagged.
struct VolumeRoot {
  std::string root;
  bool system = false;
};

class Volumes {
 public:
  virtual ~Volumes() = default;
  // The system root first, then the mounted removable or external volumes in
  // mount-path order.
  virtual std::vector<VolumeRoot> List() = 0;
  // Whether `root` is still mounted and can be queried.
  virtual bool Available(const std::string& root) = 0;
  // Whether the file `name` exists at `root` (a marker such as "INDEX.HTM").
  virtual bool HasFile(const std::string& root, const std::string& name) = 0;
  // The root (with a trailing "/") of the volume that holds `path`.
  virtual std::string RootOf(const std::string& path) = 0;
};

// ---- serial ports ----------------------------------------------------------
// One enumerated port. `vendorId` is hexadecimal text ("2E8A"), "" when unknown.
struct SerialPortInfo {
  std::string name;  // "/dev/ttyACM0"
  bool usb = false;
  std::string vendorId;
  std::string product;
};

// An open port. Destroying it closes it.
class SerialConnection {
 public:
  virtual ~SerialConnection() = default;
  virtual bool SetDTR(bool on, std::string& error) = 0;
  virtual bool SetRTS(bool on, std::string& error) = 0;
  // Writes one byte and waits until it has been handed to the device.
  virtual bool WriteByte(unsigned char byte, std::string& error) = 0;
  virtual void Close() = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Lists the ports in enumeration order; false with `error` when that fails.
  virtual bool List(std::vector<SerialPortInfo>& ports, std::string& error) = 0;
  // Opens `name` at `baud`, 8 data bits, no parity, one stop bit, DTR and RTS
  // raised. A port that another program holds fails with a text containing
  // "busy" ("Serial port busy"). Null with `error` on failure.
  virtual std::unique_ptr<SerialConnection> Open(const std::string& name, int baud,
                                                 std::string& error) = 0;
};

// ---- time and tasks ----------------------------------------------------------
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
};

class Tasks {
 public:
  virtual ~Tasks() = default;
  // Runs `task` on a thread of its own that may outlive the caller.
  virtual void Start(std::function<void()> task) = 0;
};

// The services together, shared with the tasks that outlive a call. Any one
// may be null: the App then finds nothing of that kind.
struct DeviceServices {
  std::shared_ptr<Volumes> volumes;
  std::shared_ptr<SerialPorts> serialPorts;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<Tasks> tasks;
};

}  // namespace glowbard::platform

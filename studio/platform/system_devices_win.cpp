/*
 * Answers the program's questions about drives and COM ports through Win32 calls, and opens a port
 * so that its DTR and RTS lines can be set and single bytes written. Listing gathers raw facts
 * from the system and hands them to DriveRoots and PortFromDevice, which work on plain values and
 * make no system call. Opening a port returns a connection that owns the handle until it is closed
 * or destroyed. Port failures come back as false or null, with a message in the caller's error
 * string.
 */
#include "system_devices_win.h"

#include <windows.h>
// after windows.h
#include <devguid.h>
#include <setupapi.h>

#include "system_clock.h"
#include "win_text.h"

namespace glowbard::platform {
namespace {

// ASCII only, so the answer does not depend on the locale and a byte of a multi-byte UTF-8
// character is not taken for a drive letter.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "E:/" as the Win32 calls want it: "E:\".
std::wstring win32Root(const std::string& root) {
  // GetVolumeInformationW needs the last backslash, and HasFile appends the file name straight
  // after it, so one is added when missing: "E:" and "E:/" both become "E:\".
  std::string r = root;
  for (char& c : r)
    if (c == '/') c = '\\';
  if (r.empty() || r.back() != '\\') r += '\\';
  return Widen(r);
}

char systemDriveLetter() {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryW(dir, MAX_PATH);
  // A result of MAX_PATH or more means the buffer was too small and holds no usable path; a failed
  // call gives 0. Both fall through to 'C'. The test against 128 keeps the cast to char lossless.
  if (n >= 2 && n < MAX_PATH && dir[1] == L':' && dir[0] < 128) {
    return upper(static_cast<char>(dir[0]));
  }
  return 'C';
}

constexpr DWORD kWriteTimeoutMs = 1000;

std::string upperText(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (upper(c) >= 'A' && upper(c) <= 'F'); }

// A port opened with CreateFileW, set up through its DCB.
class CommConnection : public SerialConnection {
 public:
  // Takes over the handle: from here on the connection closes it, so the code that opened it must
  // not.
  CommConnection(HANDLE h, std::string name) : h_(h), name_(std::move(name)) {}
  ~CommConnection() override { Close(); }
  bool SetDTR(bool on, std::string& error) override {
    return escape(on ? SETDTR : CLRDTR, "DTR", error);
  }
  bool SetRTS(bool on, std::string& error) override {
    return escape(on ? SETRTS : CLRRTS, "RTS", error);
  }
  bool WriteByte(unsigned char byte, std::string& error) override {
    DWORD put = 0;
    // The handle was opened without overlapped I/O, so this call blocks until the byte is accepted
    // or the write timeout set in Open runs out. A timeout still counts as success here and shows
    // only in the count of bytes written.
    if (!WriteFile(h_, &byte, 1, &put, nullptr)) {
      error = WindowsFailure("write", name_, GetLastError());
      return false;
    }
    if (put == 0) {  // the write timeout ran out
      error = "write timed out";
      return false;
    }
    // Waits until the byte has gone to the device.
    if (!FlushFileBuffers(h_)) {
      error = WindowsFailure("drain", name_, GetLastError());
      return false;
    }
    return true;
  }
  void Close() override {
    // Marking the handle invalid makes a second call harmless, which matters because the
    // destructor calls Close again after an explicit one.
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  bool escape(DWORD function, const char* line, std::string& error) {
    if (EscapeCommFunction(h_, function)) return true;
    error = WindowsFailure("set", std::string(line) + " on " + name_, GetLastError());
    return false;
  }
  HANDLE h_;
  std::string name_;  // for messages
};

std::string registryText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  // The size passed below is one wide character short of the buffer, so index 511 stays free for a
  // terminator even when the value fills all the space offered. A failed query or a value that is
  // not a plain string gives "".
  wchar_t buffer[512];
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                         reinterpret_cast<BYTE*>(buffer),
                                         sizeof buffer - sizeof(wchar_t), nullptr) ||
      type != REG_SZ) {
    return "";
  }
  buffer[511] = L'\0';
  return Narrow(buffer);
}

std::string portNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return "";
  wchar_t buffer[64];
  // Registry sizes are in bytes and a stored string may lack its terminator. 126 of the 128 bytes
  // are offered, so the index below is at most 63. "COM5" stored with its terminator comes back as
  // 10 bytes, and the extra terminator lands at index 5.
  DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
  std::string name;
  if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
          ERROR_SUCCESS &&
      type == REG_SZ) {
    buffer[size / sizeof(wchar_t)] = L'\0';
    name = Narrow(buffer);
  }
  RegCloseKey(key);
  return name;
}

}  // namespace

std::vector<VolumeRoot> DriveRoots(uint32_t logicalDrives, char systemLetter) {
  std::vector<VolumeRoot> out;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    // Bit 2 is C and bit 4 is E, so a mask of 0x14 gives "C:/" and "E:/". With system letter 'c'
    // the first is flagged, since the letter is compared in upper case.
    if ((logicalDrives & (1u << (letter - 'A'))) == 0) continue;
    out.push_back({std::string(1, letter) + ":/", letter == upper(systemLetter)});
  }
  return out;
}

std::string DriveRootOf(const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || !isLetter(path[0])) return "";
  return std::string(1, upper(path[0])) + ":/";
}

std::vector<VolumeRoot> DriveLetterVolumes::List() {
  return DriveRoots(static_cast<uint32_t>(GetLogicalDrives()), systemDriveLetter());
}

bool DriveLetterVolumes::Available(const std::string& root) {
  // No "insert a disk" dialog for an empty drive: it just counts as absent.
  DWORD previous = 0;
  // The error mode set here belongs to the calling thread alone, and the earlier one must be put
  // back after the query so that later calls on this thread behave as before.
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
  const bool answers = GetVolumeInformationW(win32Root(root).c_str(), nullptr, 0, nullptr, nullptr,
                                             nullptr, nullptr, 0) != 0;
  SetThreadErrorMode(previous, nullptr);
  return answers;
}

bool DriveLetterVolumes::HasFile(const std::string& root, const std::string& name) {
  return GetFileAttributesW((win32Root(root) + Widen(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string DriveLetterVolumes::RootOf(const std::string& path) {
  wchar_t root[MAX_PATH + 1];
  // When the system cannot resolve the path, the root is built from its text: "e:\shows" gives
  // "E:/" and from that "E:\". A path without a drive letter falls back to the system drive.
  if (GetVolumePathNameW(Widen(path).c_str(), root, MAX_PATH + 1)) return Narrow(root);
  const std::string drive = DriveRootOf(path);
  return drive.empty() ? std::string(1, systemDriveLetter()) + ":\\" : drive.substr(0, 2) + "\\";
}

SerialPortInfo PortFromDevice(const std::string& portName, const std::string& instanceId,
                              const std::string& friendlyName) {
  SerialPortInfo info;
  info.name = portName;
  const std::string id = upperText(instanceId);
  // The vendor id is searched for anywhere in the id, so bridges that enumerate under their own
  // bus name, such as FTDIBUS, are recognised too. In "USB\VID_2E8A&PID_000A" the match is at 4
  // and the digits are at 8 to 11, giving "2E8A". The length test must come before the digit
  // tests, which index up to vid + 7.
  const size_t vid = id.find("VID_");
  if (vid != std::string::npos && vid + 8 <= id.size() && isHex(id[vid + 4]) &&
      isHex(id[vid + 5]) && isHex(id[vid + 6]) && isHex(id[vid + 7])) {
    info.usb = true;
    info.vendorId = id.substr(vid + 4, 4);
  } else if (id.rfind("USB\\", 0) == 0) {
    // On the USB bus but without a readable vendor id: the port still counts as USB, and vendorId
    // stays as it was.
    info.usb = true;
  }
  if (info.usb) {
    info.product = friendlyName;
    const std::string suffix = " (" + portName + ")";
    // "USB Serial Device (COM5)" has 24 characters and the suffix " (COM5)" has 7, so 17 remain.
    // The strict comparison keeps a name that consists of nothing but the suffix from becoming
    // empty.
    if (info.product.size() > suffix.size() &&
        info.product.compare(info.product.size() - suffix.size(), suffix.size(), suffix) == 0) {
      info.product.erase(info.product.size() - suffix.size());
    }
  }
  return info;
}

bool WindowsSerialPorts::List(std::vector<SerialPortInfo>& ports, std::string& error) {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) {
    error = WindowsFailure("list", "serial ports", GetLastError());
    return false;
  }
  SP_DEVINFO_DATA device{};
  // SetupAPI checks this size and refuses the structure if it is not set before the first call.
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    // A device without a readable port name yields "" and is dropped by the prefix test that
    // follows.
    const std::string name = portNameOf(set, device);
    if (name.rfind("COM", 0) != 0) continue;  // printer ports (LPT) share the class
    wchar_t id[512];
    std::string instanceId;
    // If the id cannot be read, the port is still listed, but with an empty id and so not as USB.
    if (SetupDiGetDeviceInstanceIdW(set, &device, id, 512, nullptr)) instanceId = Narrow(id);
    ports.push_back(
        PortFromDevice(name, instanceId, registryText(set, device, SPDRP_FRIENDLYNAME)));
  }
  SetupDiDestroyDeviceInfoList(set);
  return true;
}

std::unique_ptr<SerialConnection> WindowsSerialPorts::Open(const std::string& name, int baud,
                                                           std::string& error) {
  // Windows opens a COM port for one program at a time; the device namespace
  // prefix reaches ports above COM9.
  HANDLE h = CreateFileW(Widen("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The code is saved at once, because later system calls may overwrite it.
    const DWORD code = GetLastError();
    error = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                ? "Serial port busy"
                : WindowsFailure("open", name, code);
    return nullptr;
  }
  // The connection takes the handle before any setup, so each early return below also closes the
  // port.
  auto conn = std::make_unique<CommConnection>(h, name);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reading the current state first keeps the driver's values for the fields not set below. It
  // also fails for a handle that is not a communications device.
  if (!GetCommState(h, &dcb)) {
    error = "not a serial port: " + WindowsFailure("configure", name, GetLastError());
    return nullptr;
  }
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;  // DTR and RTS raised, as on open elsewhere
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(h, &dcb)) {
    error = WindowsFailure("configure", name, GetLastError());
    return nullptr;
  }
  COMMTIMEOUTS timeouts{};
  // With the per-byte multiplier left at zero, a write gets this total whatever its length; a
  // device that stops accepting data cannot hold WriteByte's write call for longer.
  timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
  SetCommTimeouts(h, &timeouts);
  return conn;
}

DeviceServices SystemDevices() {
  DeviceServices d;
  d.volumes = std::make_shared<DriveLetterVolumes>();
  d.serialPorts = std::make_shared<WindowsSerialPorts>();
  d.clock = std::make_shared<SystemClock>();
  d.tasks = std::make_shared<ThreadTasks>();
  return d;
}

}  // namespace glowbard::platform

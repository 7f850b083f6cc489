/*
 * Lists volumes from the mount table and serial ports from libserialport, and opens ports for
 * writing single bytes. Extra ports named in an environment variable are parsed once, when
 * SystemDevices builds the services; that list later decides whether a name is opened through
 * termios or through libserialport. Both ways take an exclusive lock on the descriptor before they
 * configure the port. A connection object owns its descriptor or port from the moment it is made,
 * so an early return while opening closes the port and drops the lock.
 */
#include "system_devices.h"

#include <fcntl.h>
#include <gio/gunixmounts.h>
#include <libserialport.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system_clock.h"

namespace glowbard::platform {
namespace {

constexpr const char* kPortBusy = "Serial port busy";
constexpr int kWriteTimeoutMs = 1000;

bool startsWith(std::string_view s, std::string_view prefix) {
  // compare clips the range to the end of `s`, so a text shorter than the prefix simply differs.
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::string_view trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Mounts that a user plugs in or mounts by hand, not the system's own.
bool isUserVolume(std::string_view path, std::string_view fsType) {
  for (std::string_view dir : {"/media", "/run/media", "/mnt"}) {
    // Something must follow the folder and its slash: "/mnt/usb" matches, "/mnt" and "/mntx/usb"
    // do not.
    if (path.size() > dir.size() && startsWith(path, dir) && path[dir.size()] == '/') return true;
  }
  // Must come before the file system test: a boot partition is often vfat and would pass as a user
  // volume.
  if (path == "/boot" || startsWith(path, "/boot/") || path == "/efi") return false;
  for (std::string_view fs :
       {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus", "udf", "iso9660"}) {
    if (fsType == fs) return true;
  }
  return false;
}

std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// libserialport's message for its last failure.
std::string lastSerialError() {
  // The message is built from the system's current error code, so this has to run before any
  // clean-up call that could change it. The text is allocated by the library and is freed once
  // copied.
  char* message = sp_last_error_message();
  std::string text = message != nullptr ? message : "serial port failure";
  sp_free_error_message(message);
  return text;
}

// Takes the port for this process alone. Other programs that open serial
// ports the same way (flock) fail while it is held, and so does this one.
bool lockPort(int fd, std::string& error) {
  // LOCK_NB fails at once instead of waiting for the holder. The lock belongs to this opening of
  // the device, so closing the descriptor releases it.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  error = errno == EWOULDBLOCK ? kPortBusy : std::strerror(errno);
  return false;
}

// A port libserialport knows.
class LibSerialConnection : public SerialConnection {
 public:
  // Takes over a port that is already open; Close both closes and frees it.
  explicit LibSerialConnection(sp_port* port) : port_(port) {}
  ~LibSerialConnection() override { Close(); }
  bool SetDTR(bool on, std::string& error) override {
    return check(sp_set_dtr(port_, on ? SP_DTR_ON : SP_DTR_OFF), error);
  }
  bool SetRTS(bool on, std::string& error) override {
    return check(sp_set_rts(port_, on ? SP_RTS_ON : SP_RTS_OFF), error);
  }
  bool WriteByte(unsigned char byte, std::string& error) override {
    sp_return n = sp_blocking_write(port_, &byte, 1, kWriteTimeoutMs);
    if (n < 0) return check(n, error);
    // The call returns the number of bytes written, so 0 means the timeout ran out.
    if (n == 0) {
      error = "write timed out";
      return false;
    }
    // Waits until the byte has been transmitted, not just queued.
    return check(sp_drain(port_), error);
  }
  void Close() override {
    if (port_ == nullptr) return;
    sp_close(port_);
    sp_free_port(port_);
    // The destructor calls Close again, and the null makes that second call do nothing.
    port_ = nullptr;
  }

 private:
  static bool check(sp_return r, std::string& error) {
    // libserialport reports errors as negative codes; zero and positive results are success.
    if (r >= 0) return true;
    error = lastSerialError();
    return false;
  }
  sp_port* port_;
};

// A named extra device, driven through termios: raw, 8N1, no flow control.
class TermiosConnection : public SerialConnection {
 public:
  explicit TermiosConnection(int fd) : fd_(fd) {}
  ~TermiosConnection() override { Close(); }
  bool SetDTR(bool on, std::string& error) override { return modemLine(TIOCM_DTR, on, error); }
  bool SetRTS(bool on, std::string& error) override { return modemLine(TIOCM_RTS, on, error); }
  bool WriteByte(unsigned char byte, std::string& error) override {
    for (;;) {
      ssize_t n = write(fd_, &byte, 1);
      // Success means the driver took the byte; there is no drain here as there is in
      // LibSerialConnection.
      if (n == 1) return true;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        error = std::strerror(errno);
        return false;
      }
      // Reached when the non-blocking descriptor has no room (EAGAIN) or took nothing: waits up to
      // 1000 ms for room, then tries the write again.
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, kWriteTimeoutMs) <= 0) {
        error = "write timed out";
        return false;
      }
    }
  }
  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  static std::unique_ptr<SerialConnection> Open(const std::string& name, int baud,
                                                std::string& error) {
    // O_NONBLOCK keeps the open from waiting for a carrier signal and makes a full output queue
    // show up as EAGAIN in WriteByte. O_NOCTTY keeps the device from becoming the controlling
    // terminal, and O_CLOEXEC keeps the descriptor, and the lock with it, out of programs this
    // process starts.
    int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    // Owns `fd` from here on, so the failure returns below need no close of their own.
    auto conn = std::make_unique<TermiosConnection>(fd);
    if (!lockPort(fd, error)) return nullptr;
    termios t;
    if (tcgetattr(fd, &t) != 0) {
      error = std::string("not a serial port: ") + std::strerror(errno);
      return nullptr;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    // CLOCAL ignores the modem status lines, so a device without a carrier signal still works;
    // CREAD enables the receiver.
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // Two rates are told apart: 115200, and 9600 for any other value.
    const speed_t speed = baud == 115200 ? B115200 : B9600;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    // A refusal here does not fail the open: a pseudo-terminal, for example, has no modem lines to
    // set.
    std::string ignored;
    conn->SetDTR(true, ignored);
    conn->SetRTS(true, ignored);
    return conn;
  }

 private:
  bool modemLine(int line, bool on, std::string& error) {
    // `line` is a bit mask, and the two requests set or clear just that bit, leaving the other
    // modem lines as they are.
    if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    error = std::strerror(errno);
    return false;
  }
  int fd_;
};

}  // namespace

// Entries are "name,vendor,product" separated by ";", with blanks around each field trimmed. Only
// the first two commas split: "/dev/pts/3, 2341 ,Board, rev 2;ttyS9" gives one port with vendor
// "2341" and product "Board, rev 2". "ttyS9" is dropped, as are empty entries, because a name must
// begin with "/".
std::vector<SerialPortInfo> ParseExtraSerialPorts(std::string_view text) {
  std::vector<SerialPortInfo> out;
  while (!text.empty()) {
    const size_t end = text.find(';');
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    SerialPortInfo port;
    port.usb = true;
    const size_t c1 = entry.find(',');
    port.name = std::string(trim(entry.substr(0, c1)));
    if (c1 != std::string_view::npos) {
      std::string_view rest = entry.substr(c1 + 1);
      const size_t c2 = rest.find(',');
      port.vendorId = std::string(trim(rest.substr(0, c2)));
      if (c2 != std::string_view::npos) port.product = std::string(trim(rest.substr(c2 + 1)));
    }
    if (startsWith(port.name, "/")) out.push_back(std::move(port));
  }
  return out;
}

// ---- volumes ---------------------------------------------------------------

std::vector<VolumeRoot> MountTableVolumes::List() {
  std::vector<std::string> roots;
  GList* mounts = g_unix_mounts_get(nullptr);
  for (GList* m = mounts; m != nullptr; m = m->next) {
    auto* entry = static_cast<GUnixMountEntry*>(m->data);
    const char* path = g_unix_mount_get_mount_path(entry);
    const char* fsType = g_unix_mount_get_fs_type(entry);
    if (path != nullptr && isUserVolume(path, fsType != nullptr ? fsType : "")) {
      roots.push_back(withSlash(path));
    }
  }
  // The path strings belong to the entries freed here; `roots` holds copies.
  g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
  // Several mounts can share one path, and unique drops only neighbouring duplicates, so the sort
  // must come first.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

  std::vector<VolumeRoot> out;
  out.reserve(roots.size() + 1);
  out.push_back({"/", true});
  for (std::string& r : roots) out.push_back({std::move(r), false});
  return out;
}

// Still a mount point: the root is on another file system than its parent
// folder (a folder left behind by an unmount is not).
bool MountTableVolumes::Available(const std::string& root) {
  struct stat here, parent;
  if (stat(root.c_str(), &here) != 0 || !S_ISDIR(here.st_mode)) return false;
  if (root == "/") return true;
  if (stat((withSlash(root) + "..").c_str(), &parent) != 0) return false;
  // Equal device and inode numbers mean the folder is its own parent, as the top of the tree is.
  return here.st_dev != parent.st_dev || here.st_ino == parent.st_ino;
}

bool MountTableVolumes::HasFile(const std::string& root, const std::string& name) {
  struct stat st;
  // Any kind of entry counts, a folder included; a link whose target is gone does not.
  return stat((withSlash(root) + name).c_str(), &st) == 0;
}

std::string MountTableVolumes::RootOf(const std::string& path) {
  char resolved[PATH_MAX];
  // Links are resolved first, because the walk below cuts parents off the text. A path that does
  // not exist yields "/".
  if (realpath(path.c_str(), resolved) == nullptr) return "/";
  std::string p = resolved;
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return "/";
  // Walk up while the parent is on the same file system.
  while (p != "/") {
    const size_t slash = p.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : p.substr(0, slash);
    struct stat up;
    // With a volume mounted at "/media/usb", "/media/usb/shows/a.bin" climbs to "/media/usb" and
    // stops, since "/media" is on another device. The result "/media/usb/" has the same trailing
    // slash as the roots from List.
    if (stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    p = parent;
  }
  return withSlash(p);
}

// ---- serial ports ------------------------------------------------------------

bool SystemSerialPorts::List(std::vector<SerialPortInfo>& ports, std::string& error) {
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK) {
    error = lastSerialError();
    return false;
  }
  for (sp_port** p = list; *p != nullptr; ++p) {
    SerialPortInfo info;
    info.name = sp_get_port_name(*p);
    info.usb = sp_get_port_transport(*p) == SP_TRANSPORT_USB;
    if (info.usb) {
      int vid = 0, pid = 0;
      if (sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
        char hex[8];
        // Four upper-case digits with leading zeros, so 0x403 becomes "0403"; the mask keeps the
        // text within the buffer.
        std::snprintf(hex, sizeof hex, "%04X", vid & 0xFFFF);
        info.vendorId = hex;
      }
      const char* product = sp_get_port_usb_product(*p);
      if (product == nullptr) product = sp_get_port_description(*p);
      if (product != nullptr) info.product = product;
    }
    ports.push_back(std::move(info));
  }
  // The list owns the ports and their strings, which `info` has copied by now.
  sp_free_port_list(list);

  for (const SerialPortInfo& extra : extra_) {
    struct stat st;
    // An extra port is listed only while its name leads to a character device.
    if (stat(extra.name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    const bool listed = std::any_of(ports.begin(), ports.end(),
                                    [&](const SerialPortInfo& p) { return p.name == extra.name; });
    if (!listed) ports.push_back(extra);
  }
  return true;
}

bool SystemSerialPorts::isExtra(const std::string& name) const {
  return std::any_of(extra_.begin(), extra_.end(),
                     [&](const SerialPortInfo& p) { return p.name == name; });
}

std::unique_ptr<SerialConnection> SystemSerialPorts::Open(const std::string& name, int baud,
                                                          std::string& error) {
  // Comes first, so an extra name is opened through termios even when libserialport lists it too.
  if (isExtra(name)) return TermiosConnection::Open(name, baud, error);

  sp_port* port = nullptr;
  if (sp_get_port_by_name(name.c_str(), &port) != SP_OK) {
    error = lastSerialError();
    return nullptr;
  }
  if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
    // The message is fetched before the port is freed, which could change the error it is read
    // from.
    error = lastSerialError();
    sp_free_port(port);
    return nullptr;
  }
  // From here the connection closes and frees the port on each return.
  auto conn = std::make_unique<LibSerialConnection>(port);
  int fd = -1;
  if (sp_get_port_handle(port, &fd) != SP_OK || !lockPort(fd, error)) {
    // lockPort writes its own message, so an empty one means the handle could not be had.
    if (error.empty()) error = lastSerialError();
    return nullptr;
  }
  sp_port_config* config = nullptr;
  // The settings are collected in `config` and reach the port together in sp_set_config; the
  // object is freed whether or not that succeeds.
  bool configured = sp_new_config(&config) == SP_OK;
  if (configured) {
    sp_set_config_baudrate(config, baud);
    sp_set_config_bits(config, 8);
    sp_set_config_parity(config, SP_PARITY_NONE);
    sp_set_config_stopbits(config, 1);
    sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE);
    sp_set_config_dtr(config, SP_DTR_ON);
    sp_set_config_rts(config, SP_RTS_ON);
    configured = sp_set_config(port, config) == SP_OK;
    if (!configured) error = lastSerialError();
    sp_free_config(config);
  } else {
    error = lastSerialError();
  }
  if (!configured) return nullptr;
  return conn;
}

DeviceServices SystemDevices() {
  const char* extra = std::getenv(kExtraSerialPortsVariable);
  DeviceServices d;
  d.volumes = std::make_shared<MountTableVolumes>();
  d.serialPorts =
      std::make_shared<SystemSerialPorts>(ParseExtraSerialPorts(extra != nullptr ? extra : ""));
  d.clock = std::make_shared<SystemClock>();
  d.tasks = std::make_shared<ThreadTasks>();
  return d;
}

}  // namespace glowbard::platform

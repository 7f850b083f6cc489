// Cost of one device status call (GetPicoConnectionStatus), which the page
// makes every 1.5 s for the life of the window.
//
//   pico_status_bench [RUNS]
//
// Two setups, called in turn RUNS times each (default 300), each call timed:
// - fakes:  10 volumes over real folders (the Pico's marker on the last one)
//           and 8 listed serial ports (the Pico-like one last, opened and
//           closed by the lock probe): the method's own work, the floor.
// - system: the machine's mount table (GIO) with 10 tmpfs volumes mounted
//           under /media/glowbard-bench-PID (root only; without root the
//           folders exist but are not mounts) and libserialport's ports plus
//           8 pseudo-terminals named as extra serial devices, the Pico-like
//           one last and really opened, locked and configured by the probe.
// Prints median and p95 of each in milliseconds, the ratio of the medians,
// and whether the system setup stays under the 20 ms target.
#include <fcntl.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "system_clock.h"
#include "system_devices.h"

namespace {

using glowbard::App;
namespace platform = glowbard::platform;

constexpr int kVolumes = 10;
constexpr int kPorts = 8;
constexpr double kTargetMs = 20.0;

bool hasFile(const std::string& root, const std::string& name) {
  struct stat st;
  return stat((root + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folders as volumes, asked about with stat as the real ones are.
class FolderVolumes : public platform::Volumes {
 public:
  explicit FolderVolumes(std::vector<std::string> roots) : roots_(std::move(roots)) {}
  std::vector<platform::VolumeRoot> List() override {
    std::vector<platform::VolumeRoot> out;
    for (const std::string& r : roots_) out.push_back({r, false});
    return out;
  }
  bool Available(const std::string& root) override {
    struct stat st;
    return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  bool HasFile(const std::string& root, const std::string& name) override {
    return hasFile(root, name);
  }
  std::string RootOf(const std::string& path) override { return path; }

 private:
  std::vector<std::string> roots_;
};

class NullConnection : public platform::SerialConnection {
 public:
  bool SetDTR(bool, std::string&) override { return true; }
  bool SetRTS(bool, std::string&) override { return true; }
  bool WriteByte(unsigned char, std::string&) override { return true; }
  void Close() override {}
};

class ListedPorts : public platform::SerialPorts {
 public:
  explicit ListedPorts(std::vector<platform::SerialPortInfo> ports) : ports_(std::move(ports)) {}
  bool List(std::vector<platform::SerialPortInfo>& out, std::string&) override {
    out.insert(out.end(), ports_.begin(), ports_.end());
    return true;
  }
  std::unique_ptr<platform::SerialConnection> Open(const std::string&, int, std::string&) override {
    return std::make_unique<NullConnection>();
  }

 private:
  std::vector<platform::SerialPortInfo> ports_;
};

std::vector<platform::SerialPortInfo> portInfos(const std::vector<std::string>& names) {
  std::vector<platform::SerialPortInfo> out;
  for (size_t i = 0; i < names.size(); ++i) {
    const bool pico = i + 1 == names.size();
    out.push_back({names[i], true, pico ? "2E8A" : "0403", pico ? "Glowbard Pico" : "FT232R"});
  }
  return out;
}

struct Stats {
  double median = 0;
  double p95 = 0;
};

Stats stats(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Stats s;
  s.median = ms[ms.size() / 2];
  s.p95 = ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.95))];
  return s;
}

double timeCall(const App& app, std::string& mode) {
  const auto t0 = std::chrono::steady_clock::now();
  const glowbard::PicoConnectionStatus status = app.GetPicoConnectionStatus();
  const auto t1 = std::chrono::steady_clock::now();
  mode = status.Mode;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const bool root = geteuid() == 0;
  char tmpl[] = "/tmp/glowbard-pico-bench-XXXXXX";
  const std::string work = mkdtemp(tmpl);

  // Volumes: folders for the fakes; mounts under /media for the system setup.
  const std::string mediaDir = "/media/glowbard-bench-" + std::to_string(getpid());
  std::vector<std::string> fakeRoots, mountRoots;
  mkdir(mediaDir.c_str(), 0755);
  int mounted = 0;
  for (int i = 0; i < kVolumes; ++i) {
    const std::string name = "VOL" + std::to_string(i);
    fakeRoots.push_back(work + "/" + name + "/");
    mkdir(fakeRoots.back().c_str(), 0755);
    mountRoots.push_back(mediaDir + "/" + name + "/");
    mkdir(mountRoots.back().c_str(), 0755);
    if (root && mount("tmpfs", mountRoots.back().c_str(), "tmpfs", 0, "size=64k") == 0) ++mounted;
  }
  std::ofstream(fakeRoots.back() + "INDEX.HTM") << "Glowbard\n";
  std::ofstream(mountRoots.back() + "INDEX.HTM") << "Glowbard\n";

  // Serial ports: pseudo-terminals, kept open by this process.
  std::vector<std::string> ptyNames;
  std::vector<int> fds;
  for (int i = 0; i < kPorts; ++i) {
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) break;
    fds.push_back(master);
    fds.push_back(slave);
    ptyNames.push_back(name);
  }

  App fakes(platform::DeviceServices{std::make_shared<FolderVolumes>(fakeRoots),
                                     std::make_shared<ListedPorts>(portInfos(ptyNames)),
                                     std::make_shared<platform::SystemClock>(),
                                     std::make_shared<platform::ThreadTasks>()});
  platform::DeviceServices sys = platform::SystemDevices();
  sys.serialPorts = std::make_shared<platform::SystemSerialPorts>(portInfos(ptyNames));
  App system(sys);

  std::vector<double> fakeMs, systemMs;
  std::string fakeMode, systemMode;
  timeCall(fakes, fakeMode);  // first calls warm the caches (GIO, libserialport)
  timeCall(system, systemMode);
  for (int r = 0; r < runs; ++r) {
    fakeMs.push_back(timeCall(fakes, fakeMode));
    systemMs.push_back(timeCall(system, systemMode));
  }

  const Stats f = stats(fakeMs), s = stats(systemMs);
  std::printf("GetPicoConnectionStatus, %d calls each, %d volumes, %zu serial ports\n", runs,
              kVolumes, ptyNames.size());
  std::printf("  fakes (folders, listed ports):      median %.3f ms  p95 %.3f ms  mode %s\n",
              f.median, f.p95, fakeMode.c_str());
  std::printf("  system (%d tmpfs mounts%s, ptys):    median %.3f ms  p95 %.3f ms  mode %s\n",
              mounted, root ? "" : ", not root: none mounted", s.median, s.p95, systemMode.c_str());
  std::printf("  system / fakes (medians): %.1fx\n", f.median > 0 ? s.median / f.median : 0.0);
  const bool met = s.p95 < kTargetMs;
  std::printf("  target p95 < %.0f ms: %s\n", kTargetMs, met ? "met" : "NOT met");

  for (int fd : fds) close(fd);
  for (const std::string& r : mountRoots) {
    if (root) umount2(r.c_str(), MNT_DETACH);
    std::remove((r + "INDEX.HTM").c_str());
    rmdir(r.c_str());
  }
  rmdir(mediaDir.c_str());
  for (const std::string& r : fakeRoots) {
    std::remove((r + "INDEX.HTM").c_str());
    rmdir(r.c_str());
  }
  rmdir(work.c_str());
  return met ? 0 : 1;
}

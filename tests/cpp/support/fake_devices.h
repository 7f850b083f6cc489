// Device services for tests: volumes over real temporary folders, scripted
// serial ports, a clock that only moves when something sleeps on it, and tasks
// that run when the test says so. Everything they are asked goes into one
// trace, in order, so a test can check the whole exchange with the device.
#pragma once

#include <sys/stat.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices.h"

namespace testutil {

// The fakes share one trace, possibly across threads, so the mutex guards every access and the
// order of the lines is the order of the add calls.
class DeviceTrace {
 public:
  void add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Returns a copy, so a test can walk through it while other threads go on adding lines.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Time starts at zero and moves only by the sleeps ("sleep 350").
class FakeClock : public glowbard::platform::Clock {
 public:
  explicit FakeClock(std::shared_ptr<DeviceTrace> trace) : trace_(std::move(trace)) {}
  TimePoint Now() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return TimePoint(elapsed_);
  }
  // Returns at once without waiting: after SleepFor(350) on a new clock, Now() is 350 ms. The
  // clock's mutex is released before the trace takes its own, so the two are not held together
  // here.
  void SleepFor(std::chrono::milliseconds d) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      elapsed_ += d;
    }
    if (traceSleeps) trace_->add("sleep " + std::to_string(d.count()));
  }
  std::chrono::milliseconds elapsed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return elapsed_;
  }
  // Set to false to keep sleeps out of the trace; the time still advances.
  bool traceSleeps = true;

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds elapsed_{0};
  std::shared_ptr<DeviceTrace> trace_;
};

// Volumes are real folders (markers and show.bin are real files); which of them
// are mounted, and until when, is scripted.
class FakeVolumes : public glowbard::platform::Volumes {
 public:
  explicit FakeVolumes(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

  // `root` ends with "/".
  void add(const std::string& root, bool system = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The values after `system` are mounted, unreachable and goneAt: a new volume is mounted,
    // reachable and has no end set.
    volumes_.push_back({root, system, true, false, std::nullopt});
  }
  void unmount(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The root must be spelled exactly as it was added, with its final slash; an unknown root is
    // ignored.
    if (Volume* v = find(root)) v->mounted = false;
  }
  // Still listed, but queries of its root fail (a drive without a medium).
  void unreachable(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Volume* v = find(root)) v->unreachable = true;
  }
  // The volume goes once the clock reaches `at`.
  void goneAt(const std::string& root, std::chrono::milliseconds at) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Volume* v = find(root)) v->goneAt = at;
  }
  // Counts the calls of Available for this root, whatever they answered, so a test can check how
  // often the code polled.
  int availabilityQueries(const std::string& root) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = queries_.find(root);
    return it == queries_.end() ? 0 : it->second;
  }

  std::vector<glowbard::platform::VolumeRoot> List() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<glowbard::platform::VolumeRoot> out;
    for (Volume& v : volumes_) {
      if (mounted(v)) out.push_back({v.root, v.system});
    }
    return out;
  }
  // The query is counted before anything is decided, so failed ones count too. True needs a known
  // root that is mounted, not marked unreachable, and a folder that really exists on disk.
  bool Available(const std::string& root) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++queries_[root];
    Volume* v = find(root);
    struct stat st;
    return v != nullptr && mounted(*v) && !v->unreachable && stat(root.c_str(), &st) == 0;
  }
  // Asks only the real file system, not the scripted state, so a file is found even after its
  // volume was unmounted. Root and name are simply joined, which is why the root has to end with a
  // slash.
  bool HasFile(const std::string& root, const std::string& name) override {
    struct stat st;
    return stat((root + name).c_str(), &st) == 0;
  }
  // The longest matching root wins: with "/m/" and "/m/card/" added, "/m/card/show.bin" belongs to
  // "/m/card/". A path that matches no volume belongs to "/". Whether a volume is mounted plays no
  // part.
  std::string RootOf(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string best = "/";
    for (const Volume& v : volumes_) {
      if (path.compare(0, v.root.size(), v.root) == 0 && v.root.size() > best.size()) best = v.root;
      // Lets a root given without its final slash match too: "/m/card" is shorter than "/m/card/",
      // so the prefix test above misses it.
      if (path + "/" == v.root && v.root.size() > best.size()) best = v.root;
    }
    return best;
  }

 private:
  struct Volume {
    std::string root;
    bool system;
    bool mounted;
    bool unreachable;
    std::optional<std::chrono::milliseconds> goneAt;
  };
  // Call with the mutex held, and use the pointer only while holding it, because adding a volume
  // may move the vector's elements.
  Volume* find(const std::string& root) {
    for (Volume& v : volumes_) {
      if (v.root == root) return &v;
    }
    return nullptr;
  }
  // The end time itself already counts as gone: with goneAt at 500 ms the volume is there at 499
  // and missing at 500. Callers hold this class's mutex while the clock takes its own; the clock
  // never calls back into the volumes, so this cannot deadlock.
  bool mounted(const Volume& v) const {
    return v.mounted && !(v.goneAt && clock_->elapsed() >= *v.goneAt);
  }

  mutable std::mutex mutex_;
  std::shared_ptr<FakeClock> clock_;
  std::vector<Volume> volumes_;
  std::map<std::string, int> queries_;
};

// Ports answer from a script. Trace lines: "list", "open NAME", "open NAME
// failed", "dtr on", "rts on", "write r", "write \n", "write r failed", "close".
class FakeSerialPorts : public glowbard::platform::SerialPorts {
 public:
  struct Port {
    glowbard::platform::SerialPortInfo info;
    std::deque<std::string> openFailures;  // one per open, then the port opens
    std::string alwaysFails;               // every open fails with this text
    // Read at each write, so setting it also affects connections that are already open.
    bool writesFail = false;
    std::string received;  // bytes written to the port
  };

  explicit FakeSerialPorts(std::shared_ptr<DeviceTrace> trace) : trace_(std::move(trace)) {}

  // The reference stays valid when more ports are added, because the vector holds pointers to the
  // ports. Tests fill in the script through it without the mutex, so this belongs before other
  // threads use the port.
  Port& add(const std::string& name, bool usb, const std::string& vid,
            const std::string& product = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    ports_.push_back(std::make_shared<Port>());
    ports_.back()->info = {name, usb, vid, product};
    return *ports_.back();
  }
  // An empty text makes List succeed again.
  void failListing(std::string error) { listError_ = std::move(error); }
  std::string received(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : ports_) {
      if (p->info.name == name) return p->received;
    }
    return "";
  }

  // The request is traced even when it fails. Ports are appended to `out`, which is not cleared
  // first.
  bool List(std::vector<glowbard::platform::SerialPortInfo>& out, std::string& error) override {
    trace_->add("list");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listError_.empty()) {
      error = listError_;
      return false;
    }
    for (const auto& p : ports_) out.push_back(p->info);
    return true;
  }

  std::unique_ptr<glowbard::platform::SerialConnection> Open(const std::string& name, int baud,
                                                             std::string& error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<Port> port;
    for (const auto& p : ports_) {
      if (p->info.name == name) port = p;
    }
    // An unknown name fails as a missing device. alwaysFails goes first and leaves the queue
    // untouched; otherwise each open uses up one queued failure. With two texts queued, the first
    // and second open fail and the third succeeds.
    std::string failure = port ? port->alwaysFails : "No such file or directory";
    if (port && failure.empty() && !port->openFailures.empty()) {
      failure = port->openFailures.front();
      port->openFailures.pop_front();
    }
    if (!failure.empty()) {
      trace_->add("open " + name + " failed");
      error = failure;
      return nullptr;
    }
    // The speed appears in the trace only when it is not 115200, so the usual case stays a plain
    // "open NAME".
    trace_->add("open " + name + (baud == 115200 ? "" : " at " + std::to_string(baud)));
    // The connection shares ownership of the port and the trace but only refers to the mutex, so
    // this object must outlive its connections.
    return std::make_unique<Connection>(port, trace_, mutex_);
  }

 private:
  class Connection : public glowbard::platform::SerialConnection {
   public:
    Connection(std::shared_ptr<Port> port, std::shared_ptr<DeviceTrace> trace, std::mutex& mutex)
        : port_(std::move(port)), trace_(std::move(trace)), mutex_(mutex) {}
    bool SetDTR(bool on, std::string&) override {
      trace_->add(on ? "dtr on" : "dtr off");
      return true;
    }
    bool SetRTS(bool on, std::string&) override {
      trace_->add(on ? "rts on" : "rts off");
      return true;
    }
    bool WriteByte(unsigned char byte, std::string& error) override {
      // A newline is shown as a backslash and an n, so that each write stays on one line of the
      // trace.
      const std::string shown = byte == '\n' ? "\\n" : std::string(1, static_cast<char>(byte));
      std::lock_guard<std::mutex> lock(mutex_);
      // A failing byte is traced but not added to `received`, which therefore holds only what the
      // port accepted.
      if (port_->writesFail) {
        trace_->add("write " + shown + " failed");
        error = "Input/output error";
        return false;
      }
      trace_->add("write " + shown);
      port_->received.push_back(static_cast<char>(byte));
      return true;
    }
    // May be called repeatedly. The destructor calls it as well, so each connection leaves exactly
    // one "close" in the trace, whether the code closed it or just dropped it.
    void Close() override {
      if (!closed_) trace_->add("close");
      closed_ = true;
    }
    ~Connection() override { Close(); }

   private:
    std::shared_ptr<Port> port_;
    std::shared_ptr<DeviceTrace> trace_;
    std::mutex& mutex_;
    bool closed_ = false;
  };

  mutable std::mutex mutex_;
  std::shared_ptr<DeviceTrace> trace_;
  std::vector<std::shared_ptr<Port>> ports_;
  std::string listError_;
};

// Tasks wait until the test runs them, on the test's thread.
class FakeTasks : public glowbard::platform::Tasks {
 public:
  explicit FakeTasks(std::shared_ptr<DeviceTrace> trace) : trace_(std::move(trace)) {}
  // Only queues the task; nothing runs until runAll.
  void Start(std::function<void()> task) override {
    trace_->add("start task");
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(task));
  }
  size_t pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
  }
  void runAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The queue is emptied under the lock and the tasks run outside it, so a task may call Start
      // without a deadlock. What it starts waits for the next runAll.
      tasks.swap(pending_);
    }
    for (auto& t : tasks) t();
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<DeviceTrace> trace_;
  std::vector<std::function<void()>> pending_;
};

// Wires the fakes together around one trace and one clock. The order of the members matters: the
// trace comes before the fakes that write to it and the clock before the volumes, since members
// are initialised in order of declaration.
struct FakeDevices {
  std::shared_ptr<DeviceTrace> trace = std::make_shared<DeviceTrace>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(trace);
  std::shared_ptr<FakeVolumes> volumes = std::make_shared<FakeVolumes>(clock);
  std::shared_ptr<FakeSerialPorts> ports = std::make_shared<FakeSerialPorts>(trace);
  std::shared_ptr<FakeTasks> tasks = std::make_shared<FakeTasks>(trace);

  // Hands out the same objects the test holds, so the test can go on scripting and inspecting them
  // while the code uses them.
  glowbard::platform::DeviceServices services() const { return {volumes, ports, clock, tasks}; }
};

}  // namespace testutil

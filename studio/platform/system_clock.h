// The real clock and task starter of the device services (devices.h).
#pragma once

#include "devices.h"

namespace glowbard::platform {

class SystemClock : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepFor(std::chrono::milliseconds duration) override;
};

// Starts each task on a detached thread. A task that cannot be started is
// dropped (it only watches; nothing waits for it).
class ThreadTasks : public Tasks {
 public:
  void Start(std::function<void()> task) override;
};

}  // namespace glowbard::platform

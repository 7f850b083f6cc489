/*
 * Sleeps by blocking the calling thread, and runs each task on a detached thread so that Start
 * returns at once.
 */
#include "system_clock.h"

#include <system_error>
#include <thread>

namespace glowbard::platform {

void SystemClock::SleepFor(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void ThreadTasks::Start(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace glowbard::platform

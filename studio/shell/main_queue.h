// Runs tasks on the GTK main loop in the order they were posted, from any
// thread: results of calls, events and dialog requests all go through one
// queue, so the page sees them in the order they happened.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace glowbard::shell {

class MainQueue {
 public:
  void Post(std::function<void()> task) {
    bool schedule;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      schedule = tasks_.empty();
      tasks_.push_back(std::move(task));
    }
    if (schedule) g_idle_add(&MainQueue::drain, this);
  }

  // Runs what is queued now; used once more after the main loop has ended.
  void RunPending() { drain(this); }

 private:
  static gboolean drain(gpointer data) {
    auto* self = static_cast<MainQueue*>(data);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      batch.swap(self->tasks_);
    }
    for (auto& task : batch) task();
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace glowbard::shell

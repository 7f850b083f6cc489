// A HostContext for tests: dialogs answer from a script, events are recorded.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host.h"

namespace testutil {

class FakeHost : public glowbard::HostContext {
 public:
  struct DialogCall {
    std::string kind;  // "save", "open", "folder"
    std::string title;
    std::string defaultFilename;
    glowbard::FileFilter filter;
  };
  struct Event {
    std::string name;
    std::string argumentJson;
  };

  // Queues the answer of the next dialog.
  void answer(std::string path, std::string error = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back({std::move(path), std::move(error)});
  }
  // Runs `hook` (on the calling thread) when a dialog opens, before it answers.
  void onDialog(std::function<void()> hook) { hook_ = std::move(hook); }

  std::vector<DialogCall> dialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialogs_;
  }
  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  glowbard::DialogAnswer SaveFileDialog(const glowbard::SaveDialogOptions& o) override {
    return dialog({"save", o.title, o.defaultFilename, o.filter});
  }
  glowbard::DialogAnswer OpenFileDialog(const glowbard::OpenDialogOptions& o) override {
    return dialog({"open", o.title, "", o.filter});
  }
  glowbard::DialogAnswer OpenDirectoryDialog(const std::string& title) override {
    return dialog({"folder", title, "", {}});
  }
  void Emit(const std::string& name, const std::string& argumentJson) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({name, argumentJson});
  }

 private:
  glowbard::DialogAnswer dialog(DialogCall call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dialogs_.push_back(std::move(call));
    }
    if (hook_) hook_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (answers_.empty()) return {"", ""};  // nothing scripted: the user cancels
    glowbard::DialogAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }

  mutable std::mutex mutex_;
  std::deque<glowbard::DialogAnswer> answers_;
  std::vector<DialogCall> dialogs_;
  std::vector<Event> events_;
  std::function<void()> hook_;
};

}  // namespace testutil

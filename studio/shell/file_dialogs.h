// Native file dialogs for the App's calls. A call runs on a worker thread and
// waits there; the dialog itself is made and shown on the main thread, modal
// to the window, and its answer comes back through a promise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "dialog_folder.h"
#include "host.h"
#include "main_queue.h"

namespace glowbard::shell {

struct DialogSpec {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  std::string defaultName;
  FileFilter filter;
};

class FileDialogs {
 public:
  // `parent` gives the window on the main thread (null once it has closed);
  // `closed` tells any thread whether it has.
  FileDialogs(MainQueue& queue, const std::atomic<bool>& closed, std::function<GtkWindow*()> parent)
      : queue_(queue), closed_(closed), parent_(std::move(parent)) {}

  // Shows the dialog and waits for the user (worker threads only): the chosen
  // path, "" when cancelled, or an error when no dialog could be shown.
  DialogAnswer Run(const DialogSpec& request);

  // The folder the dialogs open in: that of the project file last chosen.
  std::string StartFolder() const { return folder_.StartFolder(); }
  // A project file handed to the program from outside (command line, file
  // manager): its folder is where the dialogs open next.
  void NoteProject(const std::string& path) { folder_.Note(path, "*.glw"); }

 private:
  void show(const DialogSpec& request, std::shared_ptr<std::promise<DialogAnswer>> answer);

  MainQueue& queue_;
  const std::atomic<bool>& closed_;
  std::function<GtkWindow*()> parent_;
  ProjectFolder folder_;
};

// Answers a file input of the page (WebKit's run-file-chooser) with a modal
// GTK dialog over `parent`, on the main thread: the chosen files, or a
// cancel. WebKit's own chooser goes through the desktop portal where there is
// one, and on a desktop without it the first request showed nothing at all.
// It opens in `startFolder` when one is given.
void ShowPageFileChooser(GtkWindow* parent, WebKitFileChooserRequest* request,
                         const std::string& startFolder = "");

}  // namespace glowbard::shell

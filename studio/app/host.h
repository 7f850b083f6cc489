// What the App needs from the desktop shell: native dialogs and event emission.
// The GTK shell implements it for real; tests hand the App a fake.
#pragma once

#include <string>

namespace glowbard {

struct FileFilter {
  std::string displayName;  // "Binary Files (*.bin)"
  std::string pattern;      // "*.bin"
};

struct SaveDialogOptions {
  std::string title;
  std::string defaultFilename;
  FileFilter filter;
};

struct OpenDialogOptions {
  std::string title;
  FileFilter filter;
};

// The answer of a native dialog: the chosen path, "" when the user cancelled,
// or a non-empty `error` when the dialog could not be shown.
struct DialogAnswer {
  std::string path;
  std::string error;
};

// The shell context handed to App::startup. Every method may be called from
// any thread; dialogs are modal to the main window and block the calling thread
// until the user answers.
class HostContext {
 public:
  virtual ~HostContext() = default;
  virtual DialogAnswer SaveFileDialog(const SaveDialogOptions& options) = 0;
  virtual DialogAnswer OpenFileDialog(const OpenDialogOptions& options) = 0;
  virtual DialogAnswer OpenDirectoryDialog(const std::string& title) = 0;
  // Sends the event `name` with one argument, given as JSON text, to every
  // page subscriber of that name.
  virtual void Emit(const std::string& name, const std::string& argumentJson) = 0;
};

}  // namespace glowbard

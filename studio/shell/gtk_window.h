// The desktop window with its web view (gtk_shell.cpp) as the application
// (gtk_app.cpp) drives it. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell.h"

namespace glowbard::shell {

class ShellWindow {
 public:
  virtual ~ShellWindow() = default;
  // Builds the window the first time the application is activated.
  virtual bool Build(GtkApplication* application, std::string& error) = 0;
  virtual bool Built() const = 0;
  virtual void Present() = 0;
  // A project file handed over from outside: the file dialogs open in its folder.
  virtual void NoteOpenedProject(const std::string& path) = 0;
  // The application has ended: answers what still waits.
  virtual void Shutdown() = 0;
};

// The one window of the process. Never destroyed: calls still running on
// worker threads when it closes may reach it until the process ends.
ShellWindow* NewShellWindow(const Options& options, bool automation);

}  // namespace glowbard::shell

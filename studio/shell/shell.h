// The desktop shell: one frameless GTK window holding a WebKitGTK web view that
// shows the embedded front-end folder and carries the deskhost bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "host.h"

namespace glowbard::shell {

// Window and page background. As with the web views on other platforms, the
// background is either fully transparent (alpha 0) or opaque (any other alpha).
struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Options {
  std::string title;
  int width = 1280;
  int height = 800;
  bool frameless = true;
  bool startMaximised = true;
  Colour background;
  // GResource path of the embedded front-end folder; its files are the root
  // of the page's address space.
  std::string resourceRoot;
  // Called once with the shell context before the page is loaded.
  std::function<void(HostContext*)> onStartup;
  // The bound object whose methods the page calls.
  const App* app = nullptr;
  // The application id (reverse DNS): the session bus name of the one
  // running instance, the name of the desktop entry and of the icon in the
  // icon theme, and the window's class (WM_CLASS), so that the desktop matches
  // the window with its entry.
  std::string applicationId;
  // GResource path of an image used as the window icon when the icon theme
  // has no icon named `applicationId` (a program that is not installed).
  std::string iconResource;
  // The command line (argv[0] first): files named on it are opened.
  std::vector<char*> arguments;
  // Called on the main thread with the files to open, from this command line
  // or from a later launch while this instance runs.
  std::function<void(const std::vector<std::string>& paths)> onOpen;
  // A window that is built and runs its page but is never shown, in an
  // instance of its own (a command-line batch beside a running studio).
  bool hidden = false;
};

// Checks that the embedded folder `resourceRoot` is there and holds index.html.
bool OpenEmbeddedFolder(const std::string& resourceRoot, std::string& error);

// Runs the application until its window is closed, or hands the command line
// to the instance already running. Returns false when the shell cannot run at
// all, with `error` (for example when there is no display) or with the
// application's own message already printed (a bad option).
bool Run(const Options& options, std::string& error);

// Ends Run from any thread (on the main loop); Run then returns true.
void Quit();

}  // namespace glowbard::shell

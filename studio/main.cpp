// glowbard-studio: the desktop program. Opens one frameless window showing the
// embedded front-end folder, with the App object bound for the page.
#include <cstdio>
#include <string>
#include <vector>

#include "app.h"
#include "memory.h"
#include "shell.h"
#include "system_devices.h"

namespace {
constexpr const char* kFrontendRoot = "/glowbard/frontend";
}

int main(int argc, char** argv) {
  glowbard::platform::KeepHeapForReuse();
  std::unique_ptr<glowbard::App> app = glowbard::NewApp(glowbard::platform::SystemDevices());

  std::string error;
  if (!glowbard::shell::OpenEmbeddedFolder(kFrontendRoot, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }

  glowbard::shell::Options options;
  options.title = "Glowbard Studio";
  options.applicationId = GLOWBARD_APP_ID;
  options.arguments.assign(argv, argv + argc);
  options.width = 1280;
  options.height = 800;
  options.frameless = true;
  options.startMaximised = true;
  options.background = {27, 38, 54, 1};
  options.resourceRoot = kFrontendRoot;
  options.app = app.get();
  glowbard::App* bound = app.get();
  options.onStartup = [bound](glowbard::HostContext* context) { bound->startup(context); };
  // One project is open at a time: of several files the first is opened.
  glowbard::App* requests = app.get();
  options.onOpen = [requests](const std::vector<std::string>& paths) {
    if (paths.size() > 1) {
      std::fprintf(stderr,
                   "Opening %s; one project opens at a time, the other %zu file(s) are left\n",
                   paths.front().c_str(), paths.size() - 1);
    }
    requests->requestOpen(paths.front());
  };
  options.iconResource = std::string(kFrontendRoot) + "/src/assets/logo.svg";

  if (!glowbard::shell::Run(options, error)) {
    if (!error.empty()) std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

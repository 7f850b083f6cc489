// glowbard-studio: the desktop program. Opens one frameless window showing the
// embedded front-end folder, with the App object bound for the page.
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "gst_video.h"
#include "memory.h"
#include "shell.h"
#include "system_devices.h"

namespace {
constexpr const char* kFrontendRoot = "/glowbard/frontend";

bool isFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `--export-video ...` anywhere on the command line: the batch export's words.
bool batchWords(int argc, char** argv, std::vector<std::string>& words) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--export-video") != 0) continue;
    for (int j = 1; j < argc; ++j) {
      if (j != i) words.emplace_back(argv[j]);
    }
    return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  glowbard::platform::KeepHeapForReuse();
  std::unique_ptr<glowbard::App> app = glowbard::NewApp(glowbard::platform::SystemDevices());
  app->setVideoEncoders(glowbard::video::GstVideoEncoders());

  // A batch video export: the page of a window never shown exports each
  // project, one line per file; the exit status says whether all worked.
  std::vector<std::string> words;
  const bool batch = batchWords(argc, argv, words);
  std::atomic<int> batchStatus{1};
  if (batch) {
    glowbard::VideoBatch job;
    std::string problem;
    if (!glowbard::ParseVideoBatch(words, isFolder, job, problem)) {
      std::fprintf(stderr, "glowbard-studio: %s\n", problem.c_str());
      return 2;
    }
    app->setVideoBatch(
        std::move(job),
        [](const std::string& line) {
          std::fprintf(line.rfind("Error", 0) == 0 ? stderr : stdout, "%s\n", line.c_str());
          std::fflush(nullptr);
        },
        [&batchStatus](int status) {
          batchStatus = status;
          glowbard::shell::Quit();
        });
  }

  std::string error;
  if (!glowbard::shell::OpenEmbeddedFolder(kFrontendRoot, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return 1;
  }

  glowbard::shell::Options options;
  options.title = "Glowbard Studio";
  options.applicationId = GLOWBARD_APP_ID;
  if (batch) {
    options.arguments.assign(argv, argv + 1);  // the batch's words are not files to open
  } else {
    options.arguments.assign(argv, argv + argc);
  }
  options.hidden = batch;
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
  return batch ? batchStatus.load() : 0;
}

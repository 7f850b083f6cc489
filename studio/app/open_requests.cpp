// Project files handed to the program from outside: its command line, or a
// later launch that passes its files to the running instance.
//
// The shell keeps the path here and the page is told only that a request is
// waiting; the page takes it (getting an id and the file's name), may ask the
// user about unsaved changes, and then has the archive read by id. So the page
// never names a path to read, and a request it declined is never offered
// again. The page also takes once at start-up, which picks up a request made
// before it was listening.
#include <charconv>

#include "app.h"
#include "json_text.h"
#include "savepath.h"

namespace glowbard {

std::string ToJSON(const OpenRequest& value) {
  std::string out = "{\"id\":" + std::to_string(value.Id) + ",\"name\":";
  platform::AppendJsonString(out, value.Name);
  out += '}';
  return out;
}

void App::requestOpen(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    pending_ = {++lastRequestId_, path};
  }
  if (HostContext* ctx = context()) ctx->Emit("project:open-request", "null");
}

OpenRequest App::TakeOpenRequest() const {
  std::lock_guard<std::mutex> lock(requestsMutex_);
  if (pending_.id == 0) return {};
  taken_ = pending_;
  pending_ = {};
  // Windows paths separate with either slash.
  const char* separators = platform::kNativeFlavour == platform::PathFlavour::Windows ? "/\\" : "/";
  const size_t slash = taken_.path.find_last_of(separators);
  return {taken_.id, slash == std::string::npos ? taken_.path : taken_.path.substr(slash + 1)};
}

LoadResponse App::LoadRequestedProject(const std::string& id) const {
  uint64_t wanted = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), wanted);
  std::string path;
  {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    if (ec == std::errc() && end == id.data() + id.size() && wanted != 0 && wanted == taken_.id) {
      path = taken_.path;
      taken_ = {};
    }
  }
  if (path.empty()) {
    LoadResponse cancelled;
    cancelled.Error = "Cancelled";
    return cancelled;
  }
  return readProject(path);
}

}  // namespace glowbard

/*
 * Decides how the page is drawn, keeping the reading of the machine apart from the decision.
 * ReadDisplayFacts collects the environment and device names, and ChooseCompositing turns them
 * into a mode with a reason, touching nothing outside its argument. WatchForStalledFrames then
 * picks out the hardware choices that were made automatically.
 */
#include "compositing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace glowbard::shell {
namespace {

std::string lower(std::string s) {
  // The unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Mesa reads any value but "0"/"false" as true.
bool truthy(const std::string& value) {
  const std::string v = lower(value);
  return !v.empty() && v != "0" && v != "false";
}

bool hasRenderNode(const std::vector<std::string>& devices) {
  // rfind from position 0 is a prefix test: "renderD128" matches, "card0" does not.
  return std::any_of(devices.begin(), devices.end(),
                     [](const std::string& name) { return name.rfind("renderD", 0) == 0; });
}

}  // namespace

CompositingChoice ChooseCompositing(const DisplayFacts& facts) {
  const std::string setting = lower(facts.setting);
  if (setting == "hardware") {
    return {Compositing::kHardware, std::string(kCompositingSetting) + "=hardware", "", true};
  }
  if (setting == "software") {
    return {Compositing::kSoftware, std::string(kCompositingSetting) + "=software", "", true};
  }
  std::string warning;
  // An unknown value such as "gpu" only adds a warning, shown in its original spelling; the choice
  // goes on as for "auto".
  if (!setting.empty() && setting != "auto") {
    warning = std::string(kCompositingSetting) + ": unknown value \"" + facts.setting +
              "\" (use hardware, software or auto); choosing automatically";
  }
  // Tested before the devices, so this variable wins even where a render node exists.
  if (truthy(facts.libglAlwaysSoftware)) {
    return {Compositing::kSoftware, "LIBGL_ALWAYS_SOFTWARE is set: GL renders in software",
            warning};
  }
  if (!hasRenderNode(facts.driDevices)) {
    return {Compositing::kSoftware, "no GPU render node in /dev/dri: GL would render in software",
            warning};
  }
  return {Compositing::kHardware, "GPU render node present", warning};
}

bool WatchForStalledFrames(const CompositingChoice& choice) {
  return choice.mode == Compositing::kHardware && !choice.forced;
}

DisplayFacts ReadDisplayFacts() {
  DisplayFacts facts;
  if (const char* v = std::getenv(kCompositingSetting)) facts.setting = v;
  if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE")) facts.libglAlwaysSoftware = v;
  // The error code keeps a missing /dev/dri from throwing: the list stays empty, which leads to
  // software unless a mode is forced.
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
       it.increment(ec)) {
    facts.driDevices.push_back(it->path().filename().string());
  }
  return facts;
}

}  // namespace glowbard::shell

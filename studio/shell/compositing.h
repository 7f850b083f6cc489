// How the web view draws its page: through WebKit's GL compositor or on the
// CPU. Decided once at start-up from what the machine offers, so that the
// decision is tested without a display.
//
// Why it matters: without a GPU the GL that WebKit composites with is a
// software rasteriser (Mesa's llvmpipe, as under Xvfb or in a virtual machine
// without 3D). There the compositor can stop delivering display frames after
// the first ones: requestAnimationFrame callbacks stop and the window stops
// repainting. WebKit's own CPU drawing paints and animates normally on such
// machines; machines with a GPU keep the GL compositor.
#pragma once

#include <string>
#include <vector>

namespace glowbard::shell {

// Environment setting that forces a mode for troubleshooting:
// "hardware", "software" or "auto" (the default).
constexpr const char* kCompositingSetting = "GLOWBARD_ACCELERATION";

enum class Compositing { kHardware, kSoftware };

// What the decision looks at; read by ReadDisplayFacts at run time.
struct DisplayFacts {
  std::string setting;                  // value of GLOWBARD_ACCELERATION ("" when unset)
  std::string libglAlwaysSoftware;      // value of LIBGL_ALWAYS_SOFTWARE ("" when unset)
  std::vector<std::string> driDevices;  // names in /dev/dri ("card0", "renderD128")
};

struct CompositingChoice {
  Compositing mode;
  std::string reason;   // why, for the troubleshooting line
  std::string warning;  // non-empty when the setting had a value that is not understood
  bool forced = false;  // chosen by the setting, not by the machine
};

// A forced setting wins; otherwise software when Mesa is told to render in
// software or when there is no GPU render node, hardware otherwise.
CompositingChoice ChooseCompositing(const DisplayFacts& facts);

// True when the window should check that display frames arrive after the page
// has loaded, and fall back to CPU drawing when they do not: a GPU whose driver
// cannot present WebKit's frames looks like any other from here. A forced mode
// is left as it is.
bool WatchForStalledFrames(const CompositingChoice& choice);

// The facts of this process and machine (environment, /dev/dri).
DisplayFacts ReadDisplayFacts();

}  // namespace glowbard::shell

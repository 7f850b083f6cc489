// Whether display frames arrive after the page has loaded, where GL compositing
// was chosen automatically (WatchForStalledFrames in compositing.h). A driver
// that cannot present WebKit's frames looks like any other GPU until it is
// tried: the page stops animating and the window stops repainting. When no
// frames come while the window is on screen, the view changes to CPU drawing.
//
// No GTK here: the window reports what happens, with the time, and does what
// the answer says. The window looks again every kLookEvery while it waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace glowbard::shell {

// What the window does next.
enum class FrameWatchAction {
  kNone,           // nothing
  kStartWatching,  // ask the page for its next frames; look again every kLookEvery
  kLookAgain,      // keep looking
  kStop,           // stop looking; drawing stays as it is
  kSwitchToCpu,    // stop looking, draw on the CPU from now on and say so
};

class FrameWatchdog {
 public:
  using Millis = std::chrono::milliseconds;  // on a monotonic clock

  static constexpr Millis kLookEvery{4000};
  // Frames must arrive within this while the window is on screen.
  static constexpr Millis kShownFor{4000};
  // A window that stays hidden or minimised this long after the load is not
  // judged at all: the watch ends without a change rather than running forever.
  static constexpr Millis kGiveUpAfter{120000};

  // `watch`: WatchForStalledFrames of the compositing choice. A forced mode or
  // CPU drawing is never watched.
  explicit FrameWatchdog(bool watch) : state_(watch ? State::kIdle : State::kOff) {}

  // The page finished loading (also after a reload or a restarted web process):
  // its frames are awaited afresh.
  FrameWatchAction PageLoaded(Millis now);
  // The page reported the frames it was asked for.
  FrameWatchAction FramesArrived();
  // The window looks, as asked; `shown` is false while it is unmapped or minimised,
  // when it gets no frames whatever the compositor does.
  FrameWatchAction Look(Millis now, bool shown);

  // True while frames of a load are awaited.
  bool Waiting() const { return state_ == State::kWaiting; }

 private:
  enum class State {
    kOff,      // never watched, or already on the CPU
    kIdle,     // watching loads, none awaited
    kWaiting,  // a load's frames awaited
  };
  State state_;
  Millis loadedAt_{0};
  // Since when the window has been on screen, as far as the looks tell; the
  // load counts as a look at a shown window.
  std::optional<Millis> shownSince_;
};

// The line on standard error when the view changes to CPU drawing.
std::string StalledFramesWarning();

}  // namespace glowbard::shell

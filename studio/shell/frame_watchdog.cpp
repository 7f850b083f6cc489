/*
 * Judges from reported times whether a loaded page gets display frames. PageLoaded starts a wait,
 * FramesArrived ends it well, and Look ends it by a switch to the CPU or by giving up. After a
 * switch the state stays off, so later loads are not watched.
 */
#include "frame_watchdog.h"

#include "compositing.h"

namespace glowbard::shell {

FrameWatchAction FrameWatchdog::PageLoaded(Millis now) {
  if (state_ == State::kOff) return FrameWatchAction::kNone;
  state_ = State::kWaiting;
  loadedAt_ = now;
  shownSince_ = now;
  return FrameWatchAction::kStartWatching;
}

FrameWatchAction FrameWatchdog::FramesArrived() {
  if (state_ != State::kWaiting) return FrameWatchAction::kNone;
  state_ = State::kIdle;
  return FrameWatchAction::kStop;
}

FrameWatchAction FrameWatchdog::Look(Millis now, bool shown) {
  if (state_ != State::kWaiting) return FrameWatchAction::kStop;
  if (!shown) {
    shownSince_.reset();
  } else if (!shownSince_) {
    // Shown now, hidden at the last look: the wait starts here.
    shownSince_ = now;
  }
  // Shown since a load at 0, a look at 4000 switches. Hidden at 4000 and shown at 8000, the count
  // restarts at 8000 and a look at 12000 switches.
  if (shownSince_ && now - *shownSince_ >= kShownFor) {
    state_ = State::kOff;
    return FrameWatchAction::kSwitchToCpu;
  }
  // Counted from the load, whether the window was shown or not; a new load starts it afresh.
  if (now - loadedAt_ >= kGiveUpAfter) {
    state_ = State::kIdle;
    return FrameWatchAction::kStop;
  }
  return FrameWatchAction::kLookAgain;
}

std::string StalledFramesWarning() {
  return std::string(
             "Warning: the GL compositor delivers no display frames here; drawing on the CPU "
             "(") +
         kCompositingSetting + "=hardware keeps the GL compositor)";
}

}  // namespace glowbard::shell

/*
 * Checks the watchdog that moves a window to CPU drawing when a loaded page brings no frames. Each
 * table row is a sequence of steps, and one FrameWatchdog per row carries its state from step to
 * step while the returned action is compared. Times are passed in as numbers, so two minutes of
 * waiting cost no real time. The last tests cover the waiting flag and the warning text.
 */
#include "frame_watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glowbard::shell {
namespace {

using Action = FrameWatchAction;
using Millis = FrameWatchdog::Millis;

// Turns actions into words, so that a failed comparison prints them instead of bare enum numbers.
const char* name(Action a) {
  switch (a) {
    case Action::kNone:
      return "none";
    case Action::kStartWatching:
      return "start watching";
    case Action::kLookAgain:
      return "look again";
    case Action::kStop:
      return "stop";
    case Action::kSwitchToCpu:
      return "switch to CPU";
  }
  return "?";
}

// One thing that happens to the window, at a time in milliseconds.
struct Step {
  enum Kind { kLoaded, kFrames, kShown, kHidden } kind;
  int at = 0;  // for kLoaded and the looks
  Action expect;
};

// The defaults are the usual outcomes, so a row spells out an action only where it differs. frames
// has no time because FramesArrived takes none.
Step loaded(int at, Action expect = Action::kStartWatching) { return {Step::kLoaded, at, expect}; }
Step frames(Action expect = Action::kStop) { return {Step::kFrames, 0, expect}; }
Step shown(int at, Action expect = Action::kLookAgain) { return {Step::kShown, at, expect}; }
Step hidden(int at, Action expect = Action::kLookAgain) { return {Step::kHidden, at, expect}; }

struct Case {
  const char* name;
  // Handed to the constructor; false stands for a mode that must not be watched.
  bool watch;
  std::vector<Step> steps;
};

TEST(FrameWatchdog, FollowsTheWindowThroughEachSequence) {
  const Action cpu = Action::kSwitchToCpu;
  const Action stop = Action::kStop;
  const Action none = Action::kNone;
  // The rows fix two limits. A shown window is judged 4000 ms after the load, so a look at 3999
  // waits and one at 4000 switches. A hidden look cancels that wait, and the next shown look
  // starts it again: hidden at 4000 and shown at 8000 gives a verdict at 12000. The watch ends
  // 120000 ms after the last load, so a load at 110000 moves the end to 230000. If both limits
  // fall together, a completed wait still switches.
  const Case cases[] = {
      {"frames arrive before the first look", true, {loaded(0), frames(), shown(4000, stop)}},
      {"no frames on a shown window", true, {loaded(0), shown(4000, cpu)}},
      {"a look that comes early waits for the next",
       true,
       {loaded(0), shown(3999), shown(7999, cpu)}},
      {"a late look judges at once", true, {loaded(0), shown(11000, cpu)}},
      {"once on the CPU, later loads are not watched",
       true,
       {loaded(0), shown(4000, cpu), loaded(5000, none), shown(9000, stop), frames(none)}},
      {"frames after the switch change nothing", true, {loaded(0), shown(4000, cpu), frames(none)}},
      {"a forced mode or CPU drawing is never watched",
       false,
       {loaded(0, none), shown(4000, stop), frames(none)}},
      {"hidden at the first look: judged a full wait after it shows",
       true,
       {loaded(0), hidden(4000), shown(8000), shown(12000, cpu)}},
      {"minimised and back: the wait starts again",
       true,
       {loaded(0), hidden(4000), shown(8000), hidden(12000), shown(16000), shown(20000, cpu)}},
      {"frames come once the window shows", true, {loaded(0), hidden(4000), shown(8000), frames()}},
      {"hidden for two minutes: the watch ends without a change",
       true,
       {loaded(0), hidden(4000), hidden(60000), hidden(119999), hidden(120000, stop),
        shown(124000, stop), frames(none)}},
      {"shown just before giving up is still judged",
       true,
       {loaded(0), hidden(4000), shown(116000), shown(120000, cpu)}},
      {"shown at the give-up time without a full wait: no change",
       true,
       {loaded(0), hidden(116000), shown(120000, stop)}},
      {"a reload waits afresh",
       true,
       {loaded(0), hidden(4000), loaded(5000), shown(8000), shown(9000, cpu)}},
      {"a reload after frames is watched again",
       true,
       {loaded(0), frames(), loaded(10000), shown(14000, cpu)}},
      {"the give-up time counts from the last load",
       true,
       {loaded(0), hidden(100000), loaded(110000), hidden(200000), hidden(230000, stop)}},
      {"frames of the last load end its watch only", true, {loaded(0), frames(), frames(none)}},
      {"a look before any load stops the timer", true, {shown(4000, stop), loaded(5000)}},
  };
  for (const Case& c : cases) {
    // A new watchdog for each row, because a switch to the CPU lasts for the rest of its life.
    FrameWatchdog watchdog(c.watch);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      Action got = Action::kNone;
      switch (s.kind) {
        case Step::kLoaded:
          got = watchdog.PageLoaded(Millis(s.at));
          break;
        case Step::kFrames:
          got = watchdog.FramesArrived();
          break;
        case Step::kShown:
          got = watchdog.Look(Millis(s.at), true);
          break;
        case Step::kHidden:
          got = watchdog.Look(Millis(s.at), false);
          break;
      }
      // Steps are counted from 1 in the message, to match reading the row from left to right.
      EXPECT_STREQ(name(got), name(s.expect)) << c.name << ", step " << i + 1;
    }
  }
}

// Both outcomes end the waiting: frames arriving, and a look that gives the verdict. The look at
// 5000 comes 4000 ms after the second load at 1000, just enough for a verdict.
TEST(FrameWatchdog, WaitingOnlyBetweenALoadAndItsOutcome) {
  FrameWatchdog watchdog(true);
  EXPECT_FALSE(watchdog.Waiting());
  watchdog.PageLoaded(Millis(0));
  EXPECT_TRUE(watchdog.Waiting());
  watchdog.FramesArrived();
  EXPECT_FALSE(watchdog.Waiting());
  watchdog.PageLoaded(Millis(1000));
  EXPECT_TRUE(watchdog.Waiting());
  watchdog.Look(Millis(5000), true);
  EXPECT_FALSE(watchdog.Waiting());
}

TEST(FrameWatchdog, TheWarningNamesTheSettingThatKeepsTheGlCompositor) {
  const std::string warning = StalledFramesWarning();
  EXPECT_EQ(warning.rfind("Warning: ", 0), 0u) << warning;
  EXPECT_NE(warning.find("GLOWBARD_ACCELERATION=hardware"), std::string::npos) << warning;
  // The warning has to stay on one line, so a line break anywhere in it fails the test.
  EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
}

}  // namespace
}  // namespace glowbard::shell

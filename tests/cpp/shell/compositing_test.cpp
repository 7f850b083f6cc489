/*
 * Checks how the drawing mode is picked from a setting, the value of LIBGL_ALWAYS_SOFTWARE and the
 * device names the machine offers. ChooseCompositing turns these facts into a mode with a reason
 * and a warning, and WatchForStalledFrames takes that choice and says whether its frames need
 * watching. The facts are passed in as plain values, so the results do not depend on the machine
 * that runs the tests.
 */
#include "compositing.h"

#include <gtest/gtest.h>

namespace glowbard::shell {
namespace {

// renderD128 is the entry that counts: a list with card0 alone gives software.
const std::vector<std::string> kGpu = {"by-path", "card0", "renderD128"};
const std::vector<std::string> kNoGpu = {};

TEST(ChooseCompositing, FollowsWhatTheMachineOffers) {
  struct Case {
    const char* name;
    DisplayFacts facts;
    Compositing mode;
  } cases[] = {
      {"GPU render node", {"", "", kGpu}, Compositing::kHardware},
      {"no /dev/dri at all (Xvfb, VM without 3D)", {"", "", kNoGpu}, Compositing::kSoftware},
      {"a card without a render node", {"", "", {"card0"}}, Compositing::kSoftware},
      {"Mesa told to render in software", {"", "1", kGpu}, Compositing::kSoftware},
      {"LIBGL_ALWAYS_SOFTWARE=true", {"", "true", kGpu}, Compositing::kSoftware},
      {"LIBGL_ALWAYS_SOFTWARE=0", {"", "0", kGpu}, Compositing::kHardware},
      {"LIBGL_ALWAYS_SOFTWARE=false", {"", "FALSE", kGpu}, Compositing::kHardware},
      {"auto", {"auto", "", kGpu}, Compositing::kHardware},
  };
  for (const Case& c : cases) {
    const CompositingChoice choice = ChooseCompositing(c.facts);
    EXPECT_EQ(choice.mode, c.mode) << c.name << " (" << choice.reason << ")";
    // Choosing software is no cause for a warning, but each choice must give a reason.
    EXPECT_EQ(choice.warning, "") << c.name;
    EXPECT_NE(choice.reason, "") << c.name;
  }
}

// The setting wins over both other facts: hardware holds without a render node and even with
// software rendering asked of Mesa. Its case does not matter.
TEST(ChooseCompositing, TheSettingForcesEitherMode) {
  EXPECT_EQ(ChooseCompositing({"software", "", kGpu}).mode, Compositing::kSoftware);
  EXPECT_EQ(ChooseCompositing({"Hardware", "", kNoGpu}).mode, Compositing::kHardware);
  EXPECT_EQ(ChooseCompositing({"hardware", "1", kNoGpu}).mode, Compositing::kHardware);
  EXPECT_EQ(ChooseCompositing({"hardware", "", kNoGpu}).reason, "GLOWBARD_ACCELERATION=hardware");
}

// A wrong value acts like auto, so the outcome still follows the render node: hardware with one,
// software without.
TEST(ChooseCompositing, AnUnknownSettingIsReportedAndDecidedAutomatically) {
  const CompositingChoice onGpu = ChooseCompositing({"gpu", "", kGpu});
  EXPECT_EQ(onGpu.mode, Compositing::kHardware);
  EXPECT_EQ(onGpu.warning,
            "GLOWBARD_ACCELERATION: unknown value \"gpu\" (use hardware, software or auto); "
            "choosing automatically");
  EXPECT_EQ(ChooseCompositing({"yes", "", kNoGpu}).mode, Compositing::kSoftware);
}

// A forced mode is left alone even on a GPU, and software has no GPU frames to stall.
TEST(WatchForStalledFrames, OnlyAnAutomaticGpuChoiceIsWatched) {
  EXPECT_TRUE(WatchForStalledFrames(ChooseCompositing({"", "", kGpu})));
  EXPECT_TRUE(WatchForStalledFrames(ChooseCompositing({"auto", "", kGpu})));
  EXPECT_FALSE(WatchForStalledFrames(ChooseCompositing({"hardware", "", kGpu})));
  EXPECT_FALSE(WatchForStalledFrames(ChooseCompositing({"", "", kNoGpu})));
  EXPECT_FALSE(WatchForStalledFrames(ChooseCompositing({"software", "", kGpu})));
}

}  // namespace
}  // namespace glowbard::shell

/*
 * Checks how a level of detail, held as feature bits from 1 to 256 with 511 as full detail, falls
 * and rises with frame times. The fixture puts a fake view over a real model and makes a timer
 * service on a fake clock current, so a test decides how long a frame lasts. Tests either run
 * timed frames or call Degrade and Restore directly; the options in use decide where a step stops.
 */
#include "viewer/view/level_of_detail_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/framework/clock.h"
#include "ui/framework/timer_service.h"
#include "viewer/view/tests/support/FakeDesignView.h"

namespace {

using mirova::mfc::FakeClock;
using mirova::mfc::TimerService;
using mirova::testing::FakeDesignView;

constexpr double kSlow = 0.3;
constexpr double kFast = 0.05;

// Features a case turns on, over options with nothing else in use.
enum Feature { kFog = 1, kWatermarks = 2, kSortedTransparency = 4 };

// Members are built in declaration order: the clock before the service that uses it, the service
// before it is made current for previous_. The model precedes the view that points to it, and so
// outlives it.
class LevelOfDetailHelperTest : public ::testing::Test {
 protected:
  LevelOfDetailHelperTest() : previous_(TimerService::SetCurrent(&service)) {
    view.model = &model;
    Use(0);
  }
  // The body runs before the members are destroyed, so the service is no longer current when it
  // dies.
  ~LevelOfDetailHelperTest() override { TimerService::SetCurrent(previous_); }

  // Sets all these options, not just the requested ones, because the case loop reuses one model
  // and a leftover feature would change where Degrade stops. With 0, only bits 1 and 4 are in use.
  void Use(int features) {
    CRenderingOptions* options = model.GetRenderingOptions();
    options->SetRenderMode(2);
    options->SetTexture(false);
    options->SetDrawSilhouettes(false);
    options->SetExtendLines(false);
    options->SetJitterEdges(false);
    options->SetDrawDepthQue(false);
    options->SetDrawLineEnds(false);
    options->SetEdgeType(0);
    options->SetEdgeColorMode(0);
    options->SetDisplayFog((features & kFog) != 0);
    options->SetDisplayWatermarks((features & kWatermarks) != 0);
    options->SetTransparencySort((features & kSortedTransparency) != 0 ? 2 : 0);
    model.GetShadowInfo()->SetDisplayShadowsQuiet(false);
  }
  // The clock moves only between begin and end, so the advance is the whole measured time: 0.25
  // becomes 250000 microseconds.
  void Frame(LevelOfDetailHelper& helper, double seconds) {
    helper.BeginFrame();
    clock.Advance(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
    helper.EndFrame();
  }

  FakeClock clock;
  TimerService service{clock};
  CVellomarModel model{true};
  FakeDesignView view;

 private:
  TimerService* previous_;
};

TEST_F(LevelOfDetailHelperTest, FramesDecideTheLevel) {
  struct Case {
    const char* label;
    int features;
    bool operationOpen;
    bool lodEnabled;
    std::vector<double> frames;  // the first one after a reset is not recorded
    int level;
    bool blockRestore;
  };
  const Case cases[] = {
      {"no history yet", kFog, false, true, {kSlow, kSlow}, 511, false},
      // One Degrade removes 256 to 16 (not in use) and stops at fog; 256 and
      // 128 are gone, so step 2 does not degrade again.
      {"fog only, two slow frames", kFog, false, true, {kSlow, kSlow, kSlow}, 7, false},
      // The first Degrade stops at 256; 128 is left, so a second one runs on
      // to the watermarks.
      {"transparency and watermarks", kSortedTransparency | kWatermarks, false, true, {kSlow, kSlow, kSlow}, 15,
       false},
      // Under an open operation one slow frame is enough; the second Degrade
      // runs while any of 256 to 32 is left and stops at bit 4.
      {"open operation, one slow frame", kSortedTransparency, true, true, {kSlow, kFast, kSlow}, 3, false},
      {"no operation, one slow frame", kSortedTransparency, false, true, {kSlow, kFast, kSlow}, 511, false},
      {"slow then fast", kFog, false, true, {kSlow, kSlow, kFast}, 511, true},
      {"level of detail off", kFog, false, false, {kSlow, kSlow, kSlow, kSlow}, 511, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Use(c.features);
    view.lodEnabled = c.lodEnabled;
    if (c.operationOpen) model.GetUndoManager()->StartOperation(1, u"Move");
    LevelOfDetailHelper helper(&view);
    for (double seconds : c.frames) Frame(helper, seconds);
    helper.BeginFrame();
    EXPECT_EQ(helper.GetLevel(), c.level);
    EXPECT_EQ(helper.GetFrameFlags(), c.level);
    EXPECT_EQ(helper.IsRestoreBlocked(), c.blockRestore);
    helper.EndFrame();
    // Otherwise the next case would also degrade after a single slow frame.
    if (c.operationOpen) model.GetUndoManager()->Abort();
  }
}

TEST_F(LevelOfDetailHelperTest, OnceOnlyTheBaseIsLeftSlowFramesRaiseTheReductionUpToTen) {
  Use(kFog);
  LevelOfDetailHelper helper(&view);
  for (int frame = 0; frame < 40; ++frame) Frame(helper, kSlow);
  helper.BeginFrame();
  EXPECT_TRUE(helper.IsMinimal());
  EXPECT_EQ(helper.GetReduction(), 10);
  helper.EndFrame();
}

TEST_F(LevelOfDetailHelperTest, TwoFastFramesWithRestoreBlockedChangeNothing) {
  Use(kFog);
  LevelOfDetailHelper helper(&view);
  // The first frame is not recorded and the next two slow ones take the level to 7. The change
  // from slow to fast then blocks restoring, so the remaining fast frames do not bring the fog bit
  // back.
  for (double seconds : {kSlow, kSlow, kSlow, kFast, kFast, kFast}) Frame(helper, seconds);
  helper.BeginFrame();
  EXPECT_TRUE(helper.IsRestoreBlocked());
  EXPECT_EQ(helper.GetLevel(), 7);
  helper.EndFrame();
  // A reset brings full detail back and forgets the history.
  helper.Reset();
  EXPECT_TRUE(helper.IsFullDetail());
  EXPECT_FALSE(helper.IsRestoreBlocked());
}

TEST_F(LevelOfDetailHelperTest, RestoringAddsFeaturesInOrderUpToTheNextInUse) {
  Use(kFog | kSortedTransparency);
  LevelOfDetailHelper helper(&view);
  std::vector<int> levels;
  for (int step = 0; step < 3; ++step) {
    // From 511, dropping 256 leaves 255, dropping 128 to 8 leaves 7, and dropping 4 leaves 3.
    helper.Degrade();
    levels.push_back(helper.GetLevel());
  }
  // 256 (in use); 128 to 8 (fog); 4 (always).
  EXPECT_EQ(levels, (std::vector<int>{255, 7, 3}));
  levels.clear();
  for (int step = 0; step < 3; ++step) {
    // Restore adds bits from the lowest missing one up to and including the next in use: 4 gives
    // 7, 8 (fog) gives 15, and 16 to 256 give 511. The way up passes 15 where the way down passed
    // 255.
    helper.Restore();
    levels.push_back(helper.GetLevel());
  }
  EXPECT_EQ(levels, (std::vector<int>{7, 15, 511}));
}

TEST_F(LevelOfDetailHelperTest, ForcedFlagsJoinTheLevel) {
  LevelOfDetailHelper helper(&view);
  EXPECT_EQ(helper.PushFlags(3), 3);
  // A push is combined with the flags below it, 3 | 8 = 11. A pop returns the entry it removes, or
  // 0 when none is left.
  EXPECT_EQ(helper.PushFlags(8), 11);
  EXPECT_EQ(helper.PopFlags(), 11);
  EXPECT_EQ(helper.PopFlags(), 3);
  EXPECT_EQ(helper.PopFlags(), 0);
  // Takes 256 out of the level, leaving 3. At 511 the bit would be there anyway and the check
  // below could not show that the pushed flag adds it; now the result is 3 | 256 = 259.
  helper.Degrade();
  helper.PushFlags(256);
  helper.BeginFrame();
  EXPECT_EQ(helper.GetFrameFlags(), helper.GetLevel() | 256);
  helper.EndFrame();
}

TEST_F(LevelOfDetailHelperTest, TheFeaturesInUseFollowTheOptionsAndShadows) {
  CRenderingOptions* options = model.GetRenderingOptions();
  CShadowInfo* shadows = model.GetShadowInfo();
  Use(0);
  EXPECT_EQ(LevelOfDetailHelper::GetFeaturesInUse(options, shadows), 1 | 4);
  options->SetTexture(true);
  EXPECT_EQ(LevelOfDetailHelper::GetFeaturesInUse(options, shadows), 1 | 2 | 4);
  // The texture option is still on here, so the render mode alone is what drops bit 2.
  options->SetRenderMode(5);
  EXPECT_EQ(LevelOfDetailHelper::GetFeaturesInUse(options, shadows), 1 | 4);
  options->SetEdgeColorMode(2);
  shadows->SetDisplayShadowsQuiet(true);
  shadows->SetDisplayOnGroundPlane(true);
  shadows->SetDisplayOnAllFaces(false);
  EXPECT_EQ(LevelOfDetailHelper::GetFeaturesInUse(options, shadows), 1 | 4 | 32 | 128);
  EXPECT_EQ(LevelOfDetailHelper::GetFeaturesInUse(nullptr, nullptr), 1 | 4);
}

TEST_F(LevelOfDetailHelperTest, FramesAreTimedOnThePerformanceCounter) {
  LevelOfDetailHelper helper(&view);
  Frame(helper, 0.25);
  EXPECT_DOUBLE_EQ(helper.GetLastFrameTime(), 0.25);
  // A second begin while timing does not restart the measurement.
  helper.BeginFrame();
  clock.Advance(std::chrono::milliseconds(100));
  helper.BeginFrame();
  clock.Advance(std::chrono::milliseconds(100));
  helper.EndFrame();
  EXPECT_DOUBLE_EQ(helper.GetLastFrameTime(), 0.2);
}

}  // namespace

/*
 * Checks integer scaling by a factor that the whole process shares, the way back from scaled to
 * original sizes, and the fallback to the screen's own factor.
 */
#include "common/utils/dpi_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/utils/system_info.h"

namespace {

using namespace mirova::utils;

class DpiScaleTest : public ::testing::Test {
 protected:
  // The factor outlives a test, so 1.0 is put back for the next one.
  void TearDown() override { SetDpiScaleFactor(1.0f); }
};

TEST_F(DpiScaleTest, ScalesRoundingHalfUpAndUnscalesTruncatingTowardZero) {
  struct Case {
    float factor;
    int size;
    int scaled;    // ScaleForDpi(size)
    int unscaled;  // UnscaleForDpi(size)
  };
  // 15 at 1.5 is 22.5 and becomes 23, while -10 at 1.25 is -12.5 and becomes -12: halves go toward
  // positive infinity. Unscaling -10 at 1.5 gives -6.67, cut to -6.
  const Case cases[] = {
      {1.0f, 15, 15, 15},   {1.0f, -7, -7, -7},
      {1.5f, 16, 24, 10},   {1.5f, 15, 23, 10},  {1.5f, 24, 36, 16}, {1.5f, 23, 35, 15},
      {1.5f, 10, 15, 6},    {1.5f, -10, -15, -6}, {1.5f, 0, 0, 0},
      {1.25f, 10, 13, 8},   {1.25f, -10, -12, -8},
      {2.0f, 3, 6, 1},      {0.75f, 3, 2, 4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << test.factor << " " << test.size);
    SetDpiScaleFactor(test.factor);
    EXPECT_EQ(GetDpiScaleFactor(), test.factor);
    EXPECT_EQ(ScaleForDpi(test.size), test.scaled);
    EXPECT_EQ(UnscaleForDpi(test.size), test.unscaled);
  }
}

TEST_F(DpiScaleTest, ScalingBackGivesTheOriginalSize) {
  SetDpiScaleFactor(1.5f);
  for (int size : {16, 15, 32, 48, 100}) EXPECT_EQ(UnscaleForDpi(ScaleForDpi(size)), size) << size;
}

TEST_F(DpiScaleTest, NoFactorTakesTheScreens) {
  const float screen = static_cast<float>(GetScreenDpi()) / 96.0f;
  for (float factor : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // Starts from a known factor, so a call that merely ignored the bad value would leave 3.0
    // behind.
    SetDpiScaleFactor(3.0f);
    SetDpiScaleFactor(factor);
    EXPECT_EQ(GetDpiScaleFactor(), screen) << factor;
  }
}

TEST_F(DpiScaleTest, ExtremeSizesSaturate) {
  SetDpiScaleFactor(2.0f);
  EXPECT_EQ(ScaleForDpi(std::numeric_limits<int>::max()), std::numeric_limits<int>::max());
  EXPECT_EQ(ScaleForDpi(std::numeric_limits<int>::min()), std::numeric_limits<int>::min());
}

}  // namespace

/*
 * Checks how a requested texture size is turned into one the graphics driver accepts, both on bare
 * width and height pairs and on a whole image. The result depends on process-wide settings: the
 * size limit, the round-down threshold and the function that reports the driver's own maximum. The
 * fixture swaps that function for one returning a global the tests can set, and puts everything
 * back afterwards, so no test sees another's settings. Most cases are tables of inputs and
 * expected outputs, run through the public functions in a loop.
 */
#include "common/utils/gl/texture_size.h"

#include <gtest/gtest.h>

#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"

namespace {

using namespace mirova::gl;

int32_t g_driverLimit = -1;
int32_t ReadDriverLimit() { return g_driverLimit; }

class Counter : public mirova::IObserver {
 public:
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

// Every test starts from the defaults and leaves them behind.
class TextureSizeTest : public ::testing::Test {
 protected:
  // The setter returns the reader it replaces; keeping it is what lets TearDown restore it.
  void SetUp() override { previous_ = SetDriverMaxTextureSizeReader(&ReadDriverLimit); }
  void TearDown() override {
    SetMaxTextureSize(-1);
    SetTextureRoundDownIfAbove(-1);
    SetDriverMaxTextureSizeReader(previous_);
    g_driverLimit = -1;
  }
  DriverMaxTextureSizeReader previous_ = nullptr;
};

TEST_F(TextureSizeTest, FitsToPowersOfTwoWithinTheLimit) {
  struct Case {
    int32_t width, height, fittedWidth, fittedHeight;
    bool changed;
  };
  // Sides are rounded up to powers of two, then halved together while one exceeds the default
  // limit of 1024: 3000x100 becomes 4096x128, then 1024x32. Halving stops once a side is 1, so
  // 4096x2 ends at 2048x1, still above the limit. A zero side becomes 2.
  const Case cases[] = {
      {300, 200, 512, 256, true},  {3000, 100, 1024, 32, true}, {256, 256, 256, 256, false},
      {4096, 2, 2048, 1, true},    {1, 1, 1, 1, false},         {0, 3, 2, 4, true},
      {1024, 1024, 1024, 1024, false}, {1025, 8, 1024, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    int32_t width = c.width, height = c.height;
    EXPECT_EQ(FitTextureSize(width, height), c.changed);
    EXPECT_EQ(width, c.fittedWidth);
    EXPECT_EQ(height, c.fittedHeight);
  }
  mirova::imageutils::ImageRep image;
  image.Create(300, 200, mirova::imageutils::ImageRep::kRGB);
  EXPECT_TRUE(NeedsTextureResize(image));
}

TEST_F(TextureSizeTest, TheLimitFollowsTheSettingAndTheDriver) {
  struct Case {
    int32_t setting, driver, limit;
  };
  // Setting -1 gives 1024 whatever the driver says. Setting 0 follows the driver, kept within 1024
  // to 4096, and a larger setting is capped by the driver, as 8192 with 2048 shows. A driver value
  // of 0 or -1 counts as unknown and gives 1024.
  const Case cases[] = {
      {-1, 16384, 1024}, {0, 16384, 4096}, {0, 512, 1024}, {2048, 8192, 2048},
      {0, -1, 1024},     {8192, 2048, 2048}, {4096, 0, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.driver));
    SetMaxTextureSize(c.setting);
    g_driverLimit = c.driver;
    EXPECT_EQ(GetEffectiveMaxTextureSize(), c.limit);
  }
  SetMaxTextureSize(0);
  g_driverLimit = 4096;
  int32_t width = 3000, height = 100;
  EXPECT_TRUE(FitTextureSize(width, height));
  EXPECT_EQ(width, 4096);
  EXPECT_EQ(height, 128);
}

TEST_F(TextureSizeTest, SettersRefuseOddValues) {
  Counter counter;
  CNotificationCenter::GetInstance().AddObserver(kMaxTextureSizeChangedNotification, &counter);
  SetMaxTextureSize(3);
  SetMaxTextureSize(1);
  EXPECT_EQ(GetMaxTextureSize(), -1);
  EXPECT_EQ(counter.count, 0);
  SetMaxTextureSize(2048);
  SetMaxTextureSize(2048);
  EXPECT_EQ(GetMaxTextureSize(), 2048);
  EXPECT_EQ(counter.count, 2);  // also when unchanged
  // The observer is a local object, so it has to be unregistered before the test returns.
  CNotificationCenter::GetInstance().RemoveObserver(&counter);

  SetTextureRoundDownIfAbove(-2);
  EXPECT_EQ(GetTextureRoundDownIfAbove(), -1);
}

TEST_F(TextureSizeTest, RoundDownHalvesOnceMore) {
  struct Case {
    int32_t threshold, width, height, fittedWidth, fittedHeight;
    bool changed;
  };
  // The threshold is compared with the fitted size, not the requested one: at 300, 300x200 first
  // becomes 512x256, and 512 is above 300, so it is halved to 256x128. The comparison is strict,
  // which is why 512 at threshold 512 stays.
  const Case cases[] = {
      {0, 256, 256, 128, 128, true},
      {300, 300, 200, 256, 128, true},
      {600, 300, 200, 512, 256, true},
      {512, 512, 64, 512, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    SetTextureRoundDownIfAbove(c.threshold);
    int32_t width = c.width, height = c.height;
    EXPECT_EQ(FitTextureSize(width, height), c.changed);
    EXPECT_EQ(width, c.fittedWidth);
    EXPECT_EQ(height, c.fittedHeight);
  }
}

TEST_F(TextureSizeTest, ResizesTheImageItself) {
  using mirova::imageutils::ImageRep;
  struct Case {
    int32_t width, height, pixelType;
    bool resized;
    int32_t newWidth, newHeight;
  };
  const Case cases[] = {
      {300, 200, ImageRep::kRGBA, true, 512, 256},
      {3, 5, ImageRep::kGrey, true, 4, 8},
      {5, 3, ImageRep::kRGB, true, 8, 4},
      {4, 2, ImageRep::kRGB, false, 4, 2},
  };
  for (const Case& c : cases) {
    ImageRep image;
    image.Create(c.width, c.height, c.pixelType);
    EXPECT_EQ(ResizeForTexture(image), c.resized) << c.width << "x" << c.height;
    EXPECT_EQ(image.GetWidth(), c.newWidth);
    EXPECT_EQ(image.GetHeight(), c.newHeight);
    EXPECT_EQ(image.GetPixelType(), c.pixelType);
  }
  // An image without pixels has nothing to resize and reports false.
  ImageRep empty;
  EXPECT_FALSE(ResizeForTexture(empty));
}

}  // namespace

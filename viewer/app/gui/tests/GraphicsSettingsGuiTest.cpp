// The graphics settings on the test display's own driver (Mesa's llvmpipe),
// against the display's configurations read directly from GLX.
#include <gtest/gtest.h>

#include <set>

#include "common/gl/glx/glx_utils.h"
#include "common/gl/platform_caps_and_wars.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "platform/glx/glx.h"
#include "viewer/app/graphics_settings.h"
#include "viewer/app/preferences.h"
#include "viewer/view/view_settings.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace glx = mirova::platform::glx;

class GraphicsSettingsGuiTest : public mirova::gtk::testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    // A skip raised in the base SetUp returns from the base alone, so it has to be tested here
    // before GLX is touched.
    if (IsSkipped()) return;
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    // These caches, the preferences and the view settings are shared by the whole process; they
    // are cleared here and again in TearDown so that one test's values do not reach the next.
    ResetGraphicsSettingsCaches();
    Preferences::ResetForTesting();
    ViewSettings::Reset();
  }
  void TearDown() override {
    // gtest runs TearDown after a skipped SetUp too, and then Initialize was not reached.
    if (IsSkipped()) return;
    ResetGraphicsSettingsCaches();
    Preferences::ResetForTesting();
    ViewSettings::Reset();
    vellomar::graphics::SetPreferredPixelFormat(mirova::gl::PixelFormatConfig());
    mirova::gl::WGLUtils::Terminate();
  }
};

TEST_F(GraphicsSettingsGuiTest, TheDriversWindowConfigurationsGiveTheChoicesAndTheDefaultHolds) {
  // Accelerated, double-buffered RGBA window configurations with a depth buffer.
  std::set<int32_t> samples;
  // Configuration ids run from 1 up to and including the count. In the filters below an attribute
  // that can't be read drops the configuration just as an unsuitable value does.
  for (int id = 1; id <= glx::GetFbConfigCount(); ++id) {
    int render = 0, drawable = 0, caveat = 0, doubleBuffer = 0, depth = 0, count = 0;
    if (!glx::GetFbConfigAttrib(id, glx::kRenderType, render) || (render & glx::kRgbaBit) == 0) continue;
    if (!glx::GetFbConfigAttrib(id, glx::kDrawableType, drawable) || (drawable & glx::kWindowBit) == 0) continue;
    if (!glx::GetFbConfigAttrib(id, glx::kConfigCaveat, caveat) || caveat == glx::kSlowConfig) continue;
    if (!glx::GetFbConfigAttrib(id, glx::kDoubleBuffer, doubleBuffer) || doubleBuffer == 0) continue;
    if (!glx::GetFbConfigAttrib(id, glx::kDepthSize, depth) || depth == 0) continue;
    // Several configurations may share a count: 0, 4 and 4 leave the set {0, 4}.
    ASSERT_TRUE(glx::GetFbConfigAttrib(id, glx::kSamples, count));
    samples.insert(count);
  }
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(GetChoosableMsaaOptions(), samples);
  EXPECT_EQ(GetGLVendorKind(), 1) << "Mesa is neither Intel nor one of the big three";
  EXPECT_TRUE(GetPlatformCapabilities().IsInitialized());

  // Starts at a value other than the expected 0, so a call that leaves it unset fails the check.
  int32_t sampleCount = -1;
  bool fastFeedback = true;
  ComputeDefaultGraphicsSettings(sampleCount, fastFeedback);
  EXPECT_EQ(sampleCount, 0);

  InitializeGraphicsPreferencesToDefaults();
  EXPECT_TRUE(Preferences::GetValidateGraphicsCardPrefs());
  EXPECT_EQ(ValidateGraphicsPreferences(), 0);
}

}  // namespace

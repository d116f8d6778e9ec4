/*
 * Checks how a driver's vendor and renderer strings, together with user overrides, decide the
 * capabilities that drawing code asks for. Each test hands a made-up driver description to
 * Initialize() and then reads the getters, while line widths still come from the real GL context
 * of the fixture. Overrides are static and shared by all Caps objects, so they have to be set
 * before Initialize() and reset afterwards. The fixture's log shows which overrides were applied.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/gl/platform_caps_and_wars.h"
#include "common/gl/tests/GLWindowContext.h"

namespace mirova::gl {
namespace {

using Caps = PlatformCapabilitiesAndWorkarounds;

class PlatformCapsAndWARsTest : public testing::GLWindowContextTest {
 protected:
  // Overrides outlive the Caps object they were meant for; without this reset, a width set by one
  // test would still apply in the next.
  void TearDown() override {
    Caps::ResetOverrides();
    GLWindowContextTest::TearDown();
  }

  // Sets gathered because Initialize() refuses a default-made description.
  static GLDriverInfo Driver(const char* vendor, const char* renderer) {
    GLDriverInfo info;
    info.gathered = true;
    info.vendor = vendor;
    info.renderer = renderer;
    return info;
  }

  // The widest aliased line of the driver, as the integer query rounds it.
  static float DriverWidth() {
    // If the query wrote nothing, the zeros would remain and VendorRules would stop at its first
    // assertion.
    GLfloat range[2] = {0.0f, 0.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    return std::round(range[1]);
  }
};

TEST_F(PlatformCapsAndWARsTest, VendorRules) {
  const float driver = DriverWidth();
  // The cap expected for some ATI and AMD cards is 2, so a driver limit of 2 or less could not
  // tell a capped width from an uncapped one.
  ASSERT_GT(driver, 2.0f);
  struct Case {
    const char* vendor;
    const char* renderer;
    bool displayLists;
    bool intel;
    bool software;
    float solid;
    float stippled;
  };
  // The vendor alone caps stippled lines for ATI and AMD, while the solid cap also depends on the
  // renderer: the HD 3450 gets 2, the RX 580 the driver's width. The "amd" row shows that letter
  // case does not matter, and the last row that "LLVM" in a renderer name does not make it a
  // software renderer.
  const Case cases[] = {
      {"NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2", true, false, false, driver, driver},
      {"ATI Technologies Inc.", "ATI Radeon HD 3450", false, false, false, 2.0f, 2.0f},
      {"ATI Technologies Inc.", "AMD Radeon RX 580", false, false, false, driver, 2.0f},
      {"amd", "Radeon hd 3650", false, false, false, 2.0f, 2.0f},
      {"Intel", "Intel(R) UHD Graphics 620", false, true, false, driver, driver},
      {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", false, false, true, driver, driver},
      {"Mesa/X.org", "softpipe", false, false, true, driver, driver},
      {"Mesa Project", "Software Rasterizer", false, false, true, driver, driver},
      {"AMD", "AMD Radeon Graphics (radeonsi, renoir, LLVM 15.0.6, DRM 3.49)", false, false, false, driver, 2.0f},
  };
  for (const Case& c : cases) {
    // A new object for each row, since Initialize() fills an object only once.
    Caps caps;
    ASSERT_TRUE(caps.Initialize(Driver(c.vendor, c.renderer))) << c.vendor;
    EXPECT_TRUE(caps.IsInitialized());
    EXPECT_EQ(caps.SupportsDisplayLists(), c.displayLists) << c.vendor;
    EXPECT_EQ(caps.IsIntel(), c.intel) << c.vendor;
    EXPECT_EQ(caps.IsSoftwareRenderer(), c.software) << c.renderer;
    EXPECT_EQ(caps.GetMaxSolidLineWidth(), c.solid) << c.renderer;
    EXPECT_EQ(caps.GetMaxStippledLineWidth(), c.stippled) << c.renderer;
    EXPECT_FALSE(caps.UsesFboTextureBackingStore());
    EXPECT_EQ(caps.GetMaxSampleCountWithFastFeedback(), -1);
  }
  EXPECT_EQ(log_.Count("overriden"), 0);
}

TEST_F(PlatformCapsAndWARsTest, OverridesAreLoggedAndApplied) {
  const std::string driver = std::to_string(DriverWidth());  // "%f" of the same value
  struct Case {
    const char* name;
    const char* vendor;
    std::function<void()> set;
    std::string line;  // empty: nothing logged
    std::function<bool(const Caps&)> holds;
  };
  // Not every override takes effect: 1 cannot turn display lists on for Mesa, and a width of -1
  // counts as none, so neither is logged. An FBO storage value of 5 is logged and stored as 1, and
  // 0 is logged even though it equals the computed value.
  const Case cases[] = {
      {"display lists 1 on Mesa", "Mesa/X.org", [] { Caps::SetDisplayListSupportOverride(1); }, "",
       [](const Caps& c) { return !c.SupportsDisplayLists(); }},
      {"display lists 0 on NVIDIA", "NVIDIA Corporation", [] { Caps::SetDisplayListSupportOverride(0); },
       "PlatformCapsAndWARs::Initialize(): Display list support 1 overriden with user value 0\n",
       [](const Caps& c) { return !c.SupportsDisplayLists(); }},
      {"FBO storage 0", "Mesa/X.org", [] { Caps::SetFboTextureBackingStoreOverride(0); },
       "PlatformCapsAndWARs::Initialize(): Computed FBO storage value 0 overriden with user value 0\n",
       [](const Caps& c) { return !c.UsesFboTextureBackingStore() && !Caps::GetProcessFboTextureBackingStore(); }},
      {"FBO storage 5", "Mesa/X.org", [] { Caps::SetFboTextureBackingStoreOverride(5); },
       "PlatformCapsAndWARs::Initialize(): Computed FBO storage value 0 overriden with user value 1\n",
       [](const Caps& c) { return c.UsesFboTextureBackingStore() && Caps::GetProcessFboTextureBackingStore(); }},
      {"sample count 0", "Mesa/X.org", [] { Caps::SetMaxSampleCountWithFastFeedbackOverride(0); },
       "PlatformCapsAndWARs::Initialize(): Max sample count with fast feedback -1 overriden with user value 0\n",
       [](const Caps& c) { return c.GetMaxSampleCountWithFastFeedback() == 0; }},
      {"solid width", "Mesa/X.org", [] { Caps::SetMaxSolidLineWidthOverride(3.5f); },
       "PlatformCapsAndWARs::Initialize(): Max solid line width " + driver +
           " overriden with user value 3.500000\n",
       [](const Caps& c) { return c.GetMaxSolidLineWidth() == 3.5f; }},
      {"stippled width on ATI", "ATI Technologies Inc.", [] { Caps::SetMaxStippledLineWidthOverride(1.5f); },
       "PlatformCapsAndWARs::Initialize(): Max stippled line width 2.000000 overriden with user value 1.500000\n",
       [](const Caps& c) { return c.GetMaxStippledLineWidth() == 1.5f; }},
      {"no width below 0", "Mesa/X.org", [] { Caps::SetMaxSolidLineWidthOverride(-1.0f); }, "",
       [](const Caps& c) { return c.GetMaxSolidLineWidth() > 2.0f; }},
  };
  for (const Case& c : cases) {
    Caps::ResetOverrides();
    c.set();
    // Cleared so that the count of 1 below covers this case's Initialize() alone.
    log_.Clear();
    Caps caps;
    // With an empty renderer the vendor string alone selects the rules, which still gives ATI the
    // stippled width of 2 that its expected line names.
    ASSERT_TRUE(caps.Initialize(Driver(c.vendor, ""))) << c.name;
    if (c.line.empty()) {
      EXPECT_EQ(log_.Count("overriden"), 0) << c.name;
    } else {
      EXPECT_EQ(log_.Count(c.line), 1) << c.name << "\n" << log_.Text();
    }
    EXPECT_TRUE(c.holds(caps)) << c.name;
  }
}

TEST_F(PlatformCapsAndWARsTest, NeedsAGatheredDriverDescription) {
  Caps caps;
  EXPECT_FALSE(caps.Initialize(GLDriverInfo{}));
  EXPECT_FALSE(caps.IsInitialized());
  // Filled once: a later description changes nothing.
  ASSERT_TRUE(caps.Initialize(Driver("Intel", "")));
  // Returns true although the description is ignored: display lists stay off, where NVIDIA would
  // have turned them on.
  EXPECT_TRUE(caps.Initialize(Driver("NVIDIA Corporation", "")));
  EXPECT_TRUE(caps.IsIntel());
  EXPECT_FALSE(caps.SupportsDisplayLists());
}

}  // namespace
}  // namespace mirova::gl

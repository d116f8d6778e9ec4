/*
 * Checks a registry of named switches that the whole process shares. Initialize creates it with
 * the build's own set, Enable adds names to it or vetoes them, and IsEnabled looks a name up by
 * its exact spelling. Apply follows the same rules on a registry that the caller passes in, which
 * lets the name handling be tested apart from the shared state.
 */
#include "common/utils/feature_switches.h"

#include <gtest/gtest.h>

namespace {

class FeatureSwitchesTest : public ::testing::Test {
 protected:
  // Reset runs before and after a test, so a switch left on by one cannot show in the next.
  void SetUp() override { FeatureSwitches::Reset(); }
  void TearDown() override { FeatureSwitches::Reset(); }
};

TEST_F(FeatureSwitchesTest, WithoutRegistryEverySwitchIsOff) {
  EXPECT_EQ(GetFeatureSwitchRegistry(), nullptr);
  EXPECT_FALSE(FeatureSwitches::IsEnabled("CCopierUsesVFF"));
  EXPECT_FALSE(FeatureSwitches::IsEnabled("SmartFaceDirections"));
  EXPECT_FALSE(FeatureSwitches::IsEnabled(""));
  EXPECT_FALSE(FeatureSwitches::IsEnabled(nullptr));
}

TEST_F(FeatureSwitchesTest, InitializeEnablesTheBuildsSwitchesAndReportsThem) {
  FeatureSwitches::Initialize(u"UseSlugRenderer");  // the command line changes nothing
  const FeatureSwitchRegistry* registry = GetFeatureSwitchRegistry();
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->valid);
  EXPECT_TRUE(FeatureSwitches::IsEnabled("CCopierUsesVFF"));
  EXPECT_TRUE(FeatureSwitches::IsEnabled("SmartFaceDirections"));
  // UseSlugRenderer and VFFRoundTripTest are supported but off; StandardViewsUseMainAxes is not
  // among the supported names in the report below.
  EXPECT_FALSE(FeatureSwitches::IsEnabled("UseSlugRenderer"));
  EXPECT_FALSE(FeatureSwitches::IsEnabled("VFFRoundTripTest"));
  EXPECT_FALSE(FeatureSwitches::IsEnabled("StandardViewsUseMainAxes"));
  EXPECT_FALSE(FeatureSwitches::IsEnabled("ccopierusesvff"));

  EXPECT_EQ(FeatureSwitches::Report(*registry),
            "\nAll Supported Feature Switches:\n==========\n"
            "AllowLassoSelect\nCCopierUsesNoop\nCCopierUsesVFF\nDisableCheckValidity\n"
            "EntitiesBuilder\nFeatureSearchVellomar\nSlugForcePrimaryCommandLists\n"
            "SlugForceUniformSets\nSlugUseOpenGL\nSmartFaceDirections\n"
            "UseAccurateNearFarPlanes\nUseAlternateImageFolder\nUseSlugRenderer\n"
            "VFFRoundTripTest\n"
            "\nFeatures Enabled for this Launch:\n==========\n"
            "CCopierUsesVFF\nSmartFaceDirections\n\n");
}

TEST_F(FeatureSwitchesTest, ApplyHandlesVetoesCommentsAndUnknownNames) {
  const std::set<std::string> supported = {"Alpha", "Beta", "Gamma"};
  struct Case {
    const char* what;
    std::set<std::string> requested;
    std::set<std::string> enabled;
    bool valid;
  };
  // A false result means that an unknown name was skipped, not that nothing was applied: Alpha is
  // on although Delta failed. In a std::set "!Alpha" sorts before "Alpha", so the veto is met
  // first and must still win over the plain name that follows.
  const Case cases[] = {
      {"plain names", {"Alpha", "Beta"}, {"Alpha", "Beta"}, true},
      {"unknown name is skipped, the rest applied", {"Alpha", "Delta"}, {"Alpha"}, false},
      {"veto beats the plain name", {"Alpha", "!Alpha", "Beta"}, {"Beta"}, true},
      {"commented name is ignored", {"#Alpha", "Beta"}, {"Beta"}, true},
      {"other letter case is another name", {"alpha"}, {}, false},
      {"veto of a name not asked for", {"!Gamma"}, {}, true},
  };
  for (const Case& c : cases) {
    FeatureSwitchRegistry registry;
    EXPECT_EQ(FeatureSwitches::Apply(registry, c.requested, supported), c.valid) << c.what;
    EXPECT_EQ(registry.enabled, c.enabled) << c.what;
    EXPECT_EQ(registry.supported, supported) << c.what;
  }
}

TEST_F(FeatureSwitchesTest, EnableKeepsWhatIsOnAndAVetoTurnsItOff) {
  const std::set<std::string> supported = {"Alpha", "Beta"};
  EXPECT_FALSE(FeatureSwitches::Enable({"Alpha", "Nope"}, supported));
  EXPECT_TRUE(FeatureSwitches::IsEnabled("Alpha"));
  // Beta is accepted with an empty supported set because the first call already made it known;
  // later calls add to that knowledge and do not replace it.
  EXPECT_TRUE(FeatureSwitches::Enable({"Beta"}, {}));
  EXPECT_TRUE(FeatureSwitches::IsEnabled("Alpha"));
  EXPECT_TRUE(FeatureSwitches::IsEnabled("Beta"));
  EXPECT_TRUE(FeatureSwitches::Enable({"!Alpha"}, {}));
  EXPECT_FALSE(FeatureSwitches::IsEnabled("Alpha"));
  EXPECT_TRUE(FeatureSwitches::IsEnabled("Beta"));
}

}  // namespace

// The renderer factory over the two feature switches and an installed
// constructor of the newer renderer.
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <set>
#include <string>

#include "common/utils/feature_switches.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/renderer.h"

namespace vellomar::graphics {
namespace {

// Stands in for the newer renderer and keeps the request it was built from.
class FakeSlugRenderer : public ClassicRenderer {
 public:
  explicit FakeSlugRenderer(const SlugDeviceRequest& r) : request(r) {}
  SlugDeviceRequest request;
};

// A plain function, so that its address can be installed with SetSlugRendererFactory.
std::unique_ptr<IRenderer> MakeFakeSlug(const SlugDeviceRequest& request) {
  return std::make_unique<FakeSlugRenderer>(request);
}

class RendererFactoryTest : public ::testing::Test {
 protected:
  // The switches and the installed constructor are global to the process. Clearing them keeps one
  // test's choice from reaching the next, and the test without a registry depends on it.
  void TearDown() override {
    FeatureSwitches::Reset();
    SetSlugRendererFactory(nullptr);
  }
};

TEST_F(RendererFactoryTest, TheSwitchesChooseTheRendererAndItsDevice) {
  struct Case {
    bool useSlug;
    bool slugOpenGL;
    bool installed;
    int expectedKind;         // GetSlugDeviceKind
    int slugDevice;           // -1: a classic renderer is expected
    bool traced;              // the fall-back line
  };
  // The kind follows the OpenGL switch alone: the second row gives 2 although its renderer stays
  // classic. The newer renderer needs both its own switch and an installed constructor.
  const Case cases[] = {
      {false, false, true, 0, -1, false},  // classic whatever is installed
      {false, true, true, 2, -1, false},
      {true, false, true, 0, 0, false},    // {0, 0}
      {true, true, true, 2, 2, false},     // {2, 0}
      {true, true, false, 2, -1, true},    // none installed: classic, traced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.useSlug << c.slugOpenGL << c.installed);
    // Switches of the previous row go first, so each row enables its set from a clean registry.
    FeatureSwitches::Reset();
    std::set<std::string> on;
    if (c.useSlug) on.insert("UseSlugRenderer");
    if (c.slugOpenGL) on.insert("SlugUseOpenGL");
    ASSERT_TRUE(FeatureSwitches::Enable(on, {"UseSlugRenderer", "SlugUseOpenGL"}));
    SetSlugRendererFactory(c.installed ? &MakeFakeSlug : nullptr);

    EXPECT_EQ(GetSlugDeviceKind(), c.expectedKind);
    ::testing::internal::CaptureStderr();
    std::unique_ptr<IRenderer> renderer = CreateRenderer(GetSlugDeviceKind());
    // Ends the capture before any ASSERT can leave the test, so that a failure doesn't leave
    // stderr redirected.
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(renderer, nullptr);
    // The fake derives from ClassicRenderer, so a cast to that class succeeds for it too. Only
    // this cast tells the two apart, and the classic case must check that it gives null.
    auto* slug = dynamic_cast<FakeSlugRenderer*>(renderer.get());
    if (c.slugDevice < 0) {
      EXPECT_EQ(slug, nullptr);
      EXPECT_NE(dynamic_cast<ClassicRenderer*>(renderer.get()), nullptr);
    } else {
      ASSERT_NE(slug, nullptr);
      EXPECT_EQ(slug->request.deviceType, c.slugDevice);
      EXPECT_EQ(slug->request.tracing, 0);
    }
    EXPECT_EQ(trace.empty(), !c.traced) << trace;
    if (c.traced) {
      // One line break means one line: the fall-back is reported once and not at several levels.
      EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1) << trace;
    }
  }
}

// Nothing calls Enable here. Even with a constructor installed and a device kind passed in, the
// absence of the switches is enough to stay classic.
TEST_F(RendererFactoryTest, WithoutASwitchRegistryTheRendererIsClassic) {
  SetSlugRendererFactory(&MakeFakeSlug);
  for (int kind : {0, 2, 3}) {
    std::unique_ptr<IRenderer> renderer = CreateRenderer(kind);
    EXPECT_EQ(dynamic_cast<FakeSlugRenderer*>(renderer.get()), nullptr);
    EXPECT_NE(dynamic_cast<ClassicRenderer*>(renderer.get()), nullptr);
  }
  EXPECT_EQ(GetSlugDeviceKind(), 0);
}

}  // namespace
}  // namespace vellomar::graphics

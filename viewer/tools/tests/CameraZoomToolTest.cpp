// The zoom and field-of-view tools' value box and typed values, and the
// zoom-window tool's one rectangle, on a design view over the recording
// renderer with the recording status bar.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <string>

#include "common/prefs/preferences.h"
#include "graphics/classic/tool_drawing.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/tests/support/RecordingStatusBar.h"
#include "viewer/view/tool_manager.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::mirova_ustring;

// Builds expected box texts, such as "35.00 deg." from "%.2f deg." and 35. The result is cut to 63
// characters.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

class CameraZoomToolTest : public ::testing::Test {
 protected:
  CameraZoomToolTest() {
    // A typed value can switch the display mode, and the switch outlives the tool. It is reset
    // here and in the destructor so that no test depends on the one before.
    mirova::prefs::Get().SetInt(u"Tools", u"FovDisplayMode", 0);
    Definition().SetViewportSize(400, 300);
    Look(true);
    view.SetModel(&model);
  }
  ~CameraZoomToolTest() override {
    view.SetModel(nullptr);
    mirova::prefs::Get().SetInt(u"Tools", u"FovDisplayMode", 0);
  }
  CViewDefinition& Definition() { return view.renderer.definition; }
  const CCamera& Camera() { return Definition().GetCamera(); }
  // The same eye, target and 35 degree angle for both kinds of camera, so a switch between them
  // changes nothing else.
  void Look(bool perspective) {
    CCamera camera(CPoint3d(3, -20, 4), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    camera.Perspective = perspective;
    camera.FOV = 35.0;
    Definition().SetCamera(camera);
  }
  std::string Value() { return bar.Pane(StatusBar::kValuePane).ToUtf8(); }
  std::string Label() { return bar.Pane(StatusBar::kValueLabelPane).ToUtf8(); }

  mirova::testing::RecordingStatusBar bar;
  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  mirova::testing::RecordingDesignView view;
};

// The unit typed picks both the meaning of the number and the text shown from then on: "mm" turns
// to focal lengths and "deg" back to angles. A bare number is read in the current mode.
TEST_F(CameraZoomToolTest, TypedValuesSwitchTheDisplayModeAndAreHeldToOneTo120Degrees) {
  CCameraZoomTool tool;
  tool.SetView(&view);
  tool.Activate();
  EXPECT_TRUE(bar.valueEnabled);
  EXPECT_EQ(Label(), "Field of View");
  EXPECT_EQ(Value(), "35.00 deg.");

  tool.OnTypedValue(u"50mm");
  EXPECT_TRUE(tool.ShowsFocalLength());
  EXPECT_EQ(Label(), "Focal Length");
  EXPECT_NEAR(Camera().FOV, Camera().FovFromFocalLength(50.0), 1e-9);
  EXPECT_EQ(Value(), Format("%.0f mm", Camera().FocalLengthFromFov(Camera().FOV)));

  tool.OnTypedValue(u"35deg");
  EXPECT_FALSE(tool.ShowsFocalLength());
  EXPECT_EQ(Label(), "Field of View");
  EXPECT_EQ(Value(), "35.00 deg.");
  // The same angle typed as a focal length still switches the text.
  const double focal = Camera().FocalLengthFromFov(35.0);
  // Seventeen significant digits bring the same double back, so the camera's angle does not really
  // change and only the switch of mode can cause the new text.
  tool.OnTypedValue(mirova_ustring(Format("%.17gmm", focal).c_str()));
  EXPECT_EQ(Value(), Format("%.0f mm", focal));
  tool.OnTypedValue(u"35deg");

  struct Case {
    const char16_t* text;
    double degrees;
  };
  // These run in degree mode. Out-of-range values go to the nearer limit, so 200 becomes 120 and
  // -3 becomes 1. 47.5 has to stay last, because the loop after this one expects that angle to be
  // kept.
  for (const Case& c : {Case{u"200", 120.0}, Case{u"0.5", 1.0}, Case{u"-3deg", 1.0}, Case{u" 47.5", 47.5}}) {
    SCOPED_TRACE(mirova_ustring(c.text).ToUtf8());
    tool.OnTypedValue(c.text);
    EXPECT_DOUBLE_EQ(Camera().FOV, c.degrees);
    EXPECT_EQ(Value(), Format("%.2f deg.", c.degrees));
  }
  // Unreadable texts change nothing.
  for (const char16_t* text : {u"abc", u"mm", u"deg", u""}) {
    tool.OnTypedValue(text);
    EXPECT_DOUBLE_EQ(Camera().FOV, 47.5);
    EXPECT_EQ(Value(), "47.50 deg.");
  }
  // A bare number is a focal length in focal-length mode.
  tool.OnTypedValue(u"28mm");
  // In degree mode this would give an angle of 85; here it must give the angle that belongs to an
  // 85 mm focal length.
  tool.OnTypedValue(u"85");
  EXPECT_NEAR(Camera().FOV, Camera().FovFromFocalLength(85.0), 1e-9);
  tool.Deactivate();
  EXPECT_FALSE(bar.valueEnabled);
}

TEST_F(CameraZoomToolTest, TypedNumbersAreReadWithAPointWhateverTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  std::locale previousGlobal;
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  // German writes a comma for the decimal point, so a reader that followed the locale would not
  // take "12.5" as twelve and a half.
  std::locale::global(std::locale("de_DE.UTF-8"));
  CCameraZoomTool tool;
  tool.SetView(&view);
  tool.Activate();
  tool.OnTypedValue(u"12.5");
  // Kept in a variable so that both locales are put back before the check and do not leak into
  // other tests.
  const double fov = Camera().FOV;
  std::locale::global(previousGlobal);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_DOUBLE_EQ(fov, 12.5);
  tool.Deactivate();
}

TEST_F(CameraZoomToolTest, TheBoxIsRewrittenOnlyBeyondTheToleranceAndClearedForParallelCameras) {
  CCameraZoomTool tool;
  tool.SetView(&view);
  tool.Activate();
  bar.panes[StatusBar::kValuePane] = u"-";
  // A billionth of a degree is within the tolerance, so the marker has to stay in the box.
  Definition().SetFOV(35.0 + 1e-9);
  tool.OnCameraChanged(&view);
  EXPECT_EQ(Value(), "-");
  Definition().SetFOV(40.0);
  tool.OnCameraChanged(&view);
  EXPECT_EQ(Value(), "40.00 deg.");

  Look(false);
  tool.OnCameraChanged(&view);
  EXPECT_FALSE(bar.valueEnabled);
  EXPECT_EQ(Value(), "");
  EXPECT_EQ(Label(), "");
  // No valid angle is -1, as they run from 1 to 120, so nothing remembered can match the next
  // angle and keep the box from being filled again.
  EXPECT_EQ(tool.GetShownValue(), -1.0);
  // Back in perspective the box comes back.
  Look(true);
  tool.OnCameraChanged(&view);
  EXPECT_TRUE(bar.valueEnabled);
  EXPECT_EQ(Value(), "35.00 deg.");
  tool.Deactivate();
}

TEST_F(CameraZoomToolTest, TheDisplayModeSurvivesIntoTheNextZoomTool) {
  {
    CCameraZoomTool tool;
    tool.SetView(&view);
    tool.Activate();
    tool.OnTypedValue(u"50mm");
    tool.Deactivate();
  }
  // A new tool of another class, with no view yet, already has the mode, so it comes from the
  // stored preference and not from the first tool.
  CCameraFOVTool next;
  EXPECT_TRUE(next.ShowsFocalLength());
}

// The size of what is seen at the centre goes with distance * tan(angle / 2). To keep it while the
// angle grows from 35 to 70 degrees, the eye has to come closer, from about 20.6 to about 9.3.
TEST_F(CameraZoomToolTest, TheFieldOfViewToolKeepsTheFramingOfWhatIsAtTheCentre) {
  CCameraFOVTool tool;
  tool.SetView(&view);
  tool.Activate();
  const CPoint3d centre = Camera().Target;
  const double before = Camera().Eye.Distance(centre);
  tool.OnTypedValue(u"70");
  EXPECT_DOUBLE_EQ(Camera().FOV, 70.0);
  // Nothing to pick: the reference is the point at the centre, framed as before.
  EXPECT_NEAR(tool.GetPanReference().Distance(centre), 0.0, 1e-9);
  const double after = Camera().Eye.Distance(centre);
  // Pi / 360 and not pi / 180: it turns a full angle in degrees into half that angle in radians.
  const double rad = 3.14159265358979323846 / 360.0;
  EXPECT_NEAR(after * std::tan(70.0 * rad), before * std::tan(35.0 * rad), 1e-9);
  tool.Deactivate();
}

// The tool works once: the release ends it, with or without a zoom, and the manager returns to the
// orbit tool beneath. The second part therefore pushes a new one.
TEST_F(CameraZoomToolTest, TheZoomWindowZoomsOnceAndGivesBackTheToolBefore) {
  CToolManager manager;
  manager.SetModel(&model);
  auto* orbit = new CCameraOrbitTool;
  manager.PushTool(orbit, CCameraOrbitTool::kId, false);

  // A click without a drag: no zoom.
  auto* window = new CCameraZoomWindowTool;
  manager.PushTool(window, CCameraZoomWindowTool::kId, false);
  const CCamera before = Camera();
  window->OnLButtonDown(CCameraTool::kLeft, {100, 100}, &view);
  window->OnLButtonUp(0, {100, 100}, &view);
  EXPECT_TRUE(Camera().IsEqual(before));
  EXPECT_EQ(manager.GetActiveTool(), orbit);

  window = new CCameraZoomWindowTool;
  manager.PushTool(window, CCameraZoomWindowTool::kId, false);
  window->OnLButtonDown(CCameraTool::kLeft, {100, 100}, &view);
  ASSERT_NE(window->GetRubberBand(), nullptr);
  window->OnMouseMove(CCameraTool::kLeft, {180, 150}, &view);
  EXPECT_EQ(window->GetRubberBand()->GetSecondCorner(), (vellomar::graphics::XorRectangle::Corner{180, 150}));
  // A move without the left button does not stretch the rectangle, so its corner stays at (180,
  // 150).
  window->OnMouseMove(0, {190, 160}, &view);
  EXPECT_EQ(window->GetRubberBand()->GetSecondCorner(), (vellomar::graphics::XorRectangle::Corner{180, 150}));
  // The zoom takes the release point as its second corner, not the rectangle's last one, as the
  // comparison with ZoomWindow to (200, 170) shows.
  window->OnLButtonUp(0, {200, 170}, &view);
  EXPECT_EQ(manager.GetActiveTool(), orbit);
  const CCamera zoomed = Camera();
  EXPECT_FALSE(zoomed.IsEqual(before));
  // The same as the view's own zoom to that window, and one step back in
  // the history returns.
  EXPECT_TRUE(view.CanGoToPreviousCamera());
  // Must come before the direct zoom below, so that both zooms start from the same camera and can
  // be compared.
  view.PreviousCamera();
  EXPECT_TRUE(Camera().IsEqual(before));
  view.ZoomWindow({100, 100}, {200, 170});
  EXPECT_TRUE(Camera().IsEqual(zoomed));
}

}  // namespace

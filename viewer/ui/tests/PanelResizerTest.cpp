/*
 * Drives CPanelResizer through a recording backend, which injects mouse messages and keeps window
 * rectangles for the checks. In the drag test, mouse input reaches the grip, which asks the
 * resizee to limit the change, reports its line to the feedback and applies the change on release.
 * Two recording fakes log those calls for comparison with exact expectations. The other tests
 * cover centring a window on a point and the painted pixels, resting and hovered.
 */
#include "viewer/ui/panel_resizer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::viewer {
namespace {

using mfc::CPoint;
using mfc::CRect;

// Shows and hides share one text log, so a comparison checks their order as well as their
// coordinates.
struct RecordingFeedback : IResizerFeedback {
  std::vector<std::string> calls;
  void ShowLine(int left, int right, int y) override {
    calls.push_back("show " + std::to_string(left) + "-" + std::to_string(right) + " " + std::to_string(y));
  }
  void HideLine() override { calls.push_back("hide"); }
};

// Caps upward changes at -20 and leaves downward ones alone, so one far upward move is enough to
// show the limit at work.
struct RecordingResizee : IPanelResizee {
  std::vector<int> applied;
  int LimitResize(int change) override { return change < -20 ? -20 : change; }
  void ApplyResize(int change) override { applied.push_back(change); }
};

TEST(PanelResizerTest, LineMovesOnlyInStepsOfMoreThanThreePixels) {
  mfc::RecordingBackend backend;
  RecordingFeedback feedback;
  // The feedback is static and points at a local of this test, so it must be cleared before the
  // test returns.
  CPanelResizer::SetFeedback(&feedback);
  mfc::CWnd parent;
  ASSERT_TRUE(parent.Create(u"content", mfc::WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
  CPanelResizer grip;
  RecordingResizee resizee;
  grip.SetResizee(&resizee);
  ASSERT_TRUE(grip.Create(mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 110, 200, 114), &parent, 5));
  const mfc::HWND window = grip.GetSafeHwnd();

  backend.InjectMouse(window, mfc::WM_LBUTTONDOWN, {10, 2}, mfc::MK_LBUTTON);
  EXPECT_TRUE(grip.IsDragging());
  EXPECT_EQ(grip.GetLineY(), 112);
  struct Step {
    int y;
    int lineY;
  };
  // Screen y = 110 + the limited change.
  const Step steps[] = {{2, 112}, {5, 112}, {6, 116}, {9, 116}, {3, 116}, {2, 112}, {-40, 90}};
  // The change is the mouse y inside the grip, without subtracting the press at 2. From 112, y 5
  // gives 115, only 3 away, so the line stays; y 6 gives 116, 4 away, and it moves. The last step,
  // -40, is limited to -20, giving 110 - 20 = 90.
  for (const Step& step : steps) {
    backend.InjectMouse(window, mfc::WM_MOUSEMOVE, {10, step.y}, mfc::MK_LBUTTON);
    EXPECT_EQ(grip.GetLineY(), step.lineY) << step.y;
  }
  EXPECT_TRUE(grip.IsHovering());
  // The press itself draws nothing. A moved line is hidden before it is shown again, at 2 less
  // than GetLineY: 116 becomes 114.
  EXPECT_EQ(feedback.calls, (std::vector<std::string>{"show 0-200 114", "hide", "show 0-200 110", "hide",
                                                       "show 0-200 88"}));
  backend.InjectMouse(window, mfc::WM_LBUTTONUP, {10, 7}, 0);
  EXPECT_EQ(feedback.calls.back(), "hide");
  EXPECT_FALSE(grip.IsLineDrawn());
  // The release applies its own y, 7, not the last limited change of -20.
  EXPECT_EQ(resizee.applied, std::vector<int>{7});
  EXPECT_EQ(mfc::CWnd::GetCapture(), nullptr);
  CPanelResizer::SetFeedback(nullptr);
}

TEST(PanelResizerTest, CenterOnPointKeepsTheSize) {
  mfc::RecordingBackend backend;
  mfc::CWnd parent;
  ASSERT_TRUE(parent.Create(u"content", mfc::WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
  mfc::CWnd child;
  ASSERT_TRUE(child.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(5, 10, 55, 30), &parent, 1));
  CPanelResizer::CenterOnPoint(&child, {0, 100});
  // Only the vertical position follows the point: the height is 20, so the top becomes 100 - 10 =
  // 90, while the left edge stays at 5 although the point's x is 0.
  EXPECT_EQ(backend.Find(child.GetSafeHwnd())->rect, CRect(5, 90, 55, 110));
  CPanelResizer::CenterOnPoint(&parent, {0, 100});  // no parent: stays
  EXPECT_EQ(backend.Find(parent.GetSafeHwnd())->rect, CRect(0, 0, 200, 200));
}

// The grip's pixels as 0x00RRGGBB, painted on an image surface.
std::vector<uint32_t> PaintedGrip(CPanelResizer& grip, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cairo = cairo_create(surface);
  mfc::CDC dc(&grip, CRect(0, 0, width, height));
  dc.SetCairoContext(cairo);
  grip.Paint(&dc);
  // Cairo requires a flush before the surface memory is read directly.
  cairo_surface_flush(surface);
  std::vector<uint32_t> pixels;
  // Rows are found by the stride, which may exceed the width in bytes, and the mask drops the
  // unused top byte of RGB24. The result is packed, so a pixel sits at y * width + x.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                          y * cairo_image_surface_get_stride(surface))[x] & 0xFFFFFF);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return pixels;
}

uint32_t Rgb(controls::COLORREF color) {
  return controls::GetRValue(color) << 16 | controls::GetGValue(color) << 8 | controls::GetBValue(color);
}

TEST(PanelResizerTest, PaintsItsFillInsideAShadowOutlineDarkWhileHovered) {
  mfc::RecordingBackend backend;
  mfc::CWnd parent;
  ASSERT_TRUE(parent.Create(u"content", mfc::WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
  CPanelResizer grip;
  ASSERT_TRUE(grip.Create(mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 110, 40, 115), &parent, 5));
  const uint32_t shadow = Rgb(controls::GetSysColor(controls::COLOR_BTNSHADOW));
  // Resting comes first because the injected move leaves the grip hovered.
  for (const bool hovered : {false, true}) {
    SCOPED_TRACE(hovered ? "hovered" : "resting");
    if (hovered) backend.InjectMouse(grip.GetSafeHwnd(), mfc::WM_MOUSEMOVE, {10, 2}, 0);
    ASSERT_EQ(grip.IsHovering(), hovered);
    const uint32_t fill =
        Rgb(controls::GetSysColor(hovered ? controls::COLOR_3DDKSHADOW : controls::COLOR_BTNFACE));
    // With equal colours the outline check below would prove nothing.
    ASSERT_NE(fill, shadow);
    const std::vector<uint32_t> pixels = PaintedGrip(grip, 40, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool edge = x == 0 || y == 0 || x == 39 || y == 4;
        EXPECT_EQ(pixels[y * 40 + x], edge ? shadow : fill) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace mirova::viewer

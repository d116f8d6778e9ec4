/*
 * Tests the push button's mouse handling, painting and tooltip without a real screen. Mouse
 * messages go in through the RecordingBackend, and clicks are counted by a parent window that
 * receives them as WM_COMMAND. Painting goes to a Cairo image in memory, where single pixels are
 * compared with the expected colors. The hover and pressed states set by the mouse messages also
 * choose the border that the next Paint draws.
 */
#include "ui/framework/mfc_button.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {
namespace {

class ClickCountingParent : public CWnd {
 public:
  int clicks = 0;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The low word is the control id, here the 7 that SetUp gives the button, and the high word is
    // the notification code. Other commands are not counted, and all of them go on to the base
    // class.
    if (LOWORD(wParam) == 7 && HIWORD(wParam) == BN_CLICKED) ++clicks;
    return CWnd::OnCommand(wParam, lParam);
  }
};

// An RGB24 image surface the button paints on.
class Surface {
 public:
  Surface(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {
    cairo_set_source_rgb(cr_, 0, 1, 0);  // green shows whatever is left unpainted
    cairo_paint(cr_);
  }
  ~Surface() {
    // The context holds a reference to the surface of its own, so both have to be released.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  // The context stays owned by this object, so the returned CDC must not be used after the Surface
  // is gone.
  CDC Dc(CWnd* window) {
    CDC dc(window, {});
    dc.SetCairoContext(cr_);
    return dc;
  }
  COLORREF At(int x, int y) {
    // Cairo may hold back drawing, so it is flushed before the bytes are read directly. The stride
    // is in bytes and can be more than the width times four. An RGB24 pixel is a 32-bit value with
    // red in bits 16 to 23, whereas COLORREF keeps red in the lowest byte, hence the repacking.
    cairo_surface_flush(surface_);
    const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

class MfcButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(u"Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(button.Create(u"", WS_CHILD | WS_VISIBLE, {10, 10, 30, 26}, &parent, 7));
  }
  int Tracks() const {
    const std::string track = "track " + std::to_string(RecordingBackend::Number(button.m_hWnd));
    return static_cast<int>(std::count(backend.Log().begin(), backend.Log().end(), track));
  }
  RecordingBackend backend;
  ClickCountingParent parent;
  CMFCButton button;
};

TEST_F(MfcButtonTest, AReleaseOverTheButtonClicksAndOneDraggedOffDoesNot) {
  backend.InjectMouse(button.m_hWnd, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
  EXPECT_TRUE(button.IsPressed());
  backend.InjectMouse(button.m_hWnd, WM_LBUTTONUP, {6, 6}, 0);
  EXPECT_EQ(parent.clicks, 1);
  EXPECT_FALSE(button.IsPressed());

  backend.InjectMouse(button.m_hWnd, WM_LBUTTONDOWN, {5, 5}, MK_LBUTTON);
  // The button is 20 pixels wide, so x = 40 lies outside it. The pressed state follows the pointer
  // in and out while the mouse button is held; what counts for the click is where the release
  // happens.
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {40, 5}, MK_LBUTTON);
  EXPECT_FALSE(button.IsPressed());
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {4, 5}, MK_LBUTTON);
  EXPECT_TRUE(button.IsPressed());
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {40, 5}, MK_LBUTTON);
  backend.InjectMouse(button.m_hWnd, WM_LBUTTONUP, {40, 5}, 0);
  EXPECT_EQ(parent.clicks, 1);
}

TEST_F(MfcButtonTest, HoverAsksForOneLeaveNoticeUntilThePointerLeaves) {
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {3, 3}, 0);
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {4, 3}, 0);
  EXPECT_TRUE(button.IsHighlighted());
  // Two moves make one request. The leave notice uses that request up, so the next hover has to
  // ask again and the total becomes 2.
  EXPECT_EQ(Tracks(), 1);
  backend.InjectMouseLeave(button.m_hWnd);
  EXPECT_FALSE(button.IsHighlighted());
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {3, 3}, 0);
  EXPECT_EQ(Tracks(), 2);
}

TEST_F(MfcButtonTest, PaintsFaceCentredPictureAndTheBorderOfItsStyle) {
  const ButtonColors& colors = GetButtonColors();
  auto picture = std::make_unique<imageutils::ImageRep>();
  picture->Create(4, 4, imageutils::ImageRep::kRGBA);
  // Columns 0 and 1 are opaque red, columns 2 and 3 are fully transparent. The button takes over
  // the finished picture through the moved pointer.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) picture->SetPixelColor(x, y, utils::CColor(255, 0, 0, x < 2 ? 255 : 0));
  button.SetImage(std::move(picture));
  button.SetFaceColor(RGB(10, 20, 30));

  Surface surface(20, 16);
  CDC dc = surface.Dc(&button);
  button.Paint(&dc);
  // The 20 × 16 face holds the 4 × 4 picture at (8, 6): opaque red on the
  // left half, the face through its clear right half.
  EXPECT_EQ(surface.At(8, 6), RGB(255, 0, 0));
  // The picture covers x from 8 to 11 and y from 6 to 9, since (20 - 4) / 2 is 8 and (16 - 4) / 2
  // is 6. This is its bottom row, and x = 10 below is its first clear column.
  EXPECT_EQ(surface.At(9, 9), RGB(255, 0, 0));
  EXPECT_EQ(surface.At(10, 6), RGB(10, 20, 30));
  EXPECT_EQ(surface.At(5, 5), RGB(10, 20, 30));
  // 3-D: raised.
  EXPECT_EQ(surface.At(0, 0), colors.highlight);
  EXPECT_EQ(surface.At(0, 8), colors.highlight);
  EXPECT_EQ(surface.At(19, 8), colors.shadow);
  EXPECT_EQ(surface.At(8, 15), colors.shadow);

  // Flat: no frame until the pointer is over it, then raised; sunken while pushed.
  button.m_nFlatStyle = CMFCButton::BUTTONSTYLE_FLAT;
  // Painting goes over the earlier result, so the face color at the edge also shows that the old
  // raised border was covered.
  button.Paint(&dc);
  EXPECT_EQ(surface.At(0, 8), RGB(10, 20, 30));
  backend.InjectMouse(button.m_hWnd, WM_MOUSEMOVE, {3, 3}, 0);
  button.Paint(&dc);
  EXPECT_EQ(surface.At(0, 8), colors.highlight);
  backend.InjectMouse(button.m_hWnd, WM_LBUTTONDOWN, {3, 3}, MK_LBUTTON);
  button.Paint(&dc);
  // Pushing swaps the two border colors: the left edge turns dark and the right edge light.
  EXPECT_EQ(surface.At(0, 8), colors.shadow);
  EXPECT_EQ(surface.At(19, 8), colors.highlight);
  EXPECT_EQ(surface.At(9, 7), RGB(255, 0, 0)) << "the pushed picture sinks by a pixel";
}

TEST_F(MfcButtonTest, TheTooltipShowsOverTheButtonAndGoesWhenCleared) {
  button.SetTooltip(u"Show the grid");
  utils::mirova_ustring text;
  // The point is inside the button, and the answer tells whether there is a tip to show there. An
  // empty tooltip text counts as none.
  EXPECT_TRUE(AfxQueryToolTip(button.m_hWnd, {2, 2}, &text));
  EXPECT_EQ(text, u"Show the grid");
  button.SetTooltip(u"");
  EXPECT_FALSE(AfxQueryToolTip(button.m_hWnd, {2, 2}, &text));
}

}  // namespace
}  // namespace mirova::mfc

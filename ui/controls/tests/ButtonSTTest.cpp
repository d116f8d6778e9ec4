/*
 * Checks the owner-drawn buttons pixel by pixel and through injected mouse input. The fixture's
 * backend stands in for the window system and logs calls; its parent window counts click
 * notifications. Make creates a button as that parent's child, and Render calls DrawItem on a
 * small pixel surface with a chosen item state, whose pixels the tests then compare with computed
 * colours and boxes. Hover and checked looks come from the button itself, so they have to be set
 * up before Render.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utils/color.h"
#include "common/utils/image/win_bmp.h"
#include "ui/controls/button_image_st.h"
#include "ui/controls/button_st.h"
#include "ui/controls/resource_loader.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"

namespace mirova::controls {
namespace {

using mfc::CPoint;
using mfc::CRect;
using testing::PixelSurface;

constexpr int kIconId = 110;    // a solid red 16 × 16 icon
constexpr int kFaceImageId = 120;  // a 12 × 8 picture with transparent pixels
// COLORREF keeps red in the low byte: 0x0000FF is pure red, and 0xF0DCC8 has red 200, green 220
// and blue 240.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kIdle = 0xE6E6E6;
constexpr COLORREF kHot = 0xF0DCC8;

// Parent of the tested buttons: a button's notification code comes in the high word of wParam, and
// other codes are swallowed uncounted.
class ClickCounter : public mfc::CWnd {
 public:
  bool OnCommand(mfc::WPARAM wParam, mfc::LPARAM) override {
    if (mfc::HIWORD(wParam) == mfc::BN_CLICKED) ++clicks;
    return true;
  }
  int clicks = 0;
};

class ButtonSTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  }
  // The button sits at (20, 20) in the parent, but the tests' mouse points count from its own
  // corner.
  void Make(CButtonST& button, int width, int height, uint32_t style = 0, const char16_t* caption = u"") {
    ASSERT_TRUE(button.Create(caption, mfc::WS_CHILD | mfc::WS_VISIBLE | style, CRect(20, 20, 20 + width, 20 + height),
                              &parent_, 100));
  }
  // DrawItem is called directly, so no paint message is needed, and pressed, focus and disabled
  // come from the state passed in.
  static void Render(CButtonST& button, PixelSurface& surface, uint32_t state) {
    mfc::CDC dc = surface.Dc(&button);
    DRAWITEMSTRUCT item;
    item.hDC = &dc;
    item.rcItem = CRect(0, 0, surface.Width(), surface.Height());
    item.itemState = state;
    button.DrawItem(&item);
  }
  size_t LogCount(const std::string& prefix) const {
    size_t n = 0;
    // Searching backwards from position 0 can match only at the start of the line, which makes it
    // a prefix test.
    for (const std::string& line : backend_.Log()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  // Declared before the parent window so that it is built first and destroyed last.
  mfc::RecordingBackend backend_;
  ClickCounter parent_;
};

// Colours of the top-left and bottom-right lines: raised is highlight over shadow, sunken the
// reverse, plain shadow on both sides, none the fill itself.
enum class Edge { kNone, kRaised, kSunken, kPlain };

TEST_F(ButtonSTTest, FaceEdgesDefaultFrameAndFocusFrameFollowTheState) {
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF white = GetSysColor(COLOR_BTNHIGHLIGHT);
  struct Case {
    const char* name;
    int flat, drawBorder, plainBorder;
    bool hovered, checked, isDefault;
    uint32_t state;
    int focusRect, flatFocus;
    Edge edge;
    bool frame, focusFrame;
    COLORREF fill;
  } const cases[] = {
      {"raised", 0, 1, 0, false, false, false, 0, 0, 0, Edge::kRaised, false, false, kIdle},
      {"flat idle", 1, 1, 0, false, false, false, 0, 0, 0, Edge::kNone, false, false, kIdle},
      {"flat hovered", 1, 1, 0, true, false, false, 0, 0, 0, Edge::kRaised, false, false, kHot},
      {"flat hovered, no border", 1, 0, 0, true, false, false, 0, 0, 0, Edge::kNone, false, false, kHot},
      {"flat hovered pressed, no border", 1, 0, 0, true, false, false, ODS_SELECTED, 0, 0, Edge::kNone, false, false,
       kHot},
      {"pressed", 0, 1, 0, false, false, false, ODS_SELECTED, 0, 0, Edge::kSunken, false, false, kHot},
      {"checked", 0, 1, 0, false, true, false, 0, 0, 0, Edge::kSunken, false, false, kHot},
      {"plain border", 0, 1, 1, false, false, false, 0, 0, 0, Edge::kPlain, false, false, kIdle},
      {"flat plain border", 1, 1, 1, false, false, false, 0, 0, 0, Edge::kPlain, false, false, kIdle},
      {"focus", 0, 1, 0, false, false, false, ODS_FOCUS, 1, 0, Edge::kRaised, true, true, kIdle},
      {"focus without focus rectangle", 0, 1, 0, false, false, false, ODS_FOCUS, 0, 1, Edge::kRaised, true, false,
       kIdle},
      {"default", 0, 1, 0, false, false, true, 0, 1, 0, Edge::kRaised, true, false, kIdle},
      {"flat focus", 1, 1, 0, false, false, false, ODS_FOCUS, 1, 1, Edge::kNone, false, true, kIdle},
      {"disabled", 0, 1, 0, false, false, false, ODS_DISABLED, 0, 0, Edge::kRaised, false, false, kIdle},
  };
  constexpr int kW = 40, kH = 24;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new button per row keeps hover and checked state from carrying over.
    CButtonST button;
    Make(button, kW, kH, c.isDefault ? mfc::BS_DEFPUSHBUTTON : 0);
    button.SetFlatLook(c.flat);
    button.SetBorderEnabled(c.drawBorder);
    button.SetPlainBorder(c.plainBorder);
    button.SetIdleBackground(kIdle, 0);
    button.SetHotBackground(kHot, 0);
    button.SetPressedState(c.checked ? 1 : 0, 0);
    button.SetFocusRectEnabled(c.focusRect, 0);
    button.SetFlatFocusRect(c.flatFocus, 0);
    if (c.hovered) backend_.InjectMouse(button.m_hWnd, mfc::WM_MOUSEMOVE, {5, 5}, 0);
    PixelSurface surface(kW, kH);
    Render(button, surface, c.state);

    CRect r(0, 0, kW, kH);
    // Focus or default adds a black outline one pixel wide on a non-flat button, and the edge
    // moves inside it: 40 × 24 leaves (1, 1) to (39, 23).
    if (c.frame) {
      for (int x = 0; x < kW; ++x) EXPECT_TRUE(surface.At(x, 0) == 0 && surface.At(x, kH - 1) == 0) << x;
      for (int y = 0; y < kH; ++y) EXPECT_TRUE(surface.At(0, y) == 0 && surface.At(kW - 1, y) == 0) << y;
      r = CRect(1, 1, kW - 1, kH - 1);
    }
    COLORREF topLeft = c.fill, bottomRight = c.fill;
    if (c.edge == Edge::kRaised) topLeft = white, bottomRight = shadow;
    if (c.edge == Edge::kSunken) topLeft = shadow, bottomRight = white;
    if (c.edge == Edge::kPlain) topLeft = bottomRight = shadow;
    // The left and top lines stop one short, since the corners they would share belong to the
    // bottom and right lines in the other colour.
    for (int y = r.top; y < r.bottom - 1; ++y) EXPECT_EQ(surface.At(r.left, y), topLeft) << "left " << y;
    for (int x = r.left; x < r.right - 1; ++x) EXPECT_EQ(surface.At(x, r.top), topLeft) << "top " << x;
    for (int x = r.left; x < r.right; ++x) EXPECT_EQ(surface.At(x, r.bottom - 1), bottomRight) << "bottom " << x;
    for (int y = r.top; y < r.bottom; ++y) EXPECT_EQ(surface.At(r.right - 1, y), bottomRight) << "right " << y;

    // Three pixels in from the edge: (3, 3) to (37, 21) without the outline, (4, 4) to (36, 20)
    // with it.
    const CRect focus(r.left + 3, r.top + 3, r.right - 3, r.bottom - 3);
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
      for (int x = r.left + 1; x < r.right - 1; ++x) {
        const bool onFocus = focus.PtInRect({x, y}) &&
                             (x == focus.left || y == focus.top || x == focus.right - 1 || y == focus.bottom - 1);
        // The frame is dotted: pixels with an even x + y are inverted, so the idle 0xE6E6E6 turns
        // into 0x191919.
        const bool inverted = c.focusFrame && onFocus && (x + y) % 2 == 0;
        ASSERT_EQ(surface.At(x, y), inverted ? 0xFFFFFF - c.fill : c.fill) << x << "," << y;
      }
  }
}

TEST_F(ButtonSTTest, IconPlacementFollowsAlignmentCaptionAndPress) {
  constexpr int kW = 100, kH = 40;
  // Centring a 16 pixel icon in 100 × 40 gives (42, 12). Alignment 0 with a caption puts it at the
  // left, moved by minus the margin, so -3 gives 3; alignment 1 with a caption puts it at the top.
  // A press adds one to both coordinates.
  struct Case {
    int alignment, margin;
    const char16_t* caption;
    uint32_t state;
    CPoint topLeft;
  } const cases[] = {
      {0, 0, u"", 0, {42, 12}},          {0, -3, u"Go", 0, {3, 12}},  {0, 0, u"Go", ODS_SELECTED, {1, 13}},
      {1, 0, u"", 0, {42, 12}},          {1, 0, u"Go", 0, {42, 0}},   {1, 0, u"", ODS_SELECTED, {43, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.topLeft.x) + "," + std::to_string(c.topLeft.y));
    CButtonST button;
    Make(button, kW, kH, 0, c.caption);
    button.LoadIcons(kIconId);
    ASSERT_EQ(button.GetIconWidth(), 16);
    button.SetGlyphPlacement(c.alignment, c.margin);
    PixelSurface surface(kW, kH);
    Render(button, surface, c.state);
    EXPECT_EQ(surface.BoxOf(CRect(0, 0, kW, kH), [](COLORREF p) { return p == kRed; }),
              CRect(c.topLeft.x, c.topLeft.y, c.topLeft.x + 16, c.topLeft.y + 16));
  }

  CButtonST button;
  Make(button, kW, kH);
  button.SetGlyphPlacement(1, 0);
  // An alignment of 5 is refused while the margin beside it is still taken.
  button.SetGlyphPlacement(5, 3);
  EXPECT_EQ(button.GetGlyphAlignment(), 1);
  EXPECT_EQ(button.GetGlyphMargin(), 3);
}

TEST_F(ButtonSTTest, TheCaptionMovesRightByTheIconLessTwiceTheMarginLessTen) {
  constexpr int kW = 120, kH = 30;
  const int textWidth = testing::TextWidth(u"Apply", LogFontW{});
  // The box of dark pixels. The icon's red of 255 fails the test, so only the caption is measured
  // even when an icon is drawn.
  auto captionInk = [&](bool icon, int margin) {
    CButtonST button;
    Make(button, kW, kH, 0, u"Apply");
    if (icon) button.LoadIcons(kIconId);
    button.SetGlyphPlacement(0, margin);
    PixelSurface surface(kW, kH);
    Render(button, surface, 0);
    return surface.BoxOf(CRect(0, 0, kW, kH), [](COLORREF p) { return GetRValue(p) < 128 && GetBValue(p) < 128; });
  };
  const CRect plain = captionInk(false, 0);
  ASSERT_FALSE(plain.IsRectEmpty());
  for (const int margin : {0, 2}) {
    // The caption is centred in what the shift leaves. For text 33 wide and margin 0 the shift is
    // 6 and the result 6 + 40 - 43 = 3; margin 2 gives 2 + 42 - 43 = 1.
    const int shift = 16 - 2 * margin - 10;
    const int expected = shift + (kW - shift - textWidth) / 2 - (kW - textWidth) / 2;
    EXPECT_EQ(captionInk(true, margin).left - plain.left, expected) << margin;
  }
}

TEST_F(ButtonSTTest, ADisabledIconIsItsMaskInHighlightAndShadow) {
  CButtonST button;
  Make(button, 100, 40);
  button.LoadIcons(kIconId);
  PixelSurface surface(100, 40);
  Render(button, surface, ODS_DISABLED);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  for (int y = 12; y <= 28; ++y)
    for (int x = 42; x <= 58; ++x) {
      // The mask shows in highlight one pixel down and right, and in shadow on top at the icon's
      // own place. Corners (58, 12) and (42, 28) belong to neither and are left unchecked.
      const bool inShadow = x < 58 && y < 28;
      const bool inLight = x > 42 && y > 12;
      if (inShadow || inLight) {
        EXPECT_EQ(surface.At(x, y), inShadow ? shadow : light) << x << "," << y;
      }
    }
  EXPECT_TRUE(surface.BoxOf(CRect(0, 0, 100, 40), [](COLORREF p) { return p == kRed; }).IsRectEmpty());
}

TEST_F(ButtonSTTest, FaceImagesStretchInsideTheBorderOrCentreAndGreyWhenDisabled) {
  constexpr int kW = 60, kH = 30;
  CButtonImageST button;
  Make(button, kW, kH);
  button.SetIdleBackground(kIdle, 0);
  button.LoadFaceImages(kFaceImageId, u"PNG");
  ASSERT_NE(button.GetImage(), nullptr);
  auto notIdle = [](COLORREF p) { return p != kIdle; };
  // Stretched, the picture fills all but a one-pixel border; otherwise its 12 × 8 is centred, (60
  // - 12) / 2 = 24 and (30 - 8) / 2 = 11. The disabled check below relies on the loop ending
  // unstretched.
  for (const int stretch : {1, 0}) {
    button.SetImageStretch(stretch);
    PixelSurface surface(kW, kH);
    Render(button, surface, 0);
    EXPECT_EQ(surface.BoxOf(CRect(0, 0, kW, kH), notIdle),
              stretch ? CRect(1, 1, kW - 1, kH - 1) : CRect(24, 11, 36, 19))
        << stretch;
  }

  bmputils::CWinBmp expected;
  ASSERT_TRUE(LoadImageResource(&expected, kFaceImageId, u"PNG"));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  expected.MakeDisabled(utils::CColor(GetRValue(face), GetGValue(face), GetBValue(face), 255));
  PixelSurface drawn(kW, kH), reference(kW, kH);
  Render(button, drawn, ODS_DISABLED);
  expected.DrawToDC(reference.Cairo(), utils::IntRect(24, 11, 36, 19), false);
  for (int y = 11; y < 19; ++y)
    for (int x = 24; x < 36; ++x) EXPECT_EQ(drawn.At(x, y), reference.At(x, y)) << x << "," << y;
  // A centre pixel off the idle colour shows that the disabled picture was drawn at all.
  EXPECT_NE(drawn.At(30, 15), kIdle);
}

TEST_F(ButtonSTTest, PressesClicksHoverAndCursor) {
  CButtonST button;
  Make(button, 40, 20, mfc::BS_DEFPUSHBUTTON);
  EXPECT_EQ(button.GetIsDefault(), 1);
  EXPECT_EQ(button.GetButtonStyle(), mfc::BS_DEFPUSHBUTTON | BS_OWNERDRAW);

  // A double click is a second press.
  const mfc::HWND h = button.m_hWnd;
  backend_.InjectMouse(h, mfc::WM_LBUTTONDOWN, {5, 5}, 0);
  EXPECT_EQ(button.GetItemState() & ODS_SELECTED, ODS_SELECTED);
  backend_.InjectMouse(h, mfc::WM_LBUTTONUP, {5, 5}, 0);
  backend_.InjectMouse(h, mfc::WM_LBUTTONDBLCLK, {5, 5}, 0);
  backend_.InjectMouse(h, mfc::WM_LBUTTONUP, {5, 5}, 0);
  EXPECT_EQ(parent_.clicks, 2);
  // Released away from the button: no click, and it is up again.
  backend_.InjectMouse(h, mfc::WM_LBUTTONDOWN, {5, 5}, 0);
  backend_.InjectMouse(h, mfc::WM_LBUTTONUP, {100, 5}, 0);
  EXPECT_EQ(parent_.clicks, 2);
  EXPECT_EQ(button.GetItemState() & ODS_SELECTED, 0u);

  CButtonST hover;
  Make(hover, 40, 20);
  backend_.ClearLog();
  backend_.InjectMouse(hover.m_hWnd, mfc::WM_MOUSEMOVE, {5, 5}, 0);
  backend_.InjectMouse(hover.m_hWnd, mfc::WM_MOUSEMOVE, {6, 6}, 0);
  EXPECT_EQ(hover.GetMouseOver(), 1);
  backend_.InjectMouseLeave(hover.m_hWnd);
  EXPECT_EQ(hover.GetMouseOver(), 0);
  // One repaint on entering and one on leaving: the second move inside the button adds none, and
  // leave tracking is asked for once.
  EXPECT_EQ(LogCount("invalidate " + std::to_string(mfc::RecordingBackend::Number(hover.m_hWnd))), 2u);
  EXPECT_EQ(LogCount("track "), 1u);

  // An id of -1 removes the cursor and counts as success; an unknown id is refused.
  EXPECT_TRUE(hover.LoadHoverCursor(-1));
  EXPECT_EQ(hover.GetHoverCursor(), nullptr);
  backend_.InjectMouse(hover.m_hWnd, mfc::WM_MOUSEMOVE, {7, 7}, 0);
  EXPECT_EQ(backend_.GetCursor(), nullptr);
  EXPECT_FALSE(hover.LoadHoverCursor(999)) << "no such cursor";
}

TEST_F(ButtonSTTest, TheTipIsMadeOnFirstUseWithOneToolOverTheButton) {
  CButtonST button;
  Make(button, 40, 20);
  EXPECT_EQ(button.TooltipControl().GetSafeHwnd(), nullptr);
  button.EnableTip(1);  // no tool yet: nothing to activate
  EXPECT_EQ(button.TooltipControl().GetSafeHwnd(), nullptr);
  button.SetTipText(u"Apply the change", true);
  mfc::CToolTipCtrl& tip = button.TooltipControl();
  // What a user would see at (5, 5), empty while the tip is inactive; kept reads the text stored
  // for tool 1.
  const auto shown = [&button] {
    utils::mirova_ustring text;
    mfc::AfxQueryToolTip(button.GetSafeHwnd(), {5, 5}, &text);
    return text;
  };
  const auto kept = [&] {
    utils::mirova_ustring text;
    tip.GetText(text, &button, 1);
    return text;
  };
  EXPECT_NE(tip.GetSafeHwnd(), nullptr);
  EXPECT_EQ(tip.GetMaxTipWidth(), 400);
  EXPECT_EQ(tip.GetToolCount(), 1);
  EXPECT_EQ(kept(), u"Apply the change");
  EXPECT_TRUE(tip.IsActive());
  EXPECT_FALSE(tip.IsTopmost());
  // The second text replaces the first under the same tool. With false the tip goes inactive but
  // keeps the text, as EnableTip then shows.
  button.SetTipText(u"Again", false);
  EXPECT_EQ(tip.GetToolCount(), 1);
  EXPECT_EQ(shown(), u"");
  button.EnableTip(1);
  EXPECT_EQ(shown(), u"Again");
}

}  // namespace
}  // namespace mirova::controls

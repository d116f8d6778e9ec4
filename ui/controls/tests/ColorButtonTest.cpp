/*
 * Draws the colour button into an 80 by 24 image surface and checks single pixels, the extent of
 * the swatch and the place of the caption, then counts the invalidations its setters cause. The
 * fixture owns the recording backend and a parent window. Make creates the button as a child of
 * that parent, Render calls DrawItem directly without any paint message, and Invalidations reads
 * the backend's log. Expected tints come from a numpy script, so the table test is skipped where
 * Python or numpy cannot run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "testsupport/TestSupport.h"
#include "ui/controls/color_button.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"

namespace mirova::controls {
namespace {

using mfc::CRect;
using testing::PixelSurface;
using utils::CColor;

// Size of the whole button and of its surface, not of the swatch square, which is 20 by 20 inside
// it.
constexpr int kSwatchW = 80, kSwatchH = 24;

class ColorButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  }
  // A failed assertion returns from this helper only; the calling test carries on.
  void Make(CColorButton& button, const char16_t* caption) {
    ASSERT_TRUE(button.Create(caption, mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(10, 10, 10 + kSwatchW, 10 + kSwatchH),
                              &parent_, 7));
  }
  // The item points at the local device context, so DrawItem has to run before this function
  // returns.
  static void Render(CColorButton& button, PixelSurface& surface, uint32_t state) {
    mfc::CDC dc = surface.Dc(&button);
    DRAWITEMSTRUCT item;
    item.hDC = &dc;
    item.rcItem = CRect(0, 0, surface.Width(), surface.Height());
    item.itemState = state;
    button.DrawItem(&item);
  }
  size_t Invalidations(const CColorButton& button) const {
    const std::string prefix = "invalidate " + std::to_string(mfc::RecordingBackend::Number(button.m_hWnd));
    size_t n = 0;
    for (const std::string& line : backend_.Log()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  // Declared before the parent so that it is built first and destroyed last; the parent window
  // lives entirely within the backend's lifetime.
  mfc::RecordingBackend backend_;
  mfc::CWnd parent_;
};

// numpy's c + (1 − c)·t per channel, as bytes.
COLORREF NumpyTint(CColor c, double tint) {
  // The bytes are floored, not rounded. For (10, 200, 30) at tint 0.5 the channels come to 132.5,
  // 227.5 and 142.5, giving 132, 227 and 142, packed as 0x8EE384.
  std::ostringstream script;
  script << "import numpy as np\nc = np.array([" << c.GetRed() << "," << c.GetGreen() << "," << c.GetBlue()
         << "], dtype=np.float64) / 255\nt = " << tint
         << "\nb = np.floor(np.clip(c + (1 - c) * t, 0, 1) * 255).astype(int)\nprint(b[0] | b[1] << 8 | b[2] << 16)\n";
  const auto out = mirova::testing::RunPython(script.str());
  // All ones marks a script that did not run; a packed colour never exceeds 0xFFFFFF, so the two
  // cannot be confused.
  return out ? static_cast<COLORREF>(std::stoul(*out)) : 0xFFFFFFFFu;
}

// Allows one step per channel, for fractions that land on either side of a byte boundary: 132
// matches 133 but not 134.
bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= 1 && std::abs(GetGValue(a) - GetGValue(b)) <= 1 &&
         std::abs(GetBValue(a) - GetBValue(b)) <= 1;
}

TEST_F(ColorButtonTest, FaceSwatchAndDisabledLooks) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const CColor green(10, 200, 30, 255);
  // Tried once before the table is built, because one of its rows calls the script again for its
  // expected fill.
  if (NumpyTint(green, 0.5) == 0xFFFFFFFFu) GTEST_SKIP() << "needs Python with numpy";
  struct Case {
    const char* name;
    CColor color;
    double tint;
    bool swatch;
    const char16_t* caption;
    uint32_t state;
    bool colorWhenDisabled;
    COLORREF fill;     // inside the border, away from the swatch
    COLORREF swatchFill;  // the swatch square, when there is one
  } const cases[] = {
      {"no colour", CColor(0, 0, 0, 0), 0.0, false, u"", 0, false, face, 0},
      {"black", CColor(0, 0, 0, 255), 0.0, false, u"", 0, false, 0x000000, 0},
      {"full tint", green, 1.0, false, u"", 0, false, 0xFFFFFF, 0},
      {"tint below 0.001", green, 0.0005, false, u"", 0, false, green.GetRGB(), 0},
      {"half tint", green, 0.5, false, u"", 0, false, NumpyTint(green, 0.5), 0},
      {"swatch with caption", green, 0.5, true, u"Sun", 0, false, face, green.GetRGB()},
      {"swatch alone, untinted", green, 0.5, true, u"", 0, false, green.GetRGB(), 0},
      {"disabled", green, 0.0, false, u"", ODS_DISABLED, false, face, 0},
      {"disabled, colour kept", green, 0.0, false, u"", ODS_DISABLED, true, green.GetRGB(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CColorButton button;
    Make(button, c.caption);
    button.SetColor(c.color);
    button.SetTint(c.tint);
    button.SetSwatchMode(c.swatch);
    button.SetColorWhenDisabled(c.colorWhenDisabled);
    PixelSurface surface(kSwatchW, kSwatchH);
    Render(button, surface, c.state);
    // The plain border in the border colour.
    EXPECT_EQ(surface.At(0, 5), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(surface.At(kSwatchW - 1, kSwatchH - 1), GetSysColor(COLOR_BTNSHADOW));
    // The point (77, 2) lies inside the border and well to the right of the swatch, which ends at
    // x = 22.
    EXPECT_TRUE(Near(surface.At(kSwatchW - 3, 2), c.fill)) << std::hex << surface.At(kSwatchW - 3, 2) << " " << c.fill;
    // Swatch mode without a caption paints the whole face in the untinted colour, so there is no
    // separate square to measure.
    if (c.swatch && c.caption[0] != 0) {
      // r = (1, 1, W − 1, H − 1); the square (r.left + 1, r.top + 1)–(r.left + r.height − 1, r.bottom − 1).
      const CRect square(2, 2, 1 + (kSwatchH - 2) - 1, kSwatchH - 2);
      // The box spans every pixel of the swatch colour on the surface, so a stray one outside the
      // square fails the test as surely as a missing edge.
      EXPECT_EQ(surface.BoxOf(CRect(0, 0, kSwatchW, kSwatchH), [&](COLORREF p) { return p == c.swatchFill; }), square);
      EXPECT_EQ(surface.At(1, 1), face);
    }
  }
}

TEST_F(ColorButtonTest, TheSwatchCaptionSitsAThirdOfTheHeightRightOfCentre) {
  auto captionInk = [&](bool swatch) {
    CColorButton button;
    Make(button, u"Sun");
    button.SetSwatchMode(swatch);  // no colour: only the caption inks the face
    PixelSurface surface(kSwatchW, kSwatchH);
    Render(button, surface, 0);
    // The area leaves out the one-pixel border, which would otherwise count as ink and fix the
    // box's left edge at 0.
    return surface.InkBox(CRect(1, 1, kSwatchW - 1, kSwatchH - 1), GetSysColor(COLOR_BTNFACE));
  };
  const CRect centred = captionInk(false);
  // An empty box has no meaningful left edge to measure the shift of 24 / 3 = 8 pixels from.
  ASSERT_FALSE(centred.IsRectEmpty());
  EXPECT_EQ(captionInk(true).left - centred.left, kSwatchH / 3);
}

TEST_F(ColorButtonTest, ChangesInvalidateAndTheTipStaysOnTop) {
  CColorButton button;
  Make(button, u"");
  // Drops what creating the button logged, so that only the setters are counted.
  backend_.ClearLog();
  button.SetColor(CColor(1, 2, 3, 255));
  button.SetColor(CColor(1, 2, 3, 255));
  button.SetTint(0.25);
  button.SetTint(0.25);
  // Setting the same value again must not repaint: one invalidation for the colour and one for the
  // tint.
  EXPECT_EQ(Invalidations(button), 2u);
  // NaN compares unequal even to itself, so both calls count as changes and the total goes from 2
  // to 4.
  button.SetTint(std::numeric_limits<double>::quiet_NaN());
  button.SetTint(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(Invalidations(button), 4u);

  button.SetTipText(u"Colour");
  EXPECT_TRUE(button.TooltipControl().IsTopmost());
  EXPECT_EQ(button.TooltipControl().GetMaxTipWidth(), 400);
}

}  // namespace
}  // namespace mirova::controls

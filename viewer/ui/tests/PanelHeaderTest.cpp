/*
 * Tests the header bar of a docking panel: its sizes, its mouse handling, its tooltips and its
 * painting. The fixture creates a header in a parent window, injects mouse messages through the
 * backend and reads the results from an observer's call list or from the backend's log. Painting
 * is checked by handing the header a cairo context on an image in memory and reading the pixels.
 * The icon tests also change the support folder and system colours, which outlive a test and are
 * therefore set back at the end.
 */
#include "viewer/ui/panel_header.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/virtual_keys.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/support_files.h"
#include "viewer/ui/docking_observers.h"

namespace mirova::viewer {
namespace {

using mfc::CPoint;
using mfc::CRect;
using mfc::RecordingBackend;

// Stores the panel id with hide and toggle calls, so tests see which panel was reported as well as
// what happened.
struct RecordingObserver : IDockingPanelObserver {
  std::vector<std::string> calls;
  void OnHidePanel(int id) override { calls.push_back("hide " + std::to_string(id)); }
  void OnToggleCollapsed(int id) override { calls.push_back("toggle " + std::to_string(id)); }
  void OnPanelResized() override { calls.push_back("resized"); }
};

TEST(PanelHeaderTest, MetricsFollowTheMenuFont) {
  struct Case {
    int fontHeight, header, button, top;
  };
  // The sign of the font height does not matter. The expected numbers fit a header of one and a
  // half times the font and a button of five quarters: 13 gives 19.5, taken as 20, and 16.25,
  // taken as 16. The button is centred in whole pixels, so (18 - 15) / 2 is 1.
  const Case cases[] = {{-12, 18, 15, 1}, {12, 18, 15, 1}, {-13, 20, 16, 2}, {-16, 24, 20, 2}};
  for (const Case& c : cases) {
    const PanelHeaderMetrics m = ComputePanelHeaderMetrics(c.fontHeight);
    EXPECT_EQ(m.headerHeight, c.header) << c.fontHeight;
    EXPECT_EQ(m.buttonSize, c.button) << c.fontHeight;
    EXPECT_EQ(m.buttonTop, c.top) << c.fontHeight;
  }
  RecordingBackend backend;
  mfc::LOGFONT font;
  font.lfHeight = -16;
  backend.SetMenuFont(font);
  // The height was set as -16 and comes back as its magnitude; the header height of 24 then agrees
  // with the last row of the table.
  EXPECT_EQ(GetMenuFontMetrics(), 16);
  EXPECT_EQ(GetPanelHeaderHeight(), 24);
}

// The observer and the parent are declared before the header, so the header is destroyed first and
// does not outlive what it was given.
struct HeaderFixture : ::testing::Test {
  RecordingBackend backend;
  mfc::CWnd dialog;
  RecordingObserver observer;
  CPanelHeader header{u"Display Settings", 1218};
  void SetUp() override {
    ASSERT_TRUE(dialog.Create(u"tray", mfc::WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    ASSERT_TRUE(header.CreateHeaderWindow(&dialog, &observer));
  }
  CRect RectOf(mfc::CWnd& window) { return backend.Find(window.GetSafeHwnd())->rect; }
  void Press(CPoint at) { backend.InjectMouse(header.GetSafeHwnd(), mfc::WM_LBUTTONDOWN, at, mfc::MK_LBUTTON); }
  // The button flag is sent along because a drag is a move with the left button held; Release
  // sends 0, as the button is then up.
  void Move(CPoint at) { backend.InjectMouse(header.GetSafeHwnd(), mfc::WM_MOUSEMOVE, at, mfc::MK_LBUTTON); }
  void Release(CPoint at) { backend.InjectMouse(header.GetSafeHwnd(), mfc::WM_LBUTTONUP, at, 0); }
};

TEST_F(HeaderFixture, WindowAndChildrenArePlacedThenFollowTheWidth) {
  // 18 is the header height that the metrics give for a font of 12.
  EXPECT_EQ(RectOf(header), CRect(0, 0, 72, 18));
  EXPECT_EQ(header.GetDlgCtrlID(), 1218u);
  EXPECT_EQ(RectOf(header.GetTitleLabel()), CRect(22, 1, 39, 17));
  EXPECT_EQ(header.GetTitleLabel().GetDlgCtrlID(), CPanelHeader::kTitleId);
  EXPECT_EQ(header.GetHideButton().GetDlgCtrlID(), CPanelHeader::kHideButtonId);

  header.MoveWindow(CRect(0, 0, 200, 18));
  // The title had its own width at first, from 22 to 39. After the move it stretches to the hide
  // button's left edge: 200 less a margin of 2 and a button of 15 gives 183.
  EXPECT_EQ(RectOf(header.GetTitleLabel()), CRect(22, 1, 183, 17));
  EXPECT_EQ(RectOf(header.GetHideButton()), CRect(183, 1, 198, 16));
  EXPECT_TRUE(header.ContainsWindow(header.GetHideButton().GetSafeHwnd()));
  EXPECT_FALSE(header.ContainsWindow(dialog.GetSafeHwnd()));
}

TEST_F(HeaderFixture, PressAndMoveStartsADragOnlyBeyondFivePixels) {
  struct Case {
    CPoint move;
    bool drags;
  };
  // The distance is measured in a straight line from (10, 5). Moving by (3, 4) is exactly 5 and
  // does not drag; moving by (4, 4) is about 5.7 and does, though neither axis exceeds 5 by
  // itself.
  const Case cases[] = {{{15, 5}, false}, {{13, 9}, false}, {{14, 9}, true}, {{16, 5}, true}};
  for (const Case& c : cases) {
    backend.ClearLog();
    Press({10, 5});
    Move(c.move);
    const auto& log = backend.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "drag"), c.drags ? 1 : 0) << c.move.x << "," << c.move.y;
    // Ends the press of the cases that did not drag, so that the next case starts with the button
    // up.
    Release(c.move);
  }
}

TEST_F(HeaderFixture, ClickTogglesAndAClickAfterADragTogglesToo) {
  Press({10, 5});
  Release({10, 5});
  EXPECT_EQ(observer.calls, std::vector<std::string>{"toggle 1218"});

  // The title is a plain static text: a click on it is the header's.
  observer.calls.clear();
  const mfc::HWND title = header.GetTitleLabel().GetSafeHwnd();
  // Sent to the label's window and not to the header's, yet it must produce the same toggle.
  backend.InjectMouse(title, mfc::WM_LBUTTONDOWN, {4, 4}, mfc::MK_LBUTTON);
  backend.InjectMouse(title, mfc::WM_LBUTTONUP, {4, 4}, 0);
  EXPECT_EQ(observer.calls, std::vector<std::string>{"toggle 1218"});

  // The drag loop eats the release; the header must be ready for a click again.
  Press({10, 5});
  // The drag starts and finishes inside this call, so the flags are checked without a Release.
  Move({30, 5});
  EXPECT_FALSE(header.IsButtonDown());
  EXPECT_FALSE(header.IsDragging());
  observer.calls.clear();
  Press({10, 5});
  Release({10, 5});
  EXPECT_EQ(observer.calls, std::vector<std::string>{"toggle 1218"});

  observer.calls.clear();
  // The command a clicked button sends to its parent; it must report a hide and no toggle.
  header.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(CPanelHeader::kHideButtonId, mfc::BN_CLICKED),
                     reinterpret_cast<mfc::LPARAM>(header.GetHideButton().GetSafeHwnd()));
  EXPECT_EQ(observer.calls, std::vector<std::string>{"hide 1218"});
}

TEST_F(HeaderFixture, ToolTipTexts) {
  header.SetToolTip(u"Collapse");
  EXPECT_EQ(header.GetToolText(CPanelHeader::kTitleId), u"Collapse");
  EXPECT_EQ(header.GetToolText(CPanelHeader::kHideButtonId), u"Hide Display Settings");
  // An id that belongs to neither the title nor the hide button gives an empty text.
  EXPECT_TRUE(header.GetToolText(7).empty());

  // Asked through the framework's request, a long title is cut to the buffer.
  CPanelHeader longHeader(utils::mirova_ustring(100, u'x'), 5);
  ASSERT_TRUE(longHeader.CreateHeaderWindow(&dialog, &observer));
  mfc::NMTTDISPINFO info;
  info.hdr.code = mfc::TTN_NEEDTEXTW;
  info.hdr.idFrom = CPanelHeader::kHideButtonId;
  mfc::LRESULT result = 1;
  longHeader.SendMessage(mfc::WM_NOTIFY, CPanelHeader::kHideButtonId, reinterpret_cast<mfc::LPARAM>(&info));
  (void)result;
  const std::u16string shown(info.lpszText != nullptr && info.lpszText != mfc::LPSTR_TEXTCALLBACKW ? info.lpszText
                                                                                                   : info.szText);
  // "Hide " and the 100 letters make 105 characters, more than the buffer holds. The cut is made
  // at the end, so the prefix survives.
  EXPECT_EQ(shown.size(), static_cast<size_t>(mfc::kToolTipTextMax));
  EXPECT_EQ(shown.substr(0, 5), u"Hide ");
}

TEST_F(HeaderFixture, PaintsFrameAndGradient) {
  header.MoveWindow(CRect(0, 0, 60, 18));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 18);
  cairo_t* cairo = cairo_create(surface);
  mfc::CDC dc(&header, CRect(0, 0, 60, 18));
  dc.SetCairoContext(cairo);
  header.Paint(&dc);
  // Cairo has to finish pending drawing before the image memory is read directly.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  auto pixel = [&](int x, int y) {
    // Rows are found through the stride, as cairo may pad them. In RGB24 a pixel is a 32-bit word
    // in native byte order with red in bits 16 to 23, so shifting works on either byte order.
    const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return std::array<int, 3>{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                              static_cast<int>(v & 0xFF)};
  };
  const controls::COLORREF face = controls::GetSysColor(controls::COLOR_BTNFACE);
  const controls::COLORREF shadow = controls::GetSysColor(controls::COLOR_BTNSHADOW);
  const std::array<int, 3> shadowRgb{controls::GetRValue(shadow), controls::GetGValue(shadow),
                                     controls::GetBValue(shadow)};
  // The top two and bottom two rows have the shadow colour over the full width, corners included.
  for (int x : {0, 1, 30, 58, 59}) {
    EXPECT_EQ(pixel(x, 0), shadowRgb);
    EXPECT_EQ(pixel(x, 1), shadowRgb);
    EXPECT_EQ(pixel(x, 16), shadowRgb);
    EXPECT_EQ(pixel(x, 17), shadowRgb);
  }
  for (int y : {2, 9, 15}) {
    EXPECT_EQ(pixel(0, y), shadowRgb);
    EXPECT_EQ(pixel(59, y), shadowRgb);
    // Rows 1 … 16 run from the face towards the shadow.
    const double t = (y - 1) / 16.0;
    // Row 9 gives t = 8 / 16, halfway between the two reds. Only the red channel is compared, with
    // a tolerance of 2 for rounding.
    const int expected = static_cast<int>(controls::GetRValue(face) + (controls::GetRValue(shadow) - static_cast<int>(controls::GetRValue(face))) * t);
    EXPECT_NEAR(pixel(40, y)[0], expected, 2) << y;
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
}

// Opaque black pixels of the icon, and opaque pixels of the colour.
int CountOpaque(const imageutils::ImageRep& image, utils::CColor colour) {
  int count = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    // Only an exact match counts, so blended pixels along the icon's edges are left out.
    for (int x = 0; x < image.GetWidth(); ++x) count += image.GetPixelColor(x, y) == colour ? 1 : 0;
  }
  return count;
}

TEST(PanelIconTest, IconsAreRecolouredOnlyWhenButtonTextIsNotBlack) {
  // The icon files are looked up in this folder, so it has to be set before the first render.
  utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
  const utils::CColor black(0, 0, 0, 255);
  const utils::CColor red(200, 0, 0, 255);
  imageutils::ImageRep plain;
  controls::SetSysColor(controls::COLOR_BTNTEXT, 0);
  ASSERT_TRUE(RenderPanelIcon(u"dlg_down_arrow.svg", 18, 18, plain));
  EXPECT_GT(CountOpaque(plain, black), 0);
  // Transparent parts become the button face.
  const controls::COLORREF face = controls::GetSysColor(controls::COLOR_BTNFACE);
  EXPECT_EQ(plain.GetPixelColor(0, 0),
            utils::CColor(controls::GetRValue(face), controls::GetGValue(face), controls::GetBValue(face), 255));

  imageutils::ImageRep tinted;
  // A COLORREF keeps red in its lowest byte, so 200 is the same colour as the red defined above.
  controls::SetSysColor(controls::COLOR_BTNTEXT, 200);
  ASSERT_TRUE(RenderPanelIcon(u"dlg_down_arrow.svg", 18, 18, tinted));
  EXPECT_EQ(CountOpaque(tinted, black), 0);
  // Equal counts show that the black pixels were recoloured one for one, without changing the
  // shape.
  EXPECT_EQ(CountOpaque(tinted, red), CountOpaque(plain, black));
  // System colours are shared by the whole process, so the change must not reach later tests.
  controls::ResetSysColors();

  imageutils::ImageRep missing;
  EXPECT_FALSE(RenderPanelIcon(u"no_such_icon.svg", 18, 18, missing));
  utils::SetSupportFolder(u"");
}

TEST_F(HeaderFixture, ArrowsFollowTheExpandedState) {
  utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
  // The arrows have to be loaded before Paint can show them, and loading depends on the support
  // folder set above.
  ASSERT_TRUE(header.LoadArrowImages());
  ASSERT_TRUE(header.SetHideButtonImage());
  ASSERT_NE(header.GetHideImage(), nullptr);
  // The image is as wide as the hide button, 15 pixels for a font of 12.
  EXPECT_EQ(header.GetHideImage()->GetWidth(), 15);
  header.MoveWindow(CRect(0, 0, 60, 18));
  auto paint = [&](bool expanded) {
    header.SetExpandedArrow(expanded);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 60, 18);
    cairo_t* cairo = cairo_create(surface);
    mfc::CDC dc(&header, CRect(0, 0, 60, 18));
    dc.SetCairoContext(cairo);
    header.Paint(&dc);
    cairo_surface_flush(surface);
    // The dark pixels of the arrow, row by row: a right arrow is tall, a down arrow wide.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    const int stride = cairo_image_surface_get_stride(surface);
    // The scanned area lies inside the frame and ends before the title, which begins at 22, so
    // only the arrow is measured.
    for (int y = 2; y < 16; ++y) {
      for (int x = 2; x < 20; ++x) {
        const uint32_t v = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) + y * stride + x * 4);
        // The top byte of an RGB24 pixel is unused and has to be masked off before comparing with
        // black.
        if ((v & 0xFFFFFF) == 0) {
          minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
      }
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    // If no black pixel was found, both values are -1 - 99 = -100, and the strict comparisons
    // below fail instead of passing by accident.
    return std::array<int, 2>{maxX - minX, maxY - minY};
  };
  const std::array<int, 2> right = paint(false);
  const std::array<int, 2> down = paint(true);
  // Collapsed shows the arrow pointing right, taller than wide; expanded shows it pointing down,
  // wider than tall.
  EXPECT_GT(right[1], right[0]);
  EXPECT_GT(down[0], down[1]);
  utils::SetSupportFolder(u"");
}

}  // namespace
}  // namespace mirova::viewer

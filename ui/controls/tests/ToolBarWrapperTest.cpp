/*
 * Exercises toolbar creation, image handling, layout and persistence, without showing anything to
 * a person. SVG drawings are registered under image ids and end up as indexes into image lists
 * shared by the toolbars; a bar built from pairs of command id and image id then gives its buttons
 * those indexes. Drawn pixels are compared with what Python tools compute from the same source, so
 * the expected values do not come from the code under test. Layout and stored state are checked
 * through button rectangles, profile entries and archives. Because the lists, the image cache and
 * the default sizes are static, the fixture has to reset them around each test.
 */
#include "ui/controls/tool_bar_wrapper.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/utils/color.h"
#include "common/utils/image/win_bmp.h"
#include "common/utils/mfc/mem_file.h"
#include "testsupport/TestSupport.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/toolbar_slider_button.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace mirova::controls {
namespace {

using mfc::CMFCToolBar;
using mfc::CRect;
using mfc::CSize;

// Distinct command ids, none of them 0, since a record with command id 0 stands for a separator.
// The grid test turns kF into a slider button, so the other tests leave it out.
constexpr uint32_t kA = 0x9001, kB = 0x9002, kC = 0x9003, kD = 0x9004, kE = 0x9005, kF = 0x9006, kG = 0x9007;

// A square drawing, red in its top half and blue below, so that a picture
// upside down shows at once.
constexpr const char* kTwoBands =
    "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' viewBox='0 0 32 32'>"
    "<rect x='0' y='0' width='32' height='16' fill='#ff0000'/>"
    "<rect x='4' y='16' width='24' height='16' fill='#0000ff' fill-opacity='0.5'/></svg>";

// Opaque pixels of a surface, red in the lowest byte.
COLORREF SurfacePixel(cairo_surface_t* surface, int x, int y) {
  // Cairo may still hold drawing back, so the surface is flushed before its memory is read
  // directly.
  cairo_surface_flush(surface);
  // Rows are reached by the stride, which may be larger than four bytes times the width.
  const uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  uint32_t argb;
  std::memcpy(&argb, row + 4 * x, 4);
  // Cairo keeps red in bits 16 to 23 of a native 32-bit word, while COLORREF has it in the lowest
  // byte, so red and blue change places: 0xFFFF0000 becomes 0x0000FF. The alpha byte is dropped,
  // which loses nothing as long as the pixel is opaque.
  return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}

// The backend is declared before the frame, so it exists before any window is created and is
// destroyed after the frame.
class ToolBarWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSysColors();
    CMFCToolBar::ResetShared();
    ResetToolbarImageCache();
    // The rectangles expected in the layout tests follow from this button size: columns are 23
    // pixels apart and rows 22. The image sizes decide that each drawing is rendered at 16 and at
    // 32 pixels.
    CMFCToolBar::SetSizes(CSize(23, 22), CSize(16, 16));
    CMFCToolBar::SetLargeSizes(CSize(39, 38), CSize(32, 32));
    svg_ = (dir_ / "bands.svg").string();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // drawing or its parent window.
    ASSERT_TRUE(mirova::testing::WriteFile(svg_, kTwoBands));
    ASSERT_TRUE(frame_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
  }
  void TearDown() override {
    CMFCToolBar::ResetShared();
    ResetToolbarImageCache();
  }

  mirova::testing::TempDir dir_;
  std::string svg_;
  mfc::RecordingBackend backend_;
  mfc::CWnd frame_;
};

TEST_F(ToolBarWrapperTest, EachImageIdIsRenderedOnceIntoTheFourLists) {
  // The first registration gets index 0. Asking again for id 7 must answer the same index and
  // leave one image in each list, because a second rendering would shift the indexes that follow.
  const int first = AddSvgImage(7, utils::mirova_ustring(svg_), 1.0f);
  ASSERT_EQ(first, 0);
  EXPECT_EQ(AddSvgImage(7, utils::mirova_ustring(svg_), 1.0f), first);
  for (mfc::CMFCToolBarImages* list : {&CMFCToolBar::GetImages(), &CMFCToolBar::GetLargeImages(),
                                       &CMFCToolBar::GetDisabledImages(), &CMFCToolBar::GetLargeDisabledImages()})
    EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(cairo_image_surface_get_width(CMFCToolBar::GetLargeImages().GetImage(0)), 32);
  // No fallback is set yet, so the failure answers -1. Once id 9 has been rendered as the fallback
  // at index 1, the same failing call answers 1.
  EXPECT_EQ(AddSvgImage(8, u"/no/such/file.svg", 1.0f), -1) << "a failed rendering answers the fallback";
  SetFallbackImage(9, utils::mirova_ustring(svg_), 1.0f);
  EXPECT_EQ(GetFallbackImage(), 1);
  EXPECT_EQ(AddSvgImage(8, u"/no/such/file.svg", 1.0f), 1);
  // Looking up an id is not a pure read: an unknown id is entered with index 0. Had the failed
  // calls been cached, this would answer -1 or 1.
  EXPECT_EQ(GetCachedImage(8), 0) << "failures are not cached; an unknown id is entered as 0";
}

TEST_F(ToolBarWrapperTest, SvgImagesComeOutUprightAndMatchAnIndependentRenderer) {
  const int index = AddSvgImage(7, utils::mirova_ustring(svg_), 1.0f);
  ASSERT_GE(index, 0);
  // The list images are compared as pictures already blended over the button face, so the
  // reference needs the same background colour.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::ostringstream script;
  // Prints one line for each size, 16 first, with every pixel packed as red, green and blue from
  // the lowest byte up, the layout SurfacePixel returns.
  script << "import subprocess, io, sys\nfrom PIL import Image\n"
         << "for size in (16, 32):\n"
         << "    png = subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), '" << svg_
         << "'], capture_output=True, check=True).stdout\n"
         << "    icon = Image.open(io.BytesIO(png)).convert('RGBA')\n"
         << "    back = Image.new('RGBA', icon.size, (" << int(GetRValue(face)) << ", " << int(GetGValue(face)) << ", "
         << int(GetBValue(face)) << ", 255))\n"
         << "    out = Image.alpha_composite(back, icon)\n"
         << "    print(' '.join(str(r | g << 8 | b << 16) for r, g, b, a in out.getdata()))\n";
  const auto output = mirova::testing::RunPython(script.str());
  ASSERT_TRUE(output.has_value()) << "python3 with Pillow and rsvg-convert did not run";
  std::istringstream lines(*output);
  // Small before large, as in the script: the numbers are read as one stream, and the other order
  // would compare the wrong pictures.
  for (cairo_surface_t* surface : {CMFCToolBar::GetImages().GetImage(index), CMFCToolBar::GetLargeImages().GetImage(index)}) {
    const int size = cairo_image_surface_get_width(surface);
    // A flipped picture would show the half-transparent blue band here. This check needs no
    // outside renderer to tell which way is up.
    EXPECT_EQ(SurfacePixel(surface, size / 2, 1), 0x0000FFu) << "red at the top";
    int worst = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Starting from 0 makes output that ends early compare as black instead of as an
        // indeterminate value.
        COLORREF expected = 0;
        lines >> expected;
        const COLORREF seen = SurfacePixel(surface, x, y);
        for (int shift : {0, 8, 16})
          worst = std::max(worst, std::abs(int(seen >> shift & 0xFF) - int(expected >> shift & 0xFF)));
      }
    // Two renderers round edges and alpha differently, so each channel may be off by up to 2 of
    // 255.
    EXPECT_LE(worst, 2) << size;
  }
}

TEST_F(ToolBarWrapperTest, PreparedImagesAreBlendedCentredOrScaledLikePillow) {
  struct Case {
    int w, h;
    bool blend;
  };
  // The 10x6 picture is smaller than 16x16 both ways and is placed unscaled, at (3, 5) by the
  // script's halving: (16 - 10) / 2 and (16 - 6) / 2. The 16x16 one fills the target, and 32x24
  // has to shrink by different factors across and down, 2 and 1.5.
  const Case cases[] = {{10, 6, true}, {16, 16, true}, {32, 24, true}, {10, 6, false}};
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A half-transparent gradient: red grows along x, alpha along y.
  auto source = [](int w, int h) {
    // Integer division matches the script's // for these non-negative values. With w = 10, column
    // 5 gets red 5 * 255 / 10 = 127; row 0 has alpha 0 and must come out as pure face colour.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rgba.insert(rgba.end(), {uint8_t(x * 255 / w), 40, 200, uint8_t(255 * y / h)});
    return rgba;
  };
  for (const Case& c : cases) {
    bmputils::CWinBmp image;
    const std::vector<uint8_t> pixels = source(c.w, c.h);
    ASSERT_TRUE(image.CreateFromRGBAPixels(c.w, c.h, pixels.data()));
    PrepareToolbarImage(image, CSize(16, 16), c.blend);
    ASSERT_EQ(image.GetWidth(), 16);
    ASSERT_EQ(image.GetHeight(), 16);
    // For a 10x6 picture the corner lies outside the placed area, so it shows the background and
    // not a source pixel.
    const utils::CColor corner = image.GetPixelColor(0, 0);
    if (!c.blend) {
      // The disabled look has no counterpart; what surrounds the picture is the face.
      EXPECT_EQ(corner.GetRGB(), face);
      continue;
    }
    // The reference blends with the face first and scales afterwards, so the filter works on
    // opaque colours only.
    std::ostringstream script;
    script << "from PIL import Image\nw, h = " << c.w << ", " << c.h << "\n"
           << "src = Image.new('RGBA', (w, h))\n"
           << "src.putdata([(x * 255 // w, 40, 200, 255 * y // h) for y in range(h) for x in range(w)])\n"
           << "face = (" << int(GetRValue(face)) << ", " << int(GetGValue(face)) << ", " << int(GetBValue(face))
           << ", 255)\n"
           << "img = Image.alpha_composite(Image.new('RGBA', (w, h), face), src)\n"
           << "if w < 16 and h < 16:\n"
           << "    out = Image.new('RGBA', (16, 16), face); out.paste(img, ((16 - w) // 2, (16 - h) // 2))\n"
           << "else:\n"
           << "    out = img.resize((16, 16), Image.BILINEAR)\n"
           << "print(' '.join('%d %d %d' % p[:3] for p in out.getdata()))\n";
    const auto output = mirova::testing::RunPython(script.str());
    ASSERT_TRUE(output.has_value());
    std::istringstream values(*output);
    // Pillow's bilinear filter widens its support when it shrinks, so a
    // scaled picture is held to a few levels, a placed one to rounding.
    const int tolerance = c.w == 32 ? 4 : 1;
    int worst = 0;
    // Row by row, the order in which getdata() lists the pixels.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int r, g, b;
        values >> r >> g >> b;
        const utils::CColor seen = image.GetPixelColor(x, y);
        worst = std::max({worst, std::abs(seen.GetRed() - r), std::abs(seen.GetGreen() - g), std::abs(seen.GetBlue() - b)});
      }
    EXPECT_LE(worst, tolerance) << c.w << "x" << c.h;
  }
}

TEST_F(ToolBarWrapperTest, CommandsTakeTheirRegisteredImages) {
  // Both ids use the same drawing but get separate indexes, since images are told apart by id and
  // not by path.
  const int registered = AddSvgImage(70, utils::mirova_ustring(svg_), 1.0f);
  const int second = AddSvgImage(71, utils::mirova_ustring(svg_), 1.0f);
  ASSERT_EQ(second, registered + 1);
  // Set before the bar exists, so that the button for kC, which has no image id of its own, can
  // pick it up.
  CMFCToolBar::SetDefaultCommandImage(kC, 5);
  // Each record pairs a command id with an image id: a registered image, a separator, an image id
  // nobody has registered, and 0 for no image of its own.
  const ToolBarButtonRecord records[] = {{kA, 71}, {0, 0}, {kB, 99}, {kC, 0}};
  CToolBarWrapper bar;
  ASSERT_TRUE(bar.CreateBar(&frame_, 200, u"Views", 4, records));
  EXPECT_EQ(bar.GetWindowText(), u"Views");
  EXPECT_EQ(bar.GetBarName(), u"Views");
  EXPECT_EQ(bar.GetBarStyle() & mfc::CBRS_TOP, mfc::CBRS_TOP);
  ASSERT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetButton(0)->m_iImage, second);
  EXPECT_EQ(bar.GetButton(2)->m_iImage, 0) << "an image id not registered yet binds to index 0";
  // Creating the bar, or this lookup at the latest, has entered id 99 as 0.
  EXPECT_EQ(GetCachedImage(99), 0);
  EXPECT_EQ(bar.GetButton(3)->m_iImage, 5) << "image id 0 keeps the framework's image";
  // Image id 0 must leave no entry behind, or it would override the image 5 set for the command.
  EXPECT_EQ(bar.GetCommandImages().count(kC), 0u);
  // The binding also reaches the static command table, beyond this one bar.
  EXPECT_EQ(CMFCToolBar::GetDefaultCommandImage(kA), second);

  // Restoring has to rebuild all four entries, the separator included, and bind the images again.
  // Emptying the bar first makes sure that the old buttons cannot satisfy the checks.
  bar.RemoveAllButtons();
  EXPECT_TRUE(bar.RestoreOriginalState());
  ASSERT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetButton(0)->m_iImage, second);
}

TEST_F(ToolBarWrapperTest, GridPlacesButtonsByColumnsSeparatorsAndSizes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> ids;  // kF is a slider button (six buttons wide)
    std::vector<CRect> places;  // of the visible buttons, in order
    CSize size;
  };
  // Serves both as the expected rectangle of a hidden button and as the mark by which the loop
  // knows that the button should be hidden.
  const CRect hidden(0, 1, 0, 1);
  // Rows start at y = 1 and are 22 high, so two rows end at 1 + 2 * 22 = 45. The width is 3 * 23 =
  // 69 even with only two buttons in a row, and it stays 69 when the slider reaches to 6 * 23 =
  // 138. A separator between rows spans the 69 pixels and adds 8, so the row after it starts at 45
  // + 8 = 53.
  const std::vector<Case> cases = {
      {"three columns of equal buttons",
       {kA, kB, kC, kD, kE},
       {{0, 1, 23, 23}, {23, 1, 46, 23}, {46, 1, 69, 23}, {0, 23, 23, 45}, {23, 23, 46, 45}},
       {69, 45}},
      {"a leading separator takes no place",
       {0, kA, kB},
       {hidden, {0, 1, 23, 23}, {23, 1, 46, 23}},
       {69, 23}},
      {"a separator after the first row is a row of its own",
       {kA, kB, kC, kD, 0, kE},
       {{0, 1, 23, 23}, {23, 1, 46, 23}, {46, 1, 69, 23}, {0, 23, 23, 45}, {0, 45, 69, 53}, {0, 53, 23, 75}},
       {69, 75}},
      {"a size change starts a row",
       {kA, kF, kB},
       {{0, 1, 23, 23}, {0, 23, 138, 45}, {0, 45, 23, 67}},
       {69, 67}},
  };
  for (const Case& c : cases) {
    CToolBarWrapper bar;
    std::vector<ToolBarButtonRecord> records;
    for (uint32_t id : c.ids) records.push_back({id, 0});
    ASSERT_TRUE(bar.CreateBar(&frame_, 201, u"Grid", static_cast<uint32_t>(records.size()), records.data()));
    CToolBarGradientSliderButton slider(kF);
    // Comes before SetColumns, because the layout depends on the wider button. Its result is not
    // checked, as three of the cases have no kF to replace.
    bar.ReplaceButton(kF, slider);
    bar.SetColumns(3);
    // Fatal, since the loop below would otherwise ask for buttons that do not exist.
    ASSERT_EQ(static_cast<size_t>(bar.GetCount()), c.places.size()) << c.name;
    for (size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(bar.GetButton(int(i))->Rect(), c.places[i]) << c.name << " #" << i;
      EXPECT_EQ(bar.GetButton(int(i))->IsHidden(), c.places[i] == hidden) << c.name << " #" << i;
    }
    EXPECT_EQ(bar.CalcSize(false), c.size) << c.name;
    // The window itself must have taken the calculated size, not just report it.
    CRect window;
    bar.GetClientRect(&window);
    EXPECT_EQ(CSize(window.Width(), window.Height()), c.size) << c.name;
  }
}

TEST_F(ToolBarWrapperTest, WhetherABarIsShownTravelsWithTheStoredState) {
  const ToolBarButtonRecord records[] = {{kA, 0}, {kB, 0}};
  // Supplies the profile that the bars save to and load from, and lets the test read and write the
  // same entries directly.
  mfc::CWinApp app(u"ToolBarWrapperTest");
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    CToolBarWrapper bar;
    ASSERT_TRUE(bar.CreateBar(&frame_, 204, u"Views", 2, records));
    bar.ShowBar(shown);
    ASSERT_TRUE(bar.SaveState(u"Toolbars"));
    // The section is made from the name given to SaveState and the bar's id. The default of -1
    // tells a missing entry from a stored 0.
    EXPECT_EQ(app.GetProfileInt(u"Toolbars-ToolBar-204", u"Visible", -1), shown ? 1 : 0);

    CToolBarWrapper restored;
    ASSERT_TRUE(restored.CreateBar(&frame_, 204, u"Views", 2, records));
    // Starts from the opposite of the stored value, so a LoadState that did nothing would fail in
    // both rounds.
    restored.ShowBar(!shown);
    ASSERT_TRUE(restored.LoadState(u"Toolbars"));
    EXPECT_EQ(restored.IsWindowVisible(), shown);
  }
  // Buttons that cannot be read still leave the bar shown or hidden as stored.
  app.WriteProfileString(u"Toolbars-ToolBar-205", u"Buttons", u"not hex");
  app.WriteProfileInt(u"Toolbars-ToolBar-205", u"Visible", 0);
  CToolBarWrapper damaged;
  ASSERT_TRUE(damaged.CreateBar(&frame_, 205, u"Styles", 2, records));
  // The load reports failure and the bar keeps its two buttons, yet the stored visibility is
  // applied.
  EXPECT_FALSE(damaged.LoadState(u"Toolbars"));
  EXPECT_FALSE(damaged.IsWindowVisible());
  EXPECT_EQ(damaged.GetCount(), 2);
}

TEST_F(ToolBarWrapperTest, ColumnsTravelWithTheStoredStateAndTheNameStays) {
  const ToolBarButtonRecord records[] = {{kA, 0}, {kB, 0}, {kC, 0}, {kD, 0}, {kE, 0}, {kG, 0}};
  CToolBarWrapper bar;
  ASSERT_TRUE(bar.CreateBar(&frame_, 202, u"Shadows", 6, records));
  bar.SetColumns(3);
  mfc::CWinApp app(u"ToolBarWrapperTest");
  ASSERT_TRUE(bar.SaveState(u"Toolbars"));

  CToolBarWrapper restored;
  ASSERT_TRUE(restored.CreateBar(&frame_, 202, u"Shadows", 6, records));
  // A new bar has 0 columns, so the 3 found later can only come from the stored state.
  EXPECT_EQ(restored.GetColumns(), 0);
  ASSERT_TRUE(restored.LoadState(u"Toolbars"));
  EXPECT_EQ(restored.GetWindowText(), u"Shadows") << "the loaded state does not rename the bar";
  EXPECT_EQ(restored.GetColumns(), 3);
  // The fourth button opens the second row, which shows that loading also lays the buttons out
  // again.
  EXPECT_EQ(restored.GetButton(3)->Rect(), CRect(0, 23, 23, 45)) << "three buttons per row after loading";

  // A state cut after the framework's part: the columns stay as they were.
  mfc::CMemFile file;
  {
    mfc::CArchive archive(&file, mfc::CArchive::store);
    // The qualified call skips the wrapper's override and writes the base class part alone, so the
    // archive ends where the column count would follow.
    static_cast<CMFCToolBar&>(bar).CMFCToolBar::Serialize(archive);
    archive.Close();
  }
  // Storing left the position at the end; loading has to start from the beginning.
  file.Seek(0, mfc::CFile::begin);
  CToolBarWrapper cut;
  ASSERT_TRUE(cut.CreateBar(&frame_, 203, u"Cut", 6, records));
  // Neither the 0 of a new bar nor the 3 of the bar that was stored, so a kept value can be told
  // from both.
  cut.SetColumns(2);
  {
    mfc::CArchive archive(&file, mfc::CArchive::load);
    EXPECT_NO_THROW(cut.Serialize(archive));
  }
  EXPECT_EQ(cut.GetColumns(), 2);
  EXPECT_EQ(cut.GetCount(), 6);
}

}  // namespace
}  // namespace mirova::controls

/*
 * Checks the SVG buttons at three levels: the picture size as plain arithmetic, the frame choice
 * as a full truth table, and real button windows painted into a pixel surface. The window tests
 * share a fixture that writes a half green, half clear icon to a scratch folder and makes that the
 * support folder before a button loads it. Hover is produced by mouse messages injected through
 * the recording backend, and single pixels at the edges and in the middle then show which frame
 * and face were painted.
 */
#include "viewer/app/svg_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/utils/image/image_rep.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"

namespace {

namespace fs = std::filesystem;
using mirova::controls::testing::PixelSurface;
using mirova::mfc::CRect;
using mirova::mfc::RecordingBackend;
using mirova::utils::mirova_ustring;

TEST(SvgButtonTest, ASquareButtonGetsASquarePicture) {
  // A square picture takes the shorter side, so 40 x 24 gives 24 x 24. Without the square flag the
  // button's size is used unchanged.
  const SvgButtonPictureSize square = GetSvgButtonPictureSize(40, 24, true);
  EXPECT_EQ(square.width, 24);
  EXPECT_EQ(square.height, 24);
  const SvgButtonPictureSize plain = GetSvgButtonPictureSize(40, 24, false);
  EXPECT_EQ(plain.width, 40);
  EXPECT_EQ(plain.height, 24);
}

TEST(SvgButtonTest, FlatButtonFrames) {
  using F = FlatButtonFrame;
  struct Case {
    FlatButtonState state;  // flat, checked, hot tracking, hovered, always framed
    F frame;
  };
  // All 32 combinations of the five flags. Checked decides first: sunken with hot tracking, no
  // frame without it. An unchecked button that isn't flat is raised, or single colour when always
  // framed, whatever the hover. An unchecked flat button is raised when hovered with hot tracking
  // on; otherwise it has no frame, or a single colour one when always framed.
  const Case cases[] = {
      {{true, false, true, false, false}, F::kNone},
      {{true, false, true, false, true}, F::kSingleColor},
      {{true, false, true, true, false}, F::kRaised},
      {{true, false, true, true, true}, F::kRaised},
      {{true, false, false, false, false}, F::kNone},
      {{true, false, false, false, true}, F::kSingleColor},
      {{true, false, false, true, false}, F::kNone},
      {{true, false, false, true, true}, F::kSingleColor},
      {{true, true, true, false, false}, F::kSunken},
      {{true, true, true, false, true}, F::kSunken},
      {{true, true, true, true, false}, F::kSunken},
      {{true, true, true, true, true}, F::kSunken},
      {{true, true, false, false, false}, F::kNone},
      {{true, true, false, false, true}, F::kNone},
      {{true, true, false, true, false}, F::kNone},
      {{true, true, false, true, true}, F::kNone},
      {{false, false, true, false, false}, F::kRaised},
      {{false, false, true, false, true}, F::kSingleColor},
      {{false, false, true, true, false}, F::kRaised},
      {{false, false, true, true, true}, F::kSingleColor},
      {{false, false, false, false, false}, F::kRaised},
      {{false, false, false, false, true}, F::kSingleColor},
      {{false, false, false, true, false}, F::kRaised},
      {{false, false, false, true, true}, F::kSingleColor},
      {{false, true, true, false, false}, F::kSunken},
      {{false, true, true, false, true}, F::kSunken},
      {{false, true, true, true, false}, F::kSunken},
      {{false, true, true, true, true}, F::kSunken},
      {{false, true, false, false, false}, F::kNone},
      {{false, true, false, false, true}, F::kNone},
      {{false, true, false, true, false}, F::kNone},
      {{false, true, false, true, true}, F::kNone},
  };
  for (const Case& c : cases) {
    const FlatButtonState& s = c.state;
    SCOPED_TRACE(::testing::Message() << "flat " << s.flat << " checked " << s.checked << " hot " << s.hotTracking
                                      << " hovered " << s.hovered << " framed " << s.alwaysFramed);
    EXPECT_EQ(ChooseFlatButtonFrame(s), c.frame);
  }
}

// Buttons in a window on the recording backend, icons from a scratch image folder.
class SvgButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Images");
    // Green on the left half, clear on the right.
    ASSERT_TRUE(mirova::testing::WriteFile(
        dir_ / "Images" / "half.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="8" height="16" fill="#00ff00"/></svg>)"));
    // The support folder is set for the whole process, which is why TearDown has to set it back.
    mirova::utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
    ASSERT_TRUE(parent_.Create(u"Panel", mirova::mfc::WS_OVERLAPPEDWINDOW, {0, 0, 200, 100}, nullptr, 0));
  }
  void TearDown() override { mirova::utils::SetSupportFolder({}); }
  // Counts how often mouse tracking was requested for this window. Whole log entries are compared,
  // so window 1 doesn't pick up "track 12".
  int Tracks(const mirova::mfc::CWnd& window) const {
    const std::string track = "track " + std::to_string(RecordingBackend::Number(window.m_hWnd));
    return static_cast<int>(std::count(backend_.Log().begin(), backend_.Log().end(), track));
  }

  // Members are destroyed in reverse order: the parent window goes first, while the backend it was
  // created on still exists, and the scratch folder goes last.
  mirova::testing::TempDir dir_;
  RecordingBackend backend_;
  mirova::mfc::CWnd parent_;
};

TEST_F(SvgButtonsTest, ThePictureIsRenderedAtTheButtonsSizeOnTheFace) {
  CSVGButton button;
  ASSERT_TRUE(button.Create(u"", mirova::mfc::WS_CHILD | mirova::mfc::WS_VISIBLE, CRect(0, 0, 40, 24), &parent_, 5));
  EXPECT_FALSE(button.m_bDrawFocus);
  EXPECT_TRUE(button.IsFullTextTooltipEnabled());
  // Square mode is chosen before the icon is loaded, so the picture is rendered at 24 x 24 for the
  // 40 x 24 button.
  button.SetSquareImage(true);
  ASSERT_TRUE(button.SetSvgImage(u"half.svg"));
  const mirova::imageutils::ImageRep* picture = button.GetImage();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetWidth(), 24);
  EXPECT_EQ(picture->GetHeight(), 24);

  const mirova::mfc::COLORREF face = mirova::mfc::GetButtonColors().face;
  PixelSurface surface(40, 24);
  mirova::mfc::CDC dc = surface.Dc(&button);
  button.Paint(&dc);
  // The picture is centred: (40 - 24) / 2 = 8. It covers columns 8 to 31, green up to 19 and clear
  // from 20, so 10 is green, 25 is clear and 34 lies beside the picture.
  EXPECT_EQ(surface.At(10, 12), 0x00FF00u);  // the picture sits at (8, 0)
  EXPECT_EQ(surface.At(25, 12), face) << "the clear half was blended into the face";
  EXPECT_EQ(surface.At(34, 12), face);

  // A missing icon keeps the picture there is.
  EXPECT_FALSE(button.SetSvgImage(u"missing.svg"));
  // The pointer is compared, not the pixels: a failed load must leave the very same image object
  // in place.
  EXPECT_EQ(button.GetImage(), picture);
  // Another background colour goes into the picture.
  button.SetSquareImage(false);
  ASSERT_TRUE(button.SetSvgImage(u"half.svg", mirova::utils::CColor(0, 0, 255, 255)));
  EXPECT_EQ(button.GetImage()->GetWidth(), 40);
  // Column 30 isn't covered by the green part, so the opaque blue background shows there.
  EXPECT_EQ(button.GetImage()->GetPixelColor(30, 12), mirova::utils::CColor(0, 0, 255, 255));
}

TEST_F(SvgButtonsTest, AFlatButtonFramesByHoverAndCheckAndTakesTheHoverFace) {
  CSVGFlatButton button;
  ASSERT_TRUE(button.Create(u"", mirova::mfc::WS_CHILD | mirova::mfc::WS_VISIBLE, CRect(0, 0, 24, 24), &parent_, 6));
  button.SetHoverFace(true);
  const mirova::mfc::ButtonColors& colors = mirova::mfc::GetButtonColors();
  PixelSurface surface(24, 24);
  mirova::mfc::CDC dc = surface.Dc(&button);
  button.Paint(&dc);
  EXPECT_EQ(surface.At(0, 12), colors.face) << "flat and not hovered: no frame";

  backend_.InjectMouse(button.m_hWnd, mirova::mfc::WM_MOUSEMOVE, {5, 5}, 0);
  // The second move arrives while the button is already hovered and must not request tracking
  // again, hence the single log entry expected below.
  backend_.InjectMouse(button.m_hWnd, mirova::mfc::WM_MOUSEMOVE, {6, 5}, 0);
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(Tracks(button), 1);
  EXPECT_EQ(button.GetFaceColor(), colors.hover);
  button.Paint(&dc);
  // Raised frame: highlight on the left edge column 0, shadow on the right edge column 23. The
  // middle pixel shows that the hover face was painted too.
  EXPECT_EQ(surface.At(0, 12), colors.highlight);
  EXPECT_EQ(surface.At(23, 12), colors.shadow);
  EXPECT_EQ(surface.At(12, 12), colors.hover);

  backend_.InjectMouseLeave(button.m_hWnd);
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(button.GetFaceColor(), colors.face);

  button.SetChecked(true);
  EXPECT_TRUE(button.IsChecked());
  button.Paint(&dc);
  // Sunken swaps the two edge colours of the raised frame. The mouse has left by now, so the frame
  // comes from the check alone.
  EXPECT_EQ(surface.At(0, 12), colors.shadow);
  EXPECT_EQ(surface.At(23, 12), colors.highlight);
  button.SetAlwaysFramed(true);
  button.SetChecked(false);
  button.Paint(&dc);
  // Unchecked, not hovered and always framed is the single colour case of the table, so both edges
  // have the shadow colour.
  EXPECT_EQ(surface.At(0, 12), colors.shadow);
  EXPECT_EQ(surface.At(23, 12), colors.shadow);
}

}  // namespace

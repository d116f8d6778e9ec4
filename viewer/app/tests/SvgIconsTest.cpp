/*
 * Tests how toolbar icons are found, rendered and scaled down. Icon names are resolved against the
 * current image folder, which is the support folder's "Images" unless a feature switch allows an
 * alternate one, and the first fixture test walks through that change step by step, so its order
 * matters. The other tests cover blending into a background, thumbnail sizes with their null
 * inputs, and a pixel comparison with an external SVG renderer at two resolutions.
 */
#include "viewer/app/svg_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/utils/feature_switches.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/support_files.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"

namespace {

namespace fs = std::filesystem;
using mirova::imageutils::ImageRep;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// A green square filling its picture.
constexpr const char* kGreenSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#00ff00"/></svg>)";

void SetAlternateFolderSwitch(bool on) {
  const std::set<std::string> names = {"UseAlternateImageFolder"};
  // Switching off passes the name with a leading "!" instead of leaving it out, so the switch is
  // turned off explicitly.
  FeatureSwitches::Enable(on ? names : std::set<std::string>{"!UseAlternateImageFolder"}, names);
}

// Support files from a scratch folder with an "Images" folder holding one icon.
class SvgIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Images");
    ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_open.svg", kGreenSquare));
    mirova::utils::SetSupportFolder(mirova_ustring(dir_.path().string()));
  }
  void TearDown() override {
    mirova::utils::SetSupportFolder({});
    // The switch is process-wide like the support folder, so both are put back, even when a test
    // stops at a failed assertion.
    SetAlternateFolderSwitch(false);
  }

  mirova::testing::TempDir dir_;
  mirova::testing::TempDir alternate_;
};

TEST_F(SvgIconsTest, TheAlternateImageFolder) {
  mirova::mfc::RecordingBackend backend;
  const mirova_ustring alternate(alternate_.path().string());

  // With the switch off the call is ignored without a message, and the folder stays the default.
  SetAlternateImageFolder(alternate);  // the switch is off
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(GetImageFolder(), u"Images/");

  SetAlternateFolderSwitch(true);
  // A folder that doesn't exist is reported and then dropped: the message box appears, but
  // GetImageFolder still gives the default.
  SetAlternateImageFolder(alternate + u"/missing");
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  const mirova_ustring shown = mirova_ustring(fs::path(alternate_.path() / "missing").string());
  std::string expectedShown = shown.ToUtf8();
  // The message shows the path with backslashes, so the expected text is converted too:
  // "/a/missing" becomes "\a\missing".
  for (char& c : expectedShown) c = c == '/' ? '\\' : c;
  EXPECT_EQ(backend.MessageBoxes()[0].text.ToUtf8(),
            "Alternate Image Path:\n\t '" + expectedShown + "'\n\n\n NOT FOUND!\n");
  EXPECT_EQ(backend.MessageBoxes()[0].type & mirova::mfc::MB_ICONMASK, mirova::mfc::MB_ICONINFORMATION);
  EXPECT_EQ(GetImageFolder(), u"Images/");
  ImageRep image;
  EXPECT_TRUE(LoadSvgIcon(u"tb_open.svg", 8, 8, image));
  // In the default folder a missing icon is a plain failure. The alternate folder below behaves
  // differently and returns true with a placeholder.
  EXPECT_FALSE(LoadSvgIcon(u"tb_missing.svg", 8, 8, image));

  ASSERT_TRUE(mirova::testing::WriteFile(alternate_ / "tb_new.svg", kGreenSquare));
  SetAlternateImageFolder(alternate);
  // The backend keeps all message boxes, so the count is cumulative: the first is the "NOT FOUND"
  // one, the second reports the accepted folder.
  ASSERT_EQ(backend.MessageBoxes().size(), 2u);
  std::string expectedFolder = alternate.ToUtf8();
  for (char& c : expectedFolder) c = c == '/' ? '\\' : c;
  EXPECT_EQ(backend.MessageBoxes()[1].text.ToUtf8(), "Using Alternate Image Path:\n\t " + expectedFolder + "\n");
  EXPECT_EQ(GetImageFolder(), alternate);
  // Icons now come from there; missing ones are magenta squares.
  ASSERT_TRUE(LoadSvgIcon(u"tb_new.svg", 8, 8, image));
  EXPECT_EQ(image.GetPixelColor(4, 4), CColor(0, 255, 0, 255));
  // This icon exists in "Images" but not in the alternate folder, so there is no fallback between
  // the two. The placeholder still gets the requested 6 x 4 size.
  ASSERT_TRUE(LoadSvgIcon(u"tb_open.svg", 6, 4, image));
  EXPECT_EQ(image.GetWidth(), 6);
  EXPECT_EQ(image.GetPixelColor(0, 0), kMissingIconColor);
  // The cursors never get magenta.
  EXPECT_FALSE(LoadSvgCursorImage(u"tb_open.svg", 8, 8, 96, image));
}

TEST_F(SvgIconsTest, RenderingIntoABackground) {
  ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "Images" / "tb_half.svg",
                                         R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                                         R"(<rect width="4" height="4" fill="#ff0000" fill-opacity="0.5"/></svg>)"));
  ImageRep image;
  // Without an image to render into the call fails, even though the icon exists.
  EXPECT_FALSE(RenderSvgIcon(u"tb_half.svg", 4, 4, nullptr, CColor()));
  ASSERT_TRUE(RenderSvgIcon(u"tb_half.svg", 4, 4, &image, CColor()));
  // The default background leaves the icon translucent: half of 255 is about 128. The tolerance of
  // 2 allows for rounding.
  EXPECT_NEAR(image.GetPixelColor(2, 2).GetAlpha(), 128, 2);
  ASSERT_TRUE(RenderSvgIcon(u"tb_half.svg", 4, 4, &image, CColor(0, 0, 255, 255)));
  const CColor blended = image.GetPixelColor(2, 2);
  // Over opaque blue the half covered pixel is mixed: red 255 * 0.5 is about 128, and blue keeps
  // the remaining 127.
  EXPECT_NEAR(blended.GetRed(), 128, 2);
  EXPECT_NEAR(blended.GetBlue(), 127, 2);
  // RenderSvgFile takes a full path instead of an icon name, and both an empty path and a missing
  // file make it return false.
  EXPECT_FALSE(RenderSvgFile(u"", 4, 4, 96, image));
  EXPECT_FALSE(RenderSvgFile(mirova_ustring((dir_ / "none.svg").string()), 4, 4, 96, image));
  EXPECT_TRUE(RenderSvgFile(mirova_ustring((dir_ / "Images" / "tb_half.svg").string()), 4, 4, 96, image));
}

TEST(ThumbnailTest, FitsInto256) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
  // The longer side is brought down to 256 and the other follows in proportion: 1024 x 512 is
  // divided by 4, and 300 x 299 gives 299 * 256 / 300 = 255.1, so 255. Images that already fit,
  // such as 100 x 50, are not enlarged.
  const Case cases[] = {{1024, 512, 256, 128}, {512, 1024, 128, 256}, {100, 50, 100, 50},
                        {300, 299, 256, 255}, {256, 256, 256, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ImageRep image;
    image.Create(c.width, c.height, ImageRep::kRGB);
    const auto thumbnail = MakeImageThumbnail(&image, true);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetWidth(), c.expectedWidth);
    EXPECT_EQ(thumbnail->GetHeight(), c.expectedHeight);
    // The source was created as RGB, so the alpha channel is added by the thumbnail code.
    EXPECT_TRUE(thumbnail->IsRGBA());
  }
  EXPECT_EQ(MakeImageThumbnail(nullptr, true), nullptr);
  EXPECT_EQ(MakeDibThumbnail(nullptr), nullptr);
}

// Our rendering at a DPI against rsvg-convert's of the same file: sizes in
// inches make the DPI count. Colours are compared premultiplied, where
// rounding of faint edge pixels cannot stand out.
TEST(SvgRenderingTest, MatchesRsvgConvertAtEachDpi) {
  if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no rsvg-convert";
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string svg = *mirova::testing::ReadFile(fs::path(source) / "viewer/app/data/Images/tb_shaded.svg");
  const std::string pixels = "width=\"24\" height=\"24\"";
  // Checked first because replace throws when the text isn't found, which would hide the real
  // cause: an icon file whose size attributes have changed.
  ASSERT_NE(svg.find(pixels), std::string::npos);
  svg.replace(svg.find(pixels), pixels.size(), "width=\"0.25in\" height=\"0.25in\"");
  mirova::testing::TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "icon.svg", svg));
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    // A quarter of an inch in pixels: 96 / 4 = 24 and 144 / 4 = 36. If the DPI were ignored, the
    // two runs couldn't both match.
    const int size = dpi / 4;
    const std::string png = (dir / ("icon" + std::to_string(dpi) + ".png")).string();
    const std::string command = "rsvg-convert --dpi-x " + std::to_string(dpi) + " --dpi-y " + std::to_string(dpi) +
                                " -o '" + png + "' '" + (dir / "icon.svg").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ImageRep expected;
    ASSERT_TRUE(expected.LoadFromFile(mirova_ustring(png)));
    ASSERT_EQ(expected.GetWidth(), size);
    ImageRep actual;
    ASSERT_TRUE(RenderSvgFile(mirova_ustring((dir / "icon.svg").string()), size, size, dpi, actual));
    int worst = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const CColor a = actual.GetPixelColor(x, y);
        const CColor e = expected.GetPixelColor(x, y);
        // Scaling by alpha weighs a colour by how visible it is. At alpha 3, reds of 200 and 255
        // become 2 and 3, a difference of 1 instead of 55.
        const auto premultiplied = [](int channel, int alpha) { return channel * alpha / 255; };
        // Keeps the largest difference found in a single channel of any pixel, alpha included, so
        // one bad pixel can't be averaged away.
        worst = std::max({worst, std::abs(a.GetAlpha() - e.GetAlpha()),
                          std::abs(premultiplied(a.GetRed(), a.GetAlpha()) - premultiplied(e.GetRed(), e.GetAlpha())),
                          std::abs(premultiplied(a.GetGreen(), a.GetAlpha()) -
                                   premultiplied(e.GetGreen(), e.GetAlpha())),
                          std::abs(premultiplied(a.GetBlue(), a.GetAlpha()) - premultiplied(e.GetBlue(), e.GetAlpha()))});
      }
    }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace

#include "viewer/app/svg_icons.h"

#include <gtest/gtest.h>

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
    SetAlternateFolderSwitch(false);
  }

  mirova::testing::TempDir dir_;
  mirova::testing::TempDir alternate_;
};

TEST_F(SvgIconsTest, TheAlternateImageFolder) {
  mirova::mfc::RecordingBackend backend;
  const mirova_ustring alternate(alternate_.path().string());

  SetAlternateImageFolder(alternate);  // the switch is off
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(GetImageFolder(), u"Images/");

  SetAlternateFolderSwitch(true);
  SetAlternateImageFolder(alternate + u"/missing");
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  const mirova_ustring shown = mirova_ustring(fs::path(alternate_.path() / "missing").string());
  std::string expectedShown = shown.ToUtf8();
  for (char& c : expectedShown) c = c == '/' ? '\\' : c;
  EXPECT_EQ(backend.MessageBoxes()[0].text.ToUtf8(),
            "Alternate Image Path:\n\t '" + expectedShown + "'\n\n\n NOT FOUND!\n");
  EXPECT_EQ(backend.MessageBoxes()[0].type & mirova::mfc::MB_ICONMASK, mirova::mfc::MB_ICONINFORMATION);
  EXPECT_EQ(GetImageFolder(), u"Images/");
  ImageRep image;
  EXPECT_TRUE(LoadSvgIcon(u"tb_open.svg", 8, 8, image));
  EXPECT_FALSE(LoadSvgIcon(u"tb_missing.svg", 8, 8, image));

  ASSERT_TRUE(mirova::testing::WriteFile(alternate_ / "tb_new.svg", kGreenSquare));
  SetAlternateImageFolder(alternate);
  ASSERT_EQ(backend.MessageBoxes().size(), 2u);
  std::string expectedFolder = alternate.ToUtf8();
  for (char& c : expectedFolder) c = c == '/' ? '\\' : c;
  EXPECT_EQ(backend.MessageBoxes()[1].text.ToUtf8(), "Using Alternate Image Path:\n\t " + expectedFolder + "\n");
  EXPECT_EQ(GetImageFolder(), alternate);
  // Icons now come from there; missing ones are magenta squares.
  ASSERT_TRUE(LoadSvgIcon(u"tb_new.svg", 8, 8, image));
  EXPECT_EQ(image.GetPixelColor(4, 4), CColor(0, 255, 0, 255));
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
  EXPECT_FALSE(RenderSvgIcon(u"tb_half.svg", 4, 4, nullptr, CColor()));
  ASSERT_TRUE(RenderSvgIcon(u"tb_half.svg", 4, 4, &image, CColor()));
  EXPECT_NEAR(image.GetPixelColor(2, 2).GetAlpha(), 128, 2);
  ASSERT_TRUE(RenderSvgIcon(u"tb_half.svg", 4, 4, &image, CColor(0, 0, 255, 255)));
  const CColor blended = image.GetPixelColor(2, 2);
  EXPECT_NEAR(blended.GetRed(), 128, 2);
  EXPECT_NEAR(blended.GetBlue(), 127, 2);
  EXPECT_FALSE(RenderSvgFile(u"", 4, 4, 96, image));
  EXPECT_FALSE(RenderSvgFile(mirova_ustring((dir_ / "none.svg").string()), 4, 4, 96, image));
  EXPECT_TRUE(RenderSvgFile(mirova_ustring((dir_ / "Images" / "tb_half.svg").string()), 4, 4, 96, image));
}

TEST(ThumbnailTest, FitsInto256) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  };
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
    EXPECT_TRUE(thumbnail->IsRGBA());
  }
  EXPECT_EQ(MakeImageThumbnail(nullptr, true), nullptr);
  EXPECT_EQ(MakeDibThumbnail(nullptr), nullptr);
}

}  // namespace

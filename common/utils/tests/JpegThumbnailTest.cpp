/*
 * Decodes generated pictures into thumbnails and compares sizes, pixel types and colours with
 * known results. Two routes are covered: the direct JPEG decoder, which shrinks while decoding,
 * and the general loader, which also takes other formats. Both report the size of the picture
 * content through their last two arguments, while the image itself may be larger because of
 * padding. The picture files are made once and shared by all the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/utils/color.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/tests/ImageFixtures.h"
#include "testsupport/TestSupport.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// The folder and its pictures are made before the first test and live in static members, because
// the suite-wide functions have no test object. SetUp stops each test early if the pictures could
// not be made.
class JpegThumbnailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new mirova::testing::TempDir;
    ready_ = testing::MakeImageFixtures(folder_->path());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ready_) << "the Pillow fixtures could not be made"; }

  static std::filesystem::path File(const std::string& name) { return *folder_ / name; }
  // Returns void because ASSERT_TRUE needs that. A failed load ends this helper only, not the test
  // that called it.
  static void Load(ImageBuffer& buffer, const std::string& name) {
    ASSERT_TRUE(buffer.LoadFromFile(mirova_ustring(File(name).string()))) << name;
  }

  static inline mirova::testing::TempDir* folder_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(JpegThumbnailTest, EighthScaleMatchesDjpeg) {
  ImageBuffer buffer;
  Load(buffer, "photo.jpg");
  ImageRep thumbnail;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(thumbnail.LoadThumbnail(buffer, 200, 100, true, width, height));
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(thumbnail.GetWidth(), 200);
  EXPECT_TRUE(thumbnail.IsRGBA());
  // The picture is 1600 by 800, so one eighth is exactly 200 by 100 and no further scaling blurs
  // the comparison. The allowed difference is 0: each byte must match the output of djpeg.
  const std::string expected = testing::Djpeg(File("photo.jpg"), {"-scale", "1/8"});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(testing::MaxByteDifference(testing::ImageRgba(thumbnail), expected), 0);
}

TEST_F(JpegThumbnailTest, DirectDecoderScalesAndPads) {
  ImageBuffer buffer;
  Load(buffer, "photo.jpg");
  struct Case {
    int32_t width, height;
    bool padding;
    int32_t contentWidth, contentHeight, canvasWidth, canvasHeight;
  };
  // The decoder picks a scale that fits the box: for 400 by 400, one half would give a width of
  // 800, so one quarter is used. Below one eighth it cannot go, which is why the 150 wide box
  // still yields 200.
  const Case cases[] = {
      {400, 400, true, 400, 200, 400, 400},    // ¼ scale, padded below
      {400, 400, false, 400, 200, 400, 200},
      {150, 100, true, 200, 100, 200, 100},    // ⅛ is the smallest scale: too wide, no padding
      {0, 0, true, 1600, 800, 1600, 800},      // no box: full size
      {1600, 800, true, 1600, 800, 1600, 800},
  };
  for (const Case& c : cases) {
    ImageRep image;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(image.DecodeJpeg(buffer.GetData(), buffer.GetLength(), c.width, c.height, c.padding, false, width,
                                 height));
    EXPECT_EQ(width, c.contentWidth);
    EXPECT_EQ(height, c.contentHeight);
    EXPECT_EQ(image.GetWidth(), c.canvasWidth);
    EXPECT_EQ(image.GetHeight(), c.canvasHeight);
    EXPECT_TRUE(image.IsRGB());
    // Looks at the first row below the content, which must be opaque black.
    if (c.canvasHeight > c.contentHeight) {
      EXPECT_EQ(image.GetPixelColor(5, c.contentHeight).GetPacked(), 0xFF000000u);
    }
  }

  ImageRep image;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(image.DecodeJpegFile(mirova_ustring(File("photo.jpg").string()), 200, 100, false, true, width, height));
  EXPECT_EQ(image.GetWidth(), 200);
  EXPECT_FALSE(image.DecodeJpegFile(u"/no/such/file.jpg", 200, 100, false, true, width, height));
}

TEST_F(JpegThumbnailTest, GreyAndFourComponentPictures) {
  ImageBuffer grey;
  Load(grey, "grey.jpg");
  ImageRep image;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(image.DecodeJpeg(grey.GetData(), grey.GetLength(), 0, 0, false, false, width, height));
  EXPECT_TRUE(image.IsGrey());
  // JPEG is lossy, so the grey level may be off by one.
  EXPECT_NEAR(image.GetPixelColor(3, 3).GetRed(), 90, 1);
  ASSERT_TRUE(image.LoadThumbnail(grey, 64, 64, false, width, height));
  EXPECT_TRUE(image.IsGrey());  // the direct decoder's own pixel type
  EXPECT_EQ(image.GetWidth(), 64);
  EXPECT_EQ(height, 32);

  // The direct decoder takes only one or three components; the general
  // path decodes the rest.
  ImageBuffer cmyk;
  Load(cmyk, "cmyk.jpg");
  // The image still holds the grey thumbnail here, so the next check shows that a failed decode
  // drops the earlier picture as well.
  EXPECT_FALSE(image.DecodeJpeg(cmyk.GetData(), cmyk.GetLength(), 0, 0, false, false, width, height));
  EXPECT_FALSE(image.IsValid());
  ASSERT_TRUE(image.LoadThumbnail(cmyk, 64, 64, true, width, height));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 16);
}

TEST_F(JpegThumbnailTest, OtherFormatsAreFittedIntoTheTopLeftCorner) {
  ImageBuffer buffer;
  Load(buffer, "wide.png");
  ImageRep image;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(image.LoadThumbnail(buffer, 100, 100, false, width, height));
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 50);
  EXPECT_EQ(image.GetWidth(), 100);
  EXPECT_EQ(image.GetHeight(), 100);
  EXPECT_TRUE(image.IsRGB());
  EXPECT_LT(image.GetPixelColor(50, 0).GetGreen(), 30);  // the top rows, not the bottom ones
  // Row 49 is the last row of the content and row 50 the first of the padding. Without an alpha
  // channel the padding is opaque black.
  EXPECT_GT(image.GetPixelColor(50, 49).GetGreen(), 200);
  EXPECT_EQ(image.GetPixelColor(50, 50), CColor(0, 0, 0, 255));
  EXPECT_EQ(image.GetPixelColor(99, 99), CColor(0, 0, 0, 255));

  ImageBuffer small;
  Load(small, "clear.png");
  ASSERT_TRUE(image.LoadThumbnail(small, 10, 10, true, width, height));
  EXPECT_EQ(width, 4);
  // The small picture is not enlarged: column 3 is its last. Its colour survives although its
  // alpha is 0, while the padding from column 4 on is zero throughout.
  EXPECT_EQ(image.GetPixelColor(3, 2), CColor(10, 20, 30, 0));
  EXPECT_EQ(image.GetPixelColor(4, 2).GetPacked(), 0u);
}

TEST_F(JpegThumbnailTest, DamagedJpegFailsCleanly) {
  const std::string bytes = mirova::testing::ReadFile(File("photo.jpg")).value_or("");
  ASSERT_FALSE(bytes.empty());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string scrambled = bytes;
  // Starts at 2 to keep the two bytes of the start marker, then overwrites every fifth byte of the
  // first 600, so that decoding begins and meets nonsense in the header.
  for (size_t k = 2; k < 600 && k < scrambled.size(); k += 5) scrambled[k] = static_cast<char>(k);
  const Case cases[] = {
      {"start marker only", bytes.substr(0, 2)},
      {"cut in the tables", bytes.substr(0, 120)},
      {"cut in the data", bytes.substr(0, bytes.size() / 2)},
      {"scrambled header", scrambled},
      {"not a jpeg", "hello"},
  };
  for (const Case& c : cases) {
    ImageRep image;
    int32_t width = 0, height = 0;
    const bool decoded = image.DecodeJpeg(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), 200, 100,
                                          true, true, width, height);
    // Damaged data may still decode in part, so success is not ruled out. The rule is that the
    // return value and the state of the image agree, also when the loader reuses the image below.
    EXPECT_EQ(decoded, image.IsValid()) << c.name;
    ImageBuffer buffer;
    buffer.Assign(static_cast<uint32_t>(c.bytes.size()),
                  reinterpret_cast<uint8_t*>(const_cast<char*>(c.bytes.data())), false, 70);
    const bool loaded = image.LoadThumbnail(buffer, 200, 100, true, width, height);
    EXPECT_EQ(loaded, image.IsValid()) << c.name;
  }
}

}  // namespace
}  // namespace mirova::imageutils

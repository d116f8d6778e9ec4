/*
 * Checks ImageRep's reading and writing of picture files against independent programs, Pillow and
 * djpeg, instead of stored results. One temporary folder of fixtures is made for the whole suite,
 * and the tests read from it and write their own output beside the fixtures. Decoded pixels are
 * turned into RGBA bytes, top row first, so that they can be compared byte by byte. Each route
 * from a file is paired with the same bytes in memory, since both must agree. Damaged input,
 * saving by extension, rescaling and format detection follow the same pattern.
 */
#include <gtest/gtest.h>

#include <memory>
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
using testing::ImageRgba;
using testing::MaxByteDifference;
using testing::PillowRgba;

// Making the fixtures starts a Python process, so it is done once and the result is shared through
// static members. Tests that write into the folder must use names that no fixture has, or a later
// test reads the wrong picture.
class ImageFileIoTest : public ::testing::Test {
 protected:
  // The folder must exist before anything calls File, which dereferences the pointer. The outcome
  // is only stored here; SetUp reports it for each test.
  static void SetUpTestSuite() {
    folder_ = new mirova::testing::TempDir;
    ready_ = testing::MakeImageFixtures(folder_->path());
    mirova::testing::WriteFile(*folder_ / "zero_alpha.bmp", testing::ZeroAlphaBmp());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on missing
  // fixtures.
  void SetUp() override { ASSERT_TRUE(ready_) << "the Pillow fixtures could not be made"; }

  static std::filesystem::path File(const std::string& name) { return *folder_ / name; }
  static mirova_ustring Path(const std::string& name) { return mirova_ustring(File(name).string()); }
  static std::string Bytes(const std::string& name) { return mirova::testing::ReadFile(File(name)).value_or(""); }

  static inline mirova::testing::TempDir* folder_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(ImageFileIoTest, DecodedPixelsMatchPillow) {
  struct Case {
    const char* file;
    int32_t type;
  };
  const Case cases[] = {
      {"clear.png", ImageRep::kRGBA},  // fully transparent stays RGBA
      {"grey.png", ImageRep::kRGB},    // 8-bit grey becomes RGB
      {"wide.png", ImageRep::kRGB},
      {"photo.jpg", ImageRep::kRGB},
      {"zero_alpha.bmp", ImageRep::kRGB},  // alpha bytes all 0: no alpha channel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // JPEG files are decoded fast (integer transform, no smoothing of the
    // colour planes): djpeg decodes the same way.
    const bool jpeg = std::string(c.file).ends_with(".jpg");
    const auto expected = jpeg ? std::optional(testing::Djpeg(File(c.file), {"-dct", "fast", "-nosmooth"}))
                               : PillowRgba(File(c.file));
    // The two helpers report failure differently: PillowRgba gives no value and Djpeg an empty
    // string. Both have to be ruled out.
    ASSERT_TRUE(expected && !expected->empty());
    std::string fromBmpPillow = *expected;
    if (std::string(c.file) == "zero_alpha.bmp") {
      // Pillow keeps the zero alpha of such a BMP; we drop it.
      for (size_t k = 3; k < fromBmpPillow.size(); k += 4) fromBmpPillow[k] = static_cast<char>(255);
    }

    ImageRep fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(Path(c.file)));
    EXPECT_EQ(fromFile.GetPixelType(), c.type);
    // Demanding 0 also covers the size, because the helper returns -1 when the lengths differ.
    EXPECT_EQ(MaxByteDifference(ImageRgba(fromFile), fromBmpPillow), 0);

    const std::string bytes = Bytes(c.file);
    ImageRep fromMemory;
    ASSERT_TRUE(fromMemory.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(fromMemory.Equals(fromFile));
  }
}

TEST_F(ImageFileIoTest, FirstRowIsTheTopRow) {
  ImageRep image;
  ASSERT_TRUE(image.LoadFromFile(Path("wide.png")));
  EXPECT_EQ(image.GetWidth(), 1000);
  EXPECT_EQ(image.GetHeight(), 500);
  // By the gradient formula this pixel would be (244, 0, 220). Only the painted top row is pure
  // red, and a flipped image would show (244, 243, 207) from row 499.
  EXPECT_EQ(image.GetPixelColor(500, 0), CColor(255, 0, 0, 255));
  // Blue is 3 × 7 + 1 = 22.
  EXPECT_EQ(image.GetPixelColor(7, 1), CColor(7, 1, 22, 255));
  ImageRep bmp;
  ASSERT_TRUE(bmp.LoadFromFile(Path("zero_alpha.bmp")));
  // The BMP stores its bottom row first, so finding red at the top and blue below proves that the
  // rows were turned round.
  EXPECT_EQ(bmp.GetPixelColor(0, 0), CColor(255, 0, 0, 255));
  EXPECT_EQ(bmp.GetPixelColor(0, 1), CColor(0, 0, 255, 255));
}

// A process that runs the viewer several times shuts the image library down
// at the end of each run; the next run's images still decode, from a file
// and from memory, and a shut-down without a use in between is harmless.
TEST_F(ImageFileIoTest, ImagesDecodeAfterEachShutDown) {
  const std::string bytes = Bytes("wide.png");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ImageRep fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(Path("wide.png")));
    ImageRep fromMemory;
    ASSERT_TRUE(fromMemory.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(fromMemory.Equals(fromFile));
    EXPECT_EQ(DetectFormatKindFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), kFormatPng);
    // Both images are still alive and are destroyed after the shut-down, so an ImageRep must be
    // able to release its pixels without the library.
    ShutdownImageLibrary();
    ShutdownImageLibrary();
  }
}

TEST_F(ImageFileIoTest, LoadFromFileScaledFitsTheBox) {
  ImageRep image;
  // The smaller of 100/1000 and 100/500 is used, which gives 100×50 inside the box.
  ASSERT_TRUE(image.LoadFromFileScaled(Path("wide.png"), 100, 100));
  EXPECT_EQ(image.GetWidth(), 100);
  EXPECT_EQ(image.GetHeight(), 50);
}

TEST_F(ImageFileIoTest, BadInputFailsCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string png = Bytes("wide.png");
  const std::string jpeg = Bytes("photo.jpg");
  std::string corruptPng = png;
  // The PNG signature and header chunk end at byte 33, so the damage starts behind them and the
  // size stays readable. XOR with a nonzero value changes every byte it touches.
  for (size_t k = 40; k < corruptPng.size(); k += 97) corruptPng[k] = static_cast<char>(corruptPng[k] ^ 0x5A);
  // Cutting at 20 bytes stops inside the header chunk, after the width and before the height. The
  // last two cases have well-formed headers and are about size alone: 9000 × 8000 × 4 is
  // 288,000,000 bytes.
  const Case cases[] = {
      {"text", Bytes("fake.png")},
      {"empty", ""},
      {"png signature only", png.substr(0, 8)},
      {"png cut in its header", png.substr(0, 20)},
      {"png cut in its data", png.substr(0, png.size() / 3)},
      {"png with damaged data", corruptPng},
      {"jpeg cut after its markers", jpeg.substr(0, 200)},
      {"jpeg start only", jpeg.substr(0, 2)},
      {"wider than any image may be", Bytes("long.png")},
      {"header claiming 9000 x 8000 RGBA", Bytes("huge.png")},
  };
  // Either outcome is accepted in this loop, as a decoder may tolerate some damage. What must not
  // happen is a half-made image: it is valid or has no pixels.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files and bytes alike: no crash; an image that loads is whole.
    mirova::testing::WriteFile(File("case.bin"), c.bytes);
    ImageRep fromFile;
    if (fromFile.LoadFromFile(Path("case.bin"))) {
      EXPECT_TRUE(fromFile.IsValid());
    } else {
      EXPECT_EQ(fromFile.GetPixels(), nullptr);
    }
    ImageRep fromMemory;
    // The image starts with pixels of its own, so a failed load has to discard them instead of
    // leaving the old picture.
    fromMemory.Create(2, 2, ImageRep::kRGB);
    if (fromMemory.LoadFromBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())) {
      EXPECT_TRUE(fromMemory.IsValid());
    } else {
      EXPECT_EQ(fromMemory.GetPixels(), nullptr);
    }
  }
  // These inputs, unlike those in the loop, must fail. The huge picture is required to fail from
  // memory only, where the decoding cap applies.
  ImageRep image;
  EXPECT_FALSE(image.LoadFromFile(Path("fake.png")));
  EXPECT_FALSE(image.LoadFromFile(Path("long.png")));
  EXPECT_FALSE(image.LoadFromFile(Path("no such file.png")));
  const std::string huge = Bytes("huge.png");
  EXPECT_FALSE(image.LoadFromBytes(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()));
  const std::string wide = Bytes("long.png");
  EXPECT_FALSE(image.LoadFromBytes(reinterpret_cast<const uint8_t*>(wide.data()), wide.size()));
}

// Pillow's reading of a saved file: format, mode, size and the JPEG tables.
std::string Describe(const std::filesystem::path& file) {
  // The path travels through standard input, so it needs no quoting inside the script. Python's
  // print ends the line, hence the line break in the expected texts.
  return mirova::testing::RunPython(
             "import sys\nfrom PIL import Image\nim = Image.open(sys.stdin.read())\n"
             "print(im.format, im.mode, im.size[0], im.size[1])\n",
             file.string())
      .value_or("python failed");
}

TEST_F(ImageFileIoTest, SavingByExtension) {
  ImageRep image;
  ASSERT_TRUE(image.LoadFromFile(Path("clear.png")));
  ImageRep opaque;
  // Despite the variable's name alpha is 128, so the mode Pillow reports shows which formats keep
  // alpha: TIFF does, JPEG and BMP do not.
  opaque.CreateFilled(4, 3, CColor(200, 100, 50, 128));
  struct Case {
    const ImageRep* image;
    const char* name;
    bool saved;
    const char* described;
  };
  const Case cases[] = {
      {&opaque, "out.JPG", true, "JPEG RGB 4 3\n"},
      {&opaque, "out.jpeg", true, "JPEG RGB 4 3\n"},
      {&image, "out.png", true, "PNG RGBA 4 3\n"},
      {&opaque, "out.bmp", true, "BMP RGB 4 3\n"},  // 32 bits written as 24
      {&opaque, "out.tif", true, "TIFF RGBA 4 3\n"},
      {&opaque, "out.unknownext", false, ""},
      {&opaque, "noextension", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.image->SaveToFile(Path(c.name)), c.saved);
    if (c.saved) {
      EXPECT_EQ(Describe(File(c.name)), c.described);
    }
  }
  EXPECT_FALSE(ImageRep().SaveToFile(Path("empty.png")));

  // Quality 70 gives the library's "good" JPEG setting, which is quality 75.
  const auto sameTables = mirova::testing::RunPython(
      "import sys, io\nfrom PIL import Image\nours = Image.open(sys.stdin.read())\n"
      "b = io.BytesIO(); Image.new('RGB', (4, 3)).save(b, 'JPEG', quality=75)\n"
      "print(ours.quantization == Image.open(b).quantization)\n",
      File("out.JPG").string());
  // The tables depend on the quality and not on the pixels, so a blank picture saved by Pillow is
  // enough to compare with.
  EXPECT_EQ(sameTables.value_or(""), "True\n");

  // A PNG round trip keeps every byte; alpha survives.
  ImageRep back;
  // The colour (10, 20, 30) under alpha 0 must come back as well, so neither saving nor loading
  // may clear invisible pixels.
  ASSERT_TRUE(back.LoadFromFile(Path("out.png")));
  EXPECT_TRUE(back.Equals(image));
}

TEST_F(ImageFileIoTest, SavingToMemoryAndRescaling) {
  ImageRep image;
  ASSERT_TRUE(image.LoadFromFile(Path("wide.png")));
  ImageBuffer buffer;
  uint32_t length = 0;
  ASSERT_TRUE(image.SaveToMemory(kFormatPng, 9, buffer, length));
  EXPECT_EQ(length, buffer.GetLength());
  EXPECT_EQ(buffer.GetKind(), kFormatUnknown);  // the kind is not set here
  ImageRep back;
  ASSERT_TRUE(back.LoadFromBytes(buffer.GetData(), length));
  EXPECT_TRUE(back.Equals(image));
  // A kind that cannot be written fails and sets the length to 0, so the earlier size does not
  // linger.
  EXPECT_FALSE(image.SaveToMemory(kFormatPict, 0, buffer, length));
  EXPECT_EQ(length, 0u);

  ASSERT_TRUE(back.RescaleBilinear(100, 50));
  EXPECT_EQ(back.GetWidth(), 100);
  // Green is the source row modulo 256. The first of 50 rows is drawn from around rows 0 to 9, and
  // the last from around rows 490 to 499, where green is 234 to 243.
  EXPECT_LT(back.GetPixelColor(50, 0).GetGreen(), 30);  // still the top row first
  EXPECT_GT(back.GetPixelColor(50, 49).GetGreen(), 200);
  ASSERT_TRUE(image.RescaleBox(10, 5));
  EXPECT_EQ(image.GetHeight(), 5);
  EXPECT_FALSE(ImageRep().RescaleBox(1, 1));
}

TEST_F(ImageFileIoTest, FormatKinds) {
  struct Case {
    const char16_t* extension;
    int32_t kind;
  };
  const Case cases[] = {{u"JPEG", kFormatJpeg}, {u"jpg", kFormatJpeg}, {u"Tiff", kFormatTiff}, {u"tif", kFormatTiff},
                        {u"png", kFormatPng},   {u"BMP", kFormatBmp},  {u"gif", kFormatGif},   {u"tga", kFormatTarga},
                        {u"pct", kFormatPict},  {u"psd", kFormatPhotoshop}, {u"webp", kFormatUnknown}, {u"", kFormatUnknown}};
  for (const Case& c : cases) EXPECT_EQ(FormatKindFromExtension(c.extension), c.kind);
  // The mapping does not run both ways for each kind: pct is recognised as an extension, but its
  // kind gives none back.
  EXPECT_EQ(GetFormatExtension(kFormatPict), mirova_ustring());
  EXPECT_EQ(GetFormatExtension(kFormatTiff), mirova_ustring(u"tif"));
  EXPECT_EQ(GetFormatExtension(42), mirova_ustring());
  EXPECT_EQ(FormatKindFromPath(u"/a.b/photo.JPEG"), kFormatJpeg);
  // Only the last path component counts, so a dot in a folder name does not supply an extension.
  EXPECT_EQ(FormatKindFromPath(u"/a.png/photo"), kFormatUnknown);
  EXPECT_TRUE(IsCommonImageExtension(u"TIFF"));
  EXPECT_FALSE(IsCommonImageExtension(u"gif"));

  const std::string jpeg = Bytes("photo.jpg");
  EXPECT_EQ(DetectFormatKindFromMemory(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()), kFormatJpeg);
  // The content decides here: the file is named as a PNG but holds text.
  const std::string text = Bytes("fake.png");
  EXPECT_EQ(DetectFormatKindFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), kFormatUnknown);
}

}  // namespace
}  // namespace mirova::imageutils

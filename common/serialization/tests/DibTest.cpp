/*
 * Tests CDib, a reference-counted bitmap that holds encoded image bytes and a decoded image made
 * from them on demand. The tests fill it from files, buffers, pixels or archive records, then
 * check that edits reach the encoded bytes and that queries still answer when decoding fails. The
 * archive tests set a generation for writing and a class version for reading, since those decide
 * the record's layout. DibFixtureTest supplies the image files in a temporary directory.
 */
#include "common/serialization/dib.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/serialization/version_map.h"
#include "common/utils/color.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/image/win_bmp.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Int32;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
namespace kinds = mirova::imageutils;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

mirova_ustring P(const fs::path& p) { return mirova_ustring(p.string()); }

// A 2 x 1 RGBA image: one pixel with alpha 200, one with alpha 0.
CDib* MakeStroke() {
  // The bitmap is returned with a count of 0, so no reference owns it yet; the caller has to
  // retain and release it, or delete it.
  const uint8_t rgba[] = {255, 255, 255, 200, 255, 255, 255, 0};
  ImageRep image;
  EXPECT_TRUE(image.CreateFromRGBAPixels(2, 1, rgba));
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, mirova::imageutils::kFormatPng, 4));
  return dib;
}

// Flattens the first row into one list, pixel by pixel, with as many entries per pixel as the
// image has bytes. A bitmap without a decodable image gives an empty list.
std::vector<int> Pixels(CDib& dib) {
  ImageRep* image = dib.GetImageRep();
  std::vector<int> out;
  if (image == nullptr) return out;
  for (int32_t c = 0; c < image->GetWidth(); ++c) {
    const uint8_t* p = image->GetRow(0) + c * image->GetBytesPerPixel();
    for (int32_t i = 0; i < image->GetBytesPerPixel(); ++i) out.push_back(p[i]);
  }
  return out;
}

TEST(DibTest, GreyAndAlphaFormsRoundTripThroughAFile) {
  TempDir dir;
  CDib* stroke = MakeStroke();
  ASSERT_TRUE(stroke->IsValid());
  EXPECT_EQ(stroke->GetWidth(), 2);
  EXPECT_EQ(stroke->GetHeight(), 1);

  // The mask is the inverted alpha, written as opaque grey: alpha 200 becomes 255 - 200 = 55, and
  // alpha 0 becomes 255.
  ASSERT_TRUE(stroke->ConvertAlphaToMask());
  EXPECT_EQ(Pixels(*stroke), (std::vector<int>{55, 55, 55, 255, 255, 255, 255, 255}));
  ASSERT_TRUE(stroke->SaveToFile(P(dir / "s.png")));

  CDib read;
  ASSERT_TRUE(read.LoadFromFile(P(dir / "s.png")));
  // The way back inverts again, so 55 gives alpha 200 and 255 gives alpha 0, while the colour
  // becomes white. PNG loses nothing, so the values are exact even after passing through a file.
  ASSERT_TRUE(read.ConvertMaskToAlpha());
  const std::vector<int> pixels = Pixels(read);
  ASSERT_EQ(pixels.size(), 8u);
  EXPECT_EQ(pixels[3], 200);
  EXPECT_EQ(pixels[7], 0);
  EXPECT_EQ(pixels[0], 255);

  // The encoded bytes followed the edits: a copy carries them.
  CDib copy;
  copy.CopyFrom(read);
  EXPECT_TRUE(copy.IsSameImage(&read));
  EXPECT_FALSE(copy.IsSameImage(stroke));
  EXPECT_FALSE(copy.IsSameImage(nullptr));
  // A new bitmap starts at 0, so it has to be retained once before Release can bring it back
  // there. The pointer must not be used afterwards.
  stroke->Retain();
  stroke->Release();  // deleted: the count fell from 1
}

TEST(DibTest, UnreadableFilesAndEmptyBitmaps) {
  TempDir dir;
  // One file exists but holds no image and the other does not exist. Both loads have to fail and
  // leave the bitmap as empty as a new one.
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "x.png", "not an image"));
  CDib dib;
  EXPECT_FALSE(dib.LoadFromFile(P(dir / "x.png")));
  EXPECT_FALSE(dib.LoadFromFile(P(dir / "missing.png")));
  EXPECT_FALSE(dib.IsValid());
  EXPECT_EQ(dib.GetImageRep(), nullptr);
  EXPECT_FALSE(dib.SaveToFile(P(dir / "out.png")));
  EXPECT_FALSE(dib.ConvertAlphaToMask());
  EXPECT_EQ(dib.GetWidth(), 0);
}

class DibFixtureTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on the files
  // being there.
  void SetUp() override { ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(dir_.path())); }
  mirova_ustring Path(const char* name) const { return P(dir_ / name); }
  // An unreadable file gives an empty string, not an error.
  std::string Bytes(const char* name) const { return mirova::testing::ReadFile(dir_ / name).value_or(""); }
  // GoogleTest builds a new fixture object for each test, so files that one test writes cannot
  // disturb another.
  TempDir dir_;
};

TEST(DibTest, TheLastReleaseDeletes) {
  // Under the address sanitizer a bitmap that outlives these is a leak.
  auto* fresh = new CDib;
  fresh->Retain();
  fresh->Release();

  // Two references: the first release leaves one and the bitmap alive, the second deletes it.
  auto* shared = new CDib;
  shared->Retain();
  shared->Retain();
  shared->Release();
  EXPECT_EQ(shared->GetRefCount(), 1);
  shared->Release();

  // A copy starts unowned whatever the count of its source.
  CDib source;
  // This bitmap lives on the stack, so it is retained but not released: a release down to zero
  // would delete an object that new did not create.
  source.Retain();
  CDib copy(source);
  EXPECT_EQ(copy.GetRefCount(), 0);
  EXPECT_EQ(copy.GetObjectType(), 11);
}

TEST_F(DibFixtureTest, TransparencyCounts) {
  struct Case {
    const char* file;
    bool transparent, opaque, partial, fullyOpaque;
    double transparentFraction, opaqueFraction;
    int bits;
  };
  // rgba.png has eight pixels: two fully transparent, three fully opaque, and so three in between.
  // The fractions count only the two extremes and need not add up to 1.
  const Case cases[] = {
      {"rgba.png", true, true, true, false, 2.0 / 8, 3.0 / 8, 32},
      {"rgb.jpg", false, true, false, true, 0, 1, 24},
      {"grey.png", false, true, false, true, 0, 1, 24},  // grey files decode to RGB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path(c.file)));
    EXPECT_EQ(dib.HasTransparentPixels(), c.transparent);
    EXPECT_EQ(dib.HasOpaquePixels(), c.opaque);
    EXPECT_EQ(dib.HasPartlyTransparentPixels(), c.partial);
    EXPECT_EQ(dib.IsFullyOpaque(), c.fullyOpaque);
    EXPECT_DOUBLE_EQ(dib.GetTransparentFraction(), c.transparentFraction);
    EXPECT_DOUBLE_EQ(dib.GetOpaqueFraction(), c.opaqueFraction);
    EXPECT_EQ(dib.GetBitsPerPixel(), c.bits);
    EXPECT_TRUE(dib.CheckFormat());
    EXPECT_NE(dib.GetWinBitmap(), nullptr);
    // The second call has to return the same bitmap as the first, not build another.
    EXPECT_EQ(dib.GetWinBitmap(), dib.GetWinBitmap());
  }
}

TEST_F(DibFixtureTest, SizesComeFromTheHeaderWhenThePixelsDoNotDecode) {
  // The file's header is whole but its pixel data is not. The size is therefore known, 64 by 32,
  // and the format check passes, while decoding gives null.
  CDib dib;
  ASSERT_TRUE(dib.LoadFromFile(Path("cut.png")));
  EXPECT_EQ(dib.GetWidth(), 64);
  EXPECT_EQ(dib.GetHeight(), 32);
  EXPECT_TRUE(dib.CheckFormat());
  EXPECT_EQ(dib.GetImageRep(), nullptr);
  EXPECT_TRUE(dib.IsUndecodable());
  // Every query answers as if there were no image; fully opaque by default.
  EXPECT_EQ(dib.GetPixels(), nullptr);
  EXPECT_EQ(dib.GetAverageColor().GetPacked(), 0u);
  EXPECT_FALSE(dib.HasTransparentPixels());
  EXPECT_FALSE(dib.HasPartlyTransparentPixels());
  EXPECT_TRUE(dib.IsFullyOpaque());
  EXPECT_EQ(dib.TakeImage(), nullptr);
  EXPECT_EQ(dib.GetWinBitmap(), nullptr);
  // Saving as JPEG would need the decoded pixels, which cannot be had here.
  EXPECT_FALSE(dib.CanSaveAs(u"jpg"));
  EXPECT_TRUE(dib.CanSaveAs(u"PNG"));  // the stored bytes are PNG already
  // New contents decode afresh.
  ASSERT_TRUE(dib.LoadFromFile(Path("rgb.jpg")));
  EXPECT_NE(dib.GetImageRep(), nullptr);
}

TEST_F(DibFixtureTest, BuildingFromPixelsAndEditing) {
  const uint8_t rgba[] = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 255};
  struct Case {
    int bits;
    bool made;
    int32_t kind;
  };
  // 32 bits can carry alpha and is encoded as PNG; 24 and 8 bits become JPEG, which has no alpha,
  // at quality 70. 16 bits is refused and leaves the kind at 0.
  for (const Case& c : {Case{32, true, kinds::kFormatPng}, Case{24, true, kinds::kFormatJpeg},
                        Case{8, true, kinds::kFormatJpeg}, Case{16, false, 0}}) {
    SCOPED_TRACE(c.bits);
    CDib dib;
    EXPECT_EQ(dib.CreateFromPixels(2, 1, c.bits, 0, rgba), c.made);
    EXPECT_EQ(dib.GetEncodedKind(), c.kind);
    if (c.kind == kinds::kFormatJpeg) {
      EXPECT_EQ(dib.GetJpegQuality(), 70);
    }
  }

  CDib dib;
  // The last argument scales the image, so a width of 2 becomes 4.
  ASSERT_TRUE(dib.CreateFromPixels(2, 2, 32, 8, rgba, 2.0));
  EXPECT_EQ(dib.GetWidth(), 4);
  EXPECT_TRUE(dib.HasPartlyTransparentPixels());
  // Opaque copies keep the colours and lose the alpha.
  std::unique_ptr<uint8_t[]> opaque(dib.CopyOpaquePixels());
  ASSERT_NE(opaque, nullptr);
  // Sixteen pixels, since 2 by 2 scaled by 2 is 4 by 4. The copy has four bytes per pixel, with
  // alpha in the last.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(opaque[i * 4 + 3], 255);
  std::unique_ptr<uint8_t[]> small(dib.CopyResizedPixels(1, 1));
  EXPECT_NE(small, nullptr);

  // The new bitmap belongs to the caller and has a count of 0, so a unique_ptr may own it as long
  // as nobody retains and releases it.
  std::unique_ptr<CDib> resized(dib.CreateResized(3, 5));
  ASSERT_NE(resized, nullptr);
  EXPECT_EQ(resized->GetWidth(), 3);
  EXPECT_EQ(resized->GetHeight(), 5);
  EXPECT_EQ(resized->GetRefCount(), 0);
  EXPECT_EQ(resized->GetEncodedKind(), kinds::kFormatPng);

  ASSERT_TRUE(dib.Resize(8, 2, true));
  // The width is read through a second bitmap filled from the encoded buffer. Asking the first one
  // could pass on its decoded image alone.
  CDib decoded;
  ASSERT_TRUE(decoded.LoadFromBuffer(dib.GetEncodedBuffer()));
  EXPECT_EQ(decoded.GetWidth(), 8);  // the bytes followed the resize

  ASSERT_TRUE(dib.SaveResizedToFile(Path("small.png"), 2, 3));
  CDib small2;
  ASSERT_TRUE(small2.LoadFromFile(Path("small.png")));
  EXPECT_EQ(small2.GetHeight(), 3);

  // The caller now owns the decoded image. It stays alive during the next comparison, so a newly
  // decoded image cannot happen to get the same address.
  std::unique_ptr<ImageRep> taken(dib.TakeImage());
  ASSERT_NE(taken, nullptr);
  EXPECT_NE(dib.GetImageRep(), taken.get());  // decoded again from the bytes
  // Dropping the decoded image leaves the encoded bytes, from which it can be made again.
  dib.DropDecodedImage();
  EXPECT_TRUE(dib.HasEncodedImage());
}

TEST_F(DibFixtureTest, FillingFromBytesAndBuffers) {
  std::string png = Bytes("rgba.png");
  CDib dib;
  ASSERT_TRUE(dib.LoadFromBytes(static_cast<uint32_t>(png.size()), reinterpret_cast<uint8_t*>(png.data()), false));
  EXPECT_EQ(dib.GetEncodedKind(), kinds::kFormatPng);
  EXPECT_EQ(dib.GetEncodedSize(), png.size());
  // For a PNG filled from bytes the quality is -1, whereas a record read without a quality gives
  // 0.
  EXPECT_EQ(dib.GetJpegQuality(), -1);
  // A failed fill also discards the earlier image; the bitmap does not keep the PNG loaded above.
  EXPECT_FALSE(dib.LoadFromBytes(0, nullptr, false));
  EXPECT_FALSE(dib.HasEncodedImage());
  EXPECT_FALSE(dib.LoadFromBuffer(nullptr));

  CDib canSave;
  ASSERT_TRUE(canSave.LoadFromFile(Path("img.gif")));
  // Upper and lower case extensions are both accepted, and a GIF can be saved in formats other
  // than its own.
  for (const char16_t* ext : {u"gif", u"jpg", u"JPEG", u"png", u"tif", u"tiff", u"bmp"})
    EXPECT_TRUE(canSave.CanSaveAs(ext)) << mirova_ustring(ext).ToUtf8();
  // TGA files can be loaded, as the archive test below does, but not written.
  EXPECT_FALSE(canSave.CanSaveAs(u"tga"));
  EXPECT_FALSE(canSave.CanSaveAs(u"txt"));
}

// The stored record: kind, byte count, bytes, then the JPEG quality from
// generation 6 on; checked with Python's struct and Pillow.
TEST_F(DibFixtureTest, ArchiveFormByGeneration) {
  struct Case {
    const char* file;
    int32_t generation;
    int32_t kind;
    const char* format;
    bool quality;
  };
  // JPEG keeps its bytes in both generations and gains the quality at 6000. GIF is converted to
  // PNG, kind 4, at 5000 and stored as itself, kind 5, at 6000. TGA is written as PNG.
  const Case cases[] = {
      {"rgb.jpg", 5000, 1, "JPEG", false}, {"rgb.jpg", 6000, 1, "JPEG", true},
      {"img.gif", 5000, 4, "PNG", false},  {"img.gif", 6000, 5, "GIF", false},
      {"img.tga", 3000, 4, "PNG", false},  {"rgba.png", 21000, 4, "PNG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.generation));
    CDib dib;
    ASSERT_TRUE(dib.LoadFromFile(Path(c.file)));
    std::string bytes;
    {
      // The generation applies to writing only and ends with this block; reading below depends on
      // the class version instead.
      ScopedGeneration generation(c.generation);
      bytes = Store([&](CArchive& archive) { dib.Serialize(archive); });
    }
    ASSERT_TRUE(mirova::testing::WriteFile(dir_ / "record.bin", bytes));
    // The script reads the record without using CDib. After the image bytes it accepts exactly
    // four more as the quality or none at all, printed as "-"; any other remainder prints "junk"
    // and fails the comparison.
    const auto described = mirova::testing::RunPython(
        "import sys, struct, io\nfrom PIL import Image\nb = open(sys.stdin.read(), 'rb').read()\n"
        "k, n = struct.unpack_from('<ii', b)\nrest = b[8 + n:]\n"
        "q = struct.unpack('<i', rest)[0] if len(rest) == 4 else ('-' if not rest else 'junk')\n"
        "print(k, Image.open(io.BytesIO(b[8:8 + n])).format, q)\n",
        (dir_ / "record.bin").string());
    const std::string quality = c.quality ? std::to_string(dib.GetJpegQuality()) : "-";
    EXPECT_EQ(described.value_or(""), std::to_string(c.kind) + " " + c.format + " " + quality + "\n");

    // The reader has to be told the version that matches the writer: 3 expects a quality after
    // JPEG bytes, 2 does not. A mismatch would leave four bytes unread or ask for four too many.
    ScopedClassVersions version({{"CDib", IsVersionAtLeast6(c.generation) ? 3 : 2}});
    CDib read;
    Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
    EXPECT_EQ(read.GetEncodedKind(), c.kind);
    EXPECT_EQ(read.GetJpegQuality(), c.quality ? dib.GetJpegQuality() : 0);
    EXPECT_EQ(read.GetWidth(), dib.GetWidth());
  }

  // An empty bitmap writes kind 0 and no bytes, and reads back empty.
  CDib empty;
  const std::string bytes = Store([&](CArchive& archive) { empty.Serialize(archive); });
  EXPECT_EQ(bytes, Int32(0) + Int32(0));
  CDib read;
  Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
  EXPECT_FALSE(read.HasEncodedImage());
}

TEST_F(DibFixtureTest, OlderRecords) {
  const std::string png = Bytes("rgba.png");
  const std::string jpg = Bytes("rgb.jpg");
  struct Case {
    int32_t version;
    std::string record;
    int32_t kind;  // detected from the bytes
    int32_t quality;
  };
  // Version 1 is a byte count and the bytes, version 2 puts the kind in front, and version 3 adds
  // the quality after JPEG bytes. Version 0 has no content at all.
  const Case cases[] = {
      {1, Int32(static_cast<int32_t>(png.size())) + png, kinds::kFormatPng, 0},
      // Version 1 says nothing of the kind: the bytes tell.
      {1, Int32(static_cast<int32_t>(jpg.size())) + jpg, kinds::kFormatJpeg, 0},
      {2, Int32(1) + Int32(static_cast<int32_t>(jpg.size())) + jpg, kinds::kFormatJpeg, 0},
      {3, Int32(1) + Int32(static_cast<int32_t>(jpg.size())) + jpg + Int32(55), kinds::kFormatJpeg, 55},
      // Kind 6 is not kept: the bytes are read and dropped.
      {3, Int32(6) + Int32(static_cast<int32_t>(png.size())) + png, 0, 0},
      {0, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ScopedClassVersions version({{"CDib", c.version}});
    CDib dib;
    bool atEnd = false;
    // The added "Z" shows that the reader consumed exactly the record. It matters most where the
    // bytes are dropped: they still have to be read past, or whatever follows in the archive would
    // be misread.
    Load(c.record + "Z", [&](CArchive& archive) {
      dib.Serialize(archive);
      uint8_t marker = 0;
      archive >> marker;
      atEnd = marker == 'Z';
    });
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(dib.GetEncodedKind(), c.kind);
    EXPECT_EQ(dib.GetJpegQuality(), c.quality);
    EXPECT_EQ(dib.HasEncodedImage(), c.kind != 0);
  }
}

TEST(DibTest, CraftedByteCountsRaiseTheArchiveException) {
  struct Case {
    const char* name;
    std::string record;
    int cause;
  };
  // A negative count is rejected as such, while a large positive one, 1 << 30, fails for lack of
  // data. In the last row both image bytes are present and only the quality is missing.
  const Case cases[] = {
      {"negative", Int32(4) + Int32(-5) + "abcdefgh", CArchiveException::genericException},
      {"beyond the data", Int32(4) + Int32(1 << 30) + "abcdefgh", CArchiveException::endOfFile},
      {"all ones", Int32(4) + Int32(-1), CArchiveException::genericException},
      {"quality missing", Int32(1) + Int32(2) + "ab", CArchiveException::endOfFile},
  };
  // Version 3 is needed for the last row: under version 2 that record would be complete and
  // nothing would be raised.
  ScopedClassVersions version({{"CDib", 3}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDib dib;
    EXPECT_EQ(CauseOf(c.record, [&](CArchive& archive) { dib.Serialize(archive); }), c.cause);
    // No image may remain after the exception, even where its bytes had been supplied in full.
    EXPECT_FALSE(dib.HasEncodedImage());
  }
}

}  // namespace

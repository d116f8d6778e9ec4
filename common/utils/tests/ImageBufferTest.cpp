/*
 * Pins how an encoded picture is held as raw bytes with a format kind, a decoded size and a JPEG
 * quality. Bytes enter by encoding an ImageRep, by handing over a block or from a file. The kind
 * is read from the bytes at once, while a handed-over block learns its size only in DecodeInfo.
 * The tests pass the same bytes on to files, other buffers and ImageRep, and check that a failed
 * load or encode leaves no data.
 */
#include "common/utils/image/image_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/utils/color.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/tests/ImageFixtures.h"
#include "testsupport/TestSupport.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

mirova_ustring Path(const mirova::testing::TempDir& dir, const std::string& name) {
  return mirova_ustring((dir / name).string());
}

// A small PNG and a small JPEG, encoded by us.
void Encode(ImageBuffer& buffer, int32_t kind, int32_t quality = 70) {
  // ASSERT_TRUE needs a function returning void and, on failure, leaves only this helper, so the
  // calling test goes on. Every pixel has alpha 255, which the PNG size test relies on.
  ImageRep image;
  image.CreateFilled(6, 4, CColor(10, 120, 230, 255));
  ASSERT_TRUE(buffer.EncodeFrom(image, kind, quality));
}

TEST(ImageBufferTest, EncodeRecordsKindAndSizeAndKeepsQuality) {
  ImageBuffer buffer;
  EXPECT_FALSE(buffer.HasData());
  EXPECT_EQ(buffer.GetQuality(), 70);
  Encode(buffer, kFormatJpeg, 20);
  EXPECT_TRUE(buffer.HasData());
  EXPECT_EQ(buffer.GetKind(), kFormatJpeg);
  EXPECT_EQ(buffer.GetQuality(), 70);  // the encoding quality is not stored
  EXPECT_EQ(buffer.GetWidth(), 6);
  EXPECT_EQ(buffer.GetHeight(), 4);
  // JPEG stores no alpha, so the 4 describes the RGBA image that was encoded.
  EXPECT_EQ(buffer.GetBytesPerPixel(), 4);
  EXPECT_EQ(buffer.GetData()[0], 0xFF);
  EXPECT_EQ(buffer.GetData()[1], 0xD8);

  ImageBuffer nothing;
  ImageRep image;
  image.CreateFilled(2, 2, CColor::kRed);
  EXPECT_FALSE(nothing.EncodeFrom(image, kFormatUnknown, 70));
  EXPECT_FALSE(nothing.HasData());
}

TEST(ImageBufferTest, DecodeInfoLearnsTheSizeOnce) {
  ImageBuffer encoded;
  Encode(encoded, kFormatPng);
  ImageBuffer buffer;
  // With false the block stays with its owner, here the other buffer, and must not be freed
  // through this one.
  ASSERT_TRUE(buffer.Assign(encoded.GetLength(), const_cast<uint8_t*>(encoded.GetData()), false, 70));
  EXPECT_EQ(buffer.GetKind(), kFormatPng);
  EXPECT_EQ(buffer.GetWidth(), 0);  // not decoded yet
  ASSERT_TRUE(buffer.DecodeInfo());
  EXPECT_EQ(buffer.GetWidth(), 6);
  EXPECT_EQ(buffer.GetHeight(), 4);
  EXPECT_EQ(buffer.GetBytesPerPixel(), 3);  // all alpha was 255: the library wrote no alpha

  const char text[] = "plain words, no picture";
  ImageBuffer words;
  EXPECT_TRUE(words.Assign(sizeof text, reinterpret_cast<uint8_t*>(const_cast<char*>(text)), false, 70));
  EXPECT_EQ(words.GetKind(), kFormatUnknown);
  EXPECT_TRUE(words.HasData());
  EXPECT_FALSE(words.DecodeInfo());
  EXPECT_FALSE(ImageBuffer().DecodeInfo());

  // Ownership of a malloc block is taken.
  auto* block = static_cast<uint8_t*>(std::malloc(encoded.GetLength()));
  // The test never frees the block itself: the buffer has to. The equal pointer shows that it
  // adopted the block instead of copying it.
  std::memcpy(block, encoded.GetData(), encoded.GetLength());
  ImageBuffer owner;
  ASSERT_TRUE(owner.Assign(encoded.GetLength(), block, true, 70));
  EXPECT_EQ(owner.GetData(), block);
}

TEST(ImageBufferTest, SaveToFileWritesTheBytesOnlyInTheirOwnFormat) {
  mirova::testing::TempDir dir;
  ImageBuffer png;
  Encode(png, kFormatPng);
  // The length is passed because PNG bytes contain zeros, the first right after the 8-byte
  // signature, where a C string would end.
  const std::string bytes(reinterpret_cast<const char*>(png.GetData()), png.GetLength());
  struct Case {
    const char* name;
    bool written;
  };
  // Only the extension of another known format is refused. Case is ignored, and a missing or
  // unknown extension does not stop the write.
  const Case cases[] = {{"a.jpg", false}, {"a.png", true}, {"a.PNG", true}, {"noextension", true}, {"a.xyz", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(png.SaveToFile(Path(dir, c.name)), c.written) << c.name;
    if (c.written) {
      EXPECT_EQ(mirova::testing::ReadFile(dir / c.name).value_or(""), bytes) << c.name;
    }
  }
  EXPECT_FALSE(ImageBuffer().SaveToFile(Path(dir, "empty.png")));
  EXPECT_TRUE(png.MatchesExtension(u"PNG"));
  EXPECT_FALSE(png.MatchesExtension(u"jpg"));
}

TEST(ImageBufferTest, LoadFromFile) {
  mirova::testing::TempDir dir;
  ASSERT_TRUE(testing::MakeImageFixtures(dir.path()));
  ImageBuffer buffer;
  ASSERT_TRUE(buffer.LoadFromFile(Path(dir, "photo.jpg")));
  EXPECT_EQ(buffer.GetKind(), kFormatJpeg);
  // The buffer still holds the photo here, so the failed load must also drop the old bytes.
  EXPECT_FALSE(buffer.LoadFromFile(Path(dir, "fake.png")));
  EXPECT_FALSE(buffer.HasData());
  EXPECT_EQ(buffer.GetLength(), 0u);
  EXPECT_FALSE(buffer.LoadFromFile(Path(dir, "missing.png")));

  ASSERT_TRUE(buffer.LoadFromFile(Path(dir, "grey.png")));
  ImageRep image;
  ASSERT_TRUE(image.LoadFromBuffer(buffer));
  EXPECT_EQ(image.GetWidth(), 5);
  // The 5×4 picture grows by the smaller of 10/5 and 10/4, which is 2, so it becomes 10×8 and
  // keeps its proportions.
  ASSERT_TRUE(image.LoadFromBufferScaled(buffer, 10, 10));
  EXPECT_EQ(image.GetWidth(), 10);
  EXPECT_EQ(image.GetHeight(), 8);
  EXPECT_FALSE(image.LoadFromBuffer(ImageBuffer()));
}

TEST(ImageBufferTest, PhotoshopDocumentsAreKeptButNotDecoded) {
  // The library's reader of these documents crashes on damaged ones, and
  // these bytes come from inside model files.
  // A 2 × 2 RGB document with raw image data, written by hand.
  std::string psd("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\2\0\0\0\2\0\x08\0\3", 26);
  // Three empty sections take a 4-byte zero length each and the compression field takes 2 bytes
  // more. The 12 bytes after that are 2 × 2 pixels × 3 channels.
  psd += std::string(4 * 3 + 2, '\0');  // empty colour, resource and layer sections, raw data
  psd += std::string(12, '\x7f');
  ImageBuffer copy;
  ASSERT_TRUE(copy.Assign(static_cast<uint32_t>(psd.size()), reinterpret_cast<uint8_t*>(psd.data()), false, 70));
  EXPECT_EQ(copy.GetKind(), kFormatPhotoshop);
  EXPECT_FALSE(copy.DecodeInfo());
  ImageRep image;
  EXPECT_FALSE(image.LoadFromBuffer(copy));
  mirova::testing::TempDir dir;
  // The bytes can still be written out, but loading that file must be refused too, or the reader
  // would be reached by another path.
  EXPECT_TRUE(copy.SaveToFile(Path(dir, "kept.psd")));
  EXPECT_FALSE(image.LoadFromFile(Path(dir, "kept.psd")));
}

TEST(ImageBufferTest, EqualityAndCopies) {
  ImageBuffer jpeg;
  Encode(jpeg, kFormatJpeg);
  ImageBuffer png;
  Encode(png, kFormatPng);
  struct Case {
    const char* name;
    const ImageBuffer* source;
    int32_t qualityA, qualityB;
    bool equal;
  };
  // Quality takes part in the comparison for JPEG but not for PNG, so 70 against 90 separates the
  // JPEG pair only.
  const Case cases[] = {
      {"same JPEG bytes, same quality", &jpeg, 70, 70, true},
      {"same JPEG bytes, other quality", &jpeg, 70, 90, false},
      {"same PNG bytes, other quality", &png, 70, 90, true},
  };
  for (const Case& c : cases) {
    ImageBuffer a, b;
    a.Assign(c.source->GetLength(), const_cast<uint8_t*>(c.source->GetData()), false, c.qualityA);
    b.Assign(c.source->GetLength(), const_cast<uint8_t*>(c.source->GetData()), false, c.qualityB);
    EXPECT_EQ(a.Equals(&b), c.equal) << c.name;
  }
  EXPECT_FALSE(jpeg.Equals(&png));
  EXPECT_FALSE(jpeg.Equals(nullptr));
  EXPECT_TRUE(jpeg.Equals(&jpeg));
  EXPECT_FALSE(ImageBuffer().Equals(&jpeg));

  // A decoded size that differs makes buffers unequal even with equal bytes.
  ImageBuffer copy;
  ASSERT_TRUE(copy.CopyFrom(png));
  EXPECT_TRUE(copy.Equals(&png));
  EXPECT_EQ(copy.GetWidth(), 6);
  EXPECT_TRUE(copy.CopyFrom(copy));
  copy.Free();
  EXPECT_FALSE(copy.HasData());
  EXPECT_EQ(copy.GetKind(), kFormatUnknown);
  EXPECT_EQ(copy.GetWidth(), 0);
}

}  // namespace
}  // namespace mirova::imageutils

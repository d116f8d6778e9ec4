/*
 * Exercises an image class that holds its own pixel block and a second class that views memory
 * held elsewhere. Small images are built, filled with known bytes, changed, and then checked
 * through their sizes, raw rows and colours. Pixels are stored blue first and a row may end in
 * padding, so many checks look at exact byte positions. Refused calls are expected to return false
 * or leave an image that is not valid. Memory or images behind a view are declared before it, so
 * that they outlive it.
 */
#include "common/utils/image/image_rep.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_bitmap_rep.h"

namespace mirova::imageutils {
namespace {

using mirova::utils::CColor;

// An image whose every byte differs, so that lost or moved bytes show.
void FillCounting(ImageRep& image) {
  // Writes the pixel bytes only and leaves the padding alone. Row r starts at r * 31, so
  // neighbouring rows of up to 31 bytes share no value: with 9-byte rows, row 0 holds 0 to 8 and
  // row 1 holds 31 to 39.
  for (int32_t r = 0; r < image.GetHeight(); ++r) {
    uint8_t* row = image.GetRow(r);
    for (int32_t k = 0; k < image.GetWidth() * image.GetBytesPerPixel(); ++k) row[k] = static_cast<uint8_t>(r * 31 + k);
  }
}

TEST(ImageRepTest, NewImageIsEmptyRGBAAndFreeKeepsType) {
  ImageRep image;
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetPixelType(), ImageRep::kRGBA);
  image.Create(2, 2, ImageRep::kGrey);
  EXPECT_TRUE(image.IsValid());
  // Free drops the pixels and the sizes but not the pixel type: the image stays grey and does not
  // go back to the RGBA of a new one.
  image.Free();
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetPixelType(), ImageRep::kGrey);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetRowBytes(), 0);
}

TEST(ImageRepTest, PaddedRowsKeepTheirPixelsWhenPaddingIsRemoved) {
  ImageRep image;
  // Null pixels give a block of zeros, padding included. A row takes 3 pixels × 3 bytes + 8 bytes
  // of padding = 17 bytes.
  image.CreateFromPixels(3, 2, ImageRep::kRGB, 8, nullptr);
  ASSERT_TRUE(image.IsValid());
  EXPECT_EQ(image.GetRowPadding(), 8);
  EXPECT_EQ(image.GetRowBytes(), 17);
  for (uint32_t k = 0; k < image.GetPixelDataSize(); ++k) EXPECT_EQ(image.GetPixels()[k], 0);
  FillCounting(image);
  // The rows must be copied before the padding goes, because row 1 then moves from byte 17 to byte
  // 9. Each inner pair is a begin and an end pointer, so a vector holds the 9 pixel bytes of a row
  // and none of its padding.
  std::vector<uint8_t> rows[2] = {{image.GetRow(0), image.GetRow(0) + 9}, {image.GetRow(1), image.GetRow(1) + 9}};

  ASSERT_TRUE(image.RemoveRowPadding());
  EXPECT_EQ(image.GetRowBytes(), 9);
  EXPECT_EQ(image.GetRowPadding(), 0);
  for (int r = 0; r < 2; ++r) EXPECT_EQ(0, std::memcmp(image.GetRow(r), rows[r].data(), 9));
}

TEST(ImageRepTest, CopiesKeepPaddingAndRefuseSelfScaling) {
  ImageRep source;
  source.CreateFromPixels(2, 3, ImageRep::kRGBA, 4, nullptr);
  FillCounting(source);
  ImageRep copy;
  ASSERT_TRUE(copy.CopyFrom(source));
  EXPECT_EQ(copy.GetRowPadding(), 4);
  EXPECT_TRUE(copy.Equals(source));
  // Copying an image onto itself must succeed and keep the pixels; a copy that released its target
  // first would lose them.
  EXPECT_TRUE(copy.CopyFrom(copy));
  EXPECT_TRUE(copy.Equals(source));
  // Scaling an image into itself is refused, although 4 by 4 is a usable size.
  EXPECT_FALSE(copy.CopyFromScaled(copy, 4, 4));

  ImageRep scaled;
  ASSERT_TRUE(scaled.CopyFromScaled(source, 4, 6));
  EXPECT_EQ(scaled.GetWidth(), 4);
  EXPECT_EQ(scaled.GetHeight(), 6);
}

TEST(ImageRepTest, ConversionsBetweenPixelTypes) {
  // Pixels are listed in storage order, so the third byte is red. In the red case 77 × 255 =
  // 19635, and shifting by 8 bits leaves 76. The alpha of 9 in the last case has no part in the
  // grey value.
  struct Case {
    int32_t fromType;
    std::vector<uint8_t> pixel;  // bytes as stored
    int32_t toType;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {ImageRep::kGrey, {77}, ImageRep::kRGBA, {77, 77, 77, 255}},
      {ImageRep::kRGB, {10, 20, 30}, ImageRep::kRGBA, {10, 20, 30, 255}},
      {ImageRep::kRGBA, {10, 20, 30, 40}, ImageRep::kRGB, {10, 20, 30}},
      {ImageRep::kGrey, {200}, ImageRep::kRGB, {200, 200, 200}},
      {ImageRep::kRGB, {0, 0, 255}, ImageRep::kGrey, {76}},  // pure red: 77 × 255 >> 8
      {ImageRep::kRGBA, {255, 0, 0, 9}, ImageRep::kGrey, {28}},  // pure blue: 29 × 255 >> 8
  };
  for (const Case& c : cases) {
    ImageRep image;
    // Two padded rows: the conversions must skip the padding.
    image.CreateFromPixels(1, 2, c.fromType, 5, nullptr);
    // Only row 1 gets the test pixel. For grey, 1 pixel byte + 5 padding bytes put it at byte 6; a
    // conversion that took the rows as packed would read the zero at byte 1.
    std::memcpy(image.GetRow(1), c.pixel.data(), c.pixel.size());
    bool ok = false;
    switch (c.toType) {
      case ImageRep::kRGBA: ok = image.ConvertToRGBA(); break;
      case ImageRep::kRGB: ok = image.ConvertToRGB(); break;
      default: ok = image.ConvertToGrey(); break;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(image.GetPixelType(), c.toType);
    EXPECT_EQ(image.GetRowPadding(), 0);
    EXPECT_EQ(std::vector<uint8_t>(image.GetRow(1), image.GetRow(1) + c.expected.size()), c.expected);
  }
}

TEST(ImageRepTest, PixelColorsSwapRedAndBlueAndStayInside) {
  ImageRep image;
  image.Create(2, 1, ImageRep::kRGBA);
  image.SetPixelColor(1, 0, CColor(10, 20, 30, 40));
  const uint8_t* p = image.GetRow(0) + 4;
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ(image.GetPixelColor(1, 0), CColor(10, 20, 30, 40));
  // Reading outside the image gives 0 in all four components, alpha included, so the result
  // differs from opaque black, which is 0xFF000000. The three calls step over the left, right and
  // bottom edges.
  EXPECT_EQ(image.GetPixelColor(-1, 0).GetPacked(), 0u);
  EXPECT_EQ(image.GetPixelColor(2, 0).GetPacked(), 0u);
  EXPECT_EQ(image.GetPixelColor(0, 1).GetPacked(), 0u);
  image.SetPixelColor(2, 0, CColor::kRed);  // outside: ignored, no write past the row

  ImageRep rgb;
  rgb.Create(1, 1, ImageRep::kRGB);
  // An RGB pixel has no room for alpha: the 4 is dropped and the colour reads back as opaque.
  rgb.SetPixelColor(0, 0, CColor(1, 2, 3, 4));
  EXPECT_EQ(rgb.GetPixelColor(0, 0), CColor(1, 2, 3, 255));

  ImageRep grey;
  grey.Create(1, 1, ImageRep::kGrey);
  grey.SetPixelColor(0, 0, CColor(90, 90, 90, 255));
  EXPECT_EQ(grey.GetPixelColor(0, 0), CColor(90, 90, 90, 255));
}

TEST(ImageRepTest, SizesThatOverflowAreRefused) {
  struct Case {
    int32_t width, height, type, padding;
  };
  // The size sums need more than 32 bits to be checked. For instance 46341 × 46341 = 2147488281 is
  // just above INT32_MAX, and a row of 3 + 2147483647 = 2147483650 bytes is too.
  const Case cases[] = {
      {INT32_MAX, 1, ImageRep::kRGBA, 0},  // row bytes beyond 32 bits
      {65535, 65535, ImageRep::kRGBA, 0},  // block of 16 GiB: wraps in 32 bits
      {46341, 46341, ImageRep::kGrey, 0},  // block just past 2^31
      {1, 2, ImageRep::kRGB, INT32_MAX},   // padding pushes the row past 32 bits
      {1, 1, ImageRep::kRGB, -1},          // negative padding
      {-4, 4, ImageRep::kRGB, 0},
      {4, 0, ImageRep::kRGB, 0},
      {4, 4, 7, 0},  // unknown type has no pixel size
  };
  for (const Case& c : cases) {
    ImageRep image;
    // A valid image comes first, so the checks below also show that a refused size drops the
    // earlier pixels.
    image.Create(2, 2, ImageRep::kRGB);
    image.CreateFromPixels(c.width, c.height, c.type, c.padding, nullptr);
    EXPECT_FALSE(image.IsValid()) << c.width << "x" << c.height;
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetPixelDataSize(), 0u);
  }
}

TEST(ImageRepTest, CopyPixelsToNeedsRoomForAllPixels) {
  ImageRep image;
  image.Create(3, 2, ImageRep::kRGB);
  FillCounting(image);
  // The buffer is one byte too small. 0xEE does not occur among the filled values, so a copy that
  // wrote some bytes before refusing would show.
  std::vector<uint8_t> destination(image.GetPixelDataSize() - 1, 0xEE);
  EXPECT_FALSE(image.CopyPixelsTo(destination.data(), destination.size()));
  EXPECT_EQ(destination, std::vector<uint8_t>(destination.size(), 0xEE));
  destination.resize(image.GetPixelDataSize());
  EXPECT_TRUE(image.CopyPixelsTo(destination.data(), destination.size()));
  EXPECT_EQ(0, std::memcmp(destination.data(), image.GetPixels(), destination.size()));
}

TEST(ImageRepTest, FlipVerticalAndSwapRedBlue) {
  ImageRep image;
  image.Create(1, 3, ImageRep::kRGB);
  // Row r holds the value r, so after the flip it must hold 2 - r: rows 0 and 2 change places and
  // the middle one stays.
  for (uint8_t r = 0; r < 3; ++r) std::memset(image.GetRow(r), r, 3);
  ASSERT_TRUE(image.FlipVertical());
  for (uint8_t r = 0; r < 3; ++r) EXPECT_EQ(image.GetRow(r)[0], 2 - r);

  // The flipped row holds the same value in all its bytes, so the outer two are made to differ
  // before the swap.
  image.GetRow(0)[0] = 1;
  image.GetRow(0)[2] = 9;
  ASSERT_TRUE(image.SwapRedBlue());
  EXPECT_EQ(image.GetRow(0)[0], 9);
  EXPECT_EQ(image.GetRow(0)[2], 1);

  ImageRep grey;
  grey.Create(1, 1, ImageRep::kGrey);
  EXPECT_FALSE(grey.SwapRedBlue());
  EXPECT_FALSE(ImageRep().FlipVertical());
}

TEST(ImageRepTest, CursorsWalkRowsAndOneCannotStepPastASinglePixel) {
  ImageRep image;
  image.Create(3, 2, ImageRep::kRGBA);
  PixelRGBA cursor;
  // Pixel (1, 1) is at byte 4 of row 1. One step forward lands on byte 8, the last of the three
  // pixels.
  ASSERT_TRUE(image.AttachPixelRGBA(1, 1, cursor));
  cursor.SetRGBA(1, 2, 3, 4);
  EXPECT_EQ(image.GetPixelColor(1, 1), CColor(1, 2, 3, 4));
  EXPECT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.Current(), image.GetRow(1) + 8);
  PixelRGB rgbCursor;
  EXPECT_FALSE(image.AttachPixelRGB(0, 0, rgbCursor));  // wrong pixel type
  EXPECT_FALSE(image.AttachRow(2, cursor));

  uint8_t single[4] = {};
  // A cursor can also walk plain memory, given a count of pixels. With one pixel Next has nowhere
  // to go, and a count of 0 makes Attach fail and clears the old position.
  ASSERT_TRUE(cursor.Attach(single, 1));
  EXPECT_FALSE(cursor.Next());
  EXPECT_FALSE(cursor.Attach(single, 0));
  EXPECT_EQ(cursor.Current(), nullptr);

  ASSERT_TRUE(cursor.Allocate(2));
  cursor.SetAlpha(7);
  EXPECT_EQ(cursor.GetAlpha(), 7);
  EXPECT_FALSE(cursor.Allocate(0));
}

TEST(ImageRepTest, BitmapViewNeverReleasesTheViewedMemory) {
  std::vector<uint8_t> memory(2 * 12, 0);
  {
    // The constructor takes the bytes per pixel and then the bytes per row: 12 - 2 × 4 leaves 4
    // bytes of padding.
    ImageBitmapRep view(2, 2, 4, 12, memory.data());
    ASSERT_TRUE(view.IsValid());
    EXPECT_EQ(view.GetRowPadding(), 4);
    view.SetPixelColor(1, 1, CColor(1, 2, 3, 4));
    view.Free();
  }
  EXPECT_EQ(memory[12 + 4], 3);  // blue byte of pixel (1, 1)

  ImageRep owned;
  owned.Create(2, 2, ImageRep::kRGBA);
  {
    ImageBitmapRep adopted;
    // CopyFrom on a view takes over the pointer of the source instead of copying pixels, so the
    // source has to outlive the view.
    ASSERT_TRUE(adopted.CopyFrom(owned));
    EXPECT_EQ(adopted.GetPixels(), owned.GetPixels());
  }
  EXPECT_TRUE(owned.IsValid());

  // A conversion gives the view a block of its own, which it then releases.
  ImageBitmapRep rgb(1, 1, 3, 0, memory.data());
  EXPECT_TRUE(rgb.ConvertToRGBA());
  EXPECT_NE(rgb.GetPixels(), memory.data());
}

TEST(ImageRepTest, BitmapViewsAttachToPixelsOfAnyTypeAndStayViews) {
  std::vector<uint8_t> memory(3 * 8, 0);
  const std::unique_ptr<ImageBitmapRep> made = ImageBitmapRep::Create(2, 3, 3, 8, memory.data());
  EXPECT_TRUE(made->IsRGB());
  EXPECT_EQ(made->GetRowPadding(), 2);
  EXPECT_EQ(made->GetPixels(), memory.data());

  struct Case {
    int32_t pixelType, rowPadding, rowBytes;
  };
  // Attach takes the row padding, where the constructor takes the row size. The largest case needs
  // 5 × 4 + 1 = 21 bytes and fits into the 24 of the vector.
  const Case cases[] = {{ImageRep::kGrey, 0, 5}, {ImageRep::kGrey, 3, 8}, {ImageRep::kRGB, 0, 15}, {ImageRep::kRGBA, 1, 21}};
  ImageBitmapRep view;
  for (const Case& c : cases) {
    view.Attach(5, 1, c.pixelType, c.rowPadding, memory.data());
    EXPECT_TRUE(view.IsValid());
    EXPECT_EQ(view.GetPixelType(), c.pixelType);
    EXPECT_EQ(view.GetRowBytes(), c.rowBytes);
    EXPECT_EQ(view.GetPixels(), memory.data());
  }
  // Freed, a view is still a view: the next memory it is pointed at is not
  // released with it either (the sanitizer run would catch a free).
  view.Free();
  EXPECT_EQ(view.GetPixels(), nullptr);
  {
    // Free on a view that never had memory must not make it an owner either, since it goes out of
    // scope while pointing into the vector.
    ImageBitmapRep again;
    again.Free();
    again.Attach(2, 2, ImageRep::kGrey, 0, memory.data());
  }
  view.Attach(2, 2, ImageRep::kGrey, 0, memory.data());
}

TEST(ImageRepTest, PasteImageClipsToTheView) {
  std::vector<uint8_t> memory(3 * 3 * 3, 0);
  // A row size of 0 stands for packed rows, here 9 bytes each.
  ImageBitmapRep view(3, 3, 3, 0, memory.data());
  ImageRep source;
  source.Create(2, 2, ImageRep::kRGB);
  for (uint8_t r = 0; r < 2; ++r) std::memset(source.GetRow(r), r + 1, 6);

  ASSERT_TRUE(view.PasteImage(source, 2, 2, false));
  EXPECT_EQ(memory[(2 * 3 + 2) * 3], 1);  // only the top-left source pixel fits
  ASSERT_TRUE(view.PasteImage(source, 0, 0, true));
  EXPECT_EQ(memory[0], 2);  // flipped: the last source row first
  EXPECT_EQ(memory[3 * 3], 1);
  // Clipping applies only to what hangs over the far edges: a start at -1 or at 4 is refused. So
  // is a source of another pixel type, as pasting does not convert.
  EXPECT_FALSE(view.PasteImage(source, -1, 0, false));
  EXPECT_FALSE(view.PasteImage(source, 4, 0, false));
  ImageRep rgba;
  rgba.Create(1, 1, ImageRep::kRGBA);
  EXPECT_FALSE(view.PasteImage(rgba, 0, 0, false));
}

}  // namespace
}  // namespace mirova::imageutils

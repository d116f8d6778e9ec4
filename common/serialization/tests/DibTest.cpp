#include "common/serialization/dib.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/utils/color.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::imageutils::ImageRep;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

mirova_ustring P(const fs::path& p) { return mirova_ustring(p.string()); }

// A 2 x 1 RGBA image: one pixel with alpha 200, one with alpha 0.
CDib* MakeStroke() {
  const uint8_t rgba[] = {255, 255, 255, 200, 255, 255, 255, 0};
  ImageRep image;
  EXPECT_TRUE(image.CreateFromRGBAPixels(2, 1, rgba));
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, mirova::imageutils::kFormatPng, 4));
  return dib;
}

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

  ASSERT_TRUE(stroke->ConvertAlphaToMask());
  EXPECT_EQ(Pixels(*stroke), (std::vector<int>{55, 55, 55, 255, 255, 255, 255, 255}));
  ASSERT_TRUE(stroke->SaveToFile(P(dir / "s.png")));

  CDib read;
  ASSERT_TRUE(read.LoadFromFile(P(dir / "s.png")));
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
  stroke->Retain();
  stroke->Release();  // deleted: the count fell from 1
}

TEST(DibTest, UnreadableFilesAndEmptyBitmaps) {
  TempDir dir;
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

}  // namespace

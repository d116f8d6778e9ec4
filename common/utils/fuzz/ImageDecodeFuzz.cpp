// Encoded images from memory (textures and thumbnails inside model files):
// detection, decoding through the image library and the direct JPEG decoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/FuzzDriver.h"

using mirova::imageutils::ImageBuffer;
using mirova::imageutils::ImageRep;

std::vector<std::string> MirovaFuzzSeeds() {
  ImageRep image;
  image.Create(8, 6, ImageRep::kRGBA);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) image.SetPixelColor(x, y, mirova::utils::CColor(x * 30, y * 40, 99, 60 + x * 20));
  }
  ImageRep rgb;
  rgb.CopyFrom(image);
  rgb.ConvertToRGB();
  std::vector<std::string> seeds;
  for (const ImageRep* source : {&image, &rgb}) {
    // Photoshop documents are recognised but never decoded: no seed for them.
    for (int32_t kind : {1, 2, 3, 4, 7}) {
      ImageBuffer buffer;
      if (buffer.EncodeFrom(*source, kind, 70)) {
        seeds.emplace_back(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
      }
    }
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageRep image;
  if (image.LoadFromBytes(data, size) && !image.IsValid()) __builtin_trap();

  ImageBuffer buffer;
  if (size == 0 || size > UINT32_MAX) return 0;
  buffer.Assign(static_cast<uint32_t>(size), const_cast<uint8_t*>(data), false, 70);
  buffer.DecodeInfo();
  int32_t width = 0, height = 0;
  ImageRep thumbnail;
  if (thumbnail.LoadThumbnail(buffer, 16, 16, true, width, height) && (width > 16 || height > 16)) __builtin_trap();
  return 0;
}

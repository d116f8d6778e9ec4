#include "common/gl/gl_state_cache.h"

#include "common/gl/stipple_texture_image.h"
#include "common/gl/texture_utils.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

GLStateCache::~GLStateCache() {
  for (const auto& [mask, texture] : polygonStippleTextures_) DeleteTexture(texture);
  for (const auto& [key, texture] : lineStippleTextures_) DeleteTexture(texture);
}

uint32_t GLStateCache::GetLineStippleTexture(const LineStipplePattern& pattern, double factor, double width) {
  if (pattern == LineStipplePattern(LineStipplePattern::kSolid)) return 0;
  const uint64_t key = pattern.ComputeTextureKey(factor, width);
  if (const auto found = lineStippleTextures_.find(key); found != lineStippleTextures_.end()) return found->second;

  size_t count = 0;
  const std::unique_ptr<imageutils::ImageRep> image =
      CreateStippleTextureImage(pattern, factor, width, GetEffectiveMaxTextureSize(), count);
  if (!image) return 0;
  const uint32_t texture = CreateTextureFromImage(image.get(), false, true, true);
  if (texture == 0) return 0;
  lineStippleTextures_[key] = texture;
  lineStippleLengths_[key] = static_cast<float>(count);
  return texture;
}

float GLStateCache::GetLineStippleLength(const LineStipplePattern& pattern, double factor, double width) {
  const auto found = lineStippleLengths_.find(pattern.ComputeTextureKey(factor, width));
  return found != lineStippleLengths_.end() ? found->second : static_cast<float>(pattern.GetCount());
}

uint32_t GLStateCache::GetPolygonStippleTexture(const uint8_t* mask) {
  if (mask == nullptr) return 0;
  if (const auto found = polygonStippleTextures_.find(mask); found != polygonStippleTextures_.end()) {
    return found->second;
  }
  imageutils::ImageRep image;
  image.Create(32, 32, imageutils::ImageRep::kGrey);
  if (!image.IsValid()) return 0;
  for (int32_t row = 0; row < 32; ++row) {
    uint8_t* pixel = image.GetRow(row);
    for (int32_t column = 0; column < 32; ++column) {
      const uint8_t byte = mask[row * 4 + column / 8];
      *pixel++ = (byte >> (7 - column % 8)) & 1 ? 0xFF : 0;
    }
  }
  const uint32_t texture = CreateTextureFromImage(&image, false, false, true);
  if (texture == 0) return 0;
  polygonStippleTextures_[mask] = texture;
  return texture;
}

}  // namespace mirova::gl

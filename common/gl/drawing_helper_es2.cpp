#include "common/gl/drawing_helper_es2.h"

#include <cstdlib>

#include "common/gl/texture_utils.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

std::unique_ptr<DrawingHelperES2> DrawingHelperES2::Create(IGLContext& context) {
  return std::make_unique<DrawingHelperES2>(context);
}

int32_t DrawingHelperES2::CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                                        bool repeatWrap) {
  const auto name = static_cast<int32_t>(CreateTextureFromImage(pixels, mipmaps, linearFiltering, repeatWrap));
  if (name != 0 && pixels->GetBytesPerPixel() == 1) return -name;
  return name;
}

void DrawingHelperES2::DeleteTexture(int32_t name) { gl::DeleteTexture(static_cast<uint32_t>(std::abs(name))); }

}  // namespace mirova::gl

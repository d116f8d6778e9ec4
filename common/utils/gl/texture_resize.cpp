#include "common/utils/gl/texture_resize.h"

#include "common/utils/gl/texture_size.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

bool ResizeForTexture(imageutils::ImageRep& image) {
  if (!image.IsValid()) return false;
  int32_t width = image.GetWidth();
  int32_t height = image.GetHeight();
  if (!FitTextureSize(width, height)) return false;
  // The image's own bilinear scaler leaves grey images alone; the image
  // library's bilinear filter takes them.
  if (image.IsGrey()) return image.RescaleBilinear(width, height);
  return image.Resize(width, height);
}

}  // namespace mirova::gl

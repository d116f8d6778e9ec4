// A non-owning ImageRep view of pixel memory that belongs to a bitmap or a renderer buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

class ImageBitmapRep : public ImageRep {
 public:
  ImageBitmapRep() { ownsPixels_ = false; }
  // Three bytes per source pixel make an RGB view, anything else RGBA; a
  // stride below 1 means tight rows.
  ImageBitmapRep(int32_t width, int32_t height, int32_t bytesPerSourcePixel, int32_t sourceStride, uint8_t* pixels);
  // A new view over the pixels, as the constructor above.
  static std::unique_ptr<ImageBitmapRep> Create(int32_t width, int32_t height, int32_t bytesPerSourcePixel,
                                                int32_t sourceStride, uint8_t* pixels);
  using ImageRep::Create;
  // Points this view at other pixels of the given type; rows are
  // width × bytes per pixel + rowPadding apart.
  void Attach(int32_t width, int32_t height, int32_t pixelType, int32_t rowPadding, uint8_t* pixels);

  // Forgets the viewed memory; the view stays a view.
  void Free() override;
  // Adopts the other image's size, type and pixel pointer without copying.
  bool CopyFrom(const ImageRep& other) override;
  bool CopyFromScaled(const ImageRep&, int32_t, int32_t) override { return false; }
  bool LoadFromBuffer(const ImageBuffer&) override { return false; }
  bool LoadFromBufferScaled(const ImageBuffer&, int32_t, int32_t) override { return false; }
  bool LoadThumbnail(const ImageBuffer&, int32_t, int32_t, bool, int32_t&, int32_t&) override { return false; }
  // A view never allocates: this only forgets the viewed memory.
  void CreateFromPixels(int32_t width, int32_t height, int32_t pixelType, int32_t rowPadding,
                        const uint8_t* source) override;

  // Copies an image of the same pixel type into the view at (column, row),
  // clipped to the view; with `flip` the source rows are taken last first.
  bool PasteImage(const ImageRep& source, int32_t column, int32_t row, bool flip);
};

}  // namespace mirova::imageutils

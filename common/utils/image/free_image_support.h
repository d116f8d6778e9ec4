// Shared glue between ImageRep and the FreeImage library: format mapping, flags and bitmap ownership.
#pragma once

#include "common/utils/image/free_image_library.h"

#include <cstdint>
#include <memory>

namespace mirova::imageutils {

class ImageRep;

struct FreeImageUnloader {
  void operator()(FIBITMAP* bitmap) const {
    if (bitmap != nullptr) fi::FreeImage_Unload(bitmap);
  }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, FreeImageUnloader>;

struct FreeImageMemoryCloser {
  void operator()(FIMEMORY* memory) const {
    if (memory != nullptr) fi::FreeImage_CloseMemory(memory);
  }
};
using MemoryPtr = std::unique_ptr<FIMEMORY, FreeImageMemoryCloser>;

int32_t FormatKindFromFreeImage(FREE_IMAGE_FORMAT format);
FREE_IMAGE_FORMAT FreeImageFromFormatKind(int32_t kind);

// The formats we decode: those of the kind table, except Photoshop, whose
// reader in the library crashes on damaged documents. Photoshop bytes are
// still recognised, kept and written back unchanged.
bool IsDecodable(FREE_IMAGE_FORMAT format);

// Load flag by format: JPEG_FAST and PNG_IGNOREGAMMA, else 0.
int LoadFlagsFor(FREE_IMAGE_FORMAT format);
// Save flags from a quality value.
int JpegQualityFlag(int32_t quality);
int PngCompressionFlag(int32_t quality);

// Brings a decoded bitmap to 24 or 32 bits. The result is either `loaded`
// itself or a new bitmap; every intermediate bitmap has been released.
FIBITMAP* NormaliseBitmap(FIBITMAP* loaded);

// A library bitmap over the image's pixels (copied), rows top first; null
// for an invalid image.
BitmapPtr BitmapFromImage(const ImageRep& image);

}  // namespace mirova::imageutils

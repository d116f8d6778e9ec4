/*
 * Translates between FreeImage and ImageRep: format kinds, load and save flags, and bitmaps. For
 * reading, the format functions tell what can be decoded and NormaliseBitmap settles the pixel
 * depth; for writing, BitmapFromImage makes the library's bitmap. Library calls go through the fi
 * wrappers, so a library that cannot be loaded shows up here as null or zero results.
 */
#include "common/utils/image/free_image_support.h"

#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

int32_t FormatKindFromFreeImage(FREE_IMAGE_FORMAT format) {
  switch (format) {
    case FIF_JPEG: return kFormatJpeg;
    case FIF_BMP: return kFormatBmp;
    case FIF_TIFF: return kFormatTiff;
    case FIF_PNG: return kFormatPng;
    case FIF_GIF: return kFormatGif;
    case FIF_TARGA: return kFormatTarga;
    case FIF_PSD: return kFormatPhotoshop;
    default: return kFormatUnknown;
  }
}

FREE_IMAGE_FORMAT FreeImageFromFormatKind(int32_t kind) {
  switch (kind) {
    case kFormatJpeg: return FIF_JPEG;
    case kFormatBmp: return FIF_BMP;
    case kFormatTiff: return FIF_TIFF;
    case kFormatPng: return FIF_PNG;
    case kFormatGif: return FIF_GIF;
    case kFormatTarga: return FIF_TARGA;
    case kFormatPhotoshop: return FIF_PSD;
    default: return FIF_UNKNOWN;
  }
}

// A format added to FormatKindFromFreeImage becomes decodable here too, since only FIF_PSD is
// taken out.
bool IsDecodable(FREE_IMAGE_FORMAT format) {
  return FormatKindFromFreeImage(format) != kFormatUnknown && format != FIF_PSD;
}

int LoadFlagsFor(FREE_IMAGE_FORMAT format) {
  if (format == FIF_JPEG) return JPEG_FAST;
  if (format == FIF_PNG) return PNG_IGNOREGAMMA;
  return 0;
}

// Upper bounds are inclusive: 75 still gives JPEG_QUALITYGOOD, 76 gives JPEG_QUALITYSUPERB.
int JpegQualityFlag(int32_t quality) {
  if (quality <= 0) return JPEG_QUALITYBAD;
  if (quality <= 25) return JPEG_QUALITYAVERAGE;
  if (quality <= 50) return JPEG_QUALITYNORMAL;
  if (quality <= 75) return JPEG_QUALITYGOOD;
  return JPEG_QUALITYSUPERB;
}

// The steps are not those of the JPEG scale: 4 to 8 is the default, and 9 already asks for the
// strongest compression.
int PngCompressionFlag(int32_t quality) {
  if (quality <= 3) return PNG_Z_BEST_SPEED;
  if (quality <= 8) return PNG_Z_DEFAULT_COMPRESSION;
  return PNG_Z_BEST_COMPRESSION;
}

FIBITMAP* NormaliseBitmap(FIBITMAP* loaded) {
  FIBITMAP* standard = loaded;
  if (fi::FreeImage_GetImageType(loaded) != FIT_BITMAP) {
    standard = fi::FreeImage_ConvertToStandardType(loaded, TRUE);
    if (standard == nullptr) standard = loaded;
  }
  const unsigned bits = fi::FreeImage_GetBPP(standard);
  if (bits >= 24 && bits <= 32) return standard;
  FIBITMAP* result = fi::FreeImage_IsTransparent(standard) ? fi::FreeImage_ConvertTo32Bits(standard)
                                                        : fi::FreeImage_ConvertTo24Bits(standard);
  // Only the intermediate bitmap is released; `loaded` stays with the caller, who must unload it
  // as well when the result differs. The result is null when the conversion fails.
  if (standard != loaded) fi::FreeImage_Unload(standard);
  return result;
}

BitmapPtr BitmapFromImage(const ImageRep& image) {
  if (!image.IsValid()) return nullptr;
  return BitmapPtr(fi::FreeImage_ConvertFromRawBits(const_cast<BYTE*>(image.GetPixels()), image.GetWidth(),
                                                image.GetHeight(), image.GetRowBytes(),
                                                static_cast<unsigned>(image.GetBytesPerPixel() * 8), 0, 0, 0, TRUE));
}

}  // namespace mirova::imageutils

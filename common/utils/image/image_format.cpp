/*
 * Translates between file extensions, image format numbers and raw encoded bytes. Names go through
 * a table scan, with paths first cut down to their extension; encoded bytes go to FreeImage, whose
 * own format code is then mapped to a kind. Input that is not recognised by name comes back as
 * kFormatUnknown, so callers test for that value.
 */
#include "common/utils/image/image_format.h"

#include "common/utils/image/free_image_support.h"
#include "common/utils/path_utils.h"

namespace mirova::imageutils {

using mirova::utils::mirova_ustring;

namespace {

struct ExtensionKind {
  const char16_t* extension;
  int32_t kind;
};

constexpr ExtensionKind kExtensions[] = {
    {u"jpg", kFormatJpeg}, {u"jpeg", kFormatJpeg}, {u"bmp", kFormatBmp},   {u"tif", kFormatTiff},
    {u"tiff", kFormatTiff}, {u"png", kFormatPng},  {u"gif", kFormatGif},   {u"tga", kFormatTarga},
    {u"pct", kFormatPict},  {u"psd", kFormatPhotoshop},
};

}  // namespace

// Gives one spelling per kind, so a round trip may change the name: "jpeg" maps to kFormatJpeg and
// comes back as "jpg".
mirova_ustring GetFormatExtension(int32_t kind) {
  switch (kind) {
    case kFormatJpeg: return u"jpg";
    case kFormatBmp: return u"bmp";
    case kFormatTiff: return u"tif";
    case kFormatPng: return u"png";
    case kFormatGif: return u"gif";
    case kFormatTarga: return u"tga";
    case kFormatPhotoshop: return u"psd";
    default: return mirova_ustring();
  }
}

int32_t FormatKindFromExtension(const mirova_ustring& extension) {
  for (const ExtensionKind& entry : kExtensions) {
    if (extension.CompareNoCase(entry.extension) == 0) return entry.kind;
  }
  return kFormatUnknown;
}

int32_t FormatKindFromPath(const mirova_ustring& path) {
  return FormatKindFromExtension(mirova::utils::GetExtension(path));
}

bool IsCommonImageExtension(const mirova_ustring& extension) {
  for (const char16_t* common : {u"jpg", u"jpeg", u"bmp", u"tif", u"tiff", u"png"}) {
    if (extension.CompareNoCase(common) == 0) return true;
  }
  return false;
}

int32_t DetectFormatKindFromMemory(const uint8_t* bytes, uint64_t length) {
  // FreeImage takes the length as a 32-bit DWORD, so a larger one is refused rather than cut short
  // by the cast below.
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return kFormatUnknown;
  MemoryPtr stream(fi::FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)));
  if (!stream) return kFormatUnknown;
  return FormatKindFromFreeImage(fi::FreeImage_GetFileTypeFromMemory(stream.get(), 0));
}

void ShutdownImageLibrary() { fi::ShutDownWhenUsed(); }

}  // namespace mirova::imageutils

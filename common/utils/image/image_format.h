// The system's numbering of encoded image formats, and the image library's start and end.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::imageutils {

enum ImageFormatKind : int32_t {
  kFormatUnknown = 0,
  kFormatJpeg = 1,
  kFormatBmp = 2,
  kFormatTiff = 3,
  kFormatPng = 4,
  kFormatGif = 5,
  kFormatPict = 6,
  kFormatTarga = 7,
  kFormatPhotoshop = 8,
};

// "jpg", "bmp", …; empty for unknown kinds and for PICT.
mirova::utils::mirova_ustring GetFormatExtension(int32_t kind);
// Case-insensitive; 0 for anything not in the table.
int32_t FormatKindFromExtension(const mirova::utils::mirova_ustring& extension);
int32_t FormatKindFromPath(const mirova::utils::mirova_ustring& path);
bool IsCommonImageExtension(const mirova::utils::mirova_ustring& extension);
// Detected from the bytes themselves, never from a name.
int32_t DetectFormatKindFromMemory(const uint8_t* bytes, uint64_t length);

// The image library is loaded and set up by the first image read or
// written; once at exit, this ends it when a run has used it.
void ShutdownImageLibrary();

}  // namespace mirova::imageutils

// Decoding of the single-byte text that old archives carry: always Windows-1252,
// never the process locale, so a file reads the same on every machine.
#pragma once

#include <string_view>

#include "common/utils/ustring.h"

namespace mirova::serialization {

// Bytes 0x80 to 0x9F take the Windows-1252 characters; the five bytes that
// code page leaves unassigned, like every other byte, become the code point of
// the same value.
mirova::utils::mirova_ustring DecodeWindows1252(std::string_view bytes);

}  // namespace mirova::serialization

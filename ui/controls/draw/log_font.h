// A font as the controls describe it: face, height, weight, slant, underline and escapement.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::controls {

inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_BOLD = 700;

// Heights follow the classic rule: negative is the character height in
// pixels, positive the cell height (character plus internal leading).
// Escapement is in tenths of a degree, counter-clockwise.
struct LogFontW {
  int32_t lfHeight = -12;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = FW_NORMAL;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfCharSet = 1;  // kept for callers; Pango picks glyphs by text
  utils::mirova_ustring lfFaceName = u"Sans";

  bool operator==(const LogFontW&) const = default;
};

// The dialog font of the controls (DEFAULT_GUI_FONT).
LogFontW GetDefaultGuiFont();

}  // namespace mirova::controls

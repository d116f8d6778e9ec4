/*
 * Keeps one process-wide table of colours, filled with the classic scheme on first use, which
 * GetSysColor reads and SetSysColor overwrites. Both ask Known first, so an index outside the
 * controls' set never reaches the table. ResetSysColors copies a fresh scheme over it.
 */
#include "ui/controls/draw/sys_colors.h"

#include <array>

namespace mirova::controls {
namespace {

// Red goes in the lowest byte: Rgb(10, 36, 106) is 0x6A240A.
constexpr COLORREF Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// Must stay above the highest index used below, COLOR_HOTLIGHT (26), or the subscripts run past
// the array.
constexpr int kColorCount = 31;

constexpr std::array<COLORREF, kColorCount> ClassicScheme() {
  std::array<COLORREF, kColorCount> c{};
  c[COLOR_WINDOW] = Rgb(255, 255, 255);
  c[COLOR_WINDOWTEXT] = Rgb(0, 0, 0);
  c[COLOR_HIGHLIGHT] = Rgb(10, 36, 106);
  c[COLOR_HIGHLIGHTTEXT] = Rgb(255, 255, 255);
  c[COLOR_BTNFACE] = Rgb(212, 208, 200);
  c[COLOR_BTNSHADOW] = Rgb(128, 128, 128);
  c[COLOR_GRAYTEXT] = Rgb(128, 128, 128);
  c[COLOR_BTNTEXT] = Rgb(0, 0, 0);
  c[COLOR_BTNHIGHLIGHT] = Rgb(255, 255, 255);
  c[COLOR_3DDKSHADOW] = Rgb(64, 64, 64);
  c[COLOR_3DLIGHT] = Rgb(212, 208, 200);
  c[COLOR_INFOTEXT] = Rgb(0, 0, 0);
  c[COLOR_INFOBK] = Rgb(255, 255, 225);
  c[COLOR_HOTLIGHT] = Rgb(0, 0, 128);
  return c;
}

std::array<COLORREF, kColorCount>& Table() {
  static std::array<COLORREF, kColorCount> table = ClassicScheme();
  return table;
}

// An index added to ClassicScheme must be added here too, or GetSysColor still answers 0 for it.
bool Known(int index) {
  switch (index) {
    case COLOR_WINDOW: case COLOR_WINDOWTEXT: case COLOR_HIGHLIGHT: case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNFACE: case COLOR_BTNSHADOW: case COLOR_GRAYTEXT: case COLOR_BTNTEXT:
    case COLOR_BTNHIGHLIGHT: case COLOR_3DDKSHADOW: case COLOR_3DLIGHT: case COLOR_INFOTEXT:
    case COLOR_INFOBK: case COLOR_HOTLIGHT:
      return true;
    default:
      return false;
  }
}

}  // namespace

COLORREF GetSysColor(int index) { return Known(index) ? Table()[index] : 0; }

void SetSysColor(int index, COLORREF color) {
  // The mask keeps the unused top byte zero, so stored colours compare equal by value.
  if (Known(index)) Table()[index] = color & 0xFFFFFF;
}

void ResetSysColors() { Table() = ClassicScheme(); }

}  // namespace mirova::controls

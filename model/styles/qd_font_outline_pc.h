// Glyph outlines of a text read from the screen font system: each glyph's
// native outline is parsed into the path, lines are stacked and aligned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/styles/glyph_outline_font.h"
#include "model/styles/qd_font_outline.h"

class CQdFontOutlinePC : public CQdFontOutline {
 public:
  // The size of the design font BuildAtHeight reads, in pixels.
  static constexpr int32_t kDesignSize = 2048;

  // All builds answer false when the font cannot be made or a glyph's
  // outline changes size between its two reads; what was read stays.
  bool BuildAtHeight(const mirova::utils::mirova_ustring& text, int32_t alignment, const FontDescription& description,
                     double height) override;
  bool BuildAtFontSize(const mirova::utils::mirova_ustring& text, int32_t alignment,
                       const FontDescription& description) override;
  // The record's height is in points here.
  bool BuildFromLogFont(const mirova::gdi::LogFont& font, const mirova::utils::mirova_ustring& text,
                        int32_t alignment);

  // Appends the glyph outline of a native buffer, moved by the pen; false
  // at a polygon or curve type it does not know, where it stops.
  bool ParseGlyph(const uint8_t* buffer, size_t size, const mirova::geometry::CPoint2d& pen);

  // 16.16 fixed-point helpers.
  static double FixedToDouble(int32_t value) { return (value >> 16) + (value & 0xFFFF) / 65536.0; }
  static int32_t DoubleToFixed(double value);
  // The integer part, plus 1 when the fraction is a half or more.
  static int32_t RoundFixed(int32_t value) { return (value >> 16) + ((value & 0x8000) != 0 ? 1 : 0); }
  // Sum over 2, toward zero.
  static int32_t Midpoint(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) + static_cast<int64_t>(b)) / 2);
  }

 private:
  // Makes the font, reads the glyphs; `ascent` gets the font's ascent.
  bool Build(const mirova::gdi::LogFont& font, const mirova::utils::mirova_ustring& text, int32_t alignment,
             int32_t* ascent);
  bool ReadGlyphs(mirova::gdi::OutlineFont& font, const mirova::utils::mirova_ustring& text, int32_t alignment);
  // Lowest point at y = 0; with alignment 1 or 2 and more than one line,
  // each line moved right within the widest.
  void PlaceLines(const std::vector<size_t>& lineEnds, int32_t alignment);
};

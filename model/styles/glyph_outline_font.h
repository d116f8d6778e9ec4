// A screen font that answers glyph outlines and outline metrics the way the
// Windows font system does: outlines in its native buffer form of polygons
// and curve records in 16.16 fixed point, at 96 pixels per inch.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"

namespace mirova::gdi {

// The logical font record the outline builds fill in.
struct LogFont {
  // Negative: the character (em) height in pixels; positive: the cell
  // height (ascent plus descent); 0 makes no font.
  int32_t height = 0;
  int32_t weight = 400;  // 700 and more is bold
  bool italic = false;
  uint8_t charSet = 1;
  uint8_t quality = 0;
  mirova::utils::mirova_ustring faceName;
};

inline constexpr int32_t kScreenPixelsPerInch = 96;

// a × b / c rounded half away from zero, as the font-height conversions
// use it; -1 when c is 0 or the result does not fit.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// The native outline buffer, packed, in host (little-endian) byte order:
// polygon headers, each followed by its curve records.
//   polygon header (16 bytes): uint32 bytes of the header and its records,
//     uint32 type, start point
//   curve record (4 + 8 × count bytes): uint16 type, uint16 count, points
// A point is two 16.16 fixed-point int32 values, x then y, y pointing up.
inline constexpr uint32_t kPolygonHeaderSize = 16;
inline constexpr uint32_t kCurveHeaderSize = 4;
inline constexpr uint32_t kFixedPointSize = 8;
inline constexpr uint32_t kPolygonTrueType = 24;
inline constexpr uint16_t kCurveLines = 1;
inline constexpr uint16_t kCurveQuadratic = 2;  // off-curve points, then an on-curve one
inline constexpr uint16_t kCurveCubic = 3;

// How far the pen moves after a glyph, in whole pixels.
struct GlyphMetrics {
  int32_t cellIncX = 0;
  int32_t cellIncY = 0;
};

// Outline text metrics in pixels; the descent is negative.
struct OutlineTextMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t lineGap = 0;
  int32_t internalLeading = 0;
};

// A face's vertical design metrics in font units: the OS/2 table's Windows
// ascent and descent (both positive) and the hhea table's ascender,
// descender (negative) and line gap.
struct FaceDesignMetrics {
  int32_t unitsPerEm = 0;
  int32_t winAscent = 0;
  int32_t winDescent = 0;
  int32_t ascender = 0;
  int32_t descender = 0;
  int32_t lineGap = 0;
};

class OutlineFont {
 public:
  // The outline face fontconfig matches for the record at its size; null
  // when none can be loaded at that size.
  static std::unique_ptr<OutlineFont> Create(const LogFont& font);
  ~OutlineFont();
  OutlineFont(const OutlineFont&) = delete;
  OutlineFont& operator=(const OutlineFont&) = delete;

  bool GetOutlineTextMetrics(OutlineTextMetrics& metrics) const;
  // A face without an OS/2 table answers the hhea values for the Windows ones.
  bool GetDesignMetrics(FaceDesignMetrics& metrics) const;
  // The glyph of a UTF-16 code unit, unhinted, in the native form. With no
  // buffer: the bytes it needs; with one: the bytes written, -1 when it is
  // too small. -1 when the glyph cannot be loaded. A glyph without outline
  // (a space) needs 0 bytes and still has its metrics.
  int64_t GetGlyphOutline(char16_t code, GlyphMetrics& metrics, uint8_t* buffer, uint32_t bufferSize);

  struct Face;

 private:
  explicit OutlineFont(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

}  // namespace mirova::gdi

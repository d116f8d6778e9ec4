/*
 * Builds an outline by asking a screen font for the native glyph buffer of each character and
 * parsing it into the inherited path. The public builds differ in how they choose the font height,
 * and all end in Build, which clears the path, makes the font and runs ReadGlyphs. That method
 * moves a pen through the text and lets ParseGlyph append each glyph at the pen. PlaceLines runs
 * last, because it needs the points of all lines to find the lowest one and the full width.
 */
#include "model/styles/qd_font_outline_pc.h"

#include <algorithm>
#include <cstring>
#include <vector>

using mirova::gdi::GlyphMetrics;
using mirova::gdi::LogFont;
using mirova::gdi::OutlineFont;
using mirova::gdi::OutlineTextMetrics;
using mirova::geometry::CPoint2d;

namespace {

// Copies the bytes because the address need not be aligned for a 32-bit read. The caller must have
// checked that four bytes are there.
uint32_t Read32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

uint16_t Read16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

struct FixedPoint {
  int32_t x;
  int32_t y;
};

FixedPoint ReadPoint(const uint8_t* at) {
  // The bits are reread as signed, so 0xFFFF0000 becomes -65536, which is -1.0 in 16.16.
  return {static_cast<int32_t>(Read32(at)), static_cast<int32_t>(Read32(at + 4))};
}

LogFont ScreenFont(const FontDescription& description, int32_t height) {
  LogFont font;
  font.height = height;
  font.weight = description.bold ? 700 : 400;
  font.italic = description.italic;
  font.charSet = 1;
  font.quality = 3;
  font.faceName = description.faceName;
  return font;
}

// Points of a character height in points, as screen pixels.
int32_t PointsToPixels(int32_t points) {
  return mirova::gdi::MulDiv(points, mirova::gdi::kScreenPixelsPerInch, 72);
}

}  // namespace

// The cast drops what is left of the fraction, toward zero: 1.5 gives 98304. The value must lie
// within about -32768 to 32768 to fit the result.
int32_t CQdFontOutlinePC::DoubleToFixed(double value) { return static_cast<int32_t>(value * 65536.0); }

bool CQdFontOutlinePC::BuildAtFontSize(const mirova::utils::mirova_ustring& text, int32_t alignment,
                                       const FontDescription& description) {
  return Build(ScreenFont(description, -PointsToPixels(description.height)), text, alignment, nullptr);
}

bool CQdFontOutlinePC::BuildAtHeight(const mirova::utils::mirova_ustring& text, int32_t alignment,
                                     const FontDescription& description, double height) {
  int32_t ascent = 0;
  const bool built = Build(ScreenFont(description, -kDesignSize), text, alignment, &ascent);
  // With an ascent of 1600 and a height of 4 the factor is 0.0025, so a point at y = 800 lands at
  // 2. An ascent of 0, as after a failed font, leaves the points unscaled and avoids the division.
  Scale(ascent > 0 ? height / ascent : 1.0);
  return built;
}

bool CQdFontOutlinePC::BuildFromLogFont(const LogFont& font, const mirova::utils::mirova_ustring& text,
                                        int32_t alignment) {
  LogFont screen = font;
  screen.height = -PointsToPixels(font.height);
  return Build(screen, text, alignment, nullptr);
}

bool CQdFontOutlinePC::Build(const LogFont& font, const mirova::utils::mirova_ustring& text, int32_t alignment,
                             int32_t* ascent) {
  // Cleared before the font is made, so a failure leaves an empty path and not the previous text.
  Clear();
  std::unique_ptr<OutlineFont> screenFont = OutlineFont::Create(font);
  if (!screenFont) return false;
  const bool read = ReadGlyphs(*screenFont, text, alignment);
  // Read even when a glyph failed, so that BuildAtHeight can still scale the glyphs that were
  // kept.
  if (ascent != nullptr) {
    OutlineTextMetrics metrics;
    *ascent = screenFont->GetOutlineTextMetrics(metrics) ? metrics.ascent : 0;
  }
  return read;
}

bool CQdFontOutlinePC::ReadGlyphs(OutlineFont& font, const mirova::utils::mirova_ustring& text, int32_t alignment) {
  // Leading 3, ascent 15, descent -4 and gap 1 give a line height of 23. Without metrics it is 0
  // and the lines fall on top of each other.
  OutlineTextMetrics metrics;
  // The descent is negative, so both extents add.
  const double lineHeight = font.GetOutlineTextMetrics(metrics)
                                ? static_cast<double>(metrics.internalLeading) + metrics.ascent - metrics.descent +
                                      metrics.lineGap
                                : 0.0;
  bool result = true;
  CPoint2d pen;
  double lineOrigin = 0.0;
  std::vector<size_t> lineEnds;
  std::vector<uint8_t> buffer;
  for (const char16_t c : text) {
    if (c == u'\n') {
      // Each entry is the point count at the end of a line, so a line covers the points from the
      // previous entry up to its own; an empty line repeats the entry before it.
      lineEnds.push_back(points_.size());
      lineOrigin -= lineHeight;
      pen = CPoint2d(0.0, lineOrigin);
      continue;
    }
    GlyphMetrics glyph;
    // The first call has no buffer and only asks for the size. A character without an outline adds
    // no points, but the pen still advances below.
    const int64_t size = font.GetGlyphOutline(c, glyph, nullptr, 0);
    if (size > 0) {
      buffer.resize(static_cast<size_t>(size));
      const int64_t read = font.GetGlyphOutline(c, glyph, buffer.data(), static_cast<uint32_t>(size));
      if (read != size) {
        result = false;
      } else {
        ParseGlyph(buffer.data(), buffer.size(), pen);
      }
    }
    pen.x += glyph.cellIncX;
    pen.y += glyph.cellIncY;
  }
  // The last line has no line feed to record its end, so n line feeds give n + 1 entries.
  lineEnds.push_back(points_.size());
  PlaceLines(lineEnds, alignment);
  return result;
}

void CQdFontOutlinePC::PlaceLines(const std::vector<size_t>& lineEnds, int32_t alignment) {
  if (points_.empty()) return;
  double lowest = points_.front().y;
  for (const CPoint2d& p : points_) lowest = std::min(lowest, p.y);
  for (CPoint2d& p : points_) p.y -= lowest;
  if (alignment == 0 || lineEnds.size() < 2) return;
  auto width = [&](size_t from, size_t to) {
    // An empty line has no extremes, and the iterators below would not point at an element.
    if (from >= to) return 0.0;
    const auto [least, most] = std::minmax_element(points_.begin() + from, points_.begin() + to,
                                                   [](const CPoint2d& a, const CPoint2d& b) { return a.x < b.x; });
    return most->x - least->x;
  };
  const double total = width(0, points_.size());
  size_t from = 0;
  for (const size_t end : lineEnds) {
    double shift = total - width(from, end);
    if (alignment == 1) shift /= 2.0;
    for (size_t i = from; i < end; ++i) points_[i].x += shift;
    from = end;
  }
}

// The buffer is a row of polygons, each a header with its size, type and start point, followed by
// curve records with a type, a count and that many points. Sizes and counts are cut to the bytes
// present before they are used.
bool CQdFontOutlinePC::ParseGlyph(const uint8_t* buffer, size_t size, const CPoint2d& pen) {
  using namespace mirova::gdi;
  auto toPoint = [&](const FixedPoint& p) { return CPoint2d(FixedToDouble(p.x) + pen.x, FixedToDouble(p.y) + pen.y); };
  size_t polygon = 0;
  while (polygon < size && size - polygon >= kPolygonHeaderSize) {
    const uint32_t polygonSize = Read32(buffer + polygon);
    if (Read32(buffer + polygon + 4) != kPolygonTrueType) return false;
    // A header that claims less than itself would never move on.
    if (polygonSize < kPolygonHeaderSize) return false;
    const size_t polygonEnd = polygonSize > size - polygon ? size : polygon + polygonSize;
    // Kept in fixed point without the pen, because the next quadratic needs it as its start.
    FixedPoint last = ReadPoint(buffer + polygon + 8);
    MoveTo(toPoint(last));
    size_t curve = polygon + kPolygonHeaderSize;
    while (curve < polygonEnd && polygonEnd - curve >= kCurveHeaderSize) {
      const uint16_t type = Read16(buffer + curve);
      // Every read stays inside the record's polygon, whatever count it claims.
      const size_t fits = (polygonEnd - curve - kCurveHeaderSize) / kFixedPointSize;
      const size_t claimed = Read16(buffer + curve + 2);
      const size_t count = std::min(claimed, fits);
      const uint8_t* points = buffer + curve + kCurveHeaderSize;
      auto q = [&](size_t i) { return ReadPoint(points + i * kFixedPointSize); };
      if (type == kCurveLines || (type == kCurveQuadratic && count == 1)) {
        // A quadratic record of one point has nothing to bend towards: a line.
        for (size_t i = 0; i < count; ++i) {
          last = q(i);
          LineTo(toPoint(last));
        }
      } else if (type == kCurveQuadratic) {
        size_t i = 0;
        // All points but the last are controls, and between two neighbouring controls the curve
        // passes through their midpoint. Three points a, b, e give two curves: one with control a
        // ending midway between a and b, one with control b ending at e. The second branch takes
        // two points and ends the loop, so `i + 1` never passes the count.
        while (i < count) {
          const FixedPoint control = q(i);
          FixedPoint end;
          if (i + 1 == count - 1) {
            end = q(i + 1);
            i += 2;
          } else {
            const FixedPoint next = q(i + 1);
            end = {Midpoint(control.x, next.x), Midpoint(control.y, next.y)};
            i += 1;
          }
          const CPoint2d p0 = toPoint(last);
          const CPoint2d p1 = toPoint(control);
          const CPoint2d p2 = toPoint(end);
          // Raises the quadratic to a cubic of the same shape: from 0 over control 6 back to 0,
          // both cubic controls become 4.
          CurveTo(CPoint2d(p0.x + 2.0 / 3.0 * (p1.x - p0.x), p0.y + 2.0 / 3.0 * (p1.y - p0.y)),
                  CPoint2d(p1.x + 1.0 / 3.0 * (p2.x - p1.x), p1.y + 1.0 / 3.0 * (p2.y - p1.y)), p2);
          last = end;
        }
      } else {
        // Leaves the contour without a close; the drawers end it at their next MoveTo.
        return false;
      }
      // A record cut short is the polygon's last.
      curve = claimed > fits ? polygonEnd : curve + kCurveHeaderSize + count * kFixedPointSize;
    }
    ClosePath();
    polygon = polygonEnd;
  }
  return true;
}

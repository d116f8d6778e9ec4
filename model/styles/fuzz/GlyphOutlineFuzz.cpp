// Feeds random and damaged native glyph outlines to the outline parser, then
// measures and draws what it read: every read stays inside the buffer and
// every call returns.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/styles/qd_font_outline_pc.h"
#include "testsupport/FuzzDriver.h"

namespace {

// LineTo counts before it compares, so its result is true until the counter wraps; a drawing that
// heeds the result is not cut short.
class CountingDrawer : public CQdFontOutline::IDrawer {
 public:
  void MoveTo(const mirova::geometry::CPoint2d&) override { ++calls; }
  bool LineTo(const mirova::geometry::CPoint2d&) override { return ++calls != 0; }
  void Close(const mirova::geometry::CPoint2d&) override { ++calls; }
  size_t calls = 0;
};

void Put(std::string& out, const void* value, size_t size) {
  out.append(static_cast<const char*>(value), size);
}

void PutPoint(std::string& out, int32_t x, int32_t y) {
  Put(out, &x, 4);
  Put(out, &y, 4);
}

// Appends one curve record: two bytes of type, two of point count, then eight bytes a point. The
// count is of points, not of numbers, so the six values of the square below give 3 and a record of
// 4 + 24 = 28 bytes. An odd last value is dropped by both the division and the loop bound.
void PutCurve(std::string& out, uint16_t type, const std::vector<int32_t>& xy) {
  const uint16_t count = static_cast<uint16_t>(xy.size() / 2);
  Put(out, &type, 2);
  Put(out, &count, 2);
  for (size_t i = 0; i + 1 < xy.size(); i += 2) PutPoint(out, xy[i], xy[i + 1]);
}

// One polygon: a header, then its records.
std::string Polygon(int32_t x, int32_t y, const std::string& records) {
  std::string out;
  // The size counts the 16 header bytes too (size, type and start point), so the square's polygon
  // states 16 + 28 = 44.
  const uint32_t size = static_cast<uint32_t>(16 + records.size());
  const uint32_t type = mirova::gdi::kPolygonTrueType;
  Put(out, &size, 4);
  Put(out, &type, 4);
  PutPoint(out, x, y);
  return out + records;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  std::string square;
  // Coordinates are 16.16 fixed point, so 10 << 16 is 10 and 1 << 15 further down is one half. The
  // start point comes from the polygon header and the side back to it has no record.
  PutCurve(square, mirova::gdi::kCurveLines, {10 << 16, 0, 10 << 16, 10 << 16, 0, 10 << 16});
  std::string bowl;
  PutCurve(bowl, mirova::gdi::kCurveQuadratic, {4 << 16, -3 << 16, 8 << 16, 0, 8 << 16, 5 << 16, 4 << 16, 8 << 16});
  PutCurve(bowl, mirova::gdi::kCurveLines, {1 << 15, 3 << 16});
  // The second seed holds two polygons end to end, 44 and 64 bytes, so it also covers the step
  // from one polygon to the next.
  return {Polygon(0, 0, square), Polygon(0, 0, square) + Polygon(2 << 16, 2 << 16, bowl)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQdFontOutlinePC outline;
  outline.ParseGlyph(data, size, mirova::geometry::CPoint2d(3.0, -7.0));
  outline.GetBounds();
  CountingDrawer drawer;
  outline.Draw(drawer, 0.5);
  return 0;
}

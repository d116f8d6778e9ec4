/*
 * Tests CQdFontOutlinePC from its fixed-point arithmetic up to the layout of whole texts. The
 * parsing tests feed ParseGlyph native glyph buffers assembled by NativeBuffer, where a Polygon
 * call opens a contour and Curve calls add records to it. The layout tests build outlines from
 * DejaVu Sans and take expected shapes or metrics from the same font as read by Python's
 * fontTools, so they need both the font file and that module installed. Built outlines are moved
 * so that their lowest point lies at y = 0, which comparisons with fontTools must undo first.
 */
#include "model/styles/qd_font_outline_pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/styles/tests/outline_commands.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint2d;
using mirova::utils::mirova_ustring;

// Native outline buffers, built by hand.
class NativeBuffer {
 public:
  // Starts a contour with a 16-byte header of size, type and start point. The parser accepts type
  // 24; another value is passed to see it refused.
  NativeBuffer& Polygon(int32_t x, int32_t y, uint32_t type = 24) {
    // Must be taken before anything is appended, because Finish writes the size at this offset
    // over the zero put down next.
    header_ = bytes_.size();
    Put32(0);
    Put32(type);
    Put32(static_cast<uint32_t>(x));
    Put32(static_cast<uint32_t>(y));
    return Finish();
  }
  // Appends one record to the contour opened last, so a Polygon call has to come first; otherwise
  // Finish would overwrite this record's own type and count. A claimedCount of zero or more
  // replaces the true number of points, which lets a record promise more than it holds.
  NativeBuffer& Curve(uint16_t type, const std::vector<int32_t>& xy, int32_t claimedCount = -1) {
    const uint16_t count = static_cast<uint16_t>(claimedCount >= 0 ? claimedCount : xy.size() / 2);
    Put16(type);
    Put16(count);
    for (int32_t v : xy) Put32(static_cast<uint32_t>(v));
    return Finish();
  }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }

 private:
  NativeBuffer& Finish() {
    // The size covers the header and the records added so far, and is rewritten after each one so
    // the buffer is valid wherever the chain of calls ends. A header with one record of two points
    // gives 16 + 4 + 16 = 36.
    const uint32_t size = static_cast<uint32_t>(bytes_.size() - header_);
    std::memcpy(bytes_.data() + header_, &size, 4);
    return *this;
  }
  // Appends the value in the byte order of the machine running the test.
  void Put32(uint32_t v) { bytes_.insert(bytes_.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
  void Put16(uint16_t v) { bytes_.insert(bytes_.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2); }
  std::vector<uint8_t> bytes_;
  size_t header_ = 0;
};

// 1.0 in 16.16 fixed point, the unit of the buffer coordinates.
constexpr int32_t kOne = 1 << 16;

TEST(QdFontOutlinePCTest, FixedPointHelpers) {
  EXPECT_EQ(CQdFontOutlinePC::FixedToDouble(0x18000), 1.5);
  EXPECT_EQ(CQdFontOutlinePC::FixedToDouble(-0x8000), -0.5);
  EXPECT_EQ(CQdFontOutlinePC::FixedToDouble(-0x18000), -1.5);
  EXPECT_EQ(CQdFontOutlinePC::DoubleToFixed(1.5), 0x18000);
  EXPECT_EQ(CQdFontOutlinePC::DoubleToFixed(-0.25), -0x4000);
  // A half rounds up: 0x18000 is 1.5 and gives 2, while one unit less gives 1.
  EXPECT_EQ(CQdFontOutlinePC::RoundFixed(0x18000), 2);
  EXPECT_EQ(CQdFontOutlinePC::RoundFixed(0x17FFF), 1);
  EXPECT_EQ(CQdFontOutlinePC::Midpoint(1, 2), 1);
  EXPECT_EQ(CQdFontOutlinePC::Midpoint(-1, -2), -1);  // toward zero
  // Adding the two values in 32 bits would overflow, so the midpoint has to be formed in a wider
  // type or without the plain sum.
  EXPECT_EQ(CQdFontOutlinePC::Midpoint(INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(QdFontOutlinePCTest, QuadraticRecordsBecomeCubicsThroughIntegerMidpoints) {
  // From P0 = (0, 0): q0 = (2, 4), q1 = (6, 4) + 1/65536, q2 = (8, 0), all
  // moved by the pen (10, 20).
  NativeBuffer buffer;
  // In a quadratic record the last point is the end and those before it are control points.
  // Between two neighbouring controls lies an implied point on the curve, so three points make two
  // curves.
  buffer.Polygon(0, 0).Curve(2, {2 * kOne, 4 * kOne, 6 * kOne + 1, 4 * kOne, 8 * kOne, 0});
  CQdFontOutlinePC outline;
  ASSERT_TRUE(outline.ParseGlyph(buffer.data(), buffer.size(), {10, 20}));
  const auto commands = Commands(outline);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].command, CQdFontOutline::kMoveTo);
  ExpectPoint(commands[0].points[0], 10, 20);
  // mid(q0, q1) on the fixed values: x = (2·65536 + 6·65536 + 1) / 2, truncated.
  const CPoint2d p0(10, 20), q0(12, 24), mid(14, 24), q1(16 + 1.0 / 65536, 24), q2(18, 20);
  // Raises a quadratic curve to a cubic: each cubic control lies two thirds of the way from an end
  // point to the quadratic control. From (10, 20) toward (12, 24) that is about (11.33, 22.67).
  // The second control is written from the other side, as one third of the way from the quadratic
  // control to the end.
  auto third = [](const CPoint2d& a, const CPoint2d& b, double t) {
    return CPoint2d(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
  };
  const CPoint2d expected[2][3] = {{third(p0, q0, 2.0 / 3), third(q0, mid, 1.0 / 3), mid},
                                   {third(mid, q1, 2.0 / 3), third(q1, q2, 1.0 / 3), q2}};
  for (int piece = 0; piece < 2; ++piece) {
    EXPECT_EQ(commands[1 + piece].command, CQdFontOutline::kCurveTo);
    for (int k = 0; k < 3; ++k) ExpectPoint(commands[1 + piece].points[k], expected[piece][k].x, expected[piece][k].y);
  }
  EXPECT_EQ(commands[3].command, CQdFontOutline::kClose);
}

TEST(QdFontOutlinePCTest, ParserStopsAtUnknownTypesAndStaysInsideTheBuffer) {
  struct Case {
    const char* what;
    NativeBuffer buffer;
    bool result;
    std::vector<int32_t> commands;
    CPoint2d last;  // the last point read
  };
  std::vector<Case> cases;
  // The command numbers are 0 for a move, 1 for a line, 2 for a curve and 3 for a close. Each
  // polygon has to be closed before the next one starts.
  cases.push_back({"lines, then a second polygon",
                   NativeBuffer().Polygon(0, 0).Curve(1, {kOne, 0, kOne, kOne}).Polygon(5 * kOne, 5 * kOne).Curve(1, {6 * kOne, 5 * kOne}),
                   true, {0, 1, 1, 3, 0, 1, 3}, {6, 5}});
  // With a single point there is no control point left, only an end, so no curve can be formed.
  cases.push_back({"a quadratic record of one point is a line to it",
                   NativeBuffer().Polygon(0, 0).Curve(2, {3 * kOne, kOne}).Curve(2, {4 * kOne, 0, 5 * kOne, kOne}),
                   true, {0, 1, 2, 3}, {5, 1}});
  // Returning false does not discard what was read before: the move and the line stay, without a
  // close.
  cases.push_back({"a cubic record stops the glyph, its contour left open",
                   NativeBuffer().Polygon(0, 0).Curve(1, {kOne, 0}).Curve(3, {kOne, kOne, 0, kOne, 0, 0}),
                   false, {0, 1}, {1, 0}});
  cases.push_back({"an unknown polygon type stops before its start", NativeBuffer().Polygon(0, 0, 7).Curve(1, {kOne, 0}),
                   false, {}, {0, 0}});
  // The record claims 500 points but its contour ends after two. The parser must limit the count
  // by the bytes left, and this does not count as a failure.
  cases.push_back({"a count beyond the record reads what is there",
                   NativeBuffer().Polygon(0, 0).Curve(1, {kOne, 0, 2 * kOne, 0}, 500), true, {0, 1, 1, 3}, {2, 0}});
  cases.push_back({"a header shorter than itself stops", NativeBuffer(), false, {}, {0, 0}});
  // The last case's header claims 8 bytes.
  const uint32_t shortHeader[4] = {8, 24, 0, 0};
  for (const Case& c : cases) {
    // The short header replaces the empty NativeBuffer of the last row, so that row must stay last
    // when cases are added.
    const bool lastCase = &c == &cases.back();
    const uint8_t* data = lastCase ? reinterpret_cast<const uint8_t*>(shortHeader) : c.buffer.data();
    const size_t size = lastCase ? sizeof shortHeader : c.buffer.size();
    CQdFontOutlinePC outline;
    EXPECT_EQ(outline.ParseGlyph(data, size, {0, 0}), c.result) << c.what;
    std::vector<int32_t> kinds;
    for (const auto& command : Commands(outline)) kinds.push_back(command.command);
    EXPECT_EQ(kinds, c.commands) << c.what;
    // Rows that produce no points skip this check, and their last point is only a filler.
    if (!outline.GetPoints().empty()) ExpectPoint(outline.GetPoints().back(), c.last.x, c.last.y);
  }
  // A buffer cut inside a record: only whole points are read.
  NativeBuffer cut;
  // The header still claims 36 bytes but only 33 are passed on. The second point of the record
  // loses part of its y, leaving the start and the first point; closing adds no point of its own.
  cut.Polygon(0, 0).Curve(1, {kOne, 0, 2 * kOne, 0});
  CQdFontOutlinePC outline;
  EXPECT_TRUE(outline.ParseGlyph(cut.data(), cut.size() - 3, {0, 0}));
  EXPECT_EQ(outline.GetPoints().size(), 2u);
}

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

FontDescription DejaVu(int32_t points) {
  FontDescription font;
  font.faceName = "DejaVu Sans";
  font.height = points;
  return font;
}

// fontTools' reading of the same font: every on-curve point of the text's
// glyphs (with the midpoints between two off-curve points) at the pixel
// size, each glyph moved by the advances before it rounded to whole pixels.
const char* const kFontToolsPoints = R"(
import math, sys
from fontTools.ttLib import TTFont
path, size, text = sys.stdin.read().split("\n", 2)
font = TTFont(path)
glyf, hmtx, cmap = font["glyf"], font["hmtx"], font.getBestCmap()
scale = int(size) / font["head"].unitsPerEm
pen = 0
for ch in text:
    name = cmap.get(ord(ch), ".notdef")
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    start = 0
    for end in ends:
        contour = [(coords[i][0], coords[i][1], flags[i] & 1) for i in range(start, end + 1)]
        start = end + 1
        for i, (x, y, on) in enumerate(contour):
            nx, ny, next_on = contour[(i + 1) % len(contour)]
            if on:
                print(pen + x * scale, y * scale)
            if not on and not next_on:
                print(pen + (x + nx) / 2 * scale, (y + ny) / 2 * scale)
    pen += math.floor(hmtx[name][0] * scale + 0.5)
)";

std::vector<CPoint2d> FontToolsPoints(const std::string& text, int32_t pixels) {
  // The text goes last because the script splits its input at the first two line breaks only.
  const auto out = mirova::testing::RunPython(kFontToolsPoints, std::string(kDejaVuSans) + "\n" +
                                                                    std::to_string(pixels) + "\n" + text);
  std::vector<CPoint2d> points;
  // A failed run looks like an empty list, so callers have to check for that before comparing.
  if (!out) return points;
  std::istringstream lines(*out);
  double x, y;
  while (lines >> x >> y) points.emplace_back(x, y);
  return points;
}

// Every point of one list lies within the tolerance of some point of the other.
void ExpectSamePoints(const std::vector<CPoint2d>& a, const std::vector<CPoint2d>& b, double tolerance) {
  auto covered = [&](const std::vector<CPoint2d>& from, const std::vector<CPoint2d>& by, const char* which) {
    for (const CPoint2d& p : from) {
      bool found = false;
      for (const CPoint2d& q : by) found = found || (std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance);
      EXPECT_TRUE(found) << which << " point (" << p.x << ", " << p.y << ") has no match";
    }
  };
  // Both directions are needed, as one alone would miss extra points in the other list. Order and
  // repetition of points are not compared.
  covered(a, b, "our");
  covered(b, a, "fontTools'");
}

double LowestY(const std::vector<CPoint2d>& points) {
  double lowest = 1e30;
  for (const CPoint2d& p : points) lowest = std::min(lowest, p.y);
  return lowest;
}

TEST(QdFontOutlinePCTest, GlyphOutlinesMatchFontToolsAtTheScreenSize) {
  ASSERT_TRUE(std::filesystem::exists(kDejaVuSans));
  struct Case {
    const char* text;
    int32_t points;
    int32_t pixels;  // at 96 pixels per inch
  };
  // Points become pixels by 96 / 72: 12 points are exactly 16 pixels, and 10 points are 13.33,
  // rounded to 13.
  const Case cases[] = {{"Ag% &", 12, 16}, {"Q\xC3\xA9W", 10, 13}};
  for (const Case& c : cases) {
    const std::vector<CPoint2d> expected = FontToolsPoints(c.text, c.pixels);
    ASSERT_FALSE(expected.empty()) << c.text;
    CQdFontOutlinePC outline;
    ASSERT_TRUE(outline.BuildAtFontSize(mirova_ustring(c.text), 0, DejaVu(c.points)));
    EXPECT_EQ(outline.GetBounds().ymin, 0.0);  // the path's lowest point
    std::vector<CPoint2d> ours = OnCurvePoints(outline);
    // Compare after the shift that put the lowest point at y = 0.
    const double shift = LowestY(ours) - LowestY(expected);
    // Only y is corrected. The x values must agree as they are, which also checks the rounded
    // advances between glyphs.
    for (CPoint2d& p : ours) p.y -= shift;
    ExpectSamePoints(ours, expected, 1.0 / 64 + 1e-6);
  }
}

TEST(QdFontOutlinePCTest, LinesStackDownAndAlign) {
  const FontDescription font = DejaVu(12);
  CQdFontOutlinePC firstLine;
  ASSERT_TRUE(firstLine.BuildAtFontSize(u"WWW", 0, font));
  // The points of the first line come first in the two-line outline, so this count is the index
  // where the second line begins.
  const size_t firstCount = firstLine.GetPoints().size();
  CQdFontOutlinePC left;
  ASSERT_TRUE(left.BuildAtFontSize(u"WWW\nI", 0, font));
  const auto& points = left.GetPoints();
  ASSERT_GT(points.size(), firstCount);
  double firstLow = 1e30, secondHigh = -1e30, totalLeast = 1e30, totalMost = -1e30, least = 1e30, most = -1e30;
  for (size_t i = 0; i < points.size(); ++i) {
    totalLeast = std::min(totalLeast, points[i].x);
    totalMost = std::max(totalMost, points[i].x);
    if (i < firstCount) {
      firstLow = std::min(firstLow, points[i].y);
    } else {
      secondHigh = std::max(secondHigh, points[i].y);
      least = std::min(least, points[i].x);
      most = std::max(most, points[i].x);
    }
  }
  EXPECT_LT(secondHigh, firstLow);  // the second line lies below the first
  EXPECT_EQ(LowestY(points), 0.0);
  // The width of the whole text less that of the second line, measured on the outline points
  // rather than on advances. It is the room in which the short line can move.
  const double difference = (totalMost - totalLeast) - (most - least);
  // With too little room, the left, centred and right positions could hardly be told apart.
  ASSERT_GT(difference, 10.0);

  struct Case {
    int32_t alignment;
    double shift;  // of the second line
  };
  // Alignment 1 centres the short line, moving it by half the room; 2 and 7 both push it to the
  // right edge.
  const Case cases[] = {{1, difference / 2}, {2, difference}, {7, difference}};
  for (const Case& c : cases) {
    CQdFontOutlinePC aligned;
    ASSERT_TRUE(aligned.BuildAtFontSize(u"WWW\nI", c.alignment, font));
    ASSERT_EQ(aligned.GetPoints().size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      // The first line is the widest, so it stays put under every alignment tested, and no
      // alignment may change y.
      const double shift = i < firstCount ? 0.0 : c.shift;
      ASSERT_NEAR(aligned.GetPoints()[i].x, points[i].x + shift, 1e-9) << c.alignment << " point " << i;
      ASSERT_EQ(aligned.GetPoints()[i].y, points[i].y);
    }
  }
  // A single line never moves.
  CQdFontOutlinePC centred;
  ASSERT_TRUE(centred.BuildAtFontSize(u"WWW", 1, font));
  EXPECT_TRUE(centred.IsEqual(firstLine, 0.0));
}

TEST(QdFontOutlinePCTest, BuildAtHeightScalesTheAscentToTheHeight) {
  // The capital I of DejaVu Sans is 1493 units tall, its ascent 1556.
  const auto metrics = mirova::testing::RunPython(
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont('" + std::string(kDejaVuSans) + "')\n"
      "g = f['glyf']['I']\n"
      "print(g.yMax - g.yMin, f['OS/2'].sTypoAscender)\n");
  ASSERT_TRUE(metrics.has_value());
  std::istringstream numbers(*metrics);
  double glyphHeight = 0, ascent = 0;
  numbers >> glyphHeight >> ascent;
  // Also catches a failed read of the two numbers, and keeps the division below away from zero.
  ASSERT_GT(ascent, 0);
  CQdFontOutlinePC outline;
  ASSERT_TRUE(outline.BuildAtHeight(u"I", 0, DejaVu(12), 100.0));
  const auto bounds = outline.GetBounds();
  // The height given is that of the ascent, not of the letter: 1493 * 100 / 1556 is about 95.95.
  EXPECT_NEAR(bounds.ymax - bounds.ymin, glyphHeight * 100.0 / ascent, 1e-6);
  // The point size plays no part.
  CQdFontOutlinePC other;
  ASSERT_TRUE(other.BuildAtHeight(u"I", 0, DejaVu(40), 100.0));
  EXPECT_TRUE(other.IsEqual(outline, 1e-9));
}

TEST(QdFontOutlinePCTest, BuildsWithoutFontOrGlyphs) {
  CQdFontOutlinePC outline;
  // Leaves an old path behind, to show that a build clears it even when it fails.
  outline.MoveTo({1, 1});
  EXPECT_FALSE(outline.BuildAtFontSize(u"A", 0, DejaVu(0)));  // no font of no size
  EXPECT_EQ(outline.GetCommandCount(), 0);
  EXPECT_TRUE(outline.BuildAtFontSize(u"   ", 0, DejaVu(12)));  // spaces: no points
  EXPECT_TRUE(outline.GetPoints().empty());
  // A space moves the pen: the second A starts further right.
  CQdFontOutlinePC spaced, tight;
  ASSERT_TRUE(spaced.BuildAtFontSize(u"A A", 0, DejaVu(12)));
  ASSERT_TRUE(tight.BuildAtFontSize(u"AA", 0, DejaVu(12)));
  // Both texts end in the same letter, so their right edges differ by the advance of the space
  // alone: 651 * 16 / 2048 is 5.09, rounded to 5 whole pixels.
  EXPECT_NEAR(spaced.GetBounds().xmax - tight.GetBounds().xmax, std::floor(651.0 * 16 / 2048 + 0.5), 1e-9);
  // A face no font has still gives an outline, from the font fontconfig falls back to.
  mirova::gdi::LogFont log;
  log.height = 12;
  log.faceName = "No Such Face Anywhere";
  // Reuses the outline left empty by the spaces, so the points found afterwards come from this
  // build.
  EXPECT_TRUE(outline.BuildFromLogFont(log, u"A", 0));
  EXPECT_FALSE(outline.GetPoints().empty());
}

}  // namespace

/*
 * Checks that text drawn as outlines becomes closed line strips, and that the filled kind covers
 * the same area with triangles. A recording helper logs the drawing calls, and Primitives regroups
 * that flat log into one entry per Begin and End pair. Update builds the path and Draw replays it,
 * so a cache has to be updated before it draws anything. The filled cache is judged against the
 * line cache: both get the same text and font, and their areas must agree.
 */
#include "model/styles/gl_font_outline_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/styles/gl_text_image_cache.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace {

using mirova::testing::RecordingDrawingHelper;
using Call = RecordingDrawingHelper::Call;

FontDescription GLFontOutlineCacheDejaVu(int32_t points) {
  FontDescription font;
  font.faceName = "DejaVu Sans";
  font.height = points;
  return font;
}

// The primitives between Begin and End: mode and vertices (x, y).
struct Primitive {
  int32_t mode;
  std::vector<std::pair<double, double>> vertices;
};
// Walks the log with one open flag, so a test that calls this also checks that Begin and End pair
// up without nesting. A vertex that comes before the first Begin is reported but not stored,
// because back() needs a primitive to exist.
std::vector<Primitive> Primitives(const RecordingDrawingHelper& helper) {
  std::vector<Primitive> out;
  bool open = false;
  for (const Call& call : helper.calls) {
    if (call.name == "Begin") {
      EXPECT_FALSE(open) << "nested Begin";
      out.push_back({static_cast<int32_t>(call.args[0]), {}});
      open = true;
    } else if (call.name == "End") {
      EXPECT_TRUE(open) << "End without Begin";
      open = false;
    } else if (call.name == "Vertex") {
      EXPECT_TRUE(open) << "Vertex outside Begin and End";
      EXPECT_EQ(call.args[2], 0.0);
      if (!out.empty()) out.back().vertices.emplace_back(call.args[0], call.args[1]);
    }
  }
  EXPECT_FALSE(open) << "Begin without End";
  return out;
}

TEST(GLFontOutlineCacheTest, CreateTextCacheMakesTheCacheOfEachType) {
  struct Case {
    int32_t type;
    bool made;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {-1, false}};
  for (const Case& c : cases) {
    const std::unique_ptr<IGLTextCache> cache = CreateTextCache(c.type);
    EXPECT_EQ(cache != nullptr, c.made) << c.type;
    if (cache) {
      EXPECT_EQ(cache->GetType(), c.type);
    }
  }
  // The temporary pointer lives until the end of the full expression, so the cast still sees a
  // live object.
  EXPECT_NE(dynamic_cast<CGLTiledTextImageCache*>(CreateTextCache(0).get()), nullptr);
}

TEST(GLFontOutlineCacheTest, OutlineCacheDrawsClosedStripsOfItsText) {
  RecordingDrawingHelper helper;
  CGLFontOutlineCache cache;
  EXPECT_TRUE(cache.IsValid());
  cache.Draw(&helper);  // empty: nothing
  EXPECT_TRUE(helper.calls.empty());
  EXPECT_EQ(cache.GetWidth(), 0);

  cache.Update(&helper, u"IO", 0, GLFontOutlineCacheDejaVu(12));
  const auto bounds = cache.GetOutline().GetBounds();
  // Adding 0.5 before the cut to an integer rounds to the nearest: an extent of 8.6 becomes 9.1
  // and then 9.
  EXPECT_EQ(cache.GetWidth(), static_cast<int32_t>(bounds.xmax - bounds.xmin + 0.5));
  EXPECT_EQ(cache.GetHeight(), static_cast<int32_t>(bounds.ymax - bounds.ymin + 0.5));
  EXPECT_GT(cache.GetHeight(), 8);
  cache.Draw(&helper);
  const auto strips = Primitives(helper);
  ASSERT_EQ(strips.size(), 3u);  // the I, and the O's two rings
  for (const Primitive& strip : strips) {
    EXPECT_EQ(strip.mode, mirova::gl::kLineStrip);
    // Stops the test before front() and back() could touch an empty strip. Four corners and the
    // repeated first point make five.
    ASSERT_GE(strip.vertices.size(), 5u);
    EXPECT_EQ(strip.vertices.front(), strip.vertices.back());  // closed
  }
  EXPECT_EQ(strips[0].vertices.size(), 5u);  // the I is a rectangle

  // Drawing keeps the path; an empty text empties the cache.
  helper.Clear();
  cache.Draw(&helper);
  EXPECT_EQ(Primitives(helper).size(), 3u);
  cache.Update(&helper, u"", 0, GLFontOutlineCacheDejaVu(12));
  EXPECT_EQ(cache.GetWidth(), 0);
  EXPECT_EQ(cache.GetHeight(), 0);
  helper.Clear();
  cache.Draw(&helper);
  cache.Draw(nullptr);
  EXPECT_TRUE(helper.calls.empty());
}

// Twice the signed area of a closed ring.
double RingArea(const std::vector<std::pair<double, double>>& ring) {
  // Sums the cross products of neighbouring points without wrapping round, so the ring must repeat
  // its first point at the end. The unit square gives 0 + 1 + 1 + 0 = 2, twice its area.
  double sum = 0.0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    sum += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
  return sum;
}

TEST(GLFontOutlineCacheTest, FilledCacheCoversTheGlyphsWithWholeTriangles) {
  // The triangles cover exactly what the outline's rings enclose: the O's
  // hole stays open.
  CGLFontOutlineCache lines;
  CGLFontFilledOutlineCache filled;
  RecordingDrawingHelper lineHelper;
  RecordingDrawingHelper fillHelper;
  for (IGLTextCache* cache : {static_cast<IGLTextCache*>(&lines), static_cast<IGLTextCache*>(&filled)})
    cache->Update(nullptr, u"O8", 0, GLFontOutlineCacheDejaVu(24));
  lines.Draw(&lineHelper);
  filled.Draw(&fillHelper);
  // The signed areas are added before the absolute value is taken, so a hole that runs the other
  // way round is subtracted. Both this sum and the triangles' sum are twice the area, so neither
  // is halved.
  double ringArea = 0.0;
  for (const Primitive& ring : Primitives(lineHelper)) ringArea += RingArea(ring.vertices);
  double triangleArea = 0.0;
  const auto primitives = Primitives(fillHelper);
  ASSERT_FALSE(primitives.empty());
  for (const Primitive& p : primitives) {
    EXPECT_EQ(p.mode, mirova::gl::kTriangles);
    ASSERT_EQ(p.vertices.size() % 3, 0u);
    for (size_t i = 0; i < p.vertices.size(); i += 3) {
      const auto& [ax, ay] = p.vertices[i];
      const auto& [bx, by] = p.vertices[i + 1];
      const auto& [cx, cy] = p.vertices[i + 2];
      triangleArea += std::fabs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay));
    }
  }
  // Without this, two empty drawings would agree at zero and the comparison below would pass.
  EXPECT_GT(triangleArea, 50.0);
  EXPECT_NEAR(triangleArea, std::fabs(ringArea), 1e-6 * triangleArea);
  EXPECT_EQ(filled.GetWidth(), lines.GetWidth());
}

}  // namespace

// Record formats, growth, indices, freezing and clearing of vertex caches;
// nothing here touches GL (a helper that was never built makes no GL call).
#include "common/gl/vertex_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/gl/vertex_attrib_helper.h"

namespace mirova::gl {
namespace {

constexpr uint32_t kTriangles = 4;
constexpr uint32_t kLines = 1;

bool IsEmpty(const geometry::CBoundingBox3d& b) {
  const geometry::CBoundingBox3d empty;
  return b.xmin == empty.xmin && b.xmax == empty.xmax && b.ymin == empty.ymin && b.ymax == empty.ymax &&
         b.zmin == empty.zmin && b.zmax == empty.zmax;
}

TEST(VertexCacheTest, ConstructionValues) {
  const VertexCache cache;
  EXPECT_FALSE(cache.IsConfigured());
  EXPECT_EQ(cache.GetIndexFormat(), kVertexCacheIndices16);
  EXPECT_EQ(cache.GetMode(), kTriangles);
  EXPECT_EQ(cache.GetStride(), 0u);
  EXPECT_EQ(cache.GetPositionOffset(), -1);
  EXPECT_EQ(cache.GetCapacity(), 0u);
  EXPECT_EQ(cache.GetTextureCoordinateKind(), kTextureCoordinatesNone);
  EXPECT_TRUE(IsEmpty(cache.GetBounds()));
  EXPECT_EQ(cache.GetHelper(), nullptr);
}

TEST(VertexCacheTest, RecordFormatFromFlags) {
  struct Case {
    uint32_t flags;
    int32_t normal, color, textureCoordinate, scalar, position;
    size_t stride;
  };
  const Case cases[] = {
      {0x0, -1, -1, -1, -1, 0, 3},  {0x2, -1, 0, -1, -1, 4, 7}, {0x8, -1, -1, 0, -1, 3, 6},
      {0x9, 0, -1, 3, -1, 6, 9},    {0xB, 0, 3, 7, -1, 10, 13}, {0x20, -1, -1, -1, 0, 1, 4},
      // Bits other than the four are ignored.
      {0x4 | 0x10 | 0x40, -1, -1, -1, -1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    VertexCache cache;
    cache.Init(c.flags, kLines, true);
    EXPECT_TRUE(cache.IsConfigured());
    EXPECT_EQ(cache.GetIndexFormat(), kVertexCacheNoIndices);
    EXPECT_EQ(cache.GetMode(), kLines);
    EXPECT_TRUE(cache.IsDynamic());
    EXPECT_EQ(cache.GetNormalOffset(), c.normal);
    EXPECT_EQ(cache.GetColorOffset(), c.color);
    EXPECT_EQ(cache.GetTextureCoordinateOffset(), c.textureCoordinate);
    EXPECT_EQ(cache.GetScalarOffset(), c.scalar);
    EXPECT_EQ(cache.GetPositionOffset(), c.position);
    EXPECT_EQ(cache.GetStride(), c.stride);
  }
}

TEST(VertexCacheTest, GrowsByDoublingAndCountsToTheHighestVertex) {
  VertexCache cache;
  cache.Init(kVertexCacheColors, kTriangles, kVertexCacheIndices32, false);
  EXPECT_EQ(cache.GetIndexFormat(), kVertexCacheIndices32);
  const float position[3] = {1.0f, 2.0f, 3.0f};
  cache.AddVertices(position, 3, 4, cache.GetPositionOffset());
  EXPECT_EQ(cache.GetCapacity(), 8u);
  EXPECT_EQ(cache.GetVertexCount(), 5u);
  ASSERT_EQ(cache.GetData().size(), 8u * 7u);
  for (size_t i = 0; i < 4 * 7; ++i) EXPECT_EQ(cache.GetData()[i], 0.0f) << i;
  EXPECT_EQ(cache.GetData()[4 * 7 + 4], 1.0f);
  EXPECT_EQ(cache.GetData()[4 * 7 + 6], 3.0f);
  // A lower vertex does not lower the count.
  cache.AddVertices(position, 3, 1, cache.GetPositionOffset());
  EXPECT_EQ(cache.GetVertexCount(), 5u);

  // Reserve gives exactly what it is asked for, and never shrinks.
  cache.Reserve(11);
  EXPECT_EQ(cache.GetCapacity(), 11u);
  EXPECT_EQ(cache.GetData().size(), 11u * 7u);
  cache.Reserve(3);
  EXPECT_EQ(cache.GetCapacity(), 11u);

  // A new stride drops the capacity: the next addition makes 4 records of it.
  cache.Init(0, kTriangles, false);
  EXPECT_EQ(cache.GetCapacity(), 0u);
  cache.AddVertices(position, 3, 0, 0);
  EXPECT_EQ(cache.GetCapacity(), 4u);
  EXPECT_EQ(cache.GetData().size(), 4u * 3u);
  // The same stride keeps it.
  cache.Init(0, kLines, false);
  EXPECT_EQ(cache.GetCapacity(), 4u);
}

TEST(VertexCacheTest, ProducersFillTheirComponentsAndTheBounds) {
  VertexCache cache;
  cache.Init(0xB, kTriangles, false);
  cache.AddPosition(1.0f, -2.0f, 3.0f);
  cache.AddPosition(-4.0f, 5.0f, 0.5f);
  cache.AddColor(0.1f, 0.2f, 0.3f, 0.4f);
  cache.AddScalar(9.0f);  // no scalar in this record: skipped
  EXPECT_EQ(cache.GetPositionCount(), 2u);
  EXPECT_EQ(cache.GetColorCount(), 1u);
  EXPECT_EQ(cache.GetNormalCount(), 0u);
  EXPECT_EQ(cache.GetScalarCount(), 0u);
  EXPECT_EQ(cache.GetVertexCount(), 2u);
  const geometry::CBoundingBox3d& b = cache.GetBounds();
  EXPECT_DOUBLE_EQ(b.xmin, -4.0);
  EXPECT_DOUBLE_EQ(b.xmax, 1.0);
  EXPECT_DOUBLE_EQ(b.ymin, -2.0);
  EXPECT_DOUBLE_EQ(b.ymax, 5.0);
  EXPECT_DOUBLE_EQ(b.zmin, 0.5);
  EXPECT_DOUBLE_EQ(b.zmax, 3.0);
  // The second vertex has no colour yet: zeros.
  EXPECT_EQ(cache.GetData()[13 + 3], 0.0f);
  EXPECT_FLOAT_EQ(cache.GetData()[3 + 2], 0.3f);
  // Reconfiguring empties the bounds and restarts the counts.
  cache.Init(0xB, kTriangles, false);
  EXPECT_TRUE(IsEmpty(cache.GetBounds()));
  EXPECT_EQ(cache.GetPositionCount(), 0u);
  EXPECT_EQ(cache.GetVertexCount(), 2u);
}

// Positions taken whole make the same cache as the same points added one by
// one, and the cache goes on growing from there.
TEST(VertexCacheTest, PositionsTakenWholeMatchThePointsAddedOneByOne) {
  const std::vector<float> xyz = {1.0f, -2.0f, 3.0f, -4.0f, 5.0f, 0.5f, 0.25f, 8.0f, -9.0f, 7.0f};
  VertexCache added;
  added.Init(0, kLines, true);
  added.Reserve(3);
  for (size_t i = 0; i + 3 <= xyz.size(); i += 3) added.AddPosition(xyz[i], xyz[i + 1], xyz[i + 2]);
  VertexCache taken;
  taken.Init(0, kLines, true);
  taken.AddPosition(100.0f, 100.0f, 100.0f);  // replaced, and out of the bounds
  taken.TakePositions(xyz);                   // the tenth float makes no point
  EXPECT_EQ(taken.GetData(), added.GetData());
  EXPECT_EQ(taken.GetVertexCount(), 3u);
  EXPECT_EQ(taken.GetPositionCount(), 3u);
  const geometry::CBoundingBox3d& a = added.GetBounds();
  const geometry::CBoundingBox3d& b = taken.GetBounds();
  EXPECT_EQ(std::vector<double>({b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}),
            std::vector<double>({a.xmin, a.xmax, a.ymin, a.ymax, a.zmin, a.zmax}));
  taken.AddPosition(0.0f, 0.0f, 20.0f);
  EXPECT_EQ(taken.GetVertexCount(), 4u);
  EXPECT_EQ(taken.GetData()[11], 20.0f);
  EXPECT_DOUBLE_EQ(taken.GetBounds().zmax, 20.0);
  EXPECT_DOUBLE_EQ(taken.GetBounds().xmin, -4.0);

  // Records with more than a position, or a cache already drawn, keep theirs.
  testing::GraphicsLogCapture log;
  VertexCache normals;
  normals.Init(kVertexCacheNormals, kTriangles, false);
  normals.TakePositions(xyz);
  EXPECT_EQ(normals.GetVertexCount(), 0u);
  added.SetHelper(std::make_unique<VertexAttribHelper>(added));
  added.TakePositions({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(added.GetVertexCount(), 3u);
  EXPECT_EQ(log.Count("Only a cache of positions alone, with no VAH yet, takes them whole.\n"), 2) << log.Text();
}

// Records appended from a cache of the same format make the cache the
// producers make adding the same vertices one by one: data, counts, bounds,
// room (grown past a reserve and from nothing) and the texture-coordinate
// kind; an empty cache takes its kind from the first records appended.
TEST(VertexCacheTest, RecordsAppendedMatchTheVerticesAddedOneByOne) {
  const uint32_t format = kVertexCacheNormals | kVertexCacheTextureCoordinates;
  const auto add = [](VertexCache& cache, int first, int count) {
    for (int i = first; i < first + count; ++i) {
      const float f = static_cast<float>(i);
      cache.AddNormal(0.0f, -f, 1.0f);
      const float stq[3] = {f, 0.5f * f, 2.0f};
      cache.AddTextureCoordinate(stq, 3);
      cache.AddPosition(f * (i % 2 == 0 ? 1.0f : -1.0f), 3.0f - f, 0.25f * f);
    }
  };
  for (const size_t reserved : {0u, 3u, 9u}) {
    for (const int first : {0, 2, 5}) {
      SCOPED_TRACE(::testing::Message() << "reserved " << reserved << " first " << first);
      VertexCache one;
      one.Init(format, kTriangles, false);
      one.Reserve(reserved);
      add(one, 0, 9);
      VertexCache joined, piece;
      joined.Init(format, kTriangles, false);
      joined.Reserve(reserved);
      piece.Init(format, kTriangles, false);
      add(joined, 0, first);
      add(piece, first, 9 - first);
      ASSERT_TRUE(joined.AppendRecords(piece));
      EXPECT_EQ(joined.GetData(), one.GetData());
      EXPECT_EQ(std::vector<size_t>({joined.GetVertexCount(), joined.GetPositionCount(), joined.GetNormalCount(),
                                     joined.GetTextureCoordinateCount(), joined.GetColorCount(),
                                     joined.GetScalarCount(), joined.GetCapacity()}),
                std::vector<size_t>({one.GetVertexCount(), one.GetPositionCount(), one.GetNormalCount(),
                                     one.GetTextureCoordinateCount(), one.GetColorCount(), one.GetScalarCount(),
                                     one.GetCapacity()}));
      const geometry::CBoundingBox3d& a = one.GetBounds();
      const geometry::CBoundingBox3d& b = joined.GetBounds();
      EXPECT_EQ(std::vector<double>({b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}),
                std::vector<double>({a.xmin, a.xmax, a.ymin, a.ymax, a.zmin, a.zmax}));
      EXPECT_EQ(joined.GetTextureCoordinateKind(), kTextureCoordinatesHomogeneous);
      // Nothing appended changes nothing.
      VertexCache empty;
      empty.Init(format, kTriangles, false);
      ASSERT_TRUE(joined.AppendRecords(empty));
      EXPECT_EQ(joined.GetData(), one.GetData());
      EXPECT_EQ(joined.GetVertexCount(), 9u);
    }
  }

  // Another format, records given in part, or a cache already drawn: refused.
  testing::GraphicsLogCapture log;
  VertexCache whole, normalsOnly, partial, drawn;
  whole.Init(kVertexCacheNormals, kTriangles, false);
  whole.AddNormal(0.0f, 0.0f, 1.0f);
  whole.AddPosition(1.0f, 2.0f, 3.0f);
  normalsOnly.Init(0, kTriangles, false);
  normalsOnly.AddPosition(1.0f, 2.0f, 3.0f);
  partial.Init(kVertexCacheNormals, kTriangles, false);
  partial.AddPosition(1.0f, 2.0f, 3.0f);
  drawn.Init(kVertexCacheNormals, kTriangles, false);
  drawn.SetHelper(std::make_unique<VertexAttribHelper>(drawn));
  EXPECT_FALSE(normalsOnly.AppendRecords(whole));
  EXPECT_FALSE(whole.AppendRecords(partial));
  EXPECT_FALSE(partial.AppendRecords(whole));
  EXPECT_FALSE(drawn.AppendRecords(whole));
  EXPECT_EQ(whole.GetVertexCount(), 1u);
  EXPECT_EQ(partial.GetVertexCount(), 1u);
  EXPECT_EQ(drawn.GetVertexCount(), 0u);
  EXPECT_EQ(log.Count("Only records of the same format, given whole, are appended to a cache without a VAH.\n"), 4)
      << log.Text();
}

// Points added with their normals in one step make the cache that AddNormal
// and AddPosition of each make: data, counts, bounds and room, grown from
// nothing or past a reserve, after points added one by one or after a
// position without its normal, in formats with and without normals, and in
// a cache already drawn.
TEST(VertexCacheTest, PointsAddedWithTheirNormalsMatchThePointsAddedOneByOne) {
  std::vector<float> points;
  for (int i = 0; i < 9; ++i) {
    const float f = static_cast<float>(i);
    points.insert(points.end(), {f * (i % 2 == 0 ? 1.0f : -1.0f), 3.0f - f, 0.25f * f, 0.0f, -f, 1.0f});
  }
  const auto addOneByOne = [&points](VertexCache& cache, size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) {
      const float* p = &points[6 * i];
      cache.AddNormal(p[3], p[4], p[5]);
      cache.AddPosition(p[0], p[1], p[2]);
    }
  };
  struct Case {
    uint32_t format;
    size_t reserved;
    size_t before;
    bool lonePosition;
    bool drawn;
  };
  const Case cases[] = {{kVertexCacheNormals, 0, 0, false, false},
                        {kVertexCacheNormals, 3, 2, false, false},
                        {kVertexCacheNormals, 9, 5, false, false},
                        {kVertexCacheNormals | kVertexCacheTextureCoordinates, 0, 1, false, false},
                        {0, 0, 2, false, false},
                        {kVertexCacheNormals, 0, 2, true, false},
                        {kVertexCacheNormals, 4, 2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " reserved " << c.reserved << " before "
                                      << c.before << " lone " << c.lonePosition << " drawn " << c.drawn);
    VertexCache one, stepped;
    for (VertexCache* cache : {&one, &stepped}) {
      cache->Init(c.format, kTriangles, false);
      cache->Reserve(c.reserved);
      addOneByOne(*cache, 0, c.before);
      if (c.lonePosition) cache->AddPosition(7.0f, 7.0f, 7.0f);
      if (c.drawn) cache->SetHelper(std::make_unique<VertexAttribHelper>(*cache));
    }
    addOneByOne(one, c.before, 9 - c.before);
    stepped.AddPointsWithNormals(&points[6 * c.before], 9 - c.before);
    EXPECT_EQ(stepped.GetData(), one.GetData());
    EXPECT_EQ(std::vector<size_t>({stepped.GetVertexCount(), stepped.GetPositionCount(), stepped.GetNormalCount(),
                                   stepped.GetTextureCoordinateCount(), stepped.GetCapacity()}),
              std::vector<size_t>({one.GetVertexCount(), one.GetPositionCount(), one.GetNormalCount(),
                                   one.GetTextureCoordinateCount(), one.GetCapacity()}));
    const geometry::CBoundingBox3d& a = one.GetBounds();
    const geometry::CBoundingBox3d& b = stepped.GetBounds();
    EXPECT_EQ(std::vector<double>({b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}),
              std::vector<double>({a.xmin, a.xmax, a.ymin, a.ymax, a.zmin, a.zmax}));
  }
}

TEST(VertexCacheTest, TextureCoordinateKindIsTheFirstProducers) {
  VertexCache cache;
  cache.Init(kVertexCacheTextureCoordinates, kTriangles, false);
  const float st[2] = {0.25f, 0.5f};
  cache.AddTextureCoordinate(st, 2);
  EXPECT_EQ(cache.GetTextureCoordinateKind(), kTextureCoordinatesCompleted);
  EXPECT_EQ(cache.GetData()[2], 1.0f);  // q completed
  cache.Clear();
  const float stq[3] = {1.0f, 2.0f, 4.0f};
  cache.AddTextureCoordinate(stq, 3);
  EXPECT_EQ(cache.GetTextureCoordinateKind(), kTextureCoordinatesCompleted);
  cache.Init(kVertexCacheTextureCoordinates, kTriangles, false);
  EXPECT_EQ(cache.GetTextureCoordinateKind(), kTextureCoordinatesCompleted);

  VertexCache other;
  other.Init(kVertexCacheTextureCoordinates, kTriangles, false);
  other.AddTextureCoordinate(stq, 3);
  EXPECT_EQ(other.GetTextureCoordinateKind(), kTextureCoordinatesHomogeneous);
  const float s = 0.75f;
  other.AddTextureCoordinate(&s, 1);
  EXPECT_EQ(other.GetData()[6 + 0], 0.75f);
  EXPECT_EQ(other.GetData()[6 + 1], 0.0f);
  EXPECT_EQ(other.GetData()[6 + 2], 1.0f);
}

TEST(VertexCacheTest, IndicesAreLittleEndian) {
  VertexCache cache;
  cache.AddIndex16(0x1234);
  cache.AddIndex16(0xABCDEF);  // only the low two bytes
  cache.AddIndex32(0x89ABCDEF);
  const std::vector<uint8_t> expected = {0x34, 0x12, 0xEF, 0xCD, 0xEF, 0xCD, 0xAB, 0x89};
  EXPECT_EQ(cache.GetIndexBytes(), expected);
  EXPECT_EQ(cache.GetIndex16(0), 0x1234);
  EXPECT_EQ(cache.GetIndex16(1), 0xCDEF);
  EXPECT_EQ(cache.GetIndex32(1), 0x89ABCDEFu);
  cache.ReserveIndexBytes(64);
  EXPECT_GE(cache.GetIndexBytes().capacity(), 64u);
  EXPECT_THROW(cache.ReserveIndexBytes(-1), std::length_error);
  EXPECT_EQ(cache.GetIndexBytes(), expected);
}

TEST(VertexCacheTest, FrozenOnceTheHelperExistsUntilCleared) {
  testing::GraphicsLogCapture log;
  VertexCache cache;
  cache.Init(kVertexCacheColors | kVertexCacheScalars, kTriangles, false);
  cache.AddPosition(1.0f, 1.0f, 1.0f);
  cache.AddScalar(5.0f);
  cache.AddIndex16(0);
  cache.SetTextureCoordinateKind(kTextureCoordinatesHomogeneous);
  cache.SetHelper(std::make_unique<VertexAttribHelper>(cache));
  const std::vector<float> before = cache.GetData();

  cache.AddPosition(7.0f, 7.0f, 7.0f);
  const float color[4] = {1, 1, 1, 1};
  cache.AddVertices(color, 4, 3, cache.GetColorOffset());
  const char* message = "Can't add additional data after a VAH has been constructed.\n";
  EXPECT_EQ(log.Count(message), 2) << log.Text();
  EXPECT_EQ(cache.GetData(), before);
  EXPECT_EQ(cache.GetPositionCount(), 1u);
  EXPECT_EQ(cache.GetVertexCount(), 1u);
  EXPECT_DOUBLE_EQ(cache.GetBounds().xmax, 1.0);

  cache.Clear();
  EXPECT_EQ(cache.GetHelper(), nullptr);
  EXPECT_EQ(cache.GetVertexCount(), 0u);
  EXPECT_EQ(cache.GetPositionCount(), 0u);
  EXPECT_TRUE(cache.GetIndexBytes().empty());
  EXPECT_TRUE(IsEmpty(cache.GetBounds()));
  // What Clear keeps: the scalar count, the kind, the format and the storage.
  EXPECT_EQ(cache.GetScalarCount(), 1u);
  EXPECT_EQ(cache.GetTextureCoordinateKind(), kTextureCoordinatesHomogeneous);
  EXPECT_EQ(cache.GetStride(), 8u);
  EXPECT_EQ(cache.GetCapacity(), 4u);
  EXPECT_EQ(cache.GetData(), before);

  cache.AddPosition(2.0f, 3.0f, 4.0f);
  EXPECT_EQ(log.Count(message), 2);
  EXPECT_EQ(cache.GetVertexCount(), 1u);
  EXPECT_EQ(cache.GetData()[5], 2.0f);
  EXPECT_DOUBLE_EQ(cache.GetBounds().xmax, 2.0);
}

// A view of some of another cache's segments reads as a cache holding
// copies of them: the same records through GetRecord, in the view's order,
// the same counts and bounds; it holds no data of its own. Sources that are
// not plain segments, numbers past the source's segments and caches already
// drawn are refused; a source filled anew with fewer segments leaves the
// view's records no longer whole; Clear ends the view.
TEST(VertexCacheTest, ASegmentViewReadsAsACopyOfTheSegmentsItNames) {
  VertexCache source;
  source.Init(0, kLines, false);
  for (int i = 0; i < 5; ++i) {
    source.AddPosition(float(i), -0.5f * i, 1.0f / 3);
    source.AddPosition(float(i) + 0.25f, 10.0f - i, -1.0f * i);
  }
  const std::vector<uint32_t> numbers = {3, 0, 3, 4};
  VertexCache copy;
  copy.Init(0, kLines, true);
  for (const uint32_t n : numbers)
    for (size_t end = 0; end < 2; ++end) {
      const float* p = source.GetData().data() + 3 * (2 * n + end);
      copy.AddPosition(p[0], p[1], p[2]);
    }
  VertexCache view;
  view.Init(0, kLines, true);
  ASSERT_TRUE(view.ViewSegments(source, numbers));
  EXPECT_TRUE(view.IsSegmentView());
  EXPECT_TRUE(view.GetData().empty());
  EXPECT_EQ(&view.GetRecordSource(), &source);
  EXPECT_EQ(view.GetVertexCount(), copy.GetVertexCount());
  EXPECT_EQ(view.GetPositionCount(), copy.GetPositionCount());
  EXPECT_TRUE(view.AreRecordsWhole());
  for (size_t v = 0; v < copy.GetVertexCount(); ++v) {
    ASSERT_NE(view.GetRecord(v), nullptr) << v;
    EXPECT_EQ(std::vector<float>(view.GetRecord(v), view.GetRecord(v) + 3),
              std::vector<float>(copy.GetRecord(v), copy.GetRecord(v) + 3))
        << v;
  }
  EXPECT_EQ(view.GetRecord(copy.GetVertexCount()), nullptr);
  const geometry::CBoundingBox3d& a = copy.GetBounds();
  const geometry::CBoundingBox3d& b = view.GetBounds();
  EXPECT_EQ(std::vector<double>({b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}),
            std::vector<double>({a.xmin, a.xmax, a.ymin, a.ymax, a.zmin, a.zmax}));

  testing::GraphicsLogCapture log;
  VertexCache refused;
  refused.Init(0, kLines, true);
  EXPECT_FALSE(refused.ViewSegments(source, {5}));
  EXPECT_FALSE(refused.ViewSegments(view, {0}));
  VertexCache triangles;
  triangles.Init(0, kTriangles, false);
  triangles.AddPosition(0, 0, 0);
  triangles.AddPosition(1, 0, 0);
  EXPECT_FALSE(refused.ViewSegments(triangles, {0}));
  refused.SetHelper(std::make_unique<VertexAttribHelper>(refused));
  EXPECT_FALSE(refused.ViewSegments(source, {0}));
  EXPECT_FALSE(refused.IsSegmentView());
  EXPECT_EQ(log.Count("Only a cache of plain segments, with no VAH yet, views another's segments.\n"), 4)
      << log.Text();

  source.Clear();
  source.Init(0, kLines, false);
  for (int i = 0; i < 6; ++i) source.AddPosition(float(i), 0, 0);
  EXPECT_FALSE(view.AreRecordsWhole()) << "segment 4 is gone";
  view.Clear();
  EXPECT_FALSE(view.IsSegmentView());
  EXPECT_EQ(view.GetVertexCount(), 0u);
}

}  // namespace
}  // namespace mirova::gl

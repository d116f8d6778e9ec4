/*
 * Checks how a filled vertex cache turns into a buffer description, and that description into a
 * buffer. The first test runs a table of cases: it fills a cache, compares strides, counts and
 * pointers, then creates a buffer on the null device and compares its byte sizes. The second
 * covers a cache that has formats but no data, and null arguments.
 */
#include "common/render_device/vertex_buffer_from_cache.h"

#include <gtest/gtest.h>

#include "common/gl/vertex_cache.h"
#include "common/render_device/null/null_render_device.h"

namespace mirova::render_device {
namespace {

struct CacheCase {
  const char* what;
  uint32_t flags;
  int32_t indexFormat;
  int vertices;
  int indices;
  // The position takes 12 bytes, a normal 12 more and a colour 16 more, so a vertex with both has
  // a stride of 40.
  uint64_t stride;     // bytes
  uint64_t indexSize;  // bytes
};

TEST(VertexBufferFromCacheTest, DescriptionFollowsTheCache) {
  const CacheCase cases[] = {
      {"positions only", 0, gl::kVertexCacheNoIndices, 3, 0, 12, 0},
      {"normals and colours", gl::kVertexCacheNormals | gl::kVertexCacheColors, gl::kVertexCacheNoIndices, 2, 0,
       40, 0},
      {"colours, 16-bit indices", gl::kVertexCacheColors, gl::kVertexCacheIndices16, 4, 6, 28, 2},
      {"normals, 32-bit indices", gl::kVertexCacheNormals, gl::kVertexCacheIndices32, 3, 3, 24, 4},
      {"16-bit format, no indices yet", 0, gl::kVertexCacheIndices16, 3, 0, 12, 2},
  };
  NullRenderDevice device(1);
  for (const CacheCase& c : cases) {
    SCOPED_TRACE(c.what);
    gl::VertexCache cache;
    cache.Init(c.flags, gl::kTriangles, c.indexFormat, false);
    // Normals and colours are given whatever the flags say, so the stride check also shows that
    // unflagged attributes add no bytes.
    for (int i = 0; i < c.vertices; ++i) {
      cache.AddNormal(0, 0, 1);
      cache.AddColor(1, 0, 0, 1);
      cache.AddPosition(static_cast<float>(i), 0, 0);
    }
    for (int i = 0; i < c.indices; ++i) {
      // The modulo keeps indices inside the vertices: 6 indices over 4 vertices are 0, 1, 2, 3, 0,
      // 1.
      if (c.indexFormat == gl::kVertexCacheIndices16) cache.AddIndex16(i % c.vertices);
      if (c.indexFormat == gl::kVertexCacheIndices32) cache.AddIndex32(i % c.vertices);
    }
    const VertexBufferDesc desc = VertexBufferDescFromCache(cache);
    EXPECT_EQ(desc.vertexData, cache.GetData().data());
    EXPECT_EQ(desc.vertexStride, c.stride);
    EXPECT_EQ(desc.vertexCount, static_cast<uint64_t>(c.vertices));
    EXPECT_EQ(desc.indexSize, c.indexSize);
    EXPECT_EQ(desc.indexCount, static_cast<uint64_t>(c.indices));
    // With an index format but no indices the pointer must be null, while the index size is still
    // that of the format.
    EXPECT_EQ(desc.indexData, c.indices ? cache.GetIndexBytes().data() : nullptr);

    const auto buffer = CreateVertexBufferFromCache(&device, &cache);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexDataSize(), c.stride * c.vertices);
    EXPECT_EQ(buffer->GetIndexDataSize(), c.indexSize * c.indices);
  }
}

TEST(VertexBufferFromCacheTest, EmptyCacheGivesNullPointersAndNoBytes) {
  gl::VertexCache cache;
  cache.Init(gl::kVertexCacheNormals, gl::kTriangles, gl::kVertexCacheIndices32, false);
  const VertexBufferDesc desc = VertexBufferDescFromCache(cache);
  EXPECT_EQ(desc.vertexData, nullptr);
  EXPECT_EQ(desc.vertexStride, 24u);
  EXPECT_EQ(desc.vertexCount, 0u);
  EXPECT_EQ(desc.indexData, nullptr);
  EXPECT_EQ(desc.indexCount, 0u);
  EXPECT_EQ(desc.indexSize, 4u);

  NullRenderDevice device(1);
  const auto buffer = CreateVertexBufferFromCache(&device, &cache);
  EXPECT_EQ(buffer->MapVertexData(), nullptr);
  EXPECT_EQ(buffer->MapIndexData(), nullptr);
  EXPECT_EQ(CreateVertexBufferFromCache(&device, nullptr), nullptr);
  EXPECT_EQ(CreateVertexBufferFromCache(nullptr, &cache), nullptr);
}

}  // namespace
}  // namespace mirova::render_device

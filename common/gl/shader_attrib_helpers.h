// The attribute helpers of the face, line and wide-line programs: each maps
// a vertex cache onto its program's attribute locations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/gl/vertex_attrib_helper.h"

namespace mirova::gl {

// Position 0, colour 1, normal 2, texture coordinate 3: an array where the
// cache wrote that component, else a constant.
class FaceVertexAttribHelper : public VertexAttribHelper {
 public:
  explicit FaceVertexAttribHelper(const VertexCache& cache);

  VertexAttribute3f position{0};
  VertexAttribute4f color{1};
  VertexAttribute3f normal{2};
  VertexAttribute3f textureCoordinate{3};
};

// The Uber program reads a cache as the face program does.
class UberVertexAttribHelper : public FaceVertexAttribHelper {
 public:
  using FaceVertexAttribHelper::FaceVertexAttribHelper;
};

// Position 0 and colour 1, as the face helper sets them.
class LineVertexAttribHelper : public VertexAttribHelper {
 public:
  explicit LineVertexAttribHelper(const VertexCache& cache);

  VertexAttribute3f position{0};
  VertexAttribute4f color{1};
};

// A rectangle at one depth as a triangle strip of (x0, y0), (x1, y0),
// (x0, y1), (x1, y1), position only at location 0: with (-1, 1, -1, 1, 0)
// the quad that covers the viewport under identity matrices.
class QuadVertexAttribHelper : public VertexAttribHelper {
 public:
  QuadVertexAttribHelper(float x0, float x1, float y0, float y1, float z);

  VertexAttribute3f position{0};

 private:
  float vertices_[12];
};

// Turns the segments of a line cache into screen-aligned quads: four
// corners per segment, each carrying both ends, its colour and a corner
// code (x = -1 at the start, +1 at the end; y = ±1 for the side), drawn as
// two indexed triangles.
class SaawVertexAttribHelper : public VertexAttribHelper {
 public:
  // The corner codes of one quad in record order, and its two triangles
  // over them.
  static constexpr size_t kQuadCorners = 4;
  static constexpr float kCornerCodes[kQuadCorners][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  static constexpr uint32_t kQuadTriangles[6] = {0, 1, 2, 2, 1, 3};
  // Segments expanded at a time.
  static constexpr size_t kSegmentsPerPiece = 16384;

  explicit SaawVertexAttribHelper(const VertexCache& cache);

  // Expands the cache's segments into the buffers; nothing without
  // vertices. GL_LINES, GL_LINE_STRIP and GL_LINE_LOOP have segments, other
  // modes none. The expansion is not kept. A helper that records a display
  // list, or is over a dynamic cache, makes no buffers: it expands the
  // segments as it records or draws them.
  void Build() override;

  // The floats of one expanded record: 13 with colours, 9 without.
  size_t GetRecordFloats() const { return hasColors_ ? 13 : 9; }
  size_t GetSegmentCount() const;
  // The corners Build uploaded, four a segment; 0 before.
  size_t GetExpandedVertexCount() const { return built_ ? vertexCount_ : 0; }
  // The indices Build uploaded, six a segment; 0 before.
  size_t GetIndexCount() const { return built_ ? indexCount_ : 0; }
  // Every segment once as a GL line, from the buffers Build filled: the
  // attributes read every other corner, the first and third of each quad,
  // which stand at the segment's start and at its end. The program must
  // take the end point where the corner code's x is positive. Without
  // buffers (a display list, or a dynamic cache), straight from the cache's
  // records. Never through the display list; nothing before Build.
  void DrawSegmentLines();
  // What Build uploads, expanded again from the cache.
  std::vector<float> Expand() const;
  std::vector<uint32_t> ExpandIndices() const;
  bool HasColors() const { return hasColors_; }

  VertexAttribute3f start{0};
  VertexAttribute4f color{1};
  VertexAttribute3f cornerCode{3};
  VertexAttribute3f end{5};

 private:
  void DrawFromClientMemory(uint32_t mode, int32_t first, int32_t count, bool applyConstants) override;
  // DrawSegmentLines over the cache's records, in client memory.
  void DrawCacheLines();
  // The records of segments [first, last) at `out`.
  void ExpandSegments(size_t first, size_t last, float* out) const;
  // The indices of segments [first, last) at `out`.
  static void QuadIndices(size_t first, size_t last, uint32_t* out);

  const VertexCache& cache_;
  bool hasPositions_;
  int64_t positionByteOffset_;
  bool hasColors_;
  int64_t colorByteOffset_;
  int64_t startOffset_ = 0;
  int64_t colorOffset_ = 0;
  int64_t cornerOffset_ = 0;
  int64_t endOffset_ = 0;
};

}  // namespace mirova::gl

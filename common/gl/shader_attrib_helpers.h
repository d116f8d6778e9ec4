// The attribute helpers of the face, line and wide-line programs: each maps
// a vertex cache onto its program's attribute locations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/gl/vertex_attrib_helper.h"

namespace mirova::gl {

// The vertices and indices of a cheaper draw a helper makes from its
// cache's records at the draw's first call, kept beside its own buffers.
struct IndexedBuffers {
  // Lets go of the buffers; the next draw tries again.
  void Reset();

  bool tried = false;
  size_t vertexCount = 0;
  size_t indexCount = 0;
  std::unique_ptr<GLBufferObject> vertices;
  std::unique_ptr<GLBufferObject> indices;
};

// Position 0, colour 1, normal 2, texture coordinate 3: an array where the
// cache wrote that component, else a constant.
class FaceVertexAttribHelper : public VertexAttribHelper {
 public:
  // Caches with fewer triangles are drawn whole by the sifting DrawFlat:
  // sifting would cost more than it saves, and keeps copies of the draw.
  static constexpr size_t kLeastTrianglesToSift = 4096;
  // Where faces are drawn from client memory, a draw of at least
  // kLeastTrianglesInPieces triangles is sent kTrianglesPerPiece at a time.
  static constexpr size_t kTrianglesPerPiece = 65536;
  static constexpr size_t kLeastTrianglesInPieces = 8 * kTrianglesPerPiece;

  // Drawn from client memory where the process-wide switch is on when it is
  // made (SetFacesFromClientMemory); a large plain triangle list is then sent
  // piece by piece, each drawn before the next is sent.
  explicit FaceVertexAttribHelper(const VertexCache& cache);

  // For a program with a flat colour: every triangle once, through indices
  // into the triangles' distinct corners, each triangle's normal on its
  // last corner, which GL's default convention makes the one whose colour
  // the triangle takes. Where corners are shared, as in a mesh, far fewer
  // of them pass the vertex stage than the three a triangle the cache
  // holds. Made at the first call; true when the cache's triangles allow
  // it: a plain triangle list with normals and no colours of its own, each
  // triangle's three normals the same. Otherwise draws nothing.
  //
  // Given the draw's `modelViewProjection` (column-major) and `viewport`
  // (x, y, width, height) for filled triangles, a cache of many triangles
  // drawn one-sampled sends only those whose bounds, with a margin far
  // above the rounding of the driver's arithmetic, hold a pixel centre of
  // the viewport. The others light no pixel and write no depth, so the
  // picture is the same; but a dense mesh seen from afar has most of its
  // triangles under a pixel, and the driver would transform and set up
  // every one of them. Without them, every triangle is sent.
  bool DrawFlat(const float* modelViewProjection = nullptr, const int32_t* viewport = nullptr);
  // Whether DrawFlat draws; makes its buffers.
  bool CanDrawFlat();
  // For a program that shades every corner: DrawAll, except that a cache
  // of kLeastTrianglesToSift triangles or more drawn from client memory,
  // given the draw's `modelViewProjection` and `viewport` as DrawFlat takes
  // them and drawn one-sampled, sends only the triangles that may light a
  // pixel centre (DrawFlat's test), each through its own three records in
  // their own order. What is sent is drawn exactly as the whole draw draws
  // it and what is left out lights nothing, so every pixel and depth is the
  // whole draw's; the full-detail frames of a dense mesh seen from afar
  // then cost the driver a tenth of its triangles. A large cache is sifted a
  // piece at a time on another core while the driver draws the piece before.
  void DrawSifted(const float* modelViewProjection, const int32_t* viewport);
  // The corners DrawFlat draws; 0 before it made them.
  size_t GetFlatVertexCount() const { return flat_.vertexCount; }
  // The indices the last sifting DrawFlat or DrawSifted drew; 0 before one
  // sifted.
  size_t GetSiftedIndexCount() const { return siftedIndexCount_; }
  void Release() override;

  VertexAttribute3f position{0};
  VertexAttribute4f color{1};
  VertexAttribute3f normal{2};
  VertexAttribute3f textureCoordinate{3};

 private:
  void DrawFromClientMemory(uint32_t mode, int32_t first, int32_t count, bool applyConstants) override;
  // A flat corner: its position, then its normal.
  static constexpr size_t kFlatCornerFloats = 6;

  bool BuildFlat();
  // Binds the flat corners and draws `count` indices of `indices`.
  void DrawFlatIndices(const GLBufferObject& indices, size_t count);
  // The indices of the triangles that may light a pixel into
  // visibleIndices_; how many.
  size_t FindVisibleTriangles(const float* modelViewProjection, const int32_t* viewport);

  // The buffer of all the indices only once a draw of them all wants it
  // where the draws are sifted.
  IndexedBuffers flat_;
  // What the visible-triangle draw reads: the flat corners' positions and
  // the triangles' corner indices, as DrawFlat's buffers hold them.
  std::vector<float> flatPositions_;
  std::vector<uint32_t> flatIndices_;
  // Each call's window positions of the corners and visible triangles.
  std::vector<float> windowPositions_;
  std::vector<uint32_t> visibleIndices_;
  std::unique_ptr<GLBufferObject> visible_;
  size_t siftedIndexCount_ = 0;
  bool inPieces_ = false;
};

// The Uber program reads a cache as the face program does.
class UberVertexAttribHelper : public FaceVertexAttribHelper {
 public:
  using FaceVertexAttribHelper::FaceVertexAttribHelper;
};

// Position 0 and colour 1, as the face helper sets them. Over a view of
// another cache's segments, the view's ends are drawn from the source's
// records through indices, always from client memory.
class LineVertexAttribHelper : public VertexAttribHelper {
 public:
  explicit LineVertexAttribHelper(const VertexCache& cache);

  VertexAttribute3f position{0};
  VertexAttribute4f color{1};

 private:
  std::vector<uint32_t> viewIndices_;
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
  // Caches with fewer segments are drawn from client memory whole and on
  // the drawing thread alone: at full detail in every frame of an orbit, a
  // mesh's edges a pixel or more long light most of what they are sent, and
  // the core beside is busy drawing its faces.
  static constexpr size_t kLeastSegmentsToSift = 16 * kSegmentsPerPiece;
  // Triangles a draw of pieces from client memory leaves with the driver
  // before it flushes: a software driver bins each one with its set-up
  // until then, and two such batches are in its hands at once.
  static constexpr size_t kTrianglesPerFlush = kSegmentsPerPiece / 2;

  explicit SaawVertexAttribHelper(const VertexCache& cache);

  // Expands the cache's segments into the buffers; nothing without
  // vertices. GL_LINES, GL_LINE_STRIP and GL_LINE_LOOP have segments, other
  // modes none. The expansion is not kept. A helper that records a display
  // list, or is over a dynamic cache, or over one without colours of
  // kLeastSegmentsToSift segments or more where faces are drawn from client
  // memory, makes no buffers: it expands the segments as it records or
  // draws them.
  void Build() override;

  // The floats of one expanded record: its start, its colour where the
  // segments have colours, the x and y of its corner code, and its end; 12
  // with colours, 8 without. The programs read no more of the code, and GL
  // takes its z as 0.
  static constexpr size_t kPlainRecordFloats = 8;
  size_t GetRecordFloats() const { return hasColors_ ? 12 : kPlainRecordFloats; }
  size_t GetSegmentCount() const;
  // The corners Build uploaded, four a segment; 0 before.
  size_t GetExpandedVertexCount() const { return built_ ? vertexCount_ : 0; }
  // The indices Build uploaded, six a segment; 0 before.
  size_t GetIndexCount() const { return built_ ? indexCount_ : 0; }
  // Every segment once as a GL line. Segments without colours of their own
  // are drawn through indices into their distinct end points, made at the
  // first such draw: a point shared by several segments passes the vertex
  // stage once rather than once for each of them, and the draw reads a few
  // bytes a segment instead of two wide records. The corner code then
  // stays at x = -1, so the program takes each vertex as it stands.
  // Otherwise from the buffers Build filled: the attributes read every
  // other corner, the first and third of each quad, which stand at the
  // segment's start and at its end; the program must take the end point
  // where the corner code's x is positive. Without buffers (a display
  // list, or a dynamic cache), straight from the cache's records; a large
  // cache without them still makes its end points. Never through the
  // display list; nothing before Build.
  void DrawSegmentLines();
  // Draws as DrawAll does. Given the draw's `modelViewProjection`
  // (column-major) and `viewport` (x, y, width, height), the quads'
  // `halfWidth` in pixels, whether the program makes a slanted quad
  // `thinnerSlanted` by the larger of its sides over its length and whether
  // the quads are exactly that wide (`exactWidth`) or at most, a helper
  // that draws from client memory sends only the triangles that, with a
  // margin far above the rounding of the driver's arithmetic, hold a pixel
  // centre of the viewport, when it holds kLeastSegmentsToSift or more: of
  // a quad, both, one (its three corners alone) or none. The others light
  // no pixel and write no depth when drawn one-sampled and filled, so the
  // picture is the same; but the edges of a dense mesh seen from afar are
  // mostly shorter than a pixel, each lighting one pixel or none, and the
  // driver would run every one of them through its vertex stage and set up
  // its two triangles.
  void DrawSifted(const float* modelViewProjection, const int32_t* viewport, float halfWidth, bool thinnerSlanted,
                  bool exactWidth);
  // The quads of which the last sifting draw sent one triangle or both, and
  // the triangles it sent; 0 before one sifted.
  size_t GetSiftedSegmentCount() const { return siftedSegmentCount_; }
  size_t GetSiftedTriangleCount() const { return siftedTriangleCount_; }
  // The most triangles the last draw of pieces from client memory sent the
  // driver between two flushes; 0 before one.
  size_t GetMostTrianglesUnflushed() const { return mostTrianglesUnflushed_; }
  // The distinct end points and the indices the one-pixel draw uses; 0
  // before it made them, or where it draws otherwise.
  size_t GetEndPointCount() const { return endPoints_.vertexCount; }
  size_t GetEndPointIndexCount() const { return endPoints_.indexCount; }
  void Release() override;
  // What Build uploads, expanded again from the cache.
  std::vector<float> Expand() const;
  std::vector<uint32_t> ExpandIndices() const;
  bool HasColors() const { return hasColors_; }

  VertexAttribute3f start{0};
  VertexAttribute4f color{1};
  // Two floats a record where an array, x and y.
  VertexAttribute3f cornerCode{3};
  VertexAttribute3f end{5};

 private:
  void DrawFromClientMemory(uint32_t mode, int32_t first, int32_t count, bool applyConstants) override;
  // DrawSegmentLines over the cache's records, in client memory.
  void DrawCacheLines();
  // DrawCacheLines over a view's segments, in its source's records.
  void DrawViewLines();
  // The end-point buffers of DrawSegmentLines; false where the segments
  // carry colours or a record is not whole.
  bool BuildEndPoints();
  // The two records of a segment, as ExpandSegments pairs them.
  void SegmentEnds(size_t segment, size_t& a, size_t& b) const;
  // The records of segments [first, last) at `out`.
  void ExpandSegments(size_t first, size_t last, float* out) const;
  // The records of `count` of one segment's corners at `out`, numbered as
  // kCornerCodes numbers them, in the order given.
  void ExpandCorners(size_t segment, const uint32_t* corners, size_t count, float* out) const;
  // ExpandCorners without colours, of the segment from `start` to `end`.
  static void ExpandPlainCorners(const float* start, const float* end, const uint32_t* corners, size_t count,
                                 float* out);
  // Three floats at the byte offset into the vertex's record of the cache;
  // null where the cache does not hold them whole.
  const float* Record(size_t vertex, int64_t byteOffset) const;
  // The expansion, piece by piece, from client memory; only the quads that
  // may light a pixel where given a matrix (see DrawSifted).
  void DrawPieces(bool applyConstants, const float* modelViewProjection, const int32_t* viewport, float halfWidth,
                  bool thinnerSlanted, bool exactWidth);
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
  IndexedBuffers endPoints_;
  // A large cache that the processor draws from its records, with no
  // buffers: its one-pixel lines still go through the end points.
  bool drawnFromRecords_ = false;
  size_t siftedSegmentCount_ = 0;
  size_t siftedTriangleCount_ = 0;
  size_t mostTrianglesUnflushed_ = 0;
};

}  // namespace mirova::gl

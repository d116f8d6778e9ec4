#include "common/gl/shader_attrib_helpers.h"

#include <GL/glew.h>
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "common/gl/pixel_centre_sieve.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "common/utils/parallel_parts.h"

namespace mirova::gl {

namespace {

// An array at the component's place in the cache's records when the cache
// has the component and wrote one, else a constant.
void SetFromCache(VertexAttributeBase& attribute, const VertexCache& cache, int32_t offset, size_t count) {
  if (offset >= 0 && count > 0) {
    attribute.SetArray(static_cast<int64_t>(offset) * 4, static_cast<int32_t>(cache.GetStride() * 4));
    attribute.source = VertexAttributeBase::kSourceArray;
  } else {
    attribute.source = VertexAttributeBase::kSourceConstant;
  }
}

// A GL buffer of `bytes`, filled from `values` unless that is null, left unbound.
std::unique_ptr<GLBufferObject> FilledBuffer(GLenum target, size_t bytes, const void* values) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  auto buffer = std::make_unique<GLBufferObject>(name, target);
  glBindBuffer(target, name);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), values, GL_STATIC_DRAW);
  glBindBuffer(target, 0);
  return buffer;
}

// Draws `count` indices of the bound index buffer; where `perFlush` is not
// 0, flushed after each `perFlush` of them. A software driver keeps every
// primitive since its last flush, binned, until the frame ends: a million
// faces or edges sent at once would hold a hundred MB of fresh pages, where
// each flush lets the next batch reuse the room of the one before. Each
// flush also costs the driver a pass over its tiles: batches of some tens of
// thousands of primitives made the lowest detail's frames half as slow
// again, while a few flushes a frame cost nothing measurable. The
// primitives are drawn in the same order either way.
void DrawBoundIndices(GLenum mode, size_t count, size_t perFlush) {
  const size_t batch = perFlush > 0 ? perFlush : count;
  for (size_t at = 0; at < count; at += batch) {
    const size_t run = std::min(batch, count - at);
    glDrawElements(mode, static_cast<GLsizei>(run), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(at * sizeof(uint32_t)));
    if (at + run < count) glFlush();
  }
}

uint64_t PointHash(const uint32_t* bits) {
  const uint64_t hash = (uint64_t{bits[0]} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{bits[1]} * 0xC2B2AE3D27D4EB4Full) ^
                        (uint64_t{bits[2]} * 0x165667B19E3779F9ull);
  return hash ^ (hash >> 29);
}

// The distinct points of `records` positions `strideFloats` apart from
// `first`, three floats each, and the number of each record's point. Points
// are the same when their bits are, so that what is drawn through them
// stands exactly where the records say; an open-addressed table of point
// numbers finds them. The table grows with the points rather than with the
// records: a mesh's records name each point several times, and a table
// that stays small stays in the processor's caches.
void DistinctPoints(const float* first, size_t strideFloats, size_t records, std::vector<uint32_t>& pointOf,
                    std::vector<float>& points) {
  constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
  size_t slots = 1024;
  std::vector<uint32_t> table(slots, kEmpty);
  pointOf.resize(records);
  points.clear();
  size_t distinct = 0;
  for (size_t record = 0; record < records; ++record) {
    const float* p = first + record * strideFloats;
    uint32_t bits[3];
    std::memcpy(bits, p, sizeof bits);
    for (size_t slot = PointHash(bits) & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
      const uint32_t known = table[slot];
      if (known == kEmpty) {
        table[slot] = static_cast<uint32_t>(distinct);
        points.insert(points.end(), p, p + 3);
        pointOf[record] = static_cast<uint32_t>(distinct++);
        break;
      }
      if (std::memcmp(points.data() + 3 * static_cast<size_t>(known), bits, sizeof bits) == 0) {
        pointOf[record] = known;
        break;
      }
    }
    // At most half full, so that a probe ends soon.
    if (2 * distinct > slots) {
      slots *= 4;
      table.assign(slots, kEmpty);
      for (size_t point = 0; point < distinct; ++point) {
        uint32_t held[3];
        std::memcpy(held, points.data() + 3 * point, sizeof held);
        size_t slot = PointHash(held) & (slots - 1);
        while (table[slot] != kEmpty) slot = (slot + 1) & (slots - 1);
        table[slot] = static_cast<uint32_t>(point);
      }
    }
  }
}

// A whole quad's corners, in the order of their records.
constexpr uint32_t kQuadCornerOrder[SaawVertexAttribHelper::kQuadCorners] = {0, 1, 2, 3};

// What a quad sends for each answer of PixelCentreSieve::QuadTriangles
// (none, the first triangle, the second, both), as a plain list of
// triangles, each through its own three corners in the order the quad's
// indices name them: the driver sets each up from the same vertices in the
// same order as from the whole quad. Listed, a software driver fetches the
// corners in a run, with no index to look up in its vertex cache; and most
// quads send one triangle, whose corners indices would not share anyway.
// Every quad writes its first three corners and the next one writes over
// them where it sends none: the sieve's answer then costs no branch.
struct QuadTriangleSend {
  uint32_t corners[std::size(SaawVertexAttribHelper::kQuadTriangles)];
  size_t records;
};
constexpr QuadTriangleSend kQuadTriangleSends[] = {
    {{0, 1, 2, 2, 1, 3}, 0},
    {{0, 1, 2, 2, 1, 3}, 3},
    {{2, 1, 3, 0, 1, 2}, 3},
    {{0, 1, 2, 2, 1, 3}, 6},
};
static_assert(std::size(kQuadTriangleSends) == PixelCentreSieve::kWholeQuad + 1);

// A corner's code as the plain record's two registers hold it: x in the
// last lane of the one that starts with the start, y in the first of the
// one that ends with the end; the other lanes 0.
struct CornerCodeLanes {
  alignas(16) float afterStart[4];
  alignas(16) float beforeEnd[4];
};
constexpr std::array<CornerCodeLanes, SaawVertexAttribHelper::kQuadCorners> CornerCodesInLanes() {
  std::array<CornerCodeLanes, SaawVertexAttribHelper::kQuadCorners> lanes{};
  for (size_t k = 0; k < lanes.size(); ++k) {
    lanes[k].afterStart[3] = SaawVertexAttribHelper::kCornerCodes[k][0];
    lanes[k].beforeEnd[0] = SaawVertexAttribHelper::kCornerCodes[k][1];
  }
  return lanes;
}
constexpr std::array<CornerCodeLanes, SaawVertexAttribHelper::kQuadCorners> kCornerCodeLanes = CornerCodesInLanes();

// The three floats at `p`, and 0: no float past them is read, as the last
// may end the cache's records.
__m128 LoadPoint(const float* p) {
  return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))), _mm_load_ss(p + 2));
}

}  // namespace

void IndexedBuffers::Reset() {
  vertices.reset();
  indices.reset();
  vertexCount = indexCount = 0;
  tried = false;
}

FaceVertexAttribHelper::FaceVertexAttribHelper(const VertexCache& cache) : VertexAttribHelper(cache) {
  AddAttribute(&position);
  AddAttribute(&color);
  AddAttribute(&normal);
  AddAttribute(&textureCoordinate);
  SetFromCache(position, cache, cache.GetPositionOffset(), cache.GetPositionCount());
  SetFromCache(color, cache, cache.GetColorOffset(), cache.GetColorCount());
  SetFromCache(normal, cache, cache.GetNormalOffset(), cache.GetNormalCount());
  SetFromCache(textureCoordinate, cache, cache.GetTextureCoordinateOffset(), cache.GetTextureCoordinateCount());
  // A mesh of a million faces holds 144 MB of records: a second copy of them
  // in the renderer's buffer would be most of what the model adds at its
  // first picture.
  if (AreFacesFromClientMemory() && !useDisplayList_) fromClientMemory_ = inPieces_ = true;
}

void FaceVertexAttribHelper::DrawFromClientMemory(uint32_t mode, int32_t first, int32_t count, bool applyConstants) {
  // Each wait ends one of the renderer's scenes, whose tiles it then writes
  // out whole, a few milliseconds a piece: a smaller draw is sent whole, or
  // the frames of an orbit at full detail would pay more in time than the
  // room it saves.
  constexpr int32_t kPiece = 3 * static_cast<int32_t>(kTrianglesPerPiece);
  if (!inPieces_ || mode != GL_TRIANGLES || indexData_ != nullptr ||
      static_cast<size_t>(count) < 3 * kLeastTrianglesInPieces) {
    VertexAttribHelper::DrawFromClientMemory(mode, first, count, applyConstants);
    return;
  }
  const uint32_t arrays = BeginClientArrays();
  SetupAttributes(true, applyConstants, vertexData_);
  for (int32_t at = 0; at < count; at += kPiece) {
    glDrawArrays(mode, first + at, std::min(kPiece, count - at));
    // A software renderer keeps each triangle it was sent, set up and
    // binned, until it has drawn it: a million faces sent at once would
    // hold tens of MB more at the first picture than the mesh itself.
    // Waiting for each piece, it reuses one piece's room for the next; the
    // triangles are drawn in the same order either way.
    if (count - at > kPiece) glFinish();
  }
  EndClientArrays(arrays);
}

void FaceVertexAttribHelper::DrawSifted(const float* modelViewProjection, const int32_t* viewport) {
  const size_t triangles = vertexCount_ / 3;
  const bool fromMemory = built_ && fromClientMemory_ && !useDisplayList_ && vertexBuffer_ == nullptr &&
                          mode_ == GL_TRIANGLES && indexData_ == nullptr && vertexData_ != nullptr &&
                          !position.IsConstant() && stride_ % sizeof(float) == 0 &&
                          triangles >= kLeastTrianglesToSift &&
                          vertexCount_ <= static_cast<size_t>(std::numeric_limits<GLsizei>::max());
  // Samples off the pixel centres would see what the sifting leaves out.
  GLint sampleBuffers = 0;
  if (fromMemory && modelViewProjection != nullptr) glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  if (!fromMemory || modelViewProjection == nullptr || viewport == nullptr || sampleBuffers != 0 ||
      viewport[2] <= 0 || viewport[3] <= 0) {
    DrawAll();
    return;
  }
  const PixelCentreSieve sieve(modelViewProjection, viewport);
  const size_t strideFloats = stride_ / sizeof(float);
  const float* positions = vertexData_ + position.arrayOffset / 4;
  const size_t pieces = (triangles + kTrianglesPerPiece - 1) / kTrianglesPerPiece;
  const size_t slots = pieces > 1 ? 2 : 1;
  // Each slot's kept indices, and how many. Every triangle writes its three
  // and the next writes over them where it was not kept, so that the
  // sieve's answer, which sends about half of a dense mesh's triangles
  // with no pattern, costs no branch. Left as they come: the pages past
  // what a piece keeps are never touched.
  std::vector<std::unique_ptr<uint32_t[]>> slotIndices(slots);
  for (std::unique_ptr<uint32_t[]>& indices : slotIndices)
    indices = std::make_unique_for_overwrite<uint32_t[]>(3 * std::min(triangles, kTrianglesPerPiece));
  std::vector<size_t> slotCounts(slots, 0);
  const auto make = [&](size_t piece, size_t slot) {
    const size_t from = piece * kTrianglesPerPiece;
    const size_t to = std::min(triangles, from + kTrianglesPerPiece);
    uint32_t* kept = slotIndices[slot].get();
    size_t count = 0;
    constexpr size_t kLanes = PixelCentreSieve::kTriangleLanes;
    for (size_t triangle = from; triangle < to; triangle += kLanes) {
      // A short last group takes its last triangle again in the lanes past it.
      const size_t lanes = std::min(kLanes, to - triangle);
      __m128 windowCorners[6];
      for (size_t k = 0; k < 3; ++k) {
        __m128 points[kLanes];
        for (size_t lane = 0; lane < kLanes; ++lane)
          points[lane] = LoadPoint(positions + (3 * (triangle + std::min(lane, lanes - 1)) + k) * strideFloats);
        _MM_TRANSPOSE4_PS(points[0], points[1], points[2], points[3]);
        sieve.ToWindow(points[0], points[1], points[2], windowCorners[2 * k], windowCorners[2 * k + 1]);
      }
      const int mayLight = sieve.TrianglesMayLight(windowCorners);
      for (size_t lane = 0; lane < lanes; ++lane) {
        const auto corner = static_cast<uint32_t>(3 * (triangle + lane));
        kept[count] = corner;
        kept[count + 1] = corner + 1;
        kept[count + 2] = corner + 2;
        count += (mayLight >> lane & 1) != 0 ? 3 : 0;
      }
    }
    slotCounts[slot] = count;
  };
  utils::PiecesAhead ahead(pieces, slots, make);
  const uint32_t arrays = BeginClientArrays();
  SetupAttributes(true, true, vertexData_);
  size_t sent = 0;
  size_t unwaited = 0;
  for (size_t piece = 0; piece < pieces; ++piece) {
    const size_t slot = ahead.Take(piece);
    const size_t count = slotCounts[slot];
    if (count == 0) continue;
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, slotIndices[slot].get());
    sent += count;
    unwaited += count;
    // As DrawFromClientMemory waits for each piece it sends, so that the
    // driver reuses one piece's room for the next.
    if (inPieces_ && unwaited >= 3 * kTrianglesPerPiece && piece + 1 < pieces) {
      glFinish();
      unwaited = 0;
    }
  }
  EndClientArrays(arrays);
  siftedIndexCount_ = sent;
}

bool FaceVertexAttribHelper::CanDrawFlat() {
  if (!flat_.tried) BuildFlat();
  return flat_.vertices != nullptr;
}

bool FaceVertexAttribHelper::BuildFlat() {
  flat_.tried = true;
  if (!built_ || mode_ != GL_TRIANGLES || indexData_ != nullptr || vertexData_ == nullptr || position.IsConstant() ||
      normal.IsConstant() || !color.IsConstant() || stride_ % sizeof(float) != 0)
    return false;
  const size_t triangles = vertexCount_ / 3;
  if (triangles == 0 || 3 * triangles > static_cast<size_t>(std::numeric_limits<GLsizei>::max())) return false;
  const size_t strideFloats = stride_ / sizeof(float);
  const float* normals = vertexData_ + normal.arrayOffset / 4;
  for (size_t corner = 0; corner < 3 * triangles; corner += 3) {
    const float* n = normals + corner * strideFloats;
    if (std::memcmp(n, n + strideFloats, 3 * sizeof(float)) != 0 ||
        std::memcmp(n, n + 2 * strideFloats, 3 * sizeof(float)) != 0)
      return false;
  }
  // Each record's point number, turned in place below into the corner its
  // triangle draws it through: a second array of a number a record would
  // be as many fresh pages again, 24 MB for a million faces.
  std::vector<uint32_t> indices;
  std::vector<float> points;
  DistinctPoints(vertexData_ + position.arrayOffset / 4, strideFloats, 3 * triangles, indices, points);
  // Each triangle takes the first of its corners that no triangle took
  // before it as its own, the normal going with it; one whose corners are
  // all taken gets a corner of its own. The corners a triangle does not own
  // it shares with whichever owns them: their normals do not reach its
  // pixels.
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  constexpr uint32_t kPointMark = 0x80000000u;
  const size_t pointCount = points.size() / 3;
  std::vector<uint32_t> cornerOfPoint(pointCount, kNone);
  // Every triangle makes one corner, and a point no triangle owns one more:
  // room for all of them at once, so that none is copied as they come.
  std::vector<float> corners;
  corners.reserve(kFlatCornerFloats * (triangles + pointCount));
  const auto addCorner = [&](const float* at, const float* n) {
    corners.insert(corners.end(), at, at + 3);
    corners.insert(corners.end(), n, n + 3);
    return static_cast<uint32_t>(corners.size() / kFlatCornerFloats - 1);
  };
  for (size_t triangle = 0; triangle < triangles; ++triangle) {
    const size_t first = 3 * triangle;
    const float* n = normals + first * strideFloats;
    const uint32_t pointOf[3] = {indices[first], indices[first + 1], indices[first + 2]};
    int own = -1;
    for (int k = 0; k < 3 && own < 0; ++k)
      if (cornerOfPoint[pointOf[k]] == kNone) own = k;
    uint32_t owned = 0;
    if (own >= 0) {
      const uint32_t point = pointOf[own];
      owned = cornerOfPoint[point] = addCorner(&points[3 * static_cast<size_t>(point)], n);
    } else {
      own = 2;
      owned = addCorner(&points[3 * static_cast<size_t>(pointOf[2])], n);
    }
    // Turned so that the owned corner comes last; the winding stays.
    indices[first] = pointOf[(own + 1) % 3] | kPointMark;
    indices[first + 1] = pointOf[(own + 2) % 3] | kPointMark;
    indices[first + 2] = owned;
    if (corners.size() / kFlatCornerFloats >= kPointMark) return false;
  }
  const float up[3] = {0.0f, 0.0f, 1.0f};
  for (uint32_t& index : indices) {
    if ((index & kPointMark) == 0) continue;
    const uint32_t point = index & ~kPointMark;
    if (cornerOfPoint[point] == kNone) cornerOfPoint[point] = addCorner(&points[3 * static_cast<size_t>(point)], up);
    index = cornerOfPoint[point];
  }
  flat_.vertices = FilledBuffer(GL_ARRAY_BUFFER, corners.size() * sizeof(float), corners.data());
  flat_.vertexCount = corners.size() / kFlatCornerFloats;
  flat_.indexCount = indices.size();
  if (triangles < kLeastTrianglesToSift) {
    flat_.indices = FilledBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t), indices.data());
    return true;
  }
  // A sifted draw sends the visible indices alone; the buffer of them all
  // is made if a draw wants it.
  flatPositions_.resize(3 * flat_.vertexCount);
  for (size_t corner = 0; corner < flat_.vertexCount; ++corner)
    std::memcpy(&flatPositions_[3 * corner], &corners[kFlatCornerFloats * corner], 3 * sizeof(float));
  flatIndices_ = std::move(indices);
  visible_ = FilledBuffer(GL_ELEMENT_ARRAY_BUFFER, flatIndices_.size() * sizeof(uint32_t), nullptr);
  return true;
}

bool FaceVertexAttribHelper::DrawFlat(const float* modelViewProjection, const int32_t* viewport) {
  if (!CanDrawFlat()) return false;
  // Samples off the pixel centres would see what the sifting leaves out.
  GLint sampleBuffers = 0;
  if (visible_ != nullptr && modelViewProjection != nullptr) glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  if (visible_ == nullptr || modelViewProjection == nullptr || viewport == nullptr || sampleBuffers != 0 ||
      viewport[2] <= 0 || viewport[3] <= 0) {
    if (flat_.indices == nullptr)
      flat_.indices =
          FilledBuffer(GL_ELEMENT_ARRAY_BUFFER, flatIndices_.size() * sizeof(uint32_t), flatIndices_.data());
    DrawFlatIndices(*flat_.indices, flat_.indexCount);
    return true;
  }
  const size_t count = siftedIndexCount_ = FindVisibleTriangles(modelViewProjection, viewport);
  if (count == 0) return true;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, visible_->name);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(uint32_t)),
                  visibleIndices_.data());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  DrawFlatIndices(*visible_, count);
  return true;
}

size_t FaceVertexAttribHelper::FindVisibleTriangles(const float* m, const int32_t* viewport) {
  const PixelCentreSieve sieve(m, viewport);
  const size_t corners = flatPositions_.size() / 3;
  // Two corners at a time, an odd last one beside itself; room for both.
  windowPositions_.resize(2 * corners + 2);
  for (size_t corner = 0; corner < corners; corner += 2) {
    const float* p = &flatPositions_[3 * corner];
    __m128 window;
    sieve.ToWindow(p, corner + 1 < corners ? p + 3 : p, window);
    _mm_storeu_ps(&windowPositions_[2 * corner], window);
  }
  const auto at = [&](uint32_t corner) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&windowPositions_[2 * size_t{corner}])));
  };
  visibleIndices_.resize(flatIndices_.size());
  const size_t triangles = flatIndices_.size() / 3;
  constexpr size_t kLanes = PixelCentreSieve::kTriangleLanes;
  size_t kept = 0;
  for (size_t triangle = 0; triangle < triangles; triangle += kLanes) {
    // A short last group takes its last triangle again in the lanes past it.
    const size_t lanes = std::min(kLanes, triangles - triangle);
    __m128 windowCorners[6];
    for (size_t k = 0; k < 3; ++k) {
      __m128 points[kLanes];
      for (size_t lane = 0; lane < kLanes; ++lane)
        points[lane] = at(flatIndices_[3 * (triangle + std::min(lane, lanes - 1)) + k]);
      const __m128 low = _mm_movelh_ps(points[0], points[1]), high = _mm_movelh_ps(points[2], points[3]);
      windowCorners[2 * k] = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
      windowCorners[2 * k + 1] = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    }
    const int mayLight = sieve.TrianglesMayLight(windowCorners);
    for (size_t lane = 0; lane < lanes; ++lane) {
      std::memcpy(&visibleIndices_[kept], &flatIndices_[3 * (triangle + lane)], 3 * sizeof(uint32_t));
      kept += (mayLight >> lane & 1) != 0 ? 3 : 0;
    }
  }
  return kept;
}

void FaceVertexAttribHelper::DrawFlatIndices(const GLBufferObject& indices, size_t count) {
  constexpr GLsizei kCornerBytes = kFlatCornerFloats * sizeof(float);
  glBindBuffer(GL_ARRAY_BUFFER, flat_.vertices->name);
  glEnableVertexAttribArray(position.index);
  glVertexAttribPointer(position.index, 3, GL_FLOAT, GL_FALSE, kCornerBytes, nullptr);
  glEnableVertexAttribArray(normal.index);
  glVertexAttribPointer(normal.index, 3, GL_FLOAT, GL_FALSE, kCornerBytes,
                        reinterpret_cast<const void*>(3 * sizeof(float)));
  for (VertexAttributeBase* attribute :
       {static_cast<VertexAttributeBase*>(&color), static_cast<VertexAttributeBase*>(&textureCoordinate)}) {
    glDisableVertexAttribArray(attribute->index);
    if (attribute->IsConstant()) attribute->ApplyConstant(attribute->index);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.name);
  DrawBoundIndices(GL_TRIANGLES, count, inPieces_ ? 3 * kTrianglesPerPiece : 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The next draw of the cache's own records specifies its arrays again.
  DisableArrays();
}

void FaceVertexAttribHelper::Release() {
  flat_.Reset();
  visible_.reset();
  flatPositions_ = {};
  flatIndices_ = {};
  windowPositions_ = {};
  visibleIndices_ = {};
  VertexAttribHelper::Release();
}

QuadVertexAttribHelper::QuadVertexAttribHelper(float x0, float x1, float y0, float y1, float z)
    : VertexAttribHelper(GL_TRIANGLE_STRIP, 4, 3 * sizeof(float), vertices_),
      vertices_{x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z} {
  AddAttribute(&position);
  position.SetArray(0, 3 * sizeof(float));
}

LineVertexAttribHelper::LineVertexAttribHelper(const VertexCache& cache) : VertexAttribHelper(cache) {
  AddAttribute(&position);
  AddAttribute(&color);
  SetFromCache(position, cache, cache.GetPositionOffset(), cache.GetPositionCount());
  SetFromCache(color, cache, cache.GetColorOffset(), cache.GetColorCount());
  if (!cache.IsSegmentView()) return;
  vertexData_ = nullptr;
  fromClientMemory_ = true;
  if (!cache.AreRecordsWhole()) return;
  viewIndices_.resize(cache.GetVertexCount());
  for (size_t i = 0; i < viewIndices_.size(); ++i) viewIndices_[i] = static_cast<uint32_t>(cache.GetSourceVertex(i));
  vertexData_ = cache.GetRecordSource().GetData().data();
  indexData_ = viewIndices_.data();
  indexCount_ = viewIndices_.size();
}

SaawVertexAttribHelper::SaawVertexAttribHelper(const VertexCache& cache)
    : VertexAttribHelper(cache),
      cache_(cache),
      hasPositions_(cache.GetPositionOffset() >= 0 && cache.GetPositionCount() > 0),
      positionByteOffset_(static_cast<int64_t>(cache.GetPositionOffset()) * 4),
      hasColors_(cache.GetColorOffset() >= 0 && cache.GetColorCount() > 0),
      colorByteOffset_(static_cast<int64_t>(cache.GetColorOffset()) * 4) {
  AddAttribute(&start);
  AddAttribute(&color);
  AddAttribute(&cornerCode);
  AddAttribute(&end);
  startOffset_ = 0;
  colorOffset_ = 12;
  cornerOffset_ = hasColors_ ? 28 : 12;
  endOffset_ = cornerOffset_ + 8;
  static_assert(kPlainRecordFloats == 3 + 2 + 3, "start, corner code and end");
  cornerCode.components = 2;
  // On the processor a buffer of the expansion is four wide records a
  // segment in the same memory as the cache: a million edges' lines drawn
  // plainly for the first time (the first frame of a drag that leaves the
  // edge effects out) would take 300 MB and a second to fill it. Large
  // caches are expanded piece by piece at each draw, as dynamic ones are,
  // and sifted like them. Only those without colours: their one-pixel
  // lines go through their end points, as from the buffers.
  if (AreFacesFromClientMemory() && !useDisplayList_ && !hasColors_ && GetSegmentCount() >= kLeastSegmentsToSift)
    fromClientMemory_ = drawnFromRecords_ = true;
}

size_t SaawVertexAttribHelper::GetSegmentCount() const {
  const size_t n = cache_.GetRecordSource().GetData().empty() ? 0 : cache_.GetVertexCount();
  switch (cache_.GetMode()) {
    case GL_LINES:
      return n / 2;
    case GL_LINE_STRIP:
      return n > 1 ? n - 1 : 0;
    case GL_LINE_LOOP:
      return n > 1 ? n : 0;
    default:
      return 0;
  }
}

void SaawVertexAttribHelper::ExpandSegments(size_t first, size_t last, float* out) const {
  const size_t segmentFloats = kQuadCorners * GetRecordFloats();
  for (size_t segment = first; segment < last; ++segment, out += segmentFloats)
    ExpandCorners(segment, kQuadCornerOrder, kQuadCorners, out);
}

const float* SaawVertexAttribHelper::Record(size_t vertex, int64_t byteOffset) const {
  const std::vector<float>& data = cache_.GetRecordSource().GetData();
  const size_t at = cache_.GetSourceVertex(vertex) * cache_.GetStride() + static_cast<size_t>(byteOffset / 4);
  return at + 3 <= data.size() ? data.data() + at : nullptr;
}

void SaawVertexAttribHelper::ExpandPlainCorners(const float* start, const float* end, const uint32_t* corners,
                                                size_t count, float* out) {
  // A record is two registers, the start then the code's x, the code's y
  // then the end: the ends are set in place once, and each corner's code
  // goes into the lanes they leave empty.
  const __m128 fromStart = LoadPoint(start);
  const __m128 toEnd = LoadPoint(end);
  const __m128 beforeEnd = _mm_shuffle_ps(toEnd, toEnd, _MM_SHUFFLE(2, 1, 0, 3));
  for (size_t k = 0; k < count; ++k, out += kPlainRecordFloats) {
    const CornerCodeLanes& code = kCornerCodeLanes[corners[k]];
    _mm_storeu_ps(out, _mm_or_ps(fromStart, _mm_load_ps(code.afterStart)));
    _mm_storeu_ps(out + 4, _mm_or_ps(beforeEnd, _mm_load_ps(code.beforeEnd)));
  }
}

void SaawVertexAttribHelper::ExpandCorners(size_t segment, const uint32_t* corners, size_t count, float* out) const {
  const std::vector<float>& data = cache_.GetRecordSource().GetData();
  const size_t recordFloats = GetRecordFloats();
  size_t a = 0, b = 0;
  SegmentEnds(segment, a, b);
  const float* startPosition = hasPositions_ ? Record(a, positionByteOffset_) : nullptr;
  const float* endPosition = hasPositions_ ? Record(b, positionByteOffset_) : nullptr;
  if (!hasColors_ && startPosition != nullptr && endPosition != nullptr) {
    ExpandPlainCorners(startPosition, endPosition, corners, count, out);
    return;
  }
  std::fill(out, out + count * recordFloats, 0.0f);
  for (size_t k = 0; k < count; ++k, out += recordFloats) {
    const float* code = kCornerCodes[corners[k]];
    for (int i = 0; i < 3; ++i) {
      out[i] = startPosition != nullptr ? startPosition[i] : 0.0f;
      out[endOffset_ / 4 + i] = endPosition != nullptr ? endPosition[i] : 0.0f;
    }
    if (hasColors_) {
      // Through the 8-bit colour, as the fixed-function path stores it.
      const float* rgba = Record(code[0] < 0 ? a : b, colorByteOffset_);
      if (rgba != nullptr && rgba + 4 <= data.data() + data.size()) {
        const utils::CColor packed(rgba);
        out[3] = packed.GetRedF();
        out[4] = packed.GetGreenF();
        out[5] = packed.GetBlueF();
        out[6] = packed.GetAlphaF();
      }
    }
    out[cornerOffset_ / 4] = code[0];
    out[cornerOffset_ / 4 + 1] = code[1];
  }
}

void SaawVertexAttribHelper::QuadIndices(size_t first, size_t last, uint32_t* out) {
  for (size_t segment = first; segment < last; ++segment) {
    const auto base = static_cast<uint32_t>(segment * kQuadCorners);
    for (const uint32_t corner : kQuadTriangles) *out++ = base + corner;
  }
}

std::vector<float> SaawVertexAttribHelper::Expand() const {
  std::vector<float> out(kQuadCorners * GetSegmentCount() * GetRecordFloats());
  if (!out.empty()) ExpandSegments(0, GetSegmentCount(), out.data());
  return out;
}

std::vector<uint32_t> SaawVertexAttribHelper::ExpandIndices() const {
  std::vector<uint32_t> out(std::size(kQuadTriangles) * GetSegmentCount());
  if (!out.empty()) QuadIndices(0, GetSegmentCount(), out.data());
  return out;
}

void SaawVertexAttribHelper::SegmentEnds(size_t segment, size_t& a, size_t& b) const {
  // A loop's last segment closes it on the first vertex.
  const bool pairs = cache_.GetMode() == GL_LINES;
  a = pairs ? 2 * segment : segment;
  b = pairs ? a + 1 : (segment + 1) % cache_.GetVertexCount();
}

bool SaawVertexAttribHelper::BuildEndPoints() {
  endPoints_.tried = true;
  if (hasColors_ || !hasPositions_) return false;
  // A view's end points are its source's: those of the segments it leaves
  // out are never indexed.
  const VertexCache& source = cache_.GetRecordSource();
  const std::vector<float>& data = source.GetData();
  const size_t cacheStride = cache_.GetStride();
  const size_t offset = static_cast<size_t>(positionByteOffset_ / 4);
  const size_t records = source.GetVertexCount();
  if (cacheStride == 0 || records == 0 || (records - 1) * cacheStride + offset + 3 > data.size() ||
      !cache_.AreRecordsWhole())
    return false;
  std::vector<uint32_t> pointOf;
  std::vector<float> points;
  DistinctPoints(data.data() + offset, cacheStride, records, pointOf, points);
  const size_t segments = GetSegmentCount();
  if (2 * segments > static_cast<size_t>(std::numeric_limits<GLsizei>::max())) return false;
  std::vector<uint32_t> indices(2 * segments);
  for (size_t segment = 0; segment < segments; ++segment) {
    size_t a = 0, b = 0;
    SegmentEnds(segment, a, b);
    indices[2 * segment] = pointOf[cache_.GetSourceVertex(a)];
    indices[2 * segment + 1] = pointOf[cache_.GetSourceVertex(b)];
  }
  endPoints_.vertices = FilledBuffer(GL_ARRAY_BUFFER, points.size() * sizeof(float), points.data());
  endPoints_.indices = FilledBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t), indices.data());
  endPoints_.vertexCount = points.size() / 3;
  endPoints_.indexCount = indices.size();
  return true;
}

void SaawVertexAttribHelper::Release() {
  endPoints_.Reset();
  VertexAttribHelper::Release();
}

void SaawVertexAttribHelper::DrawSegmentLines() {
  if (!built_ || vertexCount_ < kQuadCorners) return;
  if (vertexBuffer_ == nullptr && !drawnFromRecords_) {
    DrawCacheLines();
    return;
  }
  if (!endPoints_.tried) BuildEndPoints();
  if (endPoints_.indices != nullptr) {
    glBindBuffer(GL_ARRAY_BUFFER, endPoints_.vertices->name);
    glEnableVertexAttribArray(start.index);
    glVertexAttribPointer(start.index, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    for (VertexAttributeBase* attribute : {static_cast<VertexAttributeBase*>(&color),
                                           static_cast<VertexAttributeBase*>(&cornerCode),
                                           static_cast<VertexAttributeBase*>(&end)})
      glDisableVertexAttribArray(attribute->index);
    color.ApplyConstant(color.index);
    glVertexAttrib3f(cornerCode.index, -1.0f, 0.0f, 0.0f);
    glVertexAttrib3f(end.index, 0.0f, 0.0f, 0.0f);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, endPoints_.indices->name);
    DrawBoundIndices(GL_LINES, endPoints_.indexCount, drawnFromRecords_ ? 16 * kSegmentsPerPiece : 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    DisableArrays();
    return;
  }
  if (vertexBuffer_ == nullptr) {
    DrawCacheLines();
    return;
  }
  static_assert(kCornerCodes[0][0] < 0 && kCornerCodes[2][0] > 0, "corners 0 and 2 stand at the two ends");
  // Two records on per vertex: corners 0 and 2 of each quad make its line.
  const auto pairStride = static_cast<int32_t>(2 * stride_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->name);
  for (VertexAttributeBase* attribute : attributes_) {
    if (attribute->IsConstant()) {
      glDisableVertexAttribArray(attribute->index);
      attribute->ApplyConstant(attribute->index);
      continue;
    }
    glEnableVertexAttribArray(attribute->index);
    glVertexAttribPointer(attribute->index, attribute->components, attribute->componentType, GL_FALSE, pairStride,
                          reinterpret_cast<const void*>(static_cast<intptr_t>(attribute->arrayOffset)));
  }
  glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertexCount_ / 2));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The wide draw specifies its arrays again.
  DisableArrays();
}

void SaawVertexAttribHelper::DrawCacheLines() {
  // No buffers (the wide lines live in a display list, or are expanded at
  // each draw): the cache's own records are already the segments' ends, so
  // they are drawn as they stand, in the cache's own line mode.
  const std::vector<float>& data = cache_.GetRecordSource().GetData();
  const size_t cacheStride = cache_.GetStride();
  if (!hasPositions_ || data.empty() || cacheStride == 0) return;
  if (cache_.IsSegmentView()) {
    DrawViewLines();
    return;
  }
  // Only the records whose floats the cache holds whole.
  const auto wholeRecords = [&](int64_t byteOffset, size_t floats) {
    const size_t offset = static_cast<size_t>(byteOffset / 4);
    return data.size() < offset + floats ? size_t{0} : (data.size() - offset - floats) / cacheStride + 1;
  };
  size_t count = std::min(cache_.GetVertexCount(), wholeRecords(positionByteOffset_, 3));
  if (hasColors_) count = std::min(count, wholeRecords(colorByteOffset_, 4));
  if (count < 2 || count > static_cast<size_t>(std::numeric_limits<GLsizei>::max())) return;
  const auto byteStride = static_cast<GLsizei>(cacheStride * sizeof(float));
  const char* base = reinterpret_cast<const char*>(data.data());
  const uint32_t arrays = BeginClientArrays();
  for (VertexAttributeBase* attribute : attributes_) {
    const bool position = attribute == &start || attribute == &end;
    if (attribute == &cornerCode) {
      // Every record stands at its own point: the start side of a corner.
      glDisableVertexAttribArray(attribute->index);
      glVertexAttrib3f(attribute->index, -1.0f, -1.0f, 0.0f);
    } else if (attribute->IsConstant()) {
      glDisableVertexAttribArray(attribute->index);
      attribute->ApplyConstant(attribute->index);
    } else {
      glEnableVertexAttribArray(attribute->index);
      glVertexAttribPointer(attribute->index, attribute->components, GL_FLOAT, GL_FALSE, byteStride,
                            base + (position ? positionByteOffset_ : colorByteOffset_));
    }
  }
  glDrawArrays(cache_.GetMode(), 0, static_cast<GLsizei>(count));
  EndClientArrays(arrays);
}

void SaawVertexAttribHelper::DrawViewLines() {
  // The viewed segments' ends, in the source's records, through indices a
  // piece at a time: the same lines in the same order as the view's own
  // records would draw.
  const VertexCache& source = cache_.GetRecordSource();
  const size_t vertices = cache_.GetVertexCount();
  if (!cache_.AreRecordsWhole() || vertices < 2) return;
  const uint32_t arrays = BeginClientArrays();
  // As DrawCacheLines sets them: both ends at the record's position, the
  // corner on the start side, a view having no colours of its own.
  for (VertexAttributeBase* attribute : attributes_) {
    if (attribute == &start || attribute == &end) {
      glEnableVertexAttribArray(attribute->index);
      glVertexAttribPointer(attribute->index, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(3 * sizeof(float)),
                            source.GetData().data());
    } else if (attribute == &cornerCode) {
      glDisableVertexAttribArray(attribute->index);
      glVertexAttrib3f(attribute->index, -1.0f, -1.0f, 0.0f);
    } else {
      glDisableVertexAttribArray(attribute->index);
      attribute->ApplyConstant(attribute->index);
    }
  }
  std::vector<uint32_t> indices(std::min(vertices, 2 * kSegmentsPerPiece));
  for (size_t first = 0; first < vertices; first += indices.size()) {
    const size_t count = std::min(indices.size(), vertices - first);
    for (size_t i = 0; i < count; ++i) indices[i] = static_cast<uint32_t>(cache_.GetSourceVertex(first + i));
    glDrawElements(GL_LINES, static_cast<GLsizei>(count), GL_UNSIGNED_INT, indices.data());
  }
  EndClientArrays(arrays);
}

void SaawVertexAttribHelper::Build() {
  // Always from the cache, so that a build after Release expands the same
  // segments again.
  if (built_) return;
  const size_t segments = GetSegmentCount();
  vertexCount_ = kQuadCorners * segments;
  indexCount_ = std::size(kQuadTriangles) * segments;
  mode_ = GL_TRIANGLES;
  stride_ = GetRecordFloats() * sizeof(float);
  vertexData_ = nullptr;
  indexData_ = nullptr;
  const int32_t byteStride = static_cast<int32_t>(stride_);
  start.SetArray(startOffset_, byteStride);
  start.source = VertexAttributeBase::kSourceArray;
  cornerCode.SetArray(cornerOffset_, byteStride);
  cornerCode.source = VertexAttributeBase::kSourceArray;
  end.SetArray(endOffset_, byteStride);
  end.source = VertexAttributeBase::kSourceArray;
  if (hasColors_) {
    color.SetArray(colorOffset_, byteStride);
    color.source = VertexAttributeBase::kSourceArray;
  } else {
    color.source = VertexAttributeBase::kSourceConstant;
  }
  // Indices count in 32 bits: a cache with more corners than that has
  // nothing drawn rather than wrapped-around quads.
  if (segments == 0 || vertexCount_ > std::numeric_limits<uint32_t>::max()) {
    vertexCount_ = indexCount_ = 0;
    return;
  }
  built_ = true;
  // A list records the corners at its first draw, and a dynamic cache gives
  // them at each draw, straight from the pieces.
  if (fromClientMemory_) return;
  // Each segment is one quad, four corners shared by its two triangles,
  // which saves the vertex stage a third of its work over six vertices.
  // The corners go to the buffer a piece at a time and are not kept, so
  // that neither the frame that builds them nor the view's life holds a
  // second copy of the edges.
  const size_t pieceSegments = std::min(segments, kSegmentsPerPiece);
  vertexBuffer_ = FilledBuffer(GL_ARRAY_BUFFER, vertexCount_ * stride_, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_->name);
  const size_t segmentBytes = kQuadCorners * stride_;
  std::vector<float> piece(kQuadCorners * GetRecordFloats() * pieceSegments);
  for (size_t first = 0; first < segments; first += kSegmentsPerPiece) {
    const size_t last = std::min(segments, first + kSegmentsPerPiece);
    ExpandSegments(first, last, piece.data());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * segmentBytes),
                    static_cast<GLsizeiptr>((last - first) * segmentBytes), piece.data());
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  indexBuffer_ = FilledBuffer(GL_ELEMENT_ARRAY_BUFFER, indexCount_ * sizeof(uint32_t), nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_->name);
  const size_t segmentIndexBytes = std::size(kQuadTriangles) * sizeof(uint32_t);
  std::vector<uint32_t> indices(std::size(kQuadTriangles) * pieceSegments);
  for (size_t first = 0; first < segments; first += kSegmentsPerPiece) {
    const size_t last = std::min(segments, first + kSegmentsPerPiece);
    QuadIndices(first, last, indices.data());
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(first * segmentIndexBytes),
                    static_cast<GLsizeiptr>((last - first) * segmentIndexBytes), indices.data());
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void SaawVertexAttribHelper::DrawFromClientMemory(uint32_t /*mode*/, int32_t /*first*/, int32_t /*count*/,
                                                  bool applyConstants) {
  DrawPieces(applyConstants, nullptr, nullptr, 0.0f, false, false);
}

void SaawVertexAttribHelper::DrawSifted(const float* modelViewProjection, const int32_t* viewport, float halfWidth,
                                        bool thinnerSlanted, bool exactWidth) {
  // Samples off the pixel centres would see what the sifting leaves out.
  GLint sampleBuffers = 0;
  const bool fromMemory =
      built_ && !useDisplayList_ && vertexBuffer_ == nullptr && GetSegmentCount() >= kLeastSegmentsToSift;
  if (fromMemory && modelViewProjection != nullptr) glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  if (!fromMemory || modelViewProjection == nullptr || viewport == nullptr || sampleBuffers != 0 || viewport[2] <= 0 ||
      viewport[3] <= 0 || !(halfWidth >= 0.0f && halfWidth < PixelCentreSieve::kFar)) {
    DrawAll();
    return;
  }
  DrawPieces(true, modelViewProjection, viewport, halfWidth, thinnerSlanted, exactWidth);
}

void SaawVertexAttribHelper::DrawPieces(bool applyConstants, const float* modelViewProjection,
                                        const int32_t* viewport, float halfWidth, bool thinnerSlanted,
                                        bool exactWidth) {
  // The whole expansion, piece by piece as Build fills the buffers: GL
  // copies each piece's corners as it goes, and every piece's indices count
  // from its own first corner. The pieces of a large cache are made on
  // another core while the driver takes the one before, into one of two
  // slots each.
  const size_t segments = GetSegmentCount();
  if (segments == 0) return;
  const bool large = segments >= kLeastSegmentsToSift;
  if (!large) modelViewProjection = nullptr;
  const size_t pieceSegments = std::min(segments, kSegmentsPerPiece);
  const size_t pieces = (segments + kSegmentsPerPiece - 1) / kSegmentsPerPiece;
  // Sifted, the triangles go as a plain list (kQuadTriangleSends); whole,
  // each quad's four corners go through its six indices.
  const bool listed = modelViewProjection != nullptr;
  const size_t segmentFloats = (listed ? std::size(kQuadTriangles) : kQuadCorners) * GetRecordFloats();
  const size_t slots = large ? 2 : 1;
  // Left as they come: a sifted piece writes only as far as the quads it
  // sends, and the pages past them are never touched.
  std::vector<std::unique_ptr<float[]>> slotRecords(slots);
  for (std::unique_ptr<float[]>& records : slotRecords)
    records = std::make_unique_for_overwrite<float[]>(segmentFloats * pieceSegments);
  // How many indices each slot holds, or records where listed.
  std::vector<size_t> slotIndexCounts(slots, 0);
  std::vector<size_t> slotQuads(slots, 0);
  // Each slot's indices, a quad's two triangles over its four corners.
  std::vector<std::unique_ptr<uint32_t[]>> slotIndices(slots);
  if (!listed)
    for (std::unique_ptr<uint32_t[]>& indices : slotIndices)
      indices = std::make_unique_for_overwrite<uint32_t[]>(std::size(kQuadTriangles) * pieceSegments);
  std::optional<PixelCentreSieve> sieve;
  if (listed) sieve.emplace(modelViewProjection, viewport);
  // The ends of a cache of separate segments of positions alone, every
  // record whole (as the edge drawers make them), are read in place; any
  // other's through Record.
  // A view's ends are read in place in its source, which holds them whole.
  const VertexCache& source = cache_.GetRecordSource();
  const std::vector<float>& data = source.GetData();
  const size_t cacheStride = cache_.GetStride();
  const size_t vertices = source.GetVertexCount();
  const size_t positionFloat = static_cast<size_t>(positionByteOffset_ / 4);
  const float* plainEnds = hasPositions_ && !hasColors_ && cache_.GetMode() == GL_LINES && cacheStride > 0 &&
                                   vertices >= 2 && (vertices - 1) * cacheStride + positionFloat + 3 <= data.size() &&
                                   cache_.AreRecordsWhole()
                               ? data.data() + positionFloat
                               : nullptr;
  const auto ends = [&](size_t segment, const float*& p, const float*& q) {
    if (plainEnds != nullptr) {
      p = plainEnds + cache_.GetSourceVertex(2 * segment) * cacheStride;
      q = p + cacheStride;
      return;
    }
    size_t a = 0, b = 0;
    SegmentEnds(segment, a, b);
    p = hasPositions_ ? Record(a, positionByteOffset_) : nullptr;
    q = hasPositions_ ? Record(b, positionByteOffset_) : nullptr;
  };
  constexpr size_t kLanes = PixelCentreSieve::kQuadLanes;
  const auto make = [&](size_t piece, size_t slot) {
    const size_t from = piece * kSegmentsPerPiece;
    const size_t to = std::min(segments, from + kSegmentsPerPiece);
    float* out = slotRecords[slot].get();
    const size_t recordFloats = GetRecordFloats();
    uint32_t* indices = slotIndices[slot].get();
    size_t records = 0;
    size_t count = 0;
    size_t quads = 0;
    for (size_t group = from; group < to; group += kLanes) {
      const size_t lanes = std::min(kLanes, to - group);
      const float* p[kLanes] = {};
      const float* q[kLanes] = {};
      if (sieve || plainEnds != nullptr)
        for (size_t lane = 0; lane < lanes; ++lane) ends(group + lane, p[lane], q[lane]);
      int answers[kLanes] = {PixelCentreSieve::kWholeQuad, PixelCentreSieve::kWholeQuad, PixelCentreSieve::kWholeQuad,
                             PixelCentreSieve::kWholeQuad};
      if (sieve) {
        // A segment that ends behind the eye or too far out is sent whole.
        __m128 window[kLanes];
        int mapped = 0;
        for (size_t lane = 0; lane < kLanes; ++lane) {
          window[lane] = _mm_setzero_ps();
          if (lane < lanes && p[lane] != nullptr && q[lane] != nullptr &&
              sieve->ToWindow(p[lane], q[lane], window[lane]) == 3)
            mapped |= 1 << lane;
        }
        sieve->QuadTriangles(window, mapped, halfWidth, thinnerSlanted, exactWidth, answers);
      }
      for (size_t lane = 0; lane < lanes; ++lane) {
        if (listed) {
          const QuadTriangleSend& send = kQuadTriangleSends[answers[lane]];
          float* triangles = out + recordFloats * records;
          if (plainEnds != nullptr) {
            ExpandPlainCorners(p[lane], q[lane], send.corners, 3, triangles);
            if (send.records > 3)
              ExpandPlainCorners(p[lane], q[lane], send.corners + 3, 3, triangles + 3 * recordFloats);
          } else if (send.records > 0) {
            ExpandCorners(group + lane, send.corners, send.records, triangles);
          }
          records += send.records;
          quads += send.records > 0 ? 1 : 0;
          continue;
        }
        float* quad = out + recordFloats * records;
        if (plainEnds != nullptr)
          ExpandPlainCorners(p[lane], q[lane], kQuadCornerOrder, kQuadCorners, quad);
        else
          ExpandCorners(group + lane, kQuadCornerOrder, kQuadCorners, quad);
        for (size_t i = 0; i < std::size(kQuadTriangles); ++i)
          indices[count + i] = static_cast<uint32_t>(records) + kQuadTriangles[i];
        records += kQuadCorners;
        count += std::size(kQuadTriangles);
        ++quads;
      }
    }
    slotIndexCounts[slot] = listed ? records : count;
    slotQuads[slot] = quads;
  };
  utils::PiecesAhead ahead(pieces, slots, make);
  const uint32_t arrays = BeginClientArrays();
  size_t sent = 0;
  size_t sentQuads = 0;
  size_t unflushed = 0;
  mostTrianglesUnflushed_ = 0;
  for (size_t piece = 0; piece < pieces; ++piece) {
    const size_t slot = ahead.Take(piece);
    const size_t count = slotIndexCounts[slot];
    sentQuads += slotQuads[slot];
    if (count == 0) continue;
    SetupAttributes(true, applyConstants, slotRecords[slot].get());
    // A software driver keeps every triangle since its last flush, with its
    // set-up, until the frame ends: hundreds of thousands of them for the
    // edges of a large model, tens of MB of fresh pages in its first frame.
    // Flushed every kTrianglesPerFlush, its threads draw one batch while the
    // next is sent, and each flush reuses the room of the one before; at
    // the frame's peak, a million faces' edges then hold about 10 MB of it
    // fewer than when flushed every two pieces. The triangles are drawn in
    // the same order either way.
    const uint32_t* indices = slotIndices[slot].get();
    for (size_t at = 0; at < count;) {
      const size_t run = std::min(count - at, 3 * (kTrianglesPerFlush - unflushed));
      if (listed)
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(at), static_cast<GLsizei>(run));
      else
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run), GL_UNSIGNED_INT, indices + at);
      at += run;
      sent += run / 3;
      unflushed += run / 3;
      mostTrianglesUnflushed_ = std::max(mostTrianglesUnflushed_, unflushed);
      if (unflushed == kTrianglesPerFlush && (at < count || piece + 1 < pieces)) {
        glFlush();
        unflushed = 0;
      }
    }
  }
  EndClientArrays(arrays);
  if (sieve) {
    siftedSegmentCount_ = sentQuads;
    siftedTriangleCount_ = sent;
  }
}

}  // namespace mirova::gl

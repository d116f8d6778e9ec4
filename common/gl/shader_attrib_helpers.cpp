#include "common/gl/shader_attrib_helpers.h"

#include <GL/glew.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"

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

}  // namespace

FaceVertexAttribHelper::FaceVertexAttribHelper(const VertexCache& cache) : VertexAttribHelper(cache) {
  AddAttribute(&position);
  AddAttribute(&color);
  AddAttribute(&normal);
  AddAttribute(&textureCoordinate);
  SetFromCache(position, cache, cache.GetPositionOffset(), cache.GetPositionCount());
  SetFromCache(color, cache, cache.GetColorOffset(), cache.GetColorCount());
  SetFromCache(normal, cache, cache.GetNormalOffset(), cache.GetNormalCount());
  SetFromCache(textureCoordinate, cache, cache.GetTextureCoordinateOffset(), cache.GetTextureCoordinateCount());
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
  endOffset_ = hasColors_ ? 40 : 24;
}

size_t SaawVertexAttribHelper::GetSegmentCount() const {
  const size_t n = cache_.GetData().empty() ? 0 : cache_.GetVertexCount();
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
  const size_t n = cache_.GetVertexCount();
  const bool pairs = cache_.GetMode() == GL_LINES;
  const std::vector<float>& data = cache_.GetData();
  const size_t cacheStride = cache_.GetStride();
  const size_t recordFloats = GetRecordFloats();
  const auto record = [&](size_t vertex, int64_t byteOffset) -> const float* {
    const size_t at = vertex * cacheStride + static_cast<size_t>(byteOffset / 4);
    return at + 3 <= data.size() ? data.data() + at : nullptr;
  };
  std::fill(out, out + (last - first) * kQuadCorners * recordFloats, 0.0f);
  for (size_t segment = first; segment < last; ++segment) {
    // A loop's last segment closes it on the first vertex.
    const size_t a = pairs ? 2 * segment : segment;
    const size_t b = pairs ? a + 1 : (segment + 1) % n;
    const float* startPosition = hasPositions_ ? record(a, positionByteOffset_) : nullptr;
    const float* endPosition = hasPositions_ ? record(b, positionByteOffset_) : nullptr;
    for (const auto& corner : kCornerCodes) {
      for (int i = 0; i < 3; ++i) {
        out[i] = startPosition != nullptr ? startPosition[i] : 0.0f;
        out[endOffset_ / 4 + i] = endPosition != nullptr ? endPosition[i] : 0.0f;
      }
      if (hasColors_) {
        // Through the 8-bit colour, as the fixed-function path stores it.
        const float* rgba = record(corner[0] < 0 ? a : b, colorByteOffset_);
        if (rgba != nullptr && rgba + 4 <= data.data() + data.size()) {
          const utils::CColor packed(rgba);
          out[3] = packed.GetRedF();
          out[4] = packed.GetGreenF();
          out[5] = packed.GetBlueF();
          out[6] = packed.GetAlphaF();
        }
      }
      out[cornerOffset_ / 4] = corner[0];
      out[cornerOffset_ / 4 + 1] = corner[1];
      out[cornerOffset_ / 4 + 2] = 0.0f;
      out += recordFloats;
    }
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

void SaawVertexAttribHelper::DrawSegmentLines() {
  if (!built_ || vertexCount_ < kQuadCorners) return;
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
  const std::vector<float>& data = cache_.GetData();
  const size_t cacheStride = cache_.GetStride();
  if (!hasPositions_ || data.empty() || cacheStride == 0) return;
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
  const auto makeBuffer = [](GLenum target, size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    auto buffer = std::make_unique<GLBufferObject>(name, target);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    return buffer;
  };
  vertexBuffer_ = makeBuffer(GL_ARRAY_BUFFER, vertexCount_ * stride_);
  const size_t segmentBytes = kQuadCorners * stride_;
  std::vector<float> piece(kQuadCorners * GetRecordFloats() * pieceSegments);
  for (size_t first = 0; first < segments; first += kSegmentsPerPiece) {
    const size_t last = std::min(segments, first + kSegmentsPerPiece);
    ExpandSegments(first, last, piece.data());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * segmentBytes),
                    static_cast<GLsizeiptr>((last - first) * segmentBytes), piece.data());
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  indexBuffer_ = makeBuffer(GL_ELEMENT_ARRAY_BUFFER, indexCount_ * sizeof(uint32_t));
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
  // The whole expansion, piece by piece as Build fills the buffers: GL
  // copies each piece's corners as it goes, and every piece's indices count
  // from its own first corner.
  const size_t segments = GetSegmentCount();
  const size_t pieceSegments = std::min(segments, kSegmentsPerPiece);
  std::vector<float> piece(kQuadCorners * GetRecordFloats() * pieceSegments);
  std::vector<uint32_t> indices(std::size(kQuadTriangles) * pieceSegments);
  QuadIndices(0, pieceSegments, indices.data());
  const uint32_t arrays = BeginClientArrays();
  for (size_t from = 0; from < segments; from += kSegmentsPerPiece) {
    const size_t to = std::min(segments, from + kSegmentsPerPiece);
    ExpandSegments(from, to, piece.data());
    SetupAttributes(true, applyConstants, piece.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(std::size(kQuadTriangles) * (to - from)), GL_UNSIGNED_INT,
                   indices.data());
  }
  EndClientArrays(arrays);
}

}  // namespace mirova::gl

#include "common/gl/shader_attrib_helpers.h"

#include <GL/glew.h>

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
}

void SaawVertexAttribHelper::Build() {
  // Once: a second expansion would read its own output as the cache.
  if (built_ || vertexCount_ == 0 || vertexData_ == nullptr) return;
  const size_t n = vertexCount_;
  std::vector<std::pair<size_t, size_t>> segments;
  switch (mode_) {
    case GL_LINES:
      for (size_t i = 0; i + 1 < n; i += 2) segments.emplace_back(i, i + 1);
      break;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
      for (size_t i = 0; i + 1 < n; ++i) segments.emplace_back(i, i + 1);
      if (mode_ == GL_LINE_LOOP && n > 1) segments.emplace_back(n - 1, 0);
      break;
    default:
      break;
  }

  const size_t recordFloats = GetRecordFloats();
  startOffset_ = 0;
  colorOffset_ = 12;
  cornerOffset_ = hasColors_ ? 28 : 12;
  endOffset_ = hasColors_ ? 40 : 24;
  expanded_.assign(6 * segments.size() * recordFloats, 0.0f);

  const std::vector<float>& data = cache_.GetData();
  const size_t cacheStride = cache_.GetStride();
  const auto record = [&](size_t vertex, int64_t byteOffset) -> const float* {
    const size_t at = vertex * cacheStride + static_cast<size_t>(byteOffset / 4);
    return at + 3 <= data.size() ? data.data() + at : nullptr;
  };
  static constexpr float kCorners[6][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  float* out = expanded_.data();
  for (const auto& [a, b] : segments) {
    const float* startPosition = hasPositions_ ? record(a, positionByteOffset_) : nullptr;
    const float* endPosition = hasPositions_ ? record(b, positionByteOffset_) : nullptr;
    for (const auto& corner : kCorners) {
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

  vertexCount_ = 6 * segments.size();
  mode_ = GL_TRIANGLES;
  stride_ = recordFloats * sizeof(float);
  vertexData_ = expanded_.empty() ? nullptr : expanded_.data();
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
  VertexAttribHelper::Build();
}

}  // namespace mirova::gl

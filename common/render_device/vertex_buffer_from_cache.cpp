/*
 * Describes a vertex cache's arrays and has a device build a buffer from them. The description
 * only points into the cache, so the cache must stay alive and unchanged while it is in use.
 */
#include "common/render_device/vertex_buffer_from_cache.h"

#include "common/gl/vertex_cache.h"

namespace mirova::render_device {

VertexBufferDesc VertexBufferDescFromCache(const gl::VertexCache& cache) {
  VertexBufferDesc desc;
  const std::vector<float>& data = cache.GetData();
  desc.vertexData = data.empty() ? nullptr : data.data();
  desc.vertexStride = cache.GetStride() * sizeof(float);
  desc.vertexCount = cache.GetVertexCount();
  switch (cache.GetIndexFormat()) {
    case gl::kVertexCacheIndices16: desc.indexSize = 2; break;
    case gl::kVertexCacheIndices32: desc.indexSize = 4; break;
    default: return desc;  // no indices
  }
  const std::vector<uint8_t>& indices = cache.GetIndexBytes();
  desc.indexData = indices.empty() ? nullptr : indices.data();
  // Bytes to indices: 12 bytes of 16-bit indices give 6; an incomplete last index is not counted.
  desc.indexCount = indices.size() / desc.indexSize;
  return desc;
}

std::unique_ptr<IVertexBuffer> CreateVertexBufferFromCache(IRenderDevice* device, const gl::VertexCache* cache) {
  if (device == nullptr || cache == nullptr) return nullptr;
  return device->CreateVertexBuffer(VertexBufferDescFromCache(*cache));
}

}  // namespace mirova::render_device

// Turns a CPU-side vertex cache into a vertex buffer on any device: the
// renderer, its stages and its drawing helper all go through here.
#pragma once

#include <memory>

#include "common/render_device/render_device.h"

namespace mirova::gl {
class VertexCache;
}

namespace mirova::render_device {

// The description a cache maps to: its floats and vertex count, 4 bytes a
// float; its indices by index format (16-bit: 2, 32-bit: 4, none: 0). Empty
// arrays give null data pointers.
VertexBufferDesc VertexBufferDescFromCache(const gl::VertexCache& cache);

// Null without a device or a cache.
std::unique_ptr<IVertexBuffer> CreateVertexBufferFromCache(IRenderDevice* device, const gl::VertexCache* cache);

}  // namespace mirova::render_device

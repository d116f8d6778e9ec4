// One interleaved vertex stream with optional indices. The mapped pointers
// are valid only between a Map and its Unmap.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::render_device {

class IVertexBuffer {
 public:
  virtual ~IVertexBuffer() = default;
  virtual void* MapVertexData() = 0;
  virtual void UnmapVertexData() = 0;
  virtual uint64_t GetVertexDataSize() const = 0;
  // Null when the buffer has no indices (and on back ends that keep none on the CPU).
  virtual void* MapIndexData() = 0;
  virtual void UnmapIndexData() = 0;
  virtual uint64_t GetIndexDataSize() const = 0;
  virtual utils::mirova_ustring GetName() const = 0;
  virtual void SetName(const utils::mirova_ustring& name) = 0;
};

}  // namespace mirova::render_device

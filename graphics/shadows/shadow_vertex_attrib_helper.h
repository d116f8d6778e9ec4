// The GPU binding of a shadow vertex array: its float points as the one
// position attribute at location 0, with its index records when indexed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/gl/vertex_attrib_helper.h"

namespace vellomar::graphics {

class ShadowVertexAttribHelper : public mirova::gl::VertexAttribHelper {
 public:
  ShadowVertexAttribHelper(uint32_t mode, size_t vertexCount, size_t stride, const float* vertexData,
                           size_t indexCount, const uint32_t* indexData);
  ~ShadowVertexAttribHelper() override;

 private:
  mirova::gl::VertexAttribute3f position_{0};
};

}  // namespace vellomar::graphics

// Shader libraries (a device's compiled stages of one description) and the
// programs made from them. A program is an opaque handle passed in pipeline
// descriptions; each back end recovers its own type by dynamic cast.
#pragma once

#include <memory>

#include "common/render_device/render_device_types.h"

namespace mirova::render_device {

class IShaderProgram {
 public:
  virtual ~IShaderProgram() = default;
};

class IShaderLibrary {
 public:
  virtual ~IShaderLibrary() = default;
  virtual std::unique_ptr<IShaderProgram> CreateProgram(const ShaderProgramDesc& desc) = 0;
};

}  // namespace mirova::render_device

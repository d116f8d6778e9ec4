// The compiled shader blobs of one shader library on the Direct3D 12 device:
// a vertex and a fragment stage, or a compute stage alone.
#pragma once

#include <memory>

#include "common/render_device/shader_library.h"
#include "common/utils/ustring.h"

namespace mirova::dx12 {

class DX12ShaderLibrary : public render_device::IShaderLibrary {
 public:
  DX12ShaderLibrary(utils::mirova_ustring vertexPath, utils::mirova_ustring fragmentPath);
  explicit DX12ShaderLibrary(utils::mirova_ustring computePath);

  // Reads the blobs afresh (the description is not needed): both graphics
  // stages, else the compute stage, else no program. Throws com_exception
  // when a blob cannot be read.
  std::unique_ptr<render_device::IShaderProgram> CreateProgram(const render_device::ShaderProgramDesc& desc) override;

  const utils::mirova_ustring& GetVertexPath() const { return vertexPath_; }
  const utils::mirova_ustring& GetFragmentPath() const { return fragmentPath_; }
  const utils::mirova_ustring& GetComputePath() const { return computePath_; }

 private:
  utils::mirova_ustring vertexPath_;
  utils::mirova_ustring fragmentPath_;
  utils::mirova_ustring computePath_;
};

}  // namespace mirova::dx12

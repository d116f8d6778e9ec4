#include "common/render_device/dx12/dx12_shader_library.h"

#include <stdexcept>
#include <utility>

namespace mirova::dx12 {

DX12ShaderLibrary::DX12ShaderLibrary(utils::mirova_ustring vertexPath, utils::mirova_ustring fragmentPath)
    : vertexPath_(std::move(vertexPath)), fragmentPath_(std::move(fragmentPath)) {}

DX12ShaderLibrary::DX12ShaderLibrary(utils::mirova_ustring computePath) : computePath_(std::move(computePath)) {}

std::unique_ptr<render_device::IShaderProgram> DX12ShaderLibrary::CreateProgram(
    const render_device::ShaderProgramDesc&) {
  throw std::logic_error("DX12ShaderLibrary::CreateProgram is not available yet");
}

}  // namespace mirova::dx12

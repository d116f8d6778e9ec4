// The compiled stages of one program on the Direct3D 12 device: a vertex and
// a pixel blob, or a compute blob alone.
#pragma once

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/shader_library.h"
#include "common/utils/ustring.h"

namespace mirova::dx12 {

class DX12ShaderProgram : public render_device::IShaderProgram {
 public:
  ComRef<ID3DBlob> vertexShader;
  ComRef<ID3DBlob> pixelShader;
  ComRef<ID3DBlob> computeShader;
};

// The file's bytes as a blob. Throws com_exception with the read's result
// when the file is missing, unreadable or larger than a shader can be.
ComRef<ID3DBlob> ReadFileToBlob(const utils::mirova_ustring& path);

}  // namespace mirova::dx12

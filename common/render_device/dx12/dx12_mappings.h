// How the device-neutral enumerations become Direct3D 12 and DXGI values:
// each follows from the enumerator alone.
#pragma once

#include <cstdint>

#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/render_device_types.h"

namespace mirova::dx12 {

// Throws std::runtime_error "Invalid Texture Format" for a value above Depth32F.
DXGI_FORMAT ToDxgiFormat(render_device::TextureFormat format);
using render_device::BytesPerTexel;
// The depth format is read through its colour twin.
DXGI_FORMAT ShaderResourceViewFormat(render_device::TextureFormat format);
D3D12_PRIMITIVE_TOPOLOGY_TYPE ToPrimitiveTopologyType(render_device::PrimitiveTopology topology);
// D3D_PRIMITIVE_TOPOLOGY_UNDEFINED for a value a list sets no topology for.
D3D_PRIMITIVE_TOPOLOGY ToPrimitiveTopology(render_device::PrimitiveTopology topology);
D3D12_CULL_MODE ToCullMode(render_device::CullMode mode);
D3D12_BLEND ToBlend(render_device::BlendFactor factor);
// Empty for an unknown semantic.
const char* SemanticName(render_device::VertexSemantic semantic);
// DXGI_FORMAT_UNKNOWN for a size that is not 4, 8, 12 or 16 bytes.
DXGI_FORMAT AttributeFormat(uint32_t bytes);

}  // namespace mirova::dx12

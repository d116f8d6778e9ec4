/*
 * Translates device-neutral enumerators and attribute sizes into Direct3D 12 and DXGI values
 * through stateless switches. Values outside the listed cases are handled differently by each
 * function: texture formats throw, topologies and attribute sizes give an undefined or unknown
 * value, and cull and blend modes fall back to a usable default.
 */
#include "common/render_device/dx12/dx12_mappings.h"

#include <stdexcept>

namespace mirova::dx12 {

using render_device::TextureFormat;

DXGI_FORMAT ToDxgiFormat(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8: return DXGI_FORMAT_R8_UNORM;
    case TextureFormat::RG8: return DXGI_FORMAT_R8G8_UNORM;
    case TextureFormat::RGBA8: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case TextureFormat::BGRA8: return DXGI_FORMAT_B8G8R8A8_UNORM;
    case TextureFormat::RGBA32F: return DXGI_FORMAT_R32G32B32A32_FLOAT;
    case TextureFormat::Depth32F: return DXGI_FORMAT_D32_FLOAT;
  }
  // The switch has no default, so a value cast from outside the enumeration falls through to this
  // throw.
  throw std::runtime_error("Invalid Texture Format");
}

// A shader resource view cannot use D32_FLOAT; R32_FLOAT reads the same 32 bits as one red
// channel. Other formats pass through, including the throw for invalid ones.
DXGI_FORMAT ShaderResourceViewFormat(TextureFormat format) {
  return format == TextureFormat::Depth32F ? DXGI_FORMAT_R32_FLOAT : ToDxgiFormat(format);
}

// Gives only the primitive class a pipeline state needs, so lists and strips of triangles share
// one value; ToPrimitiveTopology keeps them apart for the input assembler.
D3D12_PRIMITIVE_TOPOLOGY_TYPE ToPrimitiveTopologyType(render_device::PrimitiveTopology topology) {
  switch (topology) {
    case render_device::PrimitiveTopology::TriangleList:
    case render_device::PrimitiveTopology::TriangleStrip: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    case render_device::PrimitiveTopology::LineList: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
  }
  return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
}

D3D_PRIMITIVE_TOPOLOGY ToPrimitiveTopology(render_device::PrimitiveTopology topology) {
  switch (topology) {
    case render_device::PrimitiveTopology::TriangleList: return D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case render_device::PrimitiveTopology::TriangleStrip: return D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    case render_device::PrimitiveTopology::LineList: return D3D_PRIMITIVE_TOPOLOGY_LINELIST;
  }
  return D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

D3D12_CULL_MODE ToCullMode(render_device::CullMode mode) {
  switch (mode) {
    case render_device::CullMode::Front: return D3D12_CULL_MODE_FRONT;
    case render_device::CullMode::None: return D3D12_CULL_MODE_NONE;
    // Back and unrecognised values both end here.
    default: return D3D12_CULL_MODE_BACK;
  }
}

D3D12_BLEND ToBlend(render_device::BlendFactor factor) {
  switch (factor) {
    case render_device::BlendFactor::Zero: return D3D12_BLEND_ZERO;
    case render_device::BlendFactor::SrcAlpha: return D3D12_BLEND_SRC_ALPHA;
    case render_device::BlendFactor::OneMinusSrcAlpha: return D3D12_BLEND_INV_SRC_ALPHA;
    // One and unrecognised factors both give ONE, which leaves the colour unscaled.
    default: return D3D12_BLEND_ONE;
  }
}

const char* SemanticName(render_device::VertexSemantic semantic) {
  switch (semantic) {
    case render_device::VertexSemantic::Position: return "POSITION";
    case render_device::VertexSemantic::Texcoord: return "TEXCOORD";
    case render_device::VertexSemantic::Normal: return "NORMAL";
  }
  return "";
}

// Size alone decides, at four bytes per float component: 12 bytes become three floats. Packed data
// of 4 bytes would therefore be read as a single float.
DXGI_FORMAT AttributeFormat(uint32_t bytes) {
  switch (bytes) {
    case 4: return DXGI_FORMAT_R32_FLOAT;
    case 8: return DXGI_FORMAT_R32G32_FLOAT;
    case 12: return DXGI_FORMAT_R32G32B32_FLOAT;
    case 16: return DXGI_FORMAT_R32G32B32A32_FLOAT;
    default: return DXGI_FORMAT_UNKNOWN;
  }
}

}  // namespace mirova::dx12

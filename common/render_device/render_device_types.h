// The value types that cross the render-device interfaces: the device kinds,
// formats and fixed-function settings, and the descriptions that devices are
// given to build their objects. Every record zero-initialises its members, so
// a default-made record is the all-zero description the callers start from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/render_device/uniform_layout_desc.h"
#include "common/utils/ustring.h"

namespace mirova::render_device {

class IComputePipeline;
class IFramebuffer;
class IGraphicsPipeline;
class IShaderProgram;
class ITexture;

// The values are stored and traced: never renumber them.
enum class RenderDeviceType : uint8_t {
  DX12 = 0,
  Metal = 1,
  OpenGL = 2,
  Null = 3,
  Vulkan = 4,
};

enum class TextureFormat : uint8_t {
  R8 = 0,
  RG8 = 1,
  RGBA8 = 2,
  BGRA8 = 3,
  RGBA32F = 4,
  Depth32F = 5,
};

// Bytes of one texel; 0 for a value outside the enumeration.
constexpr uint32_t BytesPerTexel(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8: return 1;
    case TextureFormat::RG8: return 2;
    case TextureFormat::RGBA8:
    case TextureFormat::BGRA8:
    case TextureFormat::Depth32F: return 4;
    case TextureFormat::RGBA32F: return 16;
  }
  return 0;
}

enum class PrimitiveTopology : uint8_t {
  TriangleList = 0,
  TriangleStrip = 1,
  LineList = 2,
};

enum class CullMode : uint8_t {
  Back = 0,
  Front = 1,
  None = 2,
};

enum class FrontFace : uint8_t {
  Clockwise = 0,
  CounterClockwise = 1,
};

// The gaps are deliberate: back ends map anything else to One.
enum class BlendFactor : uint8_t {
  Zero = 0,
  One = 1,
  SrcAlpha = 6,
  OneMinusSrcAlpha = 7,
};

enum class VertexSemantic : uint8_t {
  Position = 0,
  Texcoord = 1,
  Normal = 2,
};

// What a device offers (GetCapabilities) and what a caller requires of it
// (Initialize): one record for both.
struct DeviceCapabilities {
  bool uniformBuffers = false;
  bool storageBuffers = false;
  bool reserved2 = false;
  bool tessellationShaders = false;
  bool computeShaders = false;
  bool secondaryCommandLists = false;
  // ICommandList::SetUniformValues works, so uniform sets are optional.
  bool uniformValues = false;
  // Uniform sets stay bound from draw to draw within a list.
  bool persistentUniformBindings = false;

  bool operator==(const DeviceCapabilities&) const = default;
};

// Each back end reads only the members of its own shading language; the
// others stay empty.
struct ShaderLibraryDesc {
  std::string vertexSource;
  std::string fragmentSource;
  std::string computeSource;
  utils::mirova_ustring vertexBlobPath;
  utils::mirova_ustring fragmentBlobPath;
  utils::mirova_ustring computeBlobPath;
  std::vector<uint8_t> libraryBytes;
};

// Entry-function names; only a Metal library uses them.
struct ShaderProgramDesc {
  std::string vertexFunction;
  std::string fragmentFunction;
  std::string computeFunction;
};

struct VertexAttributeDesc {
  uint32_t offset = 0;  // bytes from the start of a vertex
  uint32_t size = 0;    // bytes: 4, 8, 12 or 16 for one to four floats
  VertexSemantic semantic = VertexSemantic::Position;
};

// Carried and traced; no back end acts on it.
struct StencilFaceState {
  uint8_t failOp = 0;
  uint8_t depthFailOp = 0;
  uint8_t passOp = 0;
  uint8_t compareOp = 0;
  uint32_t compareMask = 0;
  uint32_t writeMask = 0;
  uint32_t reference = 0;
};

// x, y, width, height in pixels.
struct UnsignedRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct SignedRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

inline constexpr uint32_t kMaxColorAttachments = 8;

// The members marked "carried" are copied and traced but read by no back end;
// they keep their places so that traces of every device line up.
struct GraphicsPipelineDesc {
  IGraphicsPipeline* basePipeline = nullptr;  // carried
  const UniformLayoutDescList* uniformLayouts = nullptr;
  IShaderProgram* program = nullptr;
  // Empty: the back end's default layout.
  std::vector<VertexAttributeDesc> vertexAttributes;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  UnsignedRect viewport;  // carried
  UnsignedRect scissor;   // carried
  bool depthBiasEnable = false;
  float depthBiasConstant = 0.0f;
  float depthBiasClamp = 0.0f;  // carried
  float depthBiasSlope = 0.0f;
  bool depthClampEnable = false;
  bool rasterizerReservedFlag = false;  // carried
  CullMode cullMode = CullMode::Back;
  FrontFace frontFace = FrontFace::Clockwise;
  uint8_t rasterizerReservedMode = 0;      // carried
  float rasterizerReservedValue = 0.0f;    // carried
  uint32_t sampleCount = 0;
  bool multisampleReservedFlag = false;    // carried
  float multisampleReservedValue = 0.0f;   // carried
  uint32_t multisampleReservedMask = 0;    // carried
  bool multisampleReservedFlag2 = false;   // carried
  bool multisampleReservedFlag3 = false;   // carried
  bool depthTestEnable = false;
  bool depthWriteEnable = false;
  uint8_t depthCompare = 0;  // carried; back ends use a fixed comparison
  bool depthReservedFlag = false;  // carried
  bool stencilTestEnable = false;
  StencilFaceState stencilFront;  // carried
  StencilFaceState stencilBack;   // carried
  float depthReservedMin = 0.0f;  // carried
  float depthReservedMax = 0.0f;  // carried
  bool blendReservedFlag = false;  // carried
  uint8_t blendReservedCode = 0;   // carried
  std::array<float, 4> blendConstants{};  // carried
  bool blendEnable = false;
  BlendFactor srcColorFactor = BlendFactor::Zero;
  BlendFactor dstColorFactor = BlendFactor::Zero;
  uint8_t colorOp = 0;  // carried; back ends add
  BlendFactor srcAlphaFactor = BlendFactor::Zero;
  BlendFactor dstAlphaFactor = BlendFactor::Zero;
  uint8_t alphaOp = 0;  // carried; back ends add
  uint8_t colorWriteMask = 0;  // carried; back ends write every channel
  uint32_t colorAttachmentCount = 0;
  std::array<TextureFormat, kMaxColorAttachments> colorFormats{};
  utils::mirova_ustring name;
};

struct ComputePipelineDesc {
  IComputePipeline* basePipeline = nullptr;  // carried
  const UniformLayoutDescList* uniformLayouts = nullptr;
  IShaderProgram* program = nullptr;
  utils::mirova_ustring name;
};

// The initial bytes are optional; the stores hold stride times count bytes.
struct VertexBufferDesc {
  const void* vertexData = nullptr;
  uint64_t vertexStride = 0;
  uint64_t vertexCount = 0;
  const void* indexData = nullptr;
  uint64_t indexCount = 0;  // 0: no indices
  uint64_t indexSize = 0;   // 4 for 32-bit indices, anything else 16-bit
};

struct TextureDesc {
  TextureFormat format = TextureFormat::R8;
  uint8_t usageFlags = 0;  // carried
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t layers = 0;     // 1 for a plain 2D texture
  uint32_t dimension = 0;  // 0 for 2D, anything else 3D
  uint32_t sampleCount = 0;
  bool renderTarget = false;
  std::array<float, 4> clearColor{};  // red first
  bool depthTarget = false;
  float depthClearValue = 0.0f;
  bool storage = false;
  utils::mirova_ustring name;
};

struct SamplerBinding {
  ITexture* texture = nullptr;
  int32_t value = 0;  // carried
};

struct RenderPassColorAttachment {
  bool clear = false;
  std::array<float, 4> clearColor{};  // red first
  // The single-sample texture a multisampled attachment resolves into.
  ITexture* resolveTarget = nullptr;
};

inline constexpr uint32_t kMaxRenderPassColorAttachments = 4;

struct RenderPassDesc {
  // Null: the device's own surface target.
  IFramebuffer* framebuffer = nullptr;
  std::array<RenderPassColorAttachment, kMaxRenderPassColorAttachments> colorAttachments{};
  bool clearDepth = false;
  float depthClearValue = 0.0f;
  UnsignedRect viewport;
  SignedRect scissor;
  float minDepth = 0.0f;
  float maxDepth = 0.0f;
};

}  // namespace mirova::render_device

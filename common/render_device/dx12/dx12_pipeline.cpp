/*
 * Translates the renderer's pipeline descriptions into Direct3D 12 pipeline state objects. Both
 * constructors take a root signature from the device's cache, name it, check the program's stages,
 * then create the state object and name that too. GetName later reads the name back from the state
 * object and cuts off the suffix. The pipelines keep a plain pointer to the device and wait on it
 * when destroyed, so the device must outlive them.
 */
#include "common/render_device/dx12/dx12_pipeline.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/d3d12_helpers.h"
#include "common/render_device/dx12/dx12_mappings.h"
#include "common/render_device/dx12/dx12_render_device.h"
#include "common/render_device/dx12/dx12_shader_program.h"
#include "common/utils/debug_trace.h"

namespace mirova::dx12 {

namespace {

constexpr char16_t kRootSignatureSuffix[] = u"_RootSignature";
constexpr char16_t kPipelineStateSuffix[] = u"_PipelineState";

// The result points into the blob and copies nothing, so the blob must live until the pipeline
// state has been created. A null blob gives a null pointer with length 0, which Direct3D 12 reads
// as an absent stage.
D3D12_SHADER_BYTECODE ByteCodeOf(ID3DBlob* blob) {
  D3D12_SHADER_BYTECODE code{};
  if (blob != nullptr) {
    code.pShaderBytecode = blob->GetBufferPointer();
    code.BytecodeLength = blob->GetBufferSize();
  }
  return code;
}

// A null program and a program of another class fail the cast alike, so both end in the exception.
DX12ShaderProgram* ProgramOf(render_device::IShaderProgram* program) {
  auto* dx12 = dynamic_cast<DX12ShaderProgram*>(program);
  if (dx12 == nullptr) {
    throw std::invalid_argument("A Direct3D 12 pipeline needs a program of its own device");
  }
  return dx12;
}

// The name up to the suffix; the whole name when the suffix is missing or opens it.
utils::mirova_ustring NameBefore(const utils::mirova_ustring& name, const char16_t* suffix) {
  // In "Sky_PipelineState" the suffix starts at 3, which leaves "Sky". A pipeline with an empty
  // name is stored as the bare suffix, found at 0, and comes back whole.
  const size_t at = name.find(utils::mirova_ustring(suffix), 0);
  if (at == utils::mirova_ustring::npos || at == 0) {
    return name;
  }
  return name.substr(0, at);
}

// An exception leaving a destructor would end the process, so a failed wait is reported and the
// members are still released.
void WaitIdleInDestructor(DX12RenderDevice* device) {
  try {
    device->WaitIdle();
  } catch (const std::exception& error) {
    utils::DebugTrace(u"DX12 pipeline: waiting for the queue at destruction failed: %S\n", error.what());
  }
}

}  // namespace

// VS and PS stay empty here and are filled in by the caller. The state keeps elements.data(), so
// the vector must stay alive and unchanged until the pipeline is created from it.
D3D12_GRAPHICS_PIPELINE_STATE_DESC GraphicsPipelineStateOf(const render_device::GraphicsPipelineDesc& desc,
                                                           ID3D12RootSignature* rootSignature,
                                                           std::vector<D3D12_INPUT_ELEMENT_DESC>& elements) {
  elements.clear();
  const auto element = [](const char* semantic, DXGI_FORMAT format, uint32_t offset) {
    D3D12_INPUT_ELEMENT_DESC item{};
    item.SemanticName = semantic;
    item.SemanticIndex = 0;
    item.Format = format;
    item.InputSlot = 0;
    item.AlignedByteOffset = offset;
    item.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
    item.InstanceDataStepRate = 0;
    return item;
  };
  // Without attributes the vertex is three vectors of three floats, 12 bytes each: normal at 0,
  // texture coordinate at 12 and position at 24, 36 bytes in total.
  if (desc.vertexAttributes.empty()) {
    elements.push_back(element("NORMAL", DXGI_FORMAT_R32G32B32_FLOAT, 0));
    elements.push_back(element("TEXCOORD", DXGI_FORMAT_R32G32B32_FLOAT, 12));
    elements.push_back(element("POSITION", DXGI_FORMAT_R32G32B32_FLOAT, 24));
  } else {
    for (const render_device::VertexAttributeDesc& attribute : desc.vertexAttributes) {
      elements.push_back(element(SemanticName(attribute.semantic), AttributeFormat(attribute.size), attribute.offset));
    }
  }

  D3D12_GRAPHICS_PIPELINE_STATE_DESC state{};
  state.pRootSignature = rootSignature;
  // Only entry 0 is filled in. IndependentBlendEnable stays FALSE from the zeroed state, and
  // Direct3D 12 then applies entry 0 to all render targets.
  D3D12_RENDER_TARGET_BLEND_DESC& blend = state.BlendState.RenderTarget[0];
  blend.BlendEnable = desc.blendEnable ? TRUE : FALSE;
  blend.LogicOpEnable = FALSE;
  blend.SrcBlend = ToBlend(desc.srcColorFactor);
  blend.DestBlend = ToBlend(desc.dstColorFactor);
  blend.BlendOp = D3D12_BLEND_OP_ADD;
  blend.SrcBlendAlpha = ToBlend(desc.srcAlphaFactor);
  blend.DestBlendAlpha = ToBlend(desc.dstAlphaFactor);
  blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
  blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
  // The zero left by the initialiser would mask out every sample, and nothing would be drawn.
  state.SampleMask = 0xFFFFFFFFu;
  D3D12_RASTERIZER_DESC& raster = state.RasterizerState;
  raster.FillMode = D3D12_FILL_MODE_SOLID;
  raster.CullMode = ToCullMode(desc.cullMode);
  raster.FrontCounterClockwise = desc.frontFace == render_device::FrontFace::CounterClockwise ? TRUE : FALSE;
  // Direct3D 12 takes the constant bias as an integer, so a fraction would be cut off toward zero.
  // The bias clamp stays 0, which means no clamp.
  if (desc.depthBiasEnable) {
    raster.DepthBias = static_cast<INT>(desc.depthBiasConstant);
    raster.SlopeScaledDepthBias = desc.depthBiasSlope;
  }
  // The two switches are opposites: with clipping off, Direct3D 12 clamps depth to the viewport's
  // range instead of discarding the geometry.
  raster.DepthClipEnable = desc.depthClampEnable ? FALSE : TRUE;
  D3D12_DEPTH_STENCIL_DESC& depth = state.DepthStencilState;
  depth.DepthEnable = desc.depthTestEnable ? TRUE : FALSE;
  depth.DepthWriteMask = desc.depthWriteEnable ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
  depth.DepthFunc = D3D12_COMPARISON_FUNC_LESS;
  depth.StencilEnable = desc.stencilTestEnable ? TRUE : FALSE;
  state.InputLayout.pInputElementDescs = elements.data();
  state.InputLayout.NumElements = static_cast<UINT>(elements.size());
  state.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
  state.PrimitiveTopologyType = ToPrimitiveTopologyType(desc.topology);
  // The targets are the description's: a first target of another format than
  // RGBA8 would otherwise fail at every draw into it.
  const uint32_t targets = std::min<uint32_t>(desc.colorAttachmentCount, 8);
  // RTVFormats has 8 entries, hence the limit. A count of 0 gives a pipeline without colour
  // output, and the unused entries stay DXGI_FORMAT_UNKNOWN, as Direct3D 12 demands.
  state.NumRenderTargets = targets;
  for (uint32_t i = 0; i < targets; ++i) {
    state.RTVFormats[i] = ToDxgiFormat(desc.colorFormats[i]);
  }
  // Has to agree with the format in which the device creates its depth buffer.
  state.DSVFormat = DXGI_FORMAT_D32_FLOAT;
  // Counts of 0 and 1 both mean one sample with quality 0; a count of 4 gives 4 samples in the
  // standard pattern.
  state.SampleDesc.Count = desc.sampleCount > 1 ? desc.sampleCount : 1;
  state.SampleDesc.Quality = desc.sampleCount > 1 ? kStandardMultisamplePattern : 0;
  return state;
}

DX12GraphicsPipeline::DX12GraphicsPipeline(const render_device::GraphicsPipelineDesc& desc, DX12RenderDevice* device)
    : desc_(desc), device_(device) {
  rootSignature_ = device->GetRootSignature(desc_.uniformLayouts, &perDrawIndex_);
  // Pipelines with equal layouts share one cached signature, so it bears the name of the pipeline
  // built last. GetName reads the state object instead, which belongs to this pipeline alone.
  utils::mirova_ustring signatureName = desc_.name;
  signatureName += utils::mirova_ustring(kRootSignatureSuffix);
  device->SetObjectDebugName(rootSignature_.Get(), signatureName);
  const DX12ShaderProgram* program = ProgramOf(desc_.program);
  if (!program->vertexShader || !program->pixelShader) {
    throw std::invalid_argument("A Direct3D 12 graphics pipeline needs a vertex and a pixel stage");
  }
  std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
  D3D12_GRAPHICS_PIPELINE_STATE_DESC state = GraphicsPipelineStateOf(desc_, rootSignature_.Get(), elements);
  state.VS = ByteCodeOf(program->vertexShader.Get());
  state.PS = ByteCodeOf(program->pixelShader.Get());
  // If this throws, the destructor does not run, but the members already built are released. The
  // local elements vector is still in scope here, as the state points into it.
  CheckHResult(device->GetD3DDevice()->CreateGraphicsPipelineState(&state, IidOf<ID3D12PipelineState>(),
                                                                    pipelineState_.PutVoid()));
  utils::mirova_ustring stateName = desc_.name;
  stateName += utils::mirova_ustring(kPipelineStateSuffix);
  device->SetObjectDebugName(pipelineState_.Get(), stateName);
}

// The body runs before the members are released, so the queue has finished with the state object
// by then. Each destruction therefore stalls until the queue is empty.
DX12GraphicsPipeline::~DX12GraphicsPipeline() {
  WaitIdleInDestructor(device_);
}

utils::mirova_ustring DX12GraphicsPipeline::GetName() const {
  return NameBefore(device_->GetObjectDebugName(pipelineState_.Get()), kPipelineStateSuffix);
}

// Follows the same order as the graphics constructor, but the state needs only the root signature
// and one shader stage.
DX12ComputePipeline::DX12ComputePipeline(const render_device::ComputePipelineDesc& desc, DX12RenderDevice* device)
    : desc_(desc), device_(device) {
  rootSignature_ = device->GetRootSignature(desc_.uniformLayouts, &perDrawIndex_);
  utils::mirova_ustring signatureName = desc_.name;
  signatureName += utils::mirova_ustring(kRootSignatureSuffix);
  device->SetObjectDebugName(rootSignature_.Get(), signatureName);
  const DX12ShaderProgram* program = ProgramOf(desc_.program);
  if (!program->computeShader) {
    throw std::invalid_argument("A Direct3D 12 compute pipeline needs a compute stage");
  }
  D3D12_COMPUTE_PIPELINE_STATE_DESC state{};
  state.pRootSignature = rootSignature_.Get();
  state.CS = ByteCodeOf(program->computeShader.Get());
  CheckHResult(device->GetD3DDevice()->CreateComputePipelineState(&state, IidOf<ID3D12PipelineState>(),
                                                                   pipelineState_.PutVoid()));
  utils::mirova_ustring stateName = desc_.name;
  stateName += utils::mirova_ustring(kPipelineStateSuffix);
  device->SetObjectDebugName(pipelineState_.Get(), stateName);
}

DX12ComputePipeline::~DX12ComputePipeline() {
  WaitIdleInDestructor(device_);
}

utils::mirova_ustring DX12ComputePipeline::GetName() const {
  return NameBefore(device_->GetObjectDebugName(pipelineState_.Get()), kPipelineStateSuffix);
}

}  // namespace mirova::dx12

// Graphics and compute pipelines of the Direct3D 12 device: a pipeline state
// object with the root signature of its uniform layouts from the device's cache.
#pragma once

#include <cstdint>
#include <vector>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/pipeline.h"

namespace mirova::dx12 {

class DX12RenderDevice;

// The pipeline-state description a graphics pipeline is built from; the
// input elements point into the caller's vector.
D3D12_GRAPHICS_PIPELINE_STATE_DESC GraphicsPipelineStateOf(const render_device::GraphicsPipelineDesc& desc,
                                                           ID3D12RootSignature* rootSignature,
                                                           std::vector<D3D12_INPUT_ELEMENT_DESC>& elements);

class DX12GraphicsPipeline : public render_device::IGraphicsPipeline {
 public:
  // The description's program must be a DX12ShaderProgram with both
  // graphics stages (std::invalid_argument otherwise). Throws com_exception
  // and, for a colour format outside the enumeration, std::runtime_error.
  DX12GraphicsPipeline(const render_device::GraphicsPipelineDesc& desc, DX12RenderDevice* device);
  DX12GraphicsPipeline(const DX12GraphicsPipeline&) = delete;
  DX12GraphicsPipeline& operator=(const DX12GraphicsPipeline&) = delete;
  // Waits for the device to be idle: no submitted work may still use it.
  ~DX12GraphicsPipeline() override;

  const render_device::GraphicsPipelineDesc& GetDesc() const override { return desc_; }
  // The pipeline state's name up to "_PipelineState".
  utils::mirova_ustring GetName() const override;

  ID3D12RootSignature* GetRootSignature() const { return rootSignature_.Get(); }
  ID3D12PipelineState* GetPipelineState() const { return pipelineState_.Get(); }
  int32_t GetPerDrawIndex() const { return perDrawIndex_; }

 private:
  render_device::GraphicsPipelineDesc desc_;
  DX12RenderDevice* device_;
  ComRef<ID3D12RootSignature> rootSignature_;
  int32_t perDrawIndex_ = -1;
  ComRef<ID3D12PipelineState> pipelineState_;
};

class DX12ComputePipeline : public render_device::IComputePipeline {
 public:
  // The program must be a DX12ShaderProgram with a compute stage.
  DX12ComputePipeline(const render_device::ComputePipelineDesc& desc, DX12RenderDevice* device);
  DX12ComputePipeline(const DX12ComputePipeline&) = delete;
  DX12ComputePipeline& operator=(const DX12ComputePipeline&) = delete;
  ~DX12ComputePipeline() override;

  const render_device::ComputePipelineDesc& GetDesc() const override { return desc_; }
  utils::mirova_ustring GetName() const override;

  ID3D12RootSignature* GetRootSignature() const { return rootSignature_.Get(); }
  ID3D12PipelineState* GetPipelineState() const { return pipelineState_.Get(); }
  int32_t GetPerDrawIndex() const { return perDrawIndex_; }

 private:
  render_device::ComputePipelineDesc desc_;
  DX12RenderDevice* device_;
  ComRef<ID3D12RootSignature> rootSignature_;
  int32_t perDrawIndex_ = -1;
  ComRef<ID3D12PipelineState> pipelineState_;
};

}  // namespace mirova::dx12

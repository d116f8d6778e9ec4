// Graphics and compute pipelines: built once from a description, which they
// keep a copy of.
#pragma once

#include "common/render_device/render_device_types.h"
#include "common/utils/ustring.h"

namespace mirova::render_device {

class IGraphicsPipeline {
 public:
  virtual ~IGraphicsPipeline() = default;
  virtual const GraphicsPipelineDesc& GetDesc() const = 0;
  virtual utils::mirova_ustring GetName() const = 0;
};

class IComputePipeline {
 public:
  virtual ~IComputePipeline() = default;
  virtual const ComputePipelineDesc& GetDesc() const = 0;
  virtual utils::mirova_ustring GetName() const = 0;
};

}  // namespace mirova::render_device

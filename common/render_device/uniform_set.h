// Uniform sets (one layout's resources, numbered by binding index) and the
// allocations that own a run of them. Indices must be below the counts; the
// interfaces do not check them.
#pragma once

#include <cstdint>

#include "common/render_device/uniform_layout_desc.h"
#include "common/render_device/uniform_resource.h"
#include "common/utils/ustring.h"

namespace mirova::render_device {

class IUniformSet {
 public:
  virtual ~IUniformSet() = default;
  // The resource of a buffer binding, owned by the set.
  virtual IUniformBuffer* GetUniformBuffer(uint32_t binding) = 0;
  // The resource of a Sampler binding, owned by the set.
  virtual ITextureSampler* GetSampler(uint32_t binding) = 0;
  // The texture attached to a texture binding; null where the back end keeps none.
  virtual ITexture* GetTexture(uint32_t binding) = 0;
  virtual void SetTexture(uint32_t binding, ITexture* texture) = 0;
  // The set's own copy.
  virtual const UniformLayoutDesc& GetLayout() const = 0;
};

class IUniformSetAllocation {
 public:
  virtual ~IUniformSetAllocation() = default;
  virtual uint32_t GetCount() const = 0;
  virtual IUniformSet* GetSet(uint32_t index) = 0;
  virtual utils::mirova_ustring GetName() const = 0;
  virtual void SetName(const utils::mirova_ustring& name) = 0;
};

}  // namespace mirova::render_device

// The resources a uniform set holds: textures, samplers and uniform buffers.
// They share one base so that a set can keep them in one list and tell them
// apart by dynamic type.
#pragma once

#include <cstdint>

#include "common/render_device/render_device_types.h"

namespace mirova::render_device {

class IUniformResource {
 public:
  virtual ~IUniformResource() = default;
};

class ITexture : public IUniformResource {
 public:
  ~ITexture() override = default;
  // The description as created.
  virtual const TextureDesc& GetDesc() const = 0;
  // Bytes of one layer's texels as Upload takes them and Readback gives them.
  virtual uint64_t GetDataSize() const = 0;
  // Replaces one layer's texels (tightly packed rows).
  virtual void Upload(const void* texels, uint32_t layer) = 0;
  // The first layer's texels; on devices that copy through a read-back
  // buffer, valid after a completed CopyTextureToReadback.
  virtual void Readback(void* destination) = 0;
};

class ITextureSampler : public IUniformResource {
 public:
  ~ITextureSampler() override = default;
  virtual void SetBinding(const SamplerBinding& binding) = 0;
  virtual SamplerBinding GetBinding() const = 0;
};

class IUniformBuffer : public IUniformResource {
 public:
  ~IUniformBuffer() override = default;
  // Writable until Unmap.
  virtual void* Map() = 0;
  virtual void Unmap() = 0;
  // A value kept for the caller.
  virtual uint64_t GetUserValue() const = 0;
  virtual void SetUserValue(uint64_t value) = 0;
  virtual uint64_t GetSize() const = 0;
  // The size that Map and binding use.
  virtual void SetSize(uint64_t bytes) = 0;
};

}  // namespace mirova::render_device

// A Direct3D 12 device for tests, initialised on the machine's Vulkan
// device; a test without one is skipped. And a surface the device accepts.
#pragma once

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device/dx12/com_exception.h"
#include "common/render_device/dx12/dx12_presentable_surface.h"
#include "common/render_device/dx12/dx12_render_device.h"

namespace mirova::dx12 {

class TestSurface : public render_device::IPresentableSurface, public IDX12PresentableSurface {
 public:
  TestSurface(uint32_t width, uint32_t height) : width_(width), height_(height) {}
  uint32_t GetWidth() const override { return width_; }
  uint32_t GetHeight() const override { return height_; }
  render_device::TextureFormat GetFormat() const override { return render_device::TextureFormat::RGBA8; }
  WindowHandle GetWindowHandle() const override { return {}; }

 private:
  uint32_t width_;
  uint32_t height_;
};

#if defined(__SANITIZE_ADDRESS__)
// The Vulkan loader unloads the driver and layers it opened when the device
// goes. Mesa's software driver keeps what it made for a multisampled resolve
// in its own static data, which leaves with it: the leak check at exit would
// then find those records unreachable, allocated by code no longer mapped.
// The libraries loaded now stay to the end, their data still reachable.
inline void KeepLoadedLibrariesToTheEnd() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
          static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

class DX12DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = MakeDevice(capacities_);
    if (!device_) {
      // Where the build found Mesa's software Vulkan device the tests must
      // run: a missing device there is a fault, not a reason to skip.
      const char* required = std::getenv("MIROVA_DX12_REQUIRE_DEVICE");
      if (required != nullptr && *required == '1') {
        FAIL() << "no Vulkan device: " << skipReason_;
      }
      GTEST_SKIP() << "no Vulkan device: " << skipReason_;
    }
#if defined(__SANITIZE_ADDRESS__)
    KeepLoadedLibrariesToTheEnd();
#endif
  }

  // Null when there is no Vulkan device.
  std::unique_ptr<DX12RenderDevice> MakeDevice(const DescriptorCapacities& capacities) {
    auto device = std::make_unique<DX12RenderDevice>(capacities);
    try {
      device->Initialize({}, {});
    } catch (const com_exception& error) {
      skipReason_ = error.what();
      return nullptr;
    }
    return device;
  }

  // Ends the list, submits it (with the uploads before it) and waits.
  void Run(render_device::IPrimaryCommandList& list) {
    list.End();
    device_->ExecuteCommandLists(&list);
    device_->WaitIdle();
  }

  std::unique_ptr<render_device::IPrimaryCommandList> NewList() {
    return device_->CreatePrimaryCommandList(device_->GetCurrentFrameIndex());
  }

  // The texture's first subresource as Readback gives it.
  std::vector<uint8_t> ReadBack(render_device::ITexture& texture, size_t bytes) {
    const auto list = NewList();
    list->CopyTextureToReadback(&texture);
    Run(*list);
    std::vector<uint8_t> texels(bytes);
    texture.Readback(texels.data());
    return texels;
  }

  // What SetUp makes the device with; a fixture that needs few descriptors
  // lowers the shader-visible heap, whose million entries take a while.
  DescriptorCapacities capacities_;
  std::unique_ptr<DX12RenderDevice> device_;
  std::string skipReason_;
};

inline render_device::TextureDesc TextureOf(render_device::TextureFormat format, uint32_t width, uint32_t height) {
  render_device::TextureDesc desc;
  desc.format = format;
  desc.width = width;
  desc.height = height;
  desc.layers = 1;
  desc.sampleCount = 1;
  return desc;
}

// Bytes that differ from texel to texel and from seed to seed.
inline std::vector<uint8_t> PatternOf(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> pattern(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    pattern[i] = static_cast<uint8_t>((i * 7 + seed * 31 + i / 251) & 0xFF);
  }
  return pattern;
}

}  // namespace mirova::dx12

// A Direct3D 12 device for tests, initialised on the machine's Vulkan
// device; a test without one is skipped. And a surface the device accepts.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

class DX12DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = MakeDevice(DescriptorCapacities{});
    if (!device_) {
      GTEST_SKIP() << "no Vulkan device: " << skipReason_;
    }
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

  std::unique_ptr<DX12RenderDevice> device_;
  std::string skipReason_;
};

}  // namespace mirova::dx12

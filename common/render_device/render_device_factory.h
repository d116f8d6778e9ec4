// The one place a device is chosen: by type, optionally wrapped in the
// tracing device. Back-end types stay behind this header.
#pragma once

#include <memory>

#include "common/render_device/render_device.h"

namespace mirova::render_device {

struct RenderDeviceDesc {
  RenderDeviceType type = RenderDeviceType::DX12;
  bool trace = false;
};

// Constructs only: the caller calls Initialize next. Empty, with one line on
// the debug trace, for a back end this build does not have (Metal, Vulkan,
// and DX12 or OpenGL when not compiled in); a type outside the enumeration
// throws std::runtime_error "Invalid RenderDeviceType".
std::unique_ptr<IRenderDevice> CreateRenderDevice(const RenderDeviceDesc& desc);
std::unique_ptr<IRenderDevice> CreateRenderDevice(RenderDeviceType type);

}  // namespace mirova::render_device

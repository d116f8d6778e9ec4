#include "common/render_device/render_device_factory.h"

#include <stdexcept>

#include "common/render_device/null/null_render_device.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "common/utils/debug_trace.h"

// The back ends that a build may leave out announce themselves to this file
// alone (a compile definition of the library); callers never see a back-end type.
#ifndef MIROVA_RENDER_DEVICE_HAS_DX12
#define MIROVA_RENDER_DEVICE_HAS_DX12 0
#endif
#ifndef MIROVA_RENDER_DEVICE_HAS_OPENGL
#define MIROVA_RENDER_DEVICE_HAS_OPENGL 0
#endif
#if MIROVA_RENDER_DEVICE_HAS_DX12
#include "common/render_device/dx12/dx12_render_device.h"
#endif
#if MIROVA_RENDER_DEVICE_HAS_OPENGL
#include "common/render_device/opengl/opengl_render_device.h"
#endif

namespace mirova::render_device {

namespace {

void TraceNotCompiled(const char16_t* backEnd) {
  utils::DebugTrace(u"%sRenderDevice requested but %s support was not compiled.\n", backEnd, backEnd);
}

}  // namespace

std::unique_ptr<IRenderDevice> CreateRenderDevice(const RenderDeviceDesc& desc) {
  std::unique_ptr<IRenderDevice> device;
  switch (desc.type) {
    case RenderDeviceType::DX12:
#if MIROVA_RENDER_DEVICE_HAS_DX12
      device = std::make_unique<dx12::DX12RenderDevice>();
#else
      TraceNotCompiled(u"DX12");
#endif
      break;
    case RenderDeviceType::Metal:
      TraceNotCompiled(u"Metal");
      break;
    case RenderDeviceType::OpenGL:
#if MIROVA_RENDER_DEVICE_HAS_OPENGL
      device = std::make_unique<opengl::OpenGLRenderDevice>();
#else
      TraceNotCompiled(u"OpenGL");
#endif
      break;
    case RenderDeviceType::Null:
      device = std::make_unique<NullRenderDevice>(1);
      break;
    case RenderDeviceType::Vulkan:
      TraceNotCompiled(u"Vulkan");
      break;
    default:
      throw std::runtime_error("Invalid RenderDeviceType");
  }
  // A trace needs a device to record: an empty result stays empty.
  if (desc.trace && device) return std::make_unique<TracingRenderDevice>(std::move(device));
  return device;
}

std::unique_ptr<IRenderDevice> CreateRenderDevice(RenderDeviceType type) {
  return CreateRenderDevice(RenderDeviceDesc{type, false});
}

}  // namespace mirova::render_device

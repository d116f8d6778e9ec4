/*
 * Checks the render device factory through its observable results: a working device, an empty
 * pointer with a message on stderr, or an exception. The first two tests repeat their checks with
 * tracing off and on, since the flag may add a wrapper but must not change the outcome.
 */
#include "common/render_device/render_device_factory.h"

#include "common/render_device/tracing/tracing_render_device.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mirova::render_device {
namespace {

TEST(RenderDeviceFactoryTest, NullDeviceHasOneFrameInFlight) {
  for (const bool trace : {false, true}) {
    const auto device = CreateRenderDevice(RenderDeviceDesc{RenderDeviceType::Null, trace});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetType(), RenderDeviceType::Null);
    // The tracing wrapper must be there exactly when asked for, while GetType still reports the
    // wrapped type.
    EXPECT_EQ(dynamic_cast<TracingRenderDevice*>(device.get()) != nullptr, trace);
    EXPECT_EQ(device->GetFramesInFlight(), 1u);
    // With one frame in flight the index can only be 0, so it must stay 0 across repeated frames,
    // even after Present.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(device->BeginFrame(), 0u);
      device->Present();
      EXPECT_EQ(device->GetCurrentFrameIndex(), 0u);
    }
  }
  EXPECT_EQ(CreateRenderDevice(RenderDeviceType::Null)->GetType(), RenderDeviceType::Null);
}

// Back ends that this build lacks answer with an empty device and one trace
// line, with or without the trace flag.
TEST(RenderDeviceFactoryTest, MissingBackEndsGiveNothingAndOneTraceLine) {
  struct Case {
    RenderDeviceType type;
    const char* line;
  };
  // The guarded rows drop out when their back end is built in, because creation may then succeed.
  const Case cases[] = {
      {RenderDeviceType::Metal, "MetalRenderDevice requested but Metal support was not compiled.\n"},
      {RenderDeviceType::Vulkan, "VulkanRenderDevice requested but Vulkan support was not compiled.\n"},
#if !MIROVA_RENDER_DEVICE_HAS_DX12
      {RenderDeviceType::DX12, "DX12RenderDevice requested but DX12 support was not compiled.\n"},
#endif
#if !MIROVA_RENDER_DEVICE_HAS_OPENGL
      {RenderDeviceType::OpenGL, "OpenGLRenderDevice requested but OpenGL support was not compiled.\n"},
#endif
  };
  for (const Case& c : cases) {
    for (const bool trace : {false, true}) {
      ::testing::internal::CaptureStderr();
      const auto device = CreateRenderDevice(RenderDeviceDesc{c.type, trace});
      // Ends the capture begun above and compares the whole text, so a repeated or extra line
      // fails too.
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
      EXPECT_EQ(device, nullptr);
    }
  }
}

TEST(RenderDeviceFactoryTest, TypesOutsideTheEnumerationThrow) {
  for (const int value : {5, 255}) {
    try {
      CreateRenderDevice(static_cast<RenderDeviceType>(value));
      // Reached only if nothing was thrown.
      ADD_FAILURE() << value << " made a device";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Invalid RenderDeviceType");
    }
  }
}

}  // namespace
}  // namespace mirova::render_device

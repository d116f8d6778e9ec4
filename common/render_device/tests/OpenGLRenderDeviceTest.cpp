// The OpenGL device on the X display (Mesa's llvmpipe under Xvfb): version
// probing, applied state, resources and whole frames read back. Skipped
// without a display.
#include "common/render_device/opengl/opengl_render_device.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/tests/GLCallRecorder.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/render_device/opengl/opengl_command_list.h"
#include "common/render_device/opengl/opengl_presentable_surface.h"
#include "common/render_device/opengl/opengl_resources.h"
#include "common/render_device/render_device_factory.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "testsupport/TestSupport.h"

namespace mirova::opengl {
namespace {

using namespace render_device;
using gl::testing::GLCall;
using gl::testing::GLCallRecording;

// A surface whose size and pixel format the test chooses. It implements both the general
// interface, which AttachSurface takes, and the OpenGL one, which carries the pixel format and the
// attach notice. The notices are kept in order so a test can check how often they came and with
// what value.
class TestSurface : public IPresentableSurface, public IOpenGLPresentableSurface {
 public:
  TestSurface(uint32_t width, uint32_t height, gl::PixelFormatConfig format)
      : width_(width), height_(height), format_(format) {}
  uint32_t GetWidth() const override { return width_; }
  uint32_t GetHeight() const override { return height_; }
  TextureFormat GetFormat() const override { return TextureFormat::RGBA8; }
  void Present() override {}
  void SetAttached(bool attached) override { attachedCalls.push_back(attached); }
  gl::PixelFormatConfig GetPixelFormatInfo() const override { return format_; }

  std::vector<bool> attachedCalls;

 private:
  uint32_t width_;
  uint32_t height_;
  gl::PixelFormatConfig format_;
};

// Passes the position through unchanged, so the corners of kTriangle are clip-space coordinates.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";
// The colour is a plain uniform outside a block; it is filled by name through SetUniformValues, so
// the layout field must also be called "color".
const char* const kFragmentShader = R"(#version 330 core
uniform vec4 color;
out vec4 fragment;
void main() { fragment = color; }
)";

// The test triangle in clip space: the lower-left half of the view, counter-clockwise.
const float kTriangle[3][2] = {{-0.8f, -0.8f}, {0.8f, -0.8f}, {-0.8f, 0.8f}};

// 36-byte vertices: normal, texture coordinate, position.
std::vector<float> TriangleVertices() {
  std::vector<float> vertices;
  for (const auto& corner : kTriangle) {
    // Six floats come before the position, which puts it at byte 24 of 36. The pipeline of
    // TriangleFrame names no attributes, so this is the layout it is read with.
    const float vertex[9] = {0, 0, 1, 0, 0, 0, corner[0], corner[1], 0};
    vertices.insert(vertices.end(), vertex, vertex + 9);
  }
  return vertices;
}

// Per pixel of a size × size target, bottom row first: the signed distance
// in pixels from its centre to the test triangle's edges, positive inside;
// worked out by numpy.
std::vector<double> EdgeDistances(uint32_t size) {
  // The variable lets a build whose __FILE__ does not lead to the sources still find the script.
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  const std::string folder = source ? std::string(source) + "/common/render_device/tests"
                                    : std::filesystem::path(__FILE__).parent_path().string();
  std::ostringstream input;
  // The script's input is the size followed by the six corner coordinates, separated by spaces.
  input << size;
  for (const auto& corner : kTriangle) input << " " << corner[0] << " " << corner[1];
  const auto output = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + folder + "/triangle_expected.py', run_name='__main__')\n", input.str());
  std::vector<double> distances;
  // Without output the list stays empty, and ExpectTriangle turns that into a failure that names
  // the need for python3 and numpy.
  if (!output) return distances;
  std::istringstream values(*output);
  for (double value = 0; values >> value;) distances.push_back(value);
  return distances;
}

DeviceCapabilities Required(bool ubo, bool ssbo, bool tessellation, bool compute) {
  DeviceCapabilities required;
  required.uniformBuffers = ubo;
  required.storageBuffers = ssbo;
  required.tessellationShaders = tessellation;
  required.computeShaders = compute;
  return required;
}

// Everything one frame of the test triangle needs, made through any device
// that sits on the OpenGL one.
struct TriangleFrame {
  static constexpr uint32_t kSize = 32;

  // Builds the objects in the order they refer to each other: library, program, pipeline, then
  // buffer, textures, framebuffer and list. Nothing is recorded yet. With samples above 1 the
  // colour and depth textures are multisampled and the pass resolves into a third, plain texture.
  explicit TriangleFrame(IRenderDevice& device, uint32_t samples = 0) {
    ShaderLibraryDesc sources;
    sources.vertexSource = kVertexShader;
    sources.fragmentSource = kFragmentShader;
    library = device.CreateShaderLibrary(sources);
    program = library->CreateProgram({});
    GraphicsPipelineDesc desc;
    desc.program = program.get();
    desc.depthTestEnable = true;
    desc.depthWriteEnable = true;
    // The triangle runs counter-clockwise, so culling back faces keeps it.
    desc.cullMode = CullMode::Back;
    desc.name = u"triangle";
    pipeline = device.CreateGraphicsPipeline(desc);
    const std::vector<float> vertices = TriangleVertices();
    VertexBufferDesc buffer;
    buffer.vertexData = vertices.data();
    buffer.vertexStride = 36;
    buffer.vertexCount = 3;
    vertexBuffer = device.CreateVertexBuffer(buffer);
    TextureDesc colorDesc;
    colorDesc.format = TextureFormat::RGBA8;
    colorDesc.width = colorDesc.height = kSize;
    colorDesc.layers = 1;
    colorDesc.sampleCount = samples;
    color = device.CreateTexture(colorDesc);
    // Copied from the colour description, so size and sample count match; GL treats a framebuffer
    // with mixed sample counts as incomplete.
    TextureDesc depthDesc = colorDesc;
    depthDesc.format = TextureFormat::Depth32F;
    depth = device.CreateTexture(depthDesc);
    // Changed after depthDesc was copied, so this affects just the resolve target, which must be
    // single-sampled for its texels to be read back.
    colorDesc.sampleCount = 0;
    resolved = device.CreateTexture(colorDesc);
    framebuffer = device.CreateFramebuffer(1);
    framebuffer->SetColorAttachment(0, color.get());
    framebuffer->SetDepthAttachment(depth.get());
    list = device.CreatePrimaryCommandList(0);
  }

  // Records the whole pass without executing it. It appends to whatever the list holds, so a
  // second call needs list->Reset() first.
  void Record(float depthClear = 1.0f) {
    RenderPassDesc pass;
    pass.framebuffer = framebuffer.get();
    pass.colorAttachments[0].clear = true;
    pass.colorAttachments[0].clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
    // A single-sampled pass has nothing to resolve, so it gets no target.
    pass.colorAttachments[0].resolveTarget = color->GetDesc().sampleCount > 1 ? resolved.get() : nullptr;
    pass.depthClearValue = depthClear;
    pass.viewport = {0, 0, kSize, kSize};
    pass.scissor = {0, 0, int32_t(kSize), int32_t(kSize)};
    list->BeginRenderPass(pass);
    // Bound before the uniform values, since their locations are looked up in this pipeline's
    // program.
    list->BindGraphicsPipeline(pipeline.get());
    UniformLayoutDesc values;
    values.bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {{"color", UniformFieldType::Vec4}}});
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The values are copied into the list's records here, so the local array and layout may go out
    // of scope before the list is executed.
    list->SetUniformValues(values, 0, red);
    list->BindVertexBuffer(vertexBuffer.get());
    list->Draw(3, 0, 1);
    list->EndRenderPass();
    list->End();
  }

  // Sizes the buffer by the texture's own count: 32 × 32 RGBA8 texels give 4096 bytes.
  std::vector<uint8_t> Pixels(ITexture& texture) {
    std::vector<uint8_t> pixels(texture.GetDataSize());
    texture.Readback(pixels.data());
    return pixels;
  }

  // Members are destroyed in reverse order, so the list and the framebuffer go before the textures
  // they point to, and the pipeline before its program.
  std::unique_ptr<IShaderLibrary> library;
  std::unique_ptr<IShaderProgram> program;
  std::unique_ptr<IGraphicsPipeline> pipeline;
  std::unique_ptr<IVertexBuffer> vertexBuffer;
  std::unique_ptr<ITexture> color;
  std::unique_ptr<ITexture> depth;
  std::unique_ptr<ITexture> resolved;
  std::unique_ptr<IFramebuffer> framebuffer;
  std::unique_ptr<IPrimaryCommandList> list;
};

// Red where the triangle covers the pixel, the blue clear colour elsewhere,
// ±2. Pixels nearer an edge than the margin may be either (single samples:
// only exact ties) or blended (multisampled, resolved).
void ExpectTriangle(const std::vector<uint8_t>& pixels, uint32_t size, double margin = 0.0) {
  const std::vector<double> distances = EdgeDistances(size);
  // Stops this function before the loops index into a short list; the calling test goes on.
  ASSERT_EQ(distances.size(), size_t(size) * size) << "python3 with numpy is needed";
  int covered = 0;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const double distance = distances[y * size + x];
      // With a margin of 0 this skips just the pixels whose centre lies exactly on an edge, where
      // either colour is right.
      if (std::abs(distance) <= margin) continue;
      const bool inside = distance > 0;
      covered += inside;
      // The pixels have four bytes each, bottom row first, in the same order as the distances.
      const uint8_t* p = &pixels[(y * size + x) * 4];
      const int expected[4] = {inside ? 255 : 0, 0, inside ? 0 : 255, 255};
      for (int c = 0; c < 4; ++c) {
        ASSERT_NEAR(p[c], expected[c], 2) << "pixel " << x << ", " << y << " channel " << c;
      }
    }
  }
  // Guards against a check that skipped or missed the triangle. For 32 × 32 the bound is 204; the
  // legs are 0.8 × 32 = 25.6 pixels long, which gives an area of about 328.
  EXPECT_GT(covered, int(size * size / 5));  // about a third of the target
}

// --- in the window's context ------------------------------------------------

class OpenGLDeviceWindowTest : public gl::testing::GLWindowContextTest {};

TEST_F(OpenGLDeviceWindowTest, CapabilitiesFollowTheVersionAndTheFirstMissingFeatureNamesTheError) {
  struct Case {
    const char* version;
    DeviceCapabilities required;
    const char* error;  // null: initialises
    bool ubo, tessellation, ssbo, compute;
  };
  // The texts stand in for the driver's version. Uniform buffers came into core GL with 3.1,
  // tessellation with 4.0, storage buffers and compute with 4.3, so "4.1 Mesa" has the first two
  // alone. The 3.3 case lacks both features it requires, and the error names tessellation.
  // "garbage" yields no version and so no versioned feature, yet initialises because nothing is
  // required.
  const Case cases[] = {
      {"4.1 Mesa", {}, nullptr, true, true, false, false},
      {"3.0 Mesa", Required(true, false, false, false), "Require UBO, but it is not supported on the platform!", false, false, false, false},
      {"3.3", Required(false, true, true, false),
       "Require Tessellation Shader, but it is not supported on the platform!", false, false, false, false},
      {"4.2", Required(false, false, false, true), "Require Compute Shader, but it is not supported on the platform!", false, false, false,
       false},
      {"4.2", Required(false, true, false, true), "Require SSBO, but it is not supported on the platform!", false, false, false, false},
      {"garbage", {}, nullptr, false, false, false, false},
  };
  for (const Case& c : cases) {
    // A new device per case, so the old values that a failed probe has to keep are the defaults.
    OpenGLRenderDevice device;
    {
      // Lives just for this block: the replaced version text must be gone before the device after
      // the loop is initialised with the driver's own.
      GLCallRecording recording;
      recording.SetVersionText(c.version);
      if (c.error == nullptr) {
        device.Initialize(c.required, {});
      } else {
        try {
          device.Initialize(c.required, {});
          // Reached when the expected throw did not come; the loop still goes on with the other
          // cases.
          ADD_FAILURE() << c.version << " initialised";
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), c.error) << c.version;
        }
      }
    }
    const DeviceCapabilities& found = *device.GetCapabilities();
    if (c.error != nullptr) {
      EXPECT_EQ(found, DeviceCapabilities{}) << c.version << ": a failed probe keeps the old values";
      continue;
    }
    EXPECT_EQ(found.uniformBuffers, c.ubo) << c.version;
    EXPECT_EQ(found.tessellationShaders, c.tessellation) << c.version;
    EXPECT_EQ(found.storageBuffers, c.ssbo) << c.version;
    EXPECT_EQ(found.computeShaders, c.compute) << c.version;
    // These four do not depend on the version and are set even when the text could not be read.
    EXPECT_TRUE(found.reserved2 && found.secondaryCommandLists && found.uniformValues &&
                found.persistentUniformBindings);
  }
  // The driver's own text again.
  OpenGLRenderDevice device;
  // Requires everything, so it would throw on a driver below 4.3.
  device.Initialize(Required(true, true, true, true), {});
  EXPECT_TRUE(device.GetCapabilities()->computeShaders);
}

TEST_F(OpenGLDeviceWindowTest, TheFactoryMakesItWithOneFrameInFlight) {
  const auto device = CreateRenderDevice(RenderDeviceType::OpenGL);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetType(), RenderDeviceType::OpenGL);
  EXPECT_EQ(device->GetVersion(), 1);
  device->Initialize({}, {});
  // With one frame in flight the index has nowhere to turn to and stays 0 over all three frames.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(device->BeginFrame(), 0u);
    device->Present();
  }
  EXPECT_EQ(device->GetFramesInFlight(), 1u);
  EXPECT_EQ(device->GetCurrentFrameIndex(), 0u);
}

TEST_F(OpenGLDeviceWindowTest, LocationsAreAskedOncePerProgramAndName) {
  OpenGLRenderDevice device;
  device.Initialize({}, {});
  // Two frames compile the same sources, but into two GL programs with different numbers, which is
  // what the look-up has to tell apart.
  TriangleFrame first(device);
  TriangleFrame second(device);
  const uint32_t a = dynamic_cast<OpenGLShaderProgram&>(*first.program).program;
  const uint32_t b = dynamic_cast<OpenGLShaderProgram&>(*second.program).program;
  // Started after both frames exist, so queries made while building programs and pipelines are not
  // counted.
  GLCallRecording recording;
  EXPECT_GE(device.GetUniformLocation(a, "color"), 0);
  EXPECT_GE(device.GetUniformLocation(a, "color"), 0);
  EXPECT_EQ(device.GetUniformLocation(a, "absent"), -1);
  EXPECT_EQ(device.GetUniformLocation(a, "absent"), -1);
  EXPECT_GE(device.GetUniformLocation(b, "color"), 0);
  // Five look-ups cause three GL queries: "color" and "absent" once each for a, then "color" for
  // b. The missing name's -1 is remembered too. The recording holds just the program number, so
  // the first two entries look alike.
  EXPECT_EQ(recording.Calls("glGetUniformLocation"),
            (std::vector<GLCall>{{"glGetUniformLocation", {double(a)}},
                                 {"glGetUniformLocation", {double(a)}},
                                 {"glGetUniformLocation", {double(b)}}}));
}

TEST_F(OpenGLDeviceWindowTest, APipelineAppliesOnlyTheStateThatDiffers) {
  OpenGLRenderDevice device;
  device.Initialize({}, {});
  TriangleFrame frame(device);
  const uint32_t program = dynamic_cast<OpenGLShaderProgram&>(*frame.program).program;
  std::vector<std::unique_ptr<IGraphicsPipeline>> pipelines;
  for (const CullMode cull : {CullMode::Back, CullMode::None, CullMode::Front}) {
    // Copies the frame's description and varies the culling alone, so differences in the GL calls
    // come from that one field.
    GraphicsPipelineDesc desc = frame.pipeline->GetDesc();
    desc.cullMode = cull;
    pipelines.push_back(device.CreateGraphicsPipeline(desc));
  }
  // Binds the given pipelines in a list and returns the GL calls its execution makes. The
  // recording starts after the list is filled, so creating and recording stay out of it. The
  // device keeps its applied state between calls, so the expectations below build on each other
  // and cannot be reordered.
  const auto callsOf = [&](std::vector<IGraphicsPipeline*> bound) {
    auto list = device.CreatePrimaryCommandList(0);
    for (IGraphicsPipeline* pipeline : bound) list->BindGraphicsPipeline(pipeline);
    GLCallRecording recording;
    device.ExecuteCommandLists(list.get());
    return recording.Calls();
  };
  const GLCall use{"glUseProgram", {double(program)}};
  // The program is set at each bind, even when it is the same. Nothing else follows, because the
  // state already matches this description.
  EXPECT_EQ(callsOf({pipelines[0].get(), pipelines[0].get()}), (std::vector<GLCall>{use, use}));
  // Going from back to no culling takes one disable and leaves the face alone. Going on to front
  // culling then needs both the enable and the new face.
  EXPECT_EQ(callsOf({pipelines[1].get(), pipelines[2].get()}),
            (std::vector<GLCall>{use, {"glDisable", {GL_CULL_FACE}}, use, {"glEnable", {GL_CULL_FACE}},
                                 {"glCullFace", {GL_FRONT}}}));
  // Blending goes on with its factors and off again; equal factors are not set twice.
  GraphicsPipelineDesc blended = pipelines[2]->GetDesc();
  blended.blendEnable = true;
  blended.srcColorFactor = BlendFactor::SrcAlpha;
  blended.dstColorFactor = BlendFactor::OneMinusSrcAlpha;
  blended.srcAlphaFactor = BlendFactor::One;
  blended.dstAlphaFactor = BlendFactor::OneMinusSrcAlpha;
  auto blending = device.CreateGraphicsPipeline(blended);
  // The factors are sent with the first enable and stay in GL while blending is off, so turning it
  // on again takes the enable alone.
  EXPECT_EQ(callsOf({blending.get(), pipelines[2].get(), blending.get()}),
            (std::vector<GLCall>{use,
                                 {"glEnable", {GL_BLEND}},
                                 {"glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                                          GL_ONE_MINUS_SRC_ALPHA}},
                                 use,
                                 {"glDisable", {GL_BLEND}},
                                 use,
                                 {"glEnable", {GL_BLEND}}}));
}

TEST_F(OpenGLDeviceWindowTest, AttachingTheWindowKeepsFramebufferZeroAndTheCopyReachesIt) {
  OpenGLRenderDevice device;
  device.Initialize({}, {});
  TestSurface surface(kWidth, kHeight, *context_->GetPixelFormatInfo());
  ::testing::internal::CaptureStderr();
  device.AttachSurface(&surface);
  // An incomplete framebuffer would be reported here, so silence means that attaching went through
  // cleanly.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Attaching notifies the surface once, with false.
  EXPECT_EQ(surface.attachedCalls, std::vector<bool>{false});
  EXPECT_EQ(device.GetSurface(), &surface);
  // Framebuffer 0 is the window's own, so what is copied to the surface lands in the window.
  EXPECT_EQ(device.GetSurfaceFramebuffer(), 0u);

  // A texture larger than the window: the copy takes the window's size.
  TextureDesc desc;
  desc.format = TextureFormat::RGBA8;
  desc.width = 100;
  desc.height = 100;
  desc.layers = 1;
  auto texture = device.CreateTexture(desc);
  std::vector<uint8_t> texels(desc.width * desc.height * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    const size_t x = (i / 4) % desc.width;
    // Red encodes the column: 99 * 2 = 198 still fits a byte, so no two columns share a value and
    // a shifted or scaled copy would show.
    texels[i] = uint8_t(x * 2);
    texels[i + 1] = 200;
    texels[i + 3] = 255;
  }
  texture->Upload(texels.data(), 0);
  auto list = device.CreatePrimaryCommandList(0);
  list->CopyTextureToSurface(texture.get());
  device.BeginFrame();
  device.ExecuteCommandLists(list.get());
  device.WaitIdle();
  std::vector<uint8_t> window(kWidth * kHeight * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Present has not been called, so the copied image is still in the back buffer.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
  // Checks the left edge, a column near it and the window's last column, in row 5. Red is still x
  // * 2 there, so the texture is cut off at the window's edge and not shrunk to fit.
  for (const int x : {0, 10, kWidth - 1}) {
    EXPECT_EQ(window[size_t((5 * kWidth + x) * 4)], uint8_t(x * 2)) << x;
    EXPECT_EQ(window[size_t((5 * kWidth + x) * 4 + 1)], 200) << x;
  }
}

// --- in an off-screen context ------------------------------------------------

class OpenGLDeviceOffScreenTest : public gl::testing::OffScreenContextTest {
 protected:
  OpenGLDeviceOffScreenTest() : OffScreenContextTest(64, 64) {}
  void SetUp() override {
    OffScreenContextTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone. Without this
    // check Initialize would run with no usable context.
    if (IsSkipped() || HasFatalFailure()) return;
    device_.Initialize({}, {});
  }
  // Describes a plain texture: one layer unless told otherwise, and the defaults for dimension and
  // sample count.
  TextureDesc Desc(TextureFormat format, uint32_t width, uint32_t height, uint32_t layers = 1) {
    TextureDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.layers = layers;
    return desc;
  }
  // Built with the fixture, before SetUp runs; it is initialised there once the context is known
  // to be usable.
  OpenGLRenderDevice device_;
};

TEST_F(OpenGLDeviceOffScreenTest, AttachingKeepsTheContextsFramebufferAndTheCopyReachesIt) {
  GLint offScreen = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &offScreen);
  // This context draws into a framebuffer object of its own, so a device that took the surface to
  // be framebuffer 0 would miss it.
  ASSERT_NE(offScreen, 0);
  TestSurface surface(64, 64, *context_->GetPixelFormatInfo());
  device_.AttachSurface(&surface);
  EXPECT_EQ(device_.GetSurfaceFramebuffer(), uint32_t(offScreen));
  auto texture = device_.CreateTexture(Desc(TextureFormat::RGBA8, 16, 8));
  std::vector<uint8_t> texels(16 * 8 * 4, 0);
  // Red is the pixel's number, 0 to 127, so a texel in the wrong place would be noticed.
  for (size_t i = 0; i < texels.size(); i += 4) texels[i] = uint8_t(i / 4), texels[i + 3] = 255;
  texture->Upload(texels.data(), 0);
  auto list = device_.CreatePrimaryCommandList(0);
  list->CopyTextureToSurface(texture.get());
  device_.BeginFrame();
  device_.ExecuteCommandLists(list.get());
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  // Executing the list must leave the surface's framebuffer bound for drawing, whatever it bound
  // for the copy.
  EXPECT_EQ(bound, offScreen);
  std::vector<uint8_t> read(16 * 8 * 4);
  glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
  // The texture is smaller than the surface and arrives unscaled, with its first row at the
  // bottom-left corner.
  EXPECT_EQ(read, texels);
}

TEST_F(OpenGLDeviceOffScreenTest, AnIncompleteSurfaceTargetIsReportedAndAttachingGoesOn) {
  struct Case {
    uint32_t size;
    int samples;
    const char* message;
  };
  // A size of 0 makes the target incomplete in GL. The outcome is one line on stderr, with no
  // exception. The other two cases show that one sample and four samples both give a complete
  // target.
  const Case cases[] = {
      {0, 0, "ERROR::FRAMEBUFFER:: Framebuffer is not complete!\n"},
      {64, 1, ""},
      {64, 4, ""},
  };
  for (const Case& c : cases) {
    // Takes the context's real format and changes the sample count alone.
    gl::PixelFormatConfig format = *context_->GetPixelFormatInfo();
    format.samples = c.samples;
    TestSurface surface(c.size, c.size, format);
    ::testing::internal::CaptureStderr();
    device_.AttachSurface(&surface);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.size << " " << c.samples;
    // Holds for the incomplete target as well: the surface is attached all the same.
    EXPECT_EQ(device_.GetSurface(), &surface);
  }
}

TEST_F(OpenGLDeviceOffScreenTest, AllocationsSliceOneAlignedBufferPerBinding) {
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  // Rounds 100 bytes up to the next multiple of the alignment: 256 for an alignment of 256, 128
  // for one of 64. GL accepts a uniform range just at such offsets, so the slices of a shared
  // buffer must start on them.
  const uint64_t aligned = (100 + uint64_t(alignment) - 1) / uint64_t(alignment) * uint64_t(alignment);
  UniformLayoutDesc layout;
  layout.name = "frame";
  layout.bindings.push_back({100, UniformBindingKind::UniformBuffer, 0, {}});
  layout.bindings.push_back({0, UniformBindingKind::Sampler, 0, {}});
  layout.bindings.push_back({40, UniformBindingKind::UniformBuffer, 0, {}});
  auto allocation = device_.CreateUniformSetAllocation(layout, 3);
  ASSERT_EQ(allocation->GetCount(), 3u);
  // Set 2 is the third slice. Indices count the sampler too, so the second uniform buffer is
  // binding 2, not 1.
  auto* first = dynamic_cast<OpenGLUniformBuffer*>(allocation->GetSet(2)->GetUniformBuffer(0));
  auto* second = dynamic_cast<OpenGLUniformBuffer*>(allocation->GetSet(2)->GetUniformBuffer(2));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(allocation->GetSet(2)->GetSampler(1), nullptr);
  EXPECT_EQ(first->GetOffset(), 2 * aligned);
  // Starts out as the binding's declared size, not the rounded one.
  EXPECT_EQ(first->GetUserValue(), 100u);
  EXPECT_EQ(first->GetSize(), 100u);  // the frame block's writer needs the size
  EXPECT_EQ(second->GetSize(), 40u);
  // The bindings have a GL buffer each, while the three sets share it, one slice per set.
  EXPECT_NE(first->GetBuffer(), second->GetBuffer());
  GLint size = 0;
  glBindBuffer(GL_UNIFORM_BUFFER, first->GetBuffer());
  glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
  // The last slice is padded like the others, so the buffer is three rounded sizes long.
  EXPECT_EQ(uint64_t(size), 3 * aligned);

  allocation->SetName(u"N");
  EXPECT_EQ(GetOpenGLObjectLabel(GL_BUFFER, first->GetBuffer()), utils::mirova_ustring(u"N_2"));
  EXPECT_EQ(allocation->GetName(), utils::mirova_ustring(u"N"));
  // Binding 0 is a uniform buffer, so asking for its texture gives null, as on the null device.
  EXPECT_EQ(allocation->GetSet(0)->GetTexture(0), nullptr);
}

TEST_F(OpenGLDeviceOffScreenTest, WritingOneSetsSliceLeavesTheOtherSetsAlone) {
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  const uint64_t aligned = (100 + uint64_t(alignment) - 1) / uint64_t(alignment) * uint64_t(alignment);
  // Runs the same check for both update rates, since the rate must not change what ends up in the
  // buffer.
  for (const UniformUpdateRate rate : {UniformUpdateRate::Dynamic, UniformUpdateRate::UniquePerDraw}) {
    UniformLayoutDesc layout;
    layout.updateRate = rate;
    layout.bindings.push_back({100, UniformBindingKind::UniformBuffer, 0, {}});
    auto allocation = device_.CreateUniformSetAllocation(layout, 3);
    for (uint32_t s = 0; s < 3; ++s) {
      IUniformBuffer* buffer = allocation->GetSet(s)->GetUniformBuffer(0);
      auto* bytes = static_cast<uint8_t*>(buffer->Map());
      ASSERT_NE(bytes, nullptr);
      // Writes 1, 2 and 3 into the three sets. They share one GL buffer, so mapping a later set in
      // a way that discards the whole buffer would lose what the earlier ones wrote.
      std::memset(bytes, int(s + 1), 100);
      buffer->Unmap();
    }
    const auto* first = dynamic_cast<OpenGLUniformBuffer*>(allocation->GetSet(0)->GetUniformBuffer(0));
    std::vector<uint8_t> contents(3 * aligned);
    glBindBuffer(GL_UNIFORM_BUFFER, first->GetBuffer());
    // Reads the whole buffer from GL, past the sets' own interface.
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(contents.size()), contents.data());
    for (uint32_t s = 0; s < 3; ++s) {
      // Looks at the first and last written byte of the slice. With an alignment of 256, set 1 is
      // checked at 256 and 355.
      EXPECT_EQ(contents[s * aligned], s + 1) << int(rate) << " set " << s;
      EXPECT_EQ(contents[s * aligned + 99], s + 1) << int(rate) << " set " << s;
    }
  }
}

TEST_F(OpenGLDeviceOffScreenTest, TexturesRoundTripTheirTexels) {
  struct Case {
    const char* what;
    TextureDesc desc;
    uint64_t size;
  };
  TextureDesc volume = Desc(TextureFormat::RGBA8, 32, 32, 32);
  // With this dimension the layers are the depth of one 3D texture, so its data size covers all 32
  // of them.
  volume.dimension = 1;
  // Sizes are those of tightly packed rows, such as 5 × 3 = 15 bytes for R8 and 3 × 3 × 2 = 18 for
  // RG8. GL's default alignment of 4 would pad the 5-byte rows to 8, so the odd widths show
  // whether upload and readback both turn the padding off.
  const Case cases[] = {
      {"BGRA8 256x128", Desc(TextureFormat::BGRA8, 256, 128), 131072},
      {"RGBA32F 4x2", Desc(TextureFormat::RGBA32F, 4, 2), 128},
      {"R8 5x3, rows of odd width", Desc(TextureFormat::R8, 5, 3), 15},
      {"RG8 3x3", Desc(TextureFormat::RG8, 3, 3), 18},
      {"RGBA8 volume 32x32x32", volume, 32 * 32 * 32 * 4},
      {"Depth32F 4x2", Desc(TextureFormat::Depth32F, 4, 2), 32},
  };
  for (const Case& c : cases) {
    auto texture = device_.CreateTexture(c.desc);
    ASSERT_EQ(texture->GetDataSize(), c.size) << c.what;
    std::vector<uint8_t> texels(c.size);
    // Float formats get real numbers, since arbitrary bytes could form NaNs that need not come
    // back bit for bit.
    if (c.desc.format == TextureFormat::RGBA32F || c.desc.format == TextureFormat::Depth32F) {
      for (size_t i = 0; i < texels.size() / 4; ++i) {
        // Depths stay within 0 to 1.
        const float value = c.desc.format == TextureFormat::Depth32F ? float(i) / 8.0f : float(i) * 0.37f - 2.0f;
        std::memcpy(&texels[i * 4], &value, 4);
      }
    } else {
      // Steps by 7 and wraps at 256, so neighbouring bytes differ and swapped channels or shifted
      // rows are seen.
      for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 7 + 3);
    }
    texture->Upload(texels.data(), 0);
    // Eight spare bytes behind the texels, the first of which shows whether Readback wrote too
    // far.
    std::vector<uint8_t> read(c.size + 8, 0xEE);
    texture->Readback(read.data());
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + long(c.size)), texels) << c.what;
    EXPECT_EQ(read[c.size], 0xEE) << c.what << ": nothing written past the texels";
    GLint unpack = 0;
    // The unpack alignment is state of the whole context. Leaving a changed value behind would
    // shear later uploads that count on the default of 4.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(unpack, 4) << c.what << ": the alignment is restored";
  }
}

TEST_F(OpenGLDeviceOffScreenTest, AnArrayTextureTakesOneLayerAndReadsNothingBack) {
  auto texture = device_.CreateTexture(Desc(TextureFormat::RGBA8, 4, 4, 6));
  auto& openGLTexture = dynamic_cast<OpenGLTexture&>(*texture);
  EXPECT_EQ(openGLTexture.GetTarget(), uint32_t(GL_TEXTURE_2D_ARRAY));
  // Counts a single layer, 4 × 4 × 4 bytes, and not the 384 of all six, because Upload takes one
  // layer at a time.
  EXPECT_EQ(texture->GetDataSize(), 64u);
  std::vector<uint8_t> layer(64);
  for (size_t i = 0; i < layer.size(); ++i) layer[i] = uint8_t(i + 1);
  texture->Upload(layer.data(), 3);
  std::vector<uint8_t> all(64 * 6, 0);
  glBindTexture(GL_TEXTURE_2D_ARRAY, openGLTexture.GetTexture());
  // Fetches all six layers from GL directly, as Readback does nothing for an array. Layer 3 then
  // lies at bytes 192 to 255.
  glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + 3 * 64, all.begin() + 4 * 64), layer);
  // A pattern, so that the slightest write by Readback would show.
  std::vector<uint8_t> untouched(64, 0xAB);
  texture->Readback(untouched.data());
  EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xAB));
}

TEST_F(OpenGLDeviceOffScreenTest, ProgramsThatFailGiveNothingAndTheProcessGoesOn) {
  struct Case {
    const char* what;
    const char* vertex;
    const char* fragment;
    bool logOnStdout;
    bool logOnStderr;
  };
  // The two failures report in different places: a compile log goes to stdout, a link log to
  // stderr behind a fixed prefix. The second vertex stage compiles by itself and fails just when
  // linked, for want of main.
  const Case cases[] = {
      {"vertex stage does not compile", "#version 330 core\nvoid main() { nonsense; }\n", kFragmentShader, true,
       false},
      {"the vertex stage has no main and does not link", "#version 330 core\nvoid helper() {}\n", kFragmentShader,
       false, true},
  };
  for (const Case& c : cases) {
    ShaderLibraryDesc desc;
    desc.vertexSource = c.vertex;
    desc.fragmentSource = c.fragment;
    // Made outside the captures, yet the compile log is still caught: the sources are compiled in
    // CreateProgram.
    auto library = device_.CreateShaderLibrary(desc);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto program = library->CreateProgram({});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(program, nullptr) << c.what;
    EXPECT_EQ(!out.empty(), c.logOnStdout) << c.what << ": " << out;
    // rfind with position 0 tests whether the text starts with the prefix, without searching the
    // rest.
    EXPECT_EQ(err.rfind("GL Program Error: ", 0) == 0, c.logOnStderr) << c.what << ": " << err;
  }
}

TEST_F(OpenGLDeviceOffScreenTest, AFrameClearsAndDrawsTheTriangle) {
  TriangleFrame frame(device_);
  frame.Record();
  device_.BeginFrame();
  device_.ExecuteCommandLists(frame.list.get());
  ExpectTriangle(frame.Pixels(*frame.color), TriangleFrame::kSize);
  EXPECT_EQ(frame.pipeline->GetName(), utils::mirova_ustring(u"triangle"));

  // Depth cleared to 0.0 is no clear at all: the depth of the last frame
  // (1.0) stays, so the triangle still draws; a 0.5 clear hides it.
  frame.list->Reset();
  // The triangle's z of 0 becomes a depth of 0.5, the same as the clear value. It is hidden
  // because an equal depth does not pass the test.
  frame.Record(0.5f);
  device_.ExecuteCommandLists(frame.list.get());
  const std::vector<uint8_t> hidden = frame.Pixels(*frame.color);
  // Pixel (4, 4) lies inside the triangle, its centre being at -0.72 on both axes. Its third byte
  // is blue, so 255 means that the clear colour is still there.
  EXPECT_EQ(hidden[(4 * TriangleFrame::kSize + 4) * 4 + 2], 255);
}

TEST_F(OpenGLDeviceOffScreenTest, AnIndexedDrawReadsThePositionWhereThePipelinesAttributesSay) {
  TriangleFrame frame(device_);
  GraphicsPipelineDesc desc = frame.pipeline->GetDesc();
  // The position starts 8 bytes into the vertex, past the two unused floats, instead of at the
  // place used when no attributes are named.
  desc.vertexAttributes = {{8, 12, VertexSemantic::Position}};
  auto pipeline = device_.CreateGraphicsPipeline(desc);
  // 20-byte vertices: two unused floats, then the position; indices 16-bit.
  std::vector<float> vertices;
  // The fillers are 9.0, far outside clip space, so reading at the wrong offset would move the
  // corners and fail the comparison.
  for (const auto& corner : kTriangle) vertices.insert(vertices.end(), {9.0f, 9.0f, corner[0], corner[1], 0.0f});
  // A rotation of 0, 1, 2: the order differs from the buffer's, but the winding stays
  // counter-clockwise and the triangle is not culled.
  const uint16_t indices[] = {2, 0, 1};
  VertexBufferDesc bufferDesc;
  bufferDesc.vertexData = vertices.data();
  bufferDesc.vertexStride = 20;
  bufferDesc.vertexCount = 3;
  bufferDesc.indexData = indices;
  bufferDesc.indexCount = 3;
  // Two bytes per index, which gives the 6 bytes of index data checked below.
  bufferDesc.indexSize = 2;
  auto buffer = device_.CreateVertexBuffer(bufferDesc);
  EXPECT_EQ(buffer->GetVertexDataSize(), 60u);
  EXPECT_EQ(buffer->GetIndexDataSize(), 6u);
  buffer->SetName(u"corners");
  EXPECT_EQ(buffer->GetName(), utils::mirova_ustring(u"corners"));

  RenderPassDesc pass;
  pass.framebuffer = frame.framebuffer.get();
  pass.colorAttachments[0].clear = true;
  pass.colorAttachments[0].clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
  pass.depthClearValue = 1.0f;
  pass.viewport = {0, 0, TriangleFrame::kSize, TriangleFrame::kSize};
  auto list = device_.CreatePrimaryCommandList(0);
  list->BeginRenderPass(pass);
  list->BindGraphicsPipeline(pipeline.get());
  UniformLayoutDesc values;
  values.bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {{"color", UniformFieldType::Vec4}}});
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // Follows the pipeline, whose program is the one searched for "color".
  list->SetUniformValues(values, 0, red);
  list->BindVertexBuffer(buffer.get());
  list->DrawIndexed(3, 0, 0, 1);
  list->EndRenderPass();
  device_.ExecuteCommandLists(list.get());
  // The result must equal that of the unindexed frame, so the same expectation serves both.
  ExpectTriangle(frame.Pixels(*frame.color), TriangleFrame::kSize);
}

TEST_F(OpenGLDeviceOffScreenTest, ABoundSetFeedsTheUniformBlockAndTheSamplerOfItsIndex) {
  TriangleFrame frame(device_);
  ShaderLibraryDesc sources;
  sources.vertexSource = kVertexShader;
  // Takes its colour from two sources: a std140 block fed by set 0 and a texture fed by set 1. The
  // sampler's name starts with the name of the second layout.
  sources.fragmentSource = R"(#version 330 core
layout(std140) uniform Frame { vec4 tint; };
uniform sampler2D B_Sampler;
out vec4 fragment;
void main() { fragment = texture(B_Sampler, vec2(0.5)) * tint; }
)";
  auto library = device_.CreateShaderLibrary(sources);
  auto program = library->CreateProgram({});
  ASSERT_NE(program, nullptr);
  UniformLayoutDescList layouts(2);
  layouts[0].name = "A";
  layouts[0].bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {}});
  layouts[1].name = "B";
  layouts[1].bindings.push_back({0, UniformBindingKind::Sampler, 0, {}});
  GraphicsPipelineDesc desc = frame.pipeline->GetDesc();
  desc.program = program.get();
  desc.uniformLayouts = &layouts;
  auto pipeline = device_.CreateGraphicsPipeline(desc);
  const uint32_t name = dynamic_cast<OpenGLShaderProgram&>(*program).program;
  GLint unit = -1;
  // Asked from the program before anything is recorded, so the unit was assigned when the pipeline
  // was created. GL's own default would be 0, the wrong one here.
  glGetUniformiv(name, glGetUniformLocation(name, "B_Sampler"), &unit);
  EXPECT_EQ(unit, 1);

  auto frameSets = device_.CreateUniformSetAllocation(layouts[0], 1);
  auto* tint = static_cast<float*>(frameSets->GetSet(0)->GetUniformBuffer(0)->Map());
  const float tintValues[4] = {1.0f, 0.5f, 1.0f, 1.0f};
  std::memcpy(tint, tintValues, sizeof(tintValues));
  // Unmapped before the list runs, so that the draw sees the written values.
  frameSets->GetSet(0)->GetUniformBuffer(0)->Unmap();
  auto texture = device_.CreateTexture(Desc(TextureFormat::RGBA8, 1, 1));
  // Green 200 times the tint's 0.5 gives the 100 expected below. If either set failed to arrive,
  // that value would not come out.
  const uint8_t green[4] = {0, 200, 0, 255};
  texture->Upload(green, 0);
  auto samplerSets = device_.CreateUniformSetAllocation(layouts[1], 1);
  samplerSets->GetSet(0)->GetSampler(0)->SetBinding({texture.get(), 0});

  RenderPassDesc pass;
  pass.framebuffer = frame.framebuffer.get();
  pass.colorAttachments[0].clear = true;
  pass.depthClearValue = 1.0f;
  pass.viewport = {0, 0, TriangleFrame::kSize, TriangleFrame::kSize};
  auto list = device_.CreatePrimaryCommandList(0);
  list->BeginRenderPass(pass);
  list->BindGraphicsPipeline(pipeline.get());
  // The set numbers 0 and 1 are positions in the pipeline's layouts. The pipeline is bound first,
  // as it decides where the bindings of a set go.
  list->BindUniformSet(frameSets->GetSet(0), 0, 0);
  list->BindUniformSet(samplerSets->GetSet(0), 1, 0);
  list->BindVertexBuffer(frame.vertexBuffer.get());
  list->Draw(3, 0, 1);
  list->EndRenderPass();
  device_.ExecuteCommandLists(list.get());
  const std::vector<uint8_t> pixels = frame.Pixels(*frame.color);
  const uint8_t* inside = &pixels[(4 * TriangleFrame::kSize + 4) * 4];
  EXPECT_NEAR(inside[0], 0, 2);
  EXPECT_NEAR(inside[1], 100, 2);
  EXPECT_NEAR(inside[2], 0, 2);
}

TEST_F(OpenGLDeviceOffScreenTest, TheSameFrameThroughTheTracingDeviceDrawsTheSamePixels) {
  // The tracing device owns the OpenGL one. It is declared before the frame, so the frame's
  // objects are gone before either device is destroyed.
  TracingRenderDevice tracing(std::make_unique<OpenGLRenderDevice>());
  tracing.Initialize({}, {});
  TriangleFrame frame(tracing);
  frame.Record();
  tracing.BeginFrame();
  tracing.ExecuteCommandLists(frame.list.get());
  ExpectTriangle(frame.Pixels(*frame.color), TriangleFrame::kSize);
}

TEST_F(OpenGLDeviceOffScreenTest, AMultisampledPassResolvesIntoItsTargetWithBlendedEdges) {
  // Four samples per pixel in colour and depth; Record then adds the resolve target by itself.
  TriangleFrame frame(device_, 4);
  EXPECT_EQ(dynamic_cast<OpenGLTexture&>(*frame.color).GetTarget(), uint32_t(GL_TEXTURE_2D_MULTISAMPLE));
  frame.Record();
  device_.ExecuteCommandLists(frame.list.get());
  // Reads the resolve target, since the multisampled texture cannot be read back texel by texel.
  const std::vector<uint8_t> pixels = frame.Pixels(*frame.resolved);
  // A pixel's samples lie within half a pixel of its centre.
  ExpectTriangle(pixels, TriangleFrame::kSize, 0.75);
  int blended = 0;
  // One covered sample of four gives a red of about 64 and three give 191, so values between 20
  // and 235 are mixtures. The slanted edge crosses about 25 pixels, well above the 5 asked for.
  for (size_t i = 0; i < pixels.size(); i += 4) blended += pixels[i] > 20 && pixels[i] < 235;
  EXPECT_GT(blended, 5) << "the diagonal edge mixes red and blue";
}

TEST_F(OpenGLDeviceOffScreenTest, CopiesTakeTheOverlapOfTheTwoSizes) {
  // The sizes are crossed on purpose: the overlap is 256 × 256, narrower than the source and lower
  // than the destination.
  auto source = device_.CreateTexture(Desc(TextureFormat::RGBA8, 512, 256));
  auto destination = device_.CreateTexture(Desc(TextureFormat::RGBA8, 256, 512));
  std::vector<uint8_t> texels(512 * 256 * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    // Red is the column and green the row. Red repeats from column 256 on, but the copied columns
    // 0 to 255 have distinct values, and a scaled copy would double them.
    texels[i] = uint8_t((i / 4) % 512);
    texels[i + 1] = uint8_t((i / 4) / 512);
    // An alpha of 1 marks copied texels against the destination's zeros.
    texels[i + 3] = 1;
  }
  source->Upload(texels.data(), 0);
  std::vector<uint8_t> zeros(256 * 512 * 4, 0);
  destination->Upload(zeros.data(), 0);
  auto list = device_.CreatePrimaryCommandList(0);
  list->CopyTexture(source.get(), destination.get());
  device_.ExecuteCommandLists(list.get());
  std::vector<uint8_t> read(256 * 512 * 4);
  destination->Readback(read.data());
  // The four corners of the overlap and one point inside it.
  for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {100, 37}}) {
    const size_t at = size_t(y * 256 + x) * 4;
    EXPECT_EQ(read[at], uint8_t(x)) << x << ", " << y;
    EXPECT_EQ(read[at + 1], uint8_t(y)) << x << ", " << y;
    EXPECT_EQ(read[at + 3], 1) << x << ", " << y;
  }
  EXPECT_EQ(read[size_t(300 * 256 + 10) * 4 + 3], 0) << "rows above the source stay as they were";
}

TEST_F(OpenGLDeviceOffScreenTest, AComputePassWritesTheImageOfAReadWriteBinding) {
  ShaderLibraryDesc sources;
  // Writes the texel's own coordinates as its colour. With a local size of 1, a dispatch of 8 × 4
  // × 1 runs one invocation per texel. The image unit is fixed to 0 in the source, so the list has
  // to bind the texture there.
  sources.computeSource = R"(#version 430
layout(local_size_x = 1, local_size_y = 1) in;
layout(rgba8, binding = 0) uniform writeonly image2D target;
void main() {
  ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  imageStore(target, at, vec4(float(at.x) / 255.0, float(at.y) / 255.0, 0.5, 1.0));
}
)";
  auto library = device_.CreateShaderLibrary(sources);
  auto program = library->CreateProgram({});
  ASSERT_NE(program, nullptr);
  UniformLayoutDescList layouts(1);
  layouts[0].name = "images";
  layouts[0].bindings.push_back({0, UniformBindingKind::ReadWriteTexture, 0, {}});
  ComputePipelineDesc desc;
  desc.program = program.get();
  desc.uniformLayouts = &layouts;
  desc.name = u"writer";
  auto pipeline = device_.CreateComputePipeline(desc);
  EXPECT_EQ(pipeline->GetName(), utils::mirova_ustring(u"writer"));
  auto texture = device_.CreateTexture(Desc(TextureFormat::RGBA8, 8, 4));
  auto allocation = device_.CreateUniformSetAllocation(layouts[0], 1);
  // The OpenGL set keeps the texture for a read-write binding and returns it.
  allocation->GetSet(0)->SetTexture(0, texture.get());
  EXPECT_EQ(allocation->GetSet(0)->GetTexture(0), texture.get());
  // Creating the list with a pipeline binds it, so no separate bind is recorded.
  auto secondary = device_.CreateSecondaryCommandList(pipeline.get(), 0);
  secondary->BindUniformSet(allocation->GetSet(0), 0, 0);
  secondary->Dispatch(8, 4, 1);
  auto list = device_.CreatePrimaryCommandList(0);
  list->ExecuteSecondary(secondary.get());
  device_.ExecuteCommandLists(list.get());
  std::vector<uint8_t> read(8 * 4 * 4);
  // GL does not order image stores against later reads by itself, so the device has to make them
  // visible before this readback.
  texture->Readback(read.data());
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t* p = &read[(y * 8 + x) * 4];
      // x / 255 is stored as the byte x, and likewise for y. Blue is 0.5 × 255 = 127.5, which may
      // round either way, hence its tolerance of 1.
      EXPECT_EQ(p[0], x) << x << ", " << y;
      EXPECT_EQ(p[1], y) << x << ", " << y;
      EXPECT_NEAR(p[2], 128, 1) << x << ", " << y;
    }
  }
}

TEST(OpenGLClipDistanceCountTest, TheDeclarationDecidesElseTheHighestIndexWritten) {
  struct Case {
    const char* source;
    uint32_t count;
  };
  // A declared array size wins, 6 here although just index 0 is written. Without one the highest
  // constant index plus one counts, so 0 and 2 give 3, blanks inside the brackets included.
  // Comments are ignored, and an index held in a variable cannot be read from the text and gives
  // 0.
  const Case cases[] = {
      {"void main() { gl_Position = vec4(0.0); }", 0},
      {"out gl_PerVertex { vec4 gl_Position; float gl_ClipDistance[6]; };\nvoid main() { gl_ClipDistance[0] = 1.0; }", 6},
      {"void main() { gl_ClipDistance[0] = 1.0; gl_ClipDistance[ 2 ] = 1.0; }", 3},
      {"// gl_ClipDistance[5] in a comment\nvoid main() { /* gl_ClipDistance[7] */ gl_ClipDistance[1] = 1.0; }", 2},
      {"void main() { for (int i = 0; i < 2; ++i) gl_ClipDistance[i] = 1.0; }", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountClipDistances(c.source), c.count) << c.source;
}

// The triangle drawn half transparent red over the blue clear colour.
TEST_F(OpenGLDeviceOffScreenTest, ABlendingPipelineMixesWithWhatIsThereAndAnOpaqueOneReplacesIt) {
  TriangleFrame frame(device_);
  GraphicsPipelineDesc desc = frame.pipeline->GetDesc();
  desc.blendEnable = true;
  // Colour becomes source × alpha + destination × (1 - alpha). With alpha 0.5, red over blue gives
  // about 128 and 127.
  desc.srcColorFactor = BlendFactor::SrcAlpha;
  desc.dstColorFactor = BlendFactor::OneMinusSrcAlpha;
  // Alpha has its own factors: 0.5 × 1 + 1 × (1 - 0.5) = 1, so the target stays opaque at 255.
  desc.srcAlphaFactor = BlendFactor::One;
  desc.dstAlphaFactor = BlendFactor::OneMinusSrcAlpha;
  auto blending = device_.CreateGraphicsPipeline(desc);
  // Draws with the given pipeline and returns the four bytes of pixel (4, 4), inside the triangle.
  // The pass clears first, so a result does not depend on the draw before it.
  const auto draw = [&](IGraphicsPipeline* pipeline) {
    RenderPassDesc pass;
    pass.framebuffer = frame.framebuffer.get();
    pass.colorAttachments[0].clear = true;
    pass.colorAttachments[0].clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
    pass.depthClearValue = 1.0f;
    pass.viewport = {0, 0, TriangleFrame::kSize, TriangleFrame::kSize};
    auto list = device_.CreatePrimaryCommandList(0);
    list->BeginRenderPass(pass);
    list->BindGraphicsPipeline(pipeline);
    UniformLayoutDesc values;
    values.bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {{"color", UniformFieldType::Vec4}}});
    const float halfRed[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    list->SetUniformValues(values, 0, halfRed);
    list->BindVertexBuffer(frame.vertexBuffer.get());
    list->Draw(3, 0, 1);
    list->EndRenderPass();
    device_.ExecuteCommandLists(list.get());
    const std::vector<uint8_t> pixels = frame.Pixels(*frame.color);
    return std::vector<uint8_t>(&pixels[(4 * TriangleFrame::kSize + 4) * 4], &pixels[(4 * TriangleFrame::kSize + 4) * 4 + 4]);
  };
  const std::vector<uint8_t> mixed = draw(blending.get());
  EXPECT_NEAR(mixed[0], 128, 2);
  EXPECT_NEAR(mixed[2], 127, 2);
  EXPECT_NEAR(mixed[3], 255, 2);
  // Drawn after the blending pipeline, so blending must have been switched off again. The half
  // alpha in the uniform then has no effect on the red.
  const std::vector<uint8_t> opaque = draw(frame.pipeline.get());
  EXPECT_NEAR(opaque[0], 255, 2);
  EXPECT_NEAR(opaque[2], 0, 2);
}

// A vertex stage that clips away everything left of the middle: its clip
// distance is on while its pipeline is bound and off for the next one.
TEST_F(OpenGLDeviceOffScreenTest, APipelinesClipDistancesClipAndThoseOfTheNextPipelineFollowIt) {
  TriangleFrame frame(device_);
  ShaderLibraryDesc sources;
  // The distance is the position's x, so everything with a negative x is cut away. The declared
  // array of one is what gives the count of 1 below.
  sources.vertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
out float gl_ClipDistance[1];
void main() { gl_Position = vec4(position, 1.0); gl_ClipDistance[0] = position.x; }
)";
  sources.fragmentSource = kFragmentShader;
  auto library = device_.CreateShaderLibrary(sources);
  auto program = library->CreateProgram({});
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(dynamic_cast<OpenGLShaderProgram&>(*program).clipDistanceCount, 1u);
  GraphicsPipelineDesc desc = frame.pipeline->GetDesc();
  desc.program = program.get();
  auto clipping = device_.CreateGraphicsPipeline(desc);
  // Clears, draws the triangle in opaque red with the given pipeline and returns the whole target,
  // so one draw can be checked at several pixels.
  const auto draw = [&](IGraphicsPipeline* pipeline) {
    RenderPassDesc pass;
    pass.framebuffer = frame.framebuffer.get();
    pass.colorAttachments[0].clear = true;
    pass.colorAttachments[0].clearColor = {0.0f, 0.0f, 1.0f, 1.0f};
    pass.depthClearValue = 1.0f;
    pass.viewport = {0, 0, TriangleFrame::kSize, TriangleFrame::kSize};
    auto list = device_.CreatePrimaryCommandList(0);
    list->BeginRenderPass(pass);
    list->BindGraphicsPipeline(pipeline);
    UniformLayoutDesc values;
    values.bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {{"color", UniformFieldType::Vec4}}});
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    list->SetUniformValues(values, 0, red);
    list->BindVertexBuffer(frame.vertexBuffer.get());
    list->Draw(3, 0, 1);
    list->EndRenderPass();
    device_.ExecuteCommandLists(list.get());
    return frame.Pixels(*frame.color);
  };
  const auto red = [](const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y) {
    return pixels[(y * TriangleFrame::kSize + x) * 4] > 200;
  };
  const std::vector<uint8_t> clipped = draw(clipping.get());
  // The centre of column 6 is at x = -0.59 and that of column 18 at 0.16. Both lie inside the
  // triangle in row 6, so the clipping alone separates them.
  EXPECT_FALSE(red(clipped, 6, 6)) << "left of the middle is clipped";
  EXPECT_TRUE(red(clipped, 18, 6)) << "right of it is drawn";
  EXPECT_EQ(device_.GetAppliedState().clipDistances, 1u);
  // Writing gl_ClipDistance clips nothing until its switch in GL is enabled, and that is the
  // device's task when the pipeline is bound.
  EXPECT_TRUE(glIsEnabled(GL_CLIP_DISTANCE0));
  const std::vector<uint8_t> whole = draw(frame.pipeline.get());
  EXPECT_TRUE(red(whole, 6, 6));
  // The plain vertex stage writes no clip distance, and with the switch left on GL would not
  // define what is drawn.
  EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0));
}

// The uniform block of set 0 reaches the compute stage with nothing left
// bound at its binding point by earlier drawing, and the image of set 1
// gets the unit after every image of set 0.
TEST_F(OpenGLDeviceOffScreenTest, AComputePassBindsItsOwnUniformBlockAndNumbersImagesAcrossSets) {
  ShaderLibraryDesc sources;
  // Set 0 has a block and an image, set 1 an image. Units are counted over images alone, so the
  // images get units 0 and 1 and the block, at uniform binding 0, takes none of them. Counting all
  // bindings instead would put the second image at unit 2.
  sources.computeSource = R"(#version 430
layout(local_size_x = 1, local_size_y = 1) in;
layout(std140, binding = 0) uniform Values { vec4 value; };
layout(rgba8, binding = 0) uniform writeonly image2D unused;
layout(rgba8, binding = 1) uniform writeonly image2D target;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), value); }
)";
  auto library = device_.CreateShaderLibrary(sources);
  auto program = library->CreateProgram({});
  ASSERT_NE(program, nullptr);
  UniformLayoutDescList layouts(2);
  layouts[0].name = "values";
  layouts[0].bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {}});
  layouts[0].bindings.push_back({0, UniformBindingKind::ReadWriteTexture, 0, {}});
  layouts[1].name = "images";
  layouts[1].bindings.push_back({0, UniformBindingKind::ReadWriteTexture, 0, {}});
  ComputePipelineDesc desc;
  desc.program = program.get();
  desc.uniformLayouts = &layouts;
  auto pipeline = device_.CreateComputePipeline(desc);
  auto spare = device_.CreateTexture(Desc(TextureFormat::RGBA8, 2, 2));
  auto texture = device_.CreateTexture(Desc(TextureFormat::RGBA8, 2, 2));
  auto values = device_.CreateUniformSetAllocation(layouts[0], 1);
  const float value[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  std::memcpy(values->GetSet(0)->GetUniformBuffer(0)->Map(), value, sizeof(value));
  // Must come before the dispatch, so that the shader reads the new values.
  values->GetSet(0)->GetUniformBuffer(0)->Unmap();
  // Occupies unit 0 with a texture of its own, so a mix-up of the two units would leave the
  // checked texture without the values.
  values->GetSet(0)->SetTexture(1, spare.get());
  auto images = device_.CreateUniformSetAllocation(layouts[1], 1);
  images->GetSet(0)->SetTexture(0, texture.get());
  // Empties binding point 0 by hand, so the block can reach the shader just through the list's own
  // binding.
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
  auto list = device_.CreatePrimaryCommandList(0);
  // Here the primary list binds the pipeline itself, before the sets, whose places follow from its
  // layouts.
  list->BindComputePipeline(pipeline.get());
  list->BindUniformSet(values->GetSet(0), 0, 0);
  list->BindUniformSet(images->GetSet(0), 1, 0);
  list->Dispatch(2, 2, 1);
  device_.ExecuteCommandLists(list.get());
  std::vector<uint8_t> read(2 * 2 * 4);
  texture->Readback(read.data());
  for (size_t i = 0; i < read.size(); i += 4) {
    // The values 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
    EXPECT_NEAR(read[i], 51, 1);
    EXPECT_NEAR(read[i + 1], 102, 1);
    EXPECT_NEAR(read[i + 2], 153, 1);
  }
}

}  // namespace
}  // namespace mirova::opengl

// Draws and dispatches on the Direct3D 12 device with shaders of our own
// assembler, each picture compared with what numpy works out from the
// API's rules (draw_expected.py).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/render_device/dx12/tests/DX12TestDevice.h"
#include "common/render_device/dx12/tests/DX12TestShaders.h"
#include "testsupport/TestSupport.h"

namespace mirova::dx12 {
namespace {

using render_device::TextureFormat;
using render_device::UniformBindingKind;

// Side in pixels of the colour and depth targets, the viewport and the scene sent to the script.
// At 24 a picture is 576 pixels, so 2304 bytes are read back. The pixel indexing below takes rows
// as exactly this wide.
constexpr uint32_t kSize = 24;

// Uploaded as raw bytes with sizeof(DrawVertex), 32, as the stride. Pipeline() describes the same
// layout by hand, attributes at byte offsets 0 and 16, so a field added, moved or resized here has
// to be changed there too.
struct DrawVertex {
  std::array<float, 4> position;
  std::array<float, 4> colour;  // or a texture coordinate in its first two
};

// Numbers are written with the stream's default six significant digits, so 0.85f goes out as 0.85.
// An infinity or NaN would not be valid JSON.
std::string ListJson(const float* values, size_t count) {
  std::ostringstream text;
  text << "[";
  for (size_t i = 0; i < count; ++i) {
    text << (i ? ", " : "") << values[i];
  }
  text << "]";
  return text.str();
}

// The triangles of a list of vertices, three by three, for the expectation.
std::string TrianglesJson(const std::vector<DrawVertex>& vertices) {
  std::ostringstream text;
  // This is a bare member without braces around it. The tests add the braces themselves, which
  // lets them append further members such as "depth" or "texture" to the same draw.
  text << "\"triangles\": [";
  // Written as i + 2 < size rather than i < size - 2, which would wrap around for an empty list
  // because the sizes are unsigned. One or two vertices left over at the end are dropped.
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    text << (i ? ", " : "") << "[";
    for (size_t k = 0; k < 3; ++k) {
      const DrawVertex& vertex = vertices[i + k];
      text << (k ? ", " : "") << "{\"position\": " << ListJson(vertex.position.data(), 4)
           << ", \"colour\": " << ListJson(vertex.colour.data(), 4) << "}";
    }
    text << "]";
  }
  text << "]";
  return text.str();
}

// An axis-aligned quad as two triangles, colours at its four corners
// (left-bottom, right-bottom, left-top, right-top).
std::vector<DrawVertex> Quad(float left, float bottom, float right, float top, float z,
                             const std::array<std::array<float, 4>, 4>& colours) {
  const DrawVertex corners[4] = {{{left, bottom, z, 1}, colours[0]},
                                 {{right, bottom, z, 1}, colours[1]},
                                 {{left, top, z, 1}, colours[2]},
                                 {{right, top, z, 1}, colours[3]}};
  // Both triangles share the diagonal from right-bottom to left-top and wind the same way. The six
  // vertices suit a plain, unindexed draw.
  return {corners[0], corners[1], corners[2], corners[2], corners[1], corners[3]};
}

// A test builds a pipeline and a vertex buffer, opens a pass with BeginPass, records its draws and
// hands the list to ExpectPicture, which closes the pass, runs the list and compares target_ with
// the script's picture. The scene text is built from the same vertex and constant arrays as the
// GPU's data, so that both sides see one input. The fixture owns what the descriptors and the
// framebuffer take as raw pointers. Calling Pipeline or BeginPass again replaces those objects, so
// a loop has to finish with one round's picture before it starts the next.
class DX12DrawTest : public DX12DeviceTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp and before the test's body.
  DX12DrawTest() { capacities_.shaderVisible = 1024; }

  // The tests fill this by position: {nullptr, true, false} asks for blending, {nullptr, false,
  // true} for depth, and {&layouts} leaves both off. Reordering the two flags would swap them
  // without a compile error.
  struct PipelineOptions {
    const render_device::UniformLayoutDescList* layouts = nullptr;
    bool blend = false;
    bool depth = false;
  };

  // The device's own pipeline code, from blobs in files as its shader
  // libraries read them.
  std::unique_ptr<render_device::IGraphicsPipeline> Pipeline(const dxbc::ShaderAssembler& vertex,
                                                             const dxbc::ShaderAssembler& pixel,
                                                             const PipelineOptions& options) {
    render_device::ShaderLibraryDesc libraryDesc;
    libraryDesc.vertexBlobPath = BlobFile(vertex);
    libraryDesc.fragmentBlobPath = BlobFile(pixel);
    const auto library = device_->CreateShaderLibrary(libraryDesc);
    // The library is a local and ends with this call, while the program is kept in a member
    // because the descriptor below refers to it by raw pointer.
    program_ = library->CreateProgram({});
    render_device::GraphicsPipelineDesc desc;
    // Without layouts the descriptor still gets a pointer to a list, the fixture's empty one,
    // rather than null.
    desc.uniformLayouts = options.layouts != nullptr ? options.layouts : &noLayouts_;
    desc.program = program_.get();
    desc.vertexAttributes = {{0, 16, render_device::VertexSemantic::Position},
                             {16, 16, render_device::VertexSemantic::Texcoord}};
    // The test triangles don't share one winding. In the depth test red runs counter-clockwise and
    // blue clockwise (with y up), so culling either face would lose one of them.
    desc.cullMode = render_device::CullMode::None;
    desc.blendEnable = options.blend;
    // With these factors a result is source × alpha + target × (1 − alpha), and alpha itself goes
    // through the same sum: a source alpha of 0.5 over a target alpha of 1 leaves 0.5 × 0.5 + 1 ×
    // 0.5 = 0.75.
    desc.srcColorFactor = render_device::BlendFactor::SrcAlpha;
    desc.dstColorFactor = render_device::BlendFactor::OneMinusSrcAlpha;
    desc.srcAlphaFactor = render_device::BlendFactor::SrcAlpha;
    desc.dstAlphaFactor = render_device::BlendFactor::OneMinusSrcAlpha;
    desc.depthTestEnable = options.depth;
    desc.depthWriteEnable = options.depth;
    desc.colorAttachmentCount = 1;
    // Has to agree with the format of the target that BeginPass creates.
    desc.colorFormats[0] = TextureFormat::RGBA8;
    desc.sampleCount = 1;
    desc.name = u"Draw";
    return device_->CreateGraphicsPipeline(desc);
  }

  utils::mirova_ustring BlobFile(const dxbc::ShaderAssembler& shader) {
    const std::vector<uint8_t> bytes = shader.Assemble();
    // The counter gives each blob of a test its own name, so the vertex and pixel shaders of a
    // pipeline, or the pipelines of a loop, don't overwrite each other's files.
    const std::filesystem::path path = folder_ / ("shader" + std::to_string(++blobs_) + ".dxbc");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can't be used in a function that
    // returns a value. A failed write is recorded and the test goes on.
    EXPECT_TRUE(testing::WriteFile(path, std::string(bytes.begin(), bytes.end())));
    return utils::mirova_ustring(path.string());
  }

  // Without the last three arguments the buffer has no indices. indexSize is the size of one index
  // in bytes, 2 or 4 in these tests.
  std::unique_ptr<render_device::IVertexBuffer> Buffer(const std::vector<DrawVertex>& vertices,
                                                       const void* indices = nullptr, uint64_t indexCount = 0,
                                                       uint64_t indexSize = 0) {
    render_device::VertexBufferDesc desc;
    desc.vertexData = vertices.data();
    desc.vertexStride = sizeof(DrawVertex);
    desc.vertexCount = vertices.size();
    desc.indexData = indices;
    desc.indexCount = indexCount;
    desc.indexSize = indexSize;
    return device_->CreateVertexBuffer(desc);
  }

  // A list in a render pass on a fresh kSize × kSize target cleared to the
  // colour, with a depth buffer cleared to 1.
  std::unique_ptr<render_device::IPrimaryCommandList> BeginPass(const std::array<float, 4>& clear,
                                                                render_device::SignedRect scissor = {0, 0, kSize,
                                                                                                     kSize}) {
    render_device::TextureDesc colourDesc = TextureOf(TextureFormat::RGBA8, kSize, kSize);
    colourDesc.renderTarget = true;
    // Kept in a member because ExpectPicture, and the triangle test after it, read the texture
    // back once the list has run.
    target_ = device_->CreateTexture(colourDesc);
    render_device::TextureDesc depthDesc = TextureOf(TextureFormat::Depth32F, kSize, kSize);
    depthDesc.depthTarget = true;
    depthDesc.depthClearValue = 1.0f;
    depthTarget_ = device_->CreateTexture(depthDesc);
    framebuffer_ = device_->CreateFramebuffer(1);
    framebuffer_->SetColorAttachment(0, target_.get());
    framebuffer_->SetDepthAttachment(depthTarget_.get());
    render_device::RenderPassDesc pass;
    pass.framebuffer = framebuffer_.get();
    pass.colorAttachments[0].clear = true;
    pass.colorAttachments[0].clearColor = clear;
    pass.clearDepth = true;
    // The same value as the depth texture's own clear value. It is the far end of the viewport's
    // range, behind the tests' vertices, whose z lies between 0.2 and 0.8.
    pass.depthClearValue = 1.0f;
    // The viewport stays the full target whatever the scissor is, so a smaller scissor cuts the
    // picture off without scaling it.
    pass.viewport = {0, 0, kSize, kSize};
    pass.scissor = scissor;
    pass.maxDepth = 1.0f;
    auto list = NewList();
    list->BeginRenderPass(pass);
    return list;
  }

  // Ends the pass and the list, runs it and compares the target with
  // numpy's picture of the scene (draws: the JSON objects of the draws),
  // each channel within the tolerance, pixels on an edge aside.
  void ExpectPicture(render_device::IPrimaryCommandList& list, const std::array<float, 4>& clear,
                     const std::vector<std::string>& draws, int tolerance) {
    // BeginPass returned the list with its pass still open, so it has to be closed here before the
    // list runs.
    list.EndRenderPass();
    Run(list);
    const std::vector<uint8_t> actual = ReadBack(*target_, size_t{kSize} * kSize * 4);
    std::ostringstream scene;
    scene << "{\"width\": " << kSize << ", \"height\": " << kSize << ", \"clear\": " << ListJson(clear.data(), 4)
          << ", \"draws\": [";
    for (size_t i = 0; i < draws.size(); ++i) {
      scene << (i ? ", " : "") << draws[i];
    }
    scene << "]}";
    const std::vector<int> expected = Expectation(scene.str());
    // The script returns five numbers per pixel: first 576 × 4 = 2304 channel values, then 576
    // edge flags, 2880 in all. Expectation gives an empty list when Python fails, and this stops
    // before the loop would index into it. The ASSERT leaves just this function, not the calling
    // test.
    ASSERT_EQ(expected.size(), size_t{kSize} * kSize * 5) << "python3 with numpy did not run";
    size_t wrong = 0;
    size_t sure = 0;
    std::ostringstream first;
    for (size_t pixel = 0; pixel < size_t{kSize} * kSize; ++pixel) {
      // The flag of a pixel lies behind all the channel values, at 2304 + pixel. A non-zero flag
      // marks a pixel on an edge, which is left out of the comparison.
      if (expected[size_t{kSize} * kSize * 4 + pixel] != 0) {
        continue;
      }
      ++sure;
      for (size_t channel = 0; channel < 4; ++channel) {
        const int want = expected[pixel * 4 + channel];
        const int got = actual[pixel * 4 + channel];
        if (std::abs(want - got) > tolerance) {
          // All mismatches are counted, by channel, so one pixel can add up to four. The message
          // describes just the first five to stay readable.
          if (wrong++ < 5) {
            first << " (" << pixel % kSize << ", " << pixel / kSize << ")[" << channel << "] " << got << " for "
                  << want;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0u) << first.str();
    // At least 289 of the 576 pixels must have been compared. Otherwise a picture flagged almost
    // wholly as edges would pass without having tested anything.
    EXPECT_GT(sure, size_t{kSize} * kSize / 2);  // the edges leave most pixels to compare
  }

  // Returns an empty list if the script could not be run, which callers have to tell from a
  // picture by its size.
  static std::vector<int> Expectation(const std::string& scene) {
    // The run name makes the script behave as if started from the command line, so that code under
    // its __main__ check runs.
    const auto output = testing::RunPython(
        "import runpy\nrunpy.run_path('" + ScriptFolder() + "/draw_expected.py', run_name='__main__')\n", scene);
    std::vector<int> values;
    if (output) {
      std::istringstream stream(*output);
      // Read as doubles so that a value printed as 255.0 is accepted too, then cut to an integer
      // towards zero. Reading stops at the first word that is not a number.
      for (double value = 0; stream >> value;) {
        values.push_back(static_cast<int>(value));
      }
    }
    return values;
  }

  // The environment variable names the root of the source tree and wins when set. Otherwise the
  // folder comes from the path this source was compiled under, which works while the sources are
  // still there.
  static std::string ScriptFolder() {
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    return source ? std::string(source) + "/common/render_device/dx12/tests"
                  : std::filesystem::path(__FILE__).parent_path().string();
  }

  testing::TempDir folder_;
  int blobs_ = 0;
  const render_device::UniformLayoutDescList noLayouts_;
  // From here on the order matters at destruction, which runs backwards: the framebuffer goes
  // before the two textures it was given as raw pointers.
  std::unique_ptr<render_device::IShaderProgram> program_;
  std::unique_ptr<render_device::ITexture> target_;
  std::unique_ptr<render_device::ITexture> depthTarget_;
  std::unique_ptr<render_device::IFramebuffer> framebuffer_;
};

// Tests pass the clear colour twice, to BeginPass for the GPU and to ExpectPicture for the script,
// and the two have to be the same.
constexpr std::array<float, 4> kBlack = {0, 0, 0, 1};

TEST_F(DX12DrawTest, ADrawnTriangleCoversTheCentreWithItsColoursInterpolated) {
  const auto pipeline = Pipeline(PassThroughVertexShader(), VertexColourPixelShader(), {});
  EXPECT_EQ(pipeline->GetName(), u"Draw");
  const std::vector<DrawVertex> triangle = {{{-0.9f, -0.8f, 0.5f, 1}, {1, 0, 0, 1}},
                                            {{0.85f, -0.7f, 0.5f, 1}, {0, 1, 0, 1}},
                                            {{-0.2f, 0.9f, 0.5f, 1}, {0, 0, 1, 1}}};
  const auto buffer = Buffer(triangle);
  const auto list = BeginPass(kBlack);
  list->BindGraphicsPipeline(pipeline.get());
  list->BindVertexBuffer(buffer.get());
  list->Draw(3, 0, 1);
  ExpectPicture(*list, kBlack, {"{" + TrianglesJson(triangle) + "}"}, 1);
  // The centre is covered, by a mix of all three colours.
  const std::vector<uint8_t> texels = ReadBack(*target_, size_t{kSize} * kSize * 4);
  // Pixel (12, 12): (12 × 24 + 12) × 4 = byte 1200, where its red channel starts.
  const uint8_t* centre = &texels[(kSize / 2 * kSize + kSize / 2) * 4];
  EXPECT_GT(centre[0], 0);
  EXPECT_GT(centre[1], 0);
  EXPECT_GT(centre[2], 0);
}

TEST_F(DX12DrawTest, AnIndexedQuadDrawsWithSixteenAndThirtyTwoBitIndices) {
  const auto pipeline = Pipeline(PassThroughVertexShader(), VertexColourPixelShader(), {});
  const DrawVertex unused = {{0, 0, 0.5f, 1}, {1, 1, 1, 1}};
  const std::vector<DrawVertex> vertices = {unused,
                                            unused,
                                            {{-0.7f, -0.6f, 0.5f, 1}, {1, 0, 0, 1}},
                                            {{0.6f, -0.6f, 0.5f, 1}, {0, 1, 0, 1}},
                                            {{-0.7f, 0.8f, 0.5f, 1}, {0, 0, 1, 1}},
                                            {{0.6f, 0.8f, 0.5f, 1}, {1, 1, 0, 1}}};
  // Three indices before the quad's six are skipped; the vertex offset of 2
  // skips the unused vertices.
  const uint32_t indices[9] = {3, 3, 3, 0, 1, 2, 2, 1, 3};
  std::vector<DrawVertex> expanded;
  for (size_t i = 3; i < 9; ++i) {
    // Does by hand what the indexed draw should do: index 0 plus the offset of 2 gives vertex 2,
    // the red corner. The script needs no notion of indices this way.
    expanded.push_back(vertices[indices[i] + 2]);
  }
  for (const uint64_t indexSize : {uint64_t{2}, uint64_t{4}}) {
    SCOPED_TRACE(indexSize);
    std::vector<uint8_t> indexBytes(9 * indexSize);
    for (size_t i = 0; i < 9; ++i) {
      if (indexSize == 2) {
        // Narrowing loses nothing, as the largest index is 3.
        const auto index = static_cast<uint16_t>(indices[i]);
        std::memcpy(&indexBytes[i * 2], &index, 2);
      } else {
        std::memcpy(&indexBytes[i * 4], &indices[i], 4);
      }
    }
    const auto buffer = Buffer(vertices, indexBytes.data(), 9, indexSize);
    const auto list = BeginPass(kBlack);
    list->BindGraphicsPipeline(pipeline.get());
    list->BindVertexBuffer(buffer.get());
    list->DrawIndexed(6, 3, 2, 1);
    ExpectPicture(*list, kBlack, {"{" + TrianglesJson(expanded) + "}"}, 1);
  }
}

TEST_F(DX12DrawTest, InstancesAreOffsetByAConstantBuffer) {
  // Rows of a matrix that halves x and y and moves them left and down,
  // then the offset of each further instance.
  const float constants[20] = {0.5f, 0, 0, -0.55f, 0, 0.5f, 0, -0.3f, 0, 0, 1, 0, 0, 0, 0, 1, 0.6f, 0.25f, 0, 0};
  const std::vector<DrawVertex> triangle = {{{-0.8f, -0.9f, 0.5f, 1}, {1, 0, 0, 1}},
                                            {{0.7f, -0.8f, 0.5f, 1}, {0, 1, 0, 1}},
                                            {{-0.3f, 0.9f, 0.5f, 1}, {0, 0, 1, 1}}};
  const std::string draw = "{" + TrianglesJson(triangle) + ", \"instances\": 3, \"matrix\": [" +
                           ListJson(constants, 4) + ", " + ListJson(constants + 4, 4) + ", " +
                           ListJson(constants + 8, 4) + ", " + ListJson(constants + 12, 4) +
                           "], \"step\": " + ListJson(constants + 16, 4) + "}";
  const auto buffer = Buffer(triangle);

  render_device::UniformLayoutDesc layout;
  layout.bindings.resize(1);
  layout.bindings[0].size = sizeof constants;
  // The fields follow the array's order: 64 bytes of matrix, then 16 of step, which add up to the
  // binding's size.
  layout.bindings[0].fields = {{"transform", render_device::UniformFieldType::Mat4},
                               {"step", render_device::UniformFieldType::Vec4}};
  for (const bool rootConstants : {false, true}) {
    SCOPED_TRACE(rootConstants ? "root constants" : "a uniform set");
    layout.updateRate = rootConstants ? render_device::UniformUpdateRate::UniquePerDraw
                                      : render_device::UniformUpdateRate::Static;
    // Built inside the loop, after the update rate is set, so that the pipeline sees the same rate
    // as the uniform set or the root constants used with it.
    const render_device::UniformLayoutDescList layouts = {layout};
    const auto pipeline = Pipeline(InstancedVertexShader(), VertexColourPixelShader(), {&layouts});
    const auto sets = device_->CreateUniformSetAllocation(layout, 1);
    render_device::IUniformBuffer* uniforms = sets->GetSet(0)->GetUniformBuffer(0);
    std::memcpy(uniforms->Map(), constants, sizeof constants);
    uniforms->Unmap();
    const auto list = BeginPass(kBlack);
    list->BindGraphicsPipeline(pipeline.get());
    if (rootConstants) {
      // 80 bytes fit lavapipe's 128 bytes of push constants, though the
      // renderer's per-draw record does not (uniformValues stays false).
      list->SetUniformValues(layout, 0, constants);
    } else {
      list->BindUniformSet(sets->GetSet(0), 0, 0);
    }
    list->BindVertexBuffer(buffer.get());
    list->Draw(3, 0, 3);
    ExpectPicture(*list, kBlack, {draw}, 1);
  }
}

TEST_F(DX12DrawTest, TheDepthTestKeepsTheNearerOfTwoTriangles) {
  const auto pipeline = Pipeline(PassThroughVertexShader(), VertexColourPixelShader(), {nullptr, false, true});
  // Crossing in depth: each is nearer over part of the other.
  const std::vector<DrawVertex> red = {{{-0.9f, -0.8f, 0.2f, 1}, {1, 0, 0, 1}},
                                       {{0.8f, -0.9f, 0.8f, 1}, {1, 0, 0, 1}},
                                       {{-0.1f, 0.9f, 0.5f, 1}, {1, 0, 0, 1}}};
  const std::vector<DrawVertex> blue = {{{-0.8f, 0.7f, 0.3f, 1}, {0, 0, 1, 1}},
                                        {{0.9f, 0.8f, 0.35f, 1}, {0, 0, 1, 1}},
                                        {{0.1f, -0.9f, 0.6f, 1}, {0, 0, 1, 1}}};
  for (const bool redFirst : {true, false}) {
    SCOPED_TRACE(redFirst ? "red first" : "blue first");
    const std::vector<DrawVertex>& first = redFirst ? red : blue;
    const std::vector<DrawVertex>& second = redFirst ? blue : red;
    std::vector<DrawVertex> both = first;
    both.insert(both.end(), second.begin(), second.end());
    const auto buffer = Buffer(both);
    const auto list = BeginPass(kBlack);
    list->BindGraphicsPipeline(pipeline.get());
    list->BindVertexBuffer(buffer.get());
    list->Draw(3, 0, 1);
    // Both triangles share one buffer, so the second draw starts at vertex 3.
    list->Draw(3, 3, 1);
    ExpectPicture(*list, kBlack,
                  {"{" + TrianglesJson(first) + ", \"depth\": true}", "{" + TrianglesJson(second) + ", \"depth\": true}"},
                  1);
  }
}

TEST_F(DX12DrawTest, TwoHalfTransparentQuadsBlendOverTheClearColour) {
  const auto pipeline = Pipeline(PassThroughVertexShader(), VertexColourPixelShader(), {nullptr, true, false});
  // Orange over this gives (0.6, 0.45, 0.3, 0.75). Where the quads overlap, teal over that gives
  // (0.3, 0.6, 0.4, 0.625). The opposite order would give other colours, so the overlap also
  // checks the order of blending.
  const std::array<float, 4> clear = {0.2f, 0.4f, 0.6f, 1.0f};
  const std::array<float, 4> orange = {1, 0.5f, 0, 0.5f};
  const std::array<float, 4> teal = {0, 0.75f, 0.5f, 0.5f};
  std::vector<DrawVertex> quads = Quad(-0.8f, -0.7f, 0.3f, 0.45f, 0.5f, {orange, orange, orange, orange});
  const std::vector<DrawVertex> second = Quad(-0.3f, -0.2f, 0.75f, 0.85f, 0.5f, {teal, teal, teal, teal});
  // Copied before the second quad is appended, so that it holds just the first six vertices for
  // the expectation.
  const std::vector<DrawVertex> first = quads;
  quads.insert(quads.end(), second.begin(), second.end());
  const auto buffer = Buffer(quads);
  const auto list = BeginPass(clear);
  list->BindGraphicsPipeline(pipeline.get());
  list->BindVertexBuffer(buffer.get());
  // One draw of both quads, though the scene lists two: within a draw, Direct3D blends triangles
  // in the order of their vertices, so the result has to be the same.
  list->Draw(12, 0, 1);
  ExpectPicture(*list, clear,
                {"{" + TrianglesJson(first) + ", \"blend\": true}", "{" + TrianglesJson(second) + ", \"blend\": true}"},
                1);
}

TEST_F(DX12DrawTest, TheScissorClipsADrawToItsRectangle) {
  // In eighths of a byte's precision or finer these are 63.75, 153 and 191.25 out of 255, none
  // near a half, so they round clearly to 64, 153 and 191 and the comparison can use a tolerance
  // of 0.
  const std::array<float, 4> colour = {0.25f, 0.6f, 0.75f, 1.0f};
  const auto pipeline =
      Pipeline(PassThroughVertexShader(), ConstantColourPixelShader(colour[0], colour[1], colour[2], colour[3]), {});
  // One triangle reaching out to 3 covers the whole clip square, so the scissor alone shapes the
  // picture. The vertex colours go unused, as the pixel shader outputs a constant.
  const std::vector<DrawVertex> cover = {{{-1, -1, 0.5f, 1}, {0, 0, 0, 1}},
                                         {{3, -1, 0.5f, 1}, {0, 0, 0, 1}},
                                         {{-1, 3, 0.5f, 1}, {0, 0, 0, 1}}};
  const auto buffer = Buffer(cover);
  // The same four numbers are written out again in the scene below and have to change together
  // with these.
  const render_device::SignedRect scissor = {5, 3, 11, 14};
  const auto list = BeginPass(kBlack, scissor);
  list->BindGraphicsPipeline(pipeline.get());
  list->BindVertexBuffer(buffer.get());
  list->Draw(3, 0, 1);
  ExpectPicture(*list, kBlack,
                {"{" + TrianglesJson(cover) + ", \"constant\": " + ListJson(colour.data(), 4) +
                 ", \"scissor\": [5, 3, 11, 14]}"},
                0);
}

TEST_F(DX12DrawTest, ATexturedQuadSamplesATwoByTwoTexture) {
  render_device::UniformLayoutDesc layout;
  layout.bindings.resize(1);
  layout.bindings[0].kind = UniformBindingKind::Sampler;
  layout.bindings[0].flags = render_device::kSamplerFlagClamp;
  const render_device::UniformLayoutDescList layouts = {layout};
  const auto pipeline = Pipeline(PassThroughVertexShader(), TexturedPixelShader(), {&layouts});
  // Red and green in the first row, blue and white in the second. Blending is off in this
  // pipeline, so the white texel's alpha of 128 reaches the target instead of mixing with the
  // clear colour.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  const auto texture = device_->CreateTexture(TextureOf(TextureFormat::RGBA8, 2, 2));
  texture->Upload(texels, 0);
  const auto sets = device_->CreateUniformSetAllocation(layout, 1);
  sets->GetSet(0)->GetSampler(0)->SetBinding({texture.get(), 0});
  // Texture coordinates reach a little past the texture on every side, where
  // the sampler clamps; the top of the quad samples the texture's first row.
  const std::vector<DrawVertex> quad =
      Quad(-0.75f, -0.8f, 0.7f, 0.65f, 0.5f, {{{-0.2f, 1.3f, 0, 0}, {1.1f, 1.3f, 0, 0}, {-0.2f, -0.1f, 0, 0},
                                              {1.1f, -0.1f, 0, 0}}});
  const auto buffer = Buffer(quad);
  const auto list = BeginPass(kBlack);
  list->BindGraphicsPipeline(pipeline.get());
  list->BindUniformSet(sets->GetSet(0), 0, 0);
  list->BindVertexBuffer(buffer.get());
  list->Draw(6, 0, 1);
  std::string textureJson = "{\"width\": 2, \"height\": 2, \"clamp\": true, \"texels\": [";
  for (size_t i = 0; i < 16; ++i) {
    textureJson += (i ? ", " : "") + std::to_string(texels[i]);
  }
  textureJson += "]}";
  ExpectPicture(*list, kBlack, {"{" + TrianglesJson(quad) + ", \"texture\": " + textureJson + "}"}, 2);
}

TEST_F(DX12DrawTest, ADispatchWritesAKnownPattern) {
  // Width and height differ so that swapped axes would show up in the pattern.
  constexpr uint32_t kWidth = 16;
  constexpr uint32_t kHeight = 8;
  render_device::ShaderLibraryDesc libraryDesc;
  libraryDesc.computeBlobPath = BlobFile(PatternComputeShader());
  const auto library = device_->CreateShaderLibrary(libraryDesc);
  const auto program = library->CreateProgram({});
  render_device::UniformLayoutDesc layout;
  layout.bindings.resize(1);
  layout.bindings[0].kind = UniformBindingKind::ReadWriteTexture;
  layout.visibility = render_device::kUniformVisibilityCompute;
  const render_device::UniformLayoutDescList layouts = {layout};
  render_device::ComputePipelineDesc desc;
  desc.uniformLayouts = &layouts;
  desc.program = program.get();
  desc.name = u"Pattern";
  const auto pipeline = device_->CreateComputePipeline(desc);
  EXPECT_EQ(pipeline->GetName(), u"Pattern");

  render_device::TextureDesc textureDesc = TextureOf(TextureFormat::RGBA32F, kWidth, kHeight);
  // The shader writes to this texture through a read-write binding, which Direct3D 12 allows just
  // for resources created for unordered access.
  textureDesc.storage = true;
  const auto image = device_->CreateTexture(textureDesc);
  const auto sets = device_->CreateUniformSetAllocation(layout, 1);
  sets->GetSet(0)->SetTexture(0, image.get());
  const auto list = NewList();
  list->BindComputePipeline(pipeline.get());
  list->BindUniformSet(sets->GetSet(0), 0, 0);
  // 16 × 8 texels in groups of 4 × 4 make 4 × 2 groups. The divisions round down, so a size that
  // is no multiple of 4 would leave texels at the border unwritten.
  list->Dispatch(kWidth / 4, kHeight / 4, 1);
  Run(*list);

  const std::vector<uint8_t> bytes = ReadBack(*image, size_t{kWidth} * kHeight * 16);
  std::vector<float> actual(size_t{kWidth} * kHeight * 4);
  std::memcpy(actual.data(), bytes.data(), bytes.size());
  const auto output = testing::RunPython(
      "import runpy\nrunpy.run_path('" + ScriptFolder() + "/draw_expected.py', run_name='__main__')\n",
      "{\"pattern\": [" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "]}");
  ASSERT_TRUE(output) << "python3 with numpy did not run";
  std::vector<float> expected;
  std::istringstream stream(*output);
  for (float value = 0; stream >> value;) {
    expected.push_back(value);
  }
  // Compared exactly and including the length. The pattern's values therefore have to survive
  // being printed as text and read back as floats.
  EXPECT_EQ(actual, expected);
}

// vkd3d 1.2 records bundles but does not replay them (its ExecuteBundle
// does nothing): the device reports secondary lists unsupported, and a
// bundle replayed all the same leaves the target as it was.
TEST_F(DX12DrawTest, BundlesAreReportedUnsupported) {
  EXPECT_FALSE(device_->GetCapabilities()->secondaryCommandLists);
  const auto pipeline = Pipeline(PassThroughVertexShader(), ConstantColourPixelShader(1, 0, 0, 1), {});
  const std::vector<DrawVertex> cover = {{{-1, -1, 0.5f, 1}, {0, 0, 0, 1}},
                                         {{3, -1, 0.5f, 1}, {0, 0, 0, 1}},
                                         {{-1, 3, 0.5f, 1}, {0, 0, 0, 1}}};
  const auto buffer = Buffer(cover);
  const auto bundle = device_->CreateSecondaryCommandList(pipeline.get(), device_->GetCurrentFrameIndex());
  ASSERT_NE(bundle, nullptr);
  bundle->BindVertexBuffer(buffer.get());
  bundle->Draw(3, 0, 1);
  // Direct3D 12 wants a bundle closed before a list executes it.
  bundle->End();
  const auto list = BeginPass(kBlack);
  list->ExecuteSecondary(bundle.get());
  // With no draws in the scene the expected picture is the plain clear colour. If bundles were
  // replayed, the red triangle would fill the target and this would fail.
  ExpectPicture(*list, kBlack, {}, 0);
}

}  // namespace
}  // namespace mirova::dx12

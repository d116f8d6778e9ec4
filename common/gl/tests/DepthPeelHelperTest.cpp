// Depth peeling on Mesa's llvmpipe: three overlapping transparent quads and
// an opaque one between the second and the third, composited for several
// layer counts against numpy's back-to-front blend; coplanar surfaces, the
// layer dumps, and a release that leaves the helper ready to start again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/depth_peel_helper.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/solid_color_shader.h"
#include "common/gl/tests/OffScreenDrawingTest.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using namespace testing;

// The extents and z are clip-space coordinates; with the default depth range z becomes the window
// depth (z + 1) / 2.
struct Quad {
  float x0, x1, y0, y1, z;
  std::array<float, 4> color;
};

// Draws its quads, in the order given, with the face program.
class QuadsPeelHelper : public OITSimpleDepthPeelHelper {
 public:
  // Called back by the helper during RenderLayers, once for each layer as the first test checks.
  // The program has to be applied before UploadUniforms, since uniforms go to the program in use.
  // The quads are deliberately not sorted: finding the depth order is the helper's work.
  void DrawTransparentGeometry(GLStateCache& stateCache, FaceShaderProgram& faceProgram,
                               SaawShaderProgram& /*lineProgram*/) override {
    ++draws;
    stateCache.SetShaderProgram(&faceProgram);
    stateCache.Apply();
    for (const Quad& q : quads) {
      QuadVertexAttribHelper quad(q.x0, q.x1, q.y0, q.y1, q.z);
      quad.Build();
      // Sets a constant value for attribute 1, which every vertex of the quad then shares as its
      // colour.
      glVertexAttrib4fv(1, q.color.data());
      faceProgram.UploadUniforms();
      quad.DrawAll();
    }
  }

  std::vector<Quad> quads;
  // Grows over the whole test, so passes are counted as a difference.
  int draws = 0;
};

// Transparent quads drawn far, near, middle; the opaque one covers the
// upper half between the middle and the far quad.
const std::vector<Quad> kTransparent = {
    {0.0f, 0.9f, -0.5f, 0.9f, 0.62f, {0, 0, 1, 0.8f}},
    {-0.8f, 0.2f, -0.9f, 0.9f, -0.5f, {1, 0, 0, 0.4f}},
    {-0.4f, 0.6f, -0.9f, 0.5f, 0.0f, {0, 1, 0, 0.6f}},
};
// Its window depth is 0.65, behind the quads at z -0.5 and 0.0 (0.25 and 0.5) and in front of the
// one at 0.62 (0.81), which it therefore hides where y is above 0.
const Quad kOpaque = {-1, 1, 0, 1, 0.3f, {1, 1, 0, 1}};

// The numpy model of the scene: per pixel the surfaces, the opaque depth
// and the frame's colour.
constexpr const char* kScenePython = R"(
import numpy
W, H = 64, 48
transparent = [(0.0, 0.9, -0.5, 0.9, 0.62, (0, 0, 1, 0.8)), (-0.8, 0.2, -0.9, 0.9, -0.5, (1, 0, 0, 0.4)),
               (-0.4, 0.6, -0.9, 0.5, 0.0, (0, 1, 0, 0.6))]
def q(v):
    return numpy.rint(numpy.array(v) * 255) / 255
def depth(z):
    return numpy.float32((numpy.float32(z) + numpy.float32(1)) / numpy.float32(2))
def pixel(column, row):
    x, y = (column + 0.5) / (W / 2) - 1, (H - 1 - row + 0.5) / (H / 2) - 1
    surfaces = sorted((depth(t[4]), q(t[5])) for t in transparent if t[0] < x < t[1] and t[2] < y < t[3])
    opaque = y > 0
    return surfaces, (depth(0.3) if opaque else 1.0), (q([1, 1, 0, 1]) if opaque else q([0.2, 0.2, 0.2, 1]))
def composite(layers):
    out = []
    for row in range(H):
        for column in range(W):
            surfaces, opaque_depth, frame = pixel(column, row)
            for d, c in reversed(surfaces[:layers]):
                if d < opaque_depth:
                    a = c[3]
                    frame = q(numpy.append(c[:3] * a + frame[:3] * (1 - a), a * a + frame[3] * (1 - a)))
            out.append(frame)
    return numpy.array(out)
)";

// Renders an opaque scene through solid_ and peels the transparent quads of helper_ over it, then
// compares the frame with expected pixels. The base fixture has to be set up first and torn down
// last, because both members work with its context.
class DepthPeelHelperTest : public testing::OffScreenDrawingTest {
 protected:
  void SetUp() override {
    testing::OffScreenDrawingTest::SetUp();
    // A skip or a fatal failure in the base returns only from the base's SetUp, so it has to be
    // checked here before any GL work.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(solid_.Compile()) << solid_.GetInfoLog();
    // Alpha is blended with the same factors as colour, which makes the result a * a + dst * (1 -
    // a), the formula in the numpy model: 0.4 over an opaque pixel gives 0.16 + 0.6 = 0.76.
    StateCache().SetBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there may be no context to release anything
    // in.
    if (context_) {
      helper_.ReleaseResources();
      // Takes solid_ out of the state cache while the context still exists.
      StateCache().SetShaderProgram(nullptr);
      StateCache().Apply();
    }
    testing::OffScreenDrawingTest::TearDown();
  }

  // The opaque scene: the frame cleared, the opaque quad drawn with depth.
  void DrawOpaque() {
    StateCache().SetShaderProgram(&solid_);
    StateCache().SetDepthTestEnabled(true);
    // glClear leaves the depth buffer alone while the depth mask is off, so the mask is set and
    // applied before the clear.
    StateCache().SetDepthMask(true);
    StateCache().SetBlendEnabled(false);
    // 51 / 255 is 0.2, the background of the numpy model.
    StateCache().SetClearColor(utils::CColor(51, 51, 51, 255));
    StateCache().Apply();
    GLStateCache::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    solid_.color.Set(kOpaque.color.data());
    solid_.UploadUniforms();
    QuadVertexAttribHelper quad(kOpaque.x0, kOpaque.x1, kOpaque.y0, kOpaque.y1, kOpaque.z);
    quad.Build();
    quad.DrawAll();
  }

  // The opaque scene comes first, since the layers are composited over its colour and hidden by
  // its depth.
  void Render(int layerCount) {
    DrawOpaque();
    helper_.RenderLayers(*context_->GetDrawingHelper(), kWidth, kHeight, layerCount);
  }

  // Takes four values per pixel from 0 to 255, rows from the top as the model lists them. A
  // difference of 1 is tolerated for rounding in the blend.
  void ExpectFrame(const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(expected.size(), static_cast<size_t>(kWidth * kHeight * 4)) << what;
    const std::unique_ptr<imageutils::ImageRep> image = ReadFrame();
    int wrong = 0;
    for (int row = 0; row < kHeight; ++row) {
      for (int column = 0; column < kWidth; ++column) {
        const std::array<int, 4> got = Pixel(*image, column, row);
        for (int i = 0; i < 4; ++i) {
          const double want = expected[static_cast<size_t>((row * kWidth + column) * 4 + i)];
          // The count rises only for a channel that is off, and no more than five are reported per
          // frame.
          if (std::abs(got[i] - want) > 1 && ++wrong <= 5) {
            ADD_FAILURE() << what << ": pixel " << column << "," << row << " channel " << i << ": " << got[i]
                          << " vs " << want;
          }
        }
      }
    }
  }

  SolidColorShader solid_;
  QuadsPeelHelper helper_;
};

// With one layer only the nearest surface at each pixel is blended, and each further layer adds
// the next one behind. Five layers exceed the three quads, so the surplus ones must leave the
// frame unchanged.
TEST_F(DepthPeelHelperTest, TheCompositeIsNumpysBackToFrontBlendForEachLayerCount) {
  helper_.quads = kTransparent;
  const std::vector<int> counts = {1, 2, 3, 5};
  std::ostringstream script;
  // Prints one line per layer count; the tuple has to list the same numbers in the same order as
  // counts, because the loop below pairs them by position.
  script << kScenePython << "for n in (1, 2, 3, 5):\n"
         << "    print(' '.join(str(int(v)) for v in numpy.rint(composite(n) * 255).flatten()))\n";
  const auto output = mirova::testing::RunPython(script.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (const int count : counts) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const int drawsBefore = helper_.draws;
    // The same size each time: only the count changes, and the layers with it.
    Render(count);
    EXPECT_EQ(helper_.layers.size(), static_cast<size_t>(count));
    EXPECT_EQ(helper_.draws - drawsBefore, count);
    ExpectFrame(Numbers(line), "layers " + std::to_string(count));
    EXPECT_EQ(StateCache().GetShaderProgram(), &solid_) << "the caller's program is given back";
    // The cached binding is compared with what GL reports, so a framebuffer bound behind the
    // cache's back would show.
    EXPECT_EQ(GLStateCache::GetFramebufferBinding(), static_cast<uint32_t>(Integer(GL_DRAW_FRAMEBUFFER_BINDING)));
  }
  EXPECT_TRUE(helper_.shadersReady);

  // Released, the helper compiles and sizes itself again on the next frame.
  helper_.ReleaseResources();
  EXPECT_EQ(helper_.width, 0);
  EXPECT_TRUE(helper_.layers.empty());
  Render(3);
  std::string line;
  // Replacing the text does not reset the stream's error flags, so they are cleared as well.
  lines.clear();
  lines.str(*output);
  // The third line belongs to n = 3, the count just rendered.
  for (int i = 0; i < 3; ++i) std::getline(lines, line);
  ExpectFrame(Numbers(line), "after release");
}

// Both quads cover the frame at the same depth, so the second pass finds nothing behind the first.
// Only the red quad, drawn first, reaches the frame.
TEST_F(DepthPeelHelperTest, CoplanarQuadsPeelIntoOneLayer) {
  helper_.quads = {{-1, 1, -1, 1, 0, {1, 0, 0, 0.4f}}, {-1, 1, -1, 1, 0, {0, 1, 0, 0.6f}}};
  Render(2);
  const std::unique_ptr<imageutils::ImageRep> frame = ReadFrame();
  // The first one drawn holds layer 0, on opaque yellow and on the background.
  EXPECT_EQ(Pixel(*frame, 30, 5), (std::array<int, 4>{255, 153, 0, 194}));
  // Red at alpha 0.4 over the 0.2 background: 0.4 + 0.6 * 0.2 = 0.52 gives 133, the other channels
  // 0.12 give 31, and alpha 0.76 gives 194.
  EXPECT_EQ(Pixel(*frame, 30, 40), (std::array<int, 4>{133, 31, 31, 194}));
  // Reading the layer changes the framebuffer binding, so the current one is kept and put back
  // afterwards.
  const uint32_t frameBuffer = GLStateCache::GetFramebufferBinding();
  helper_.layers[1]->Bind();
  const std::unique_ptr<imageutils::ImageRep> second(helper_.layers[1]->ReadImage());
  GLStateCache::BindFramebuffer(frameBuffer);
  int64_t opaque = 0, transparent = 0, partial = 0;
  second->CountAlphaClasses(opaque, transparent, partial);
  EXPECT_EQ(transparent, kWidth * kHeight) << "nothing is left for the second layer";
}

// Checks the layer files by name and by pixel, then the separate dump of the opaque depth.
TEST_F(DepthPeelHelperTest, DumpsWriteTheNamedImagesWithDepthAsTruncatedGrey) {
  mirova::testing::TempDir folder;
  helper_.quads = kTransparent;
  helper_.dumpLayers = true;
  helper_.dumpFolder = utils::mirova_ustring(folder.path().string());
  Render(3);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Layer0_color.png", "Layer0_depth.png", "Layer1_color.png",
                                          "Layer1_depth.png", "Layer2_color.png", "Layer2_depth.png"}));

  std::ostringstream script;
  // Surfaces behind the opaque quad are expected in the layers too, as only composite drops them.
  // Where a pixel has fewer surfaces than the layer number, the model expects depth 1.0 and white
  // with alpha 0.
  script << kScenePython << R"(
import sys
from PIL import Image
folder = sys.argv[1] if len(sys.argv) > 1 else input()
wrong = []
for layer in range(3):
    depth_image = numpy.asarray(Image.open(f'{folder}/Layer{layer}_depth.png'))
    color_image = numpy.asarray(Image.open(f'{folder}/Layer{layer}_color.png').convert('RGBA'))
    bad_depth = bad_color = 0
    for row in range(H):
        for column in range(W):
            surfaces = pixel(column, row)[0]
            d, c = surfaces[layer] if layer < len(surfaces) else (numpy.float32(1.0), q([1, 1, 1, 0]))
            bad_depth += int(depth_image[row, column]) != int(numpy.float32(d) * numpy.float32(255))
            bad_color += numpy.any(numpy.abs(color_image[row, column] - numpy.rint(c * 255)) > 1)
    wrong += [bad_depth, bad_color]
print(depth_image.shape, depth_image.dtype, ' '.join(str(v) for v in wrong))
)";
  // The folder is handed over as a line of input, which the script reads when it gets no argument.
  const auto output = mirova::testing::RunPython(script.str(), folder.path().string() + "\n");
  ASSERT_TRUE(output.has_value());
  // The shape is height by width; the six zeros are the wrong depth and colour pixels of each of
  // the three layers.
  EXPECT_EQ(*output, "(48, 64) uint8 0 0 0 0 0 0\n");

  // The opaque depth goes into the caller's texture, and to a dump as well.
  DrawOpaque();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  helper_.CaptureOpaqueDepth(texture);
  // The capture must not leave the caller's texture bound.
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  std::vector<float> depth(static_cast<size_t>(kWidth * kHeight));
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  // glGetTexImage returns the bottom row first, so the first value is the lower left pixel and the
  // last the upper right.
  EXPECT_NEAR(depth[0], 1.0f, 1e-6f) << "lower left: background";
  EXPECT_NEAR(depth.back(), 0.65f, 1e-6f) << "upper right: the opaque quad";
  imageutils::ImageRep dump;
  ASSERT_TRUE(dump.LoadFromFile(utils::mirova_ustring((folder / "opaque_depth.png").string())));
  // The image file runs from the top instead, so row 0 lies on the opaque quad: 0.65 * 255 =
  // 165.75, truncated to 165.
  EXPECT_EQ(dump.GetPixelColor(0, 0).GetRed(), 165);
  EXPECT_EQ(dump.GetPixelColor(0, kHeight - 1).GetRed(), 255);
}

}  // namespace
}  // namespace mirova::gl

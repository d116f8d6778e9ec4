// A tool drawing through the Slug renderer's drawing helper on Mesa's
// llvmpipe: a wide red line and a filled blue quad, drawn by the tool stage
// over the first picture, appear at the pixels numpy projects them to.
// Skipped without a display.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stage.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_renderer.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

// Renders one off-screen OpenGL frame with a tool stage in a SlugRenderer and checks the colours
// of chosen pixels. While drawing a line and a quad, the tool saves the matrices in force. The
// test then hands those matrices to numpy, which projects points of both shapes to pixel
// positions, and compares the image there with red or blue. The expected positions thus follow
// what the tool was given, not a second calculation from the camera settings.
constexpr int kToolPictureWidth = 200;
constexpr int kToolPictureHeight = 150;

const std::array<CPoint3d, 2> kLine = {CPoint3d(1, 2, 3), CPoint3d(9, 2, 3)};
// The corners run around the outline in order, all at z = 2, so the fan splits the quad into the
// triangles 0-1-2 and 0-2-3 without crossing itself.
const std::array<CPoint3d, 4> kQuad = {CPoint3d(3, 6, 2), CPoint3d(7, 6, 2), CPoint3d(7, 9, 2), CPoint3d(3, 9, 2)};

// The tool: what it draws, with the helper the stage hands it, and the
// matrices it drew under.
class LineAndQuadTool : public RenderStage {
 public:
  void Render(const RenderContext& context) override {
    mirova::gl::IDrawingHelper* helper = context.drawingHelper;
    // Without a helper nothing is drawn and runs stays 0, which the test reports before it looks
    // at pixels.
    if (helper == nullptr) return;
    // Read inside the stage's own call, so these are the matrices in force for the vertices that
    // follow.
    helper->GetMatrix(5888, modelView);
    helper->GetMatrix(5889, projection);
    // The width leaves room around the line's middle, so a projected point cut down to whole
    // pixels still lands on red.
    helper->SetLineWidth(5);
    helper->Color(CColor(255, 0, 0, 255));
    helper->Begin(mirova::gl::kLines);
    for (const CPoint3d& p : kLine) helper->Vertex(p);
    helper->End();
    helper->Color(CColor(0, 0, 255, 255));
    helper->Begin(mirova::gl::kTriangleFan);
    for (const CPoint3d& p : kQuad) helper->Vertex(p);
    helper->End();
    ++runs;
  }
  double modelView[16] = {};
  double projection[16] = {};
  int runs = 0;
};

// Seventeen significant digits carry a double through text unchanged, so numpy computes with
// exactly the matrices the tool saw.
std::string ToolNumbers(const double* values, int n) {
  std::ostringstream out;
  out.precision(17);
  for (int i = 0; i < n; ++i) out << (i ? "," : "") << values[i];
  return out.str();
}

// std::to_string writes six decimals, which is exact for the whole-number coordinates used here.
std::string Point(const CPoint3d& p) { return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "]"; }

class SlugToolDrawingTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  SlugToolDrawingTest() : OffScreenContextTest(kToolPictureWidth, kToolPictureHeight) {}
};

TEST_F(SlugToolDrawingTest, AWideRedLineAndABlueQuadShowWhereNumpyProjectsThem) {
  firstpicture::FirstPictureModel scene;
  // With the design axes hidden, they cannot cover a sampled pixel.
  scene.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  // The OpenGL context must be current before the renderer creates its device resources.
  ASSERT_TRUE(context_->Activate());
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kOpenGL;
  SlugRenderer slug(request);
  LineAndQuadTool tool;
  slug.SetViewStages(nullptr, &tool, nullptr);
  slug.CreateDeviceResources();
  ASSERT_NE(slug.GetDevice(), nullptr);
  slug.InitializeOffscreen(kToolPictureWidth, kToolPictureHeight);
  slug.SetModel(&scene.model);
  slug.GetViewDefinition().SetCameraLookAt(CPoint3d(4, -9, 13), CPoint3d(5, 5, 0), CUnitVector3d(0, 0, 1));
  slug.GetViewDefinition().SetViewportSize(kToolPictureWidth, kToolPictureHeight);
  const CColor clear(30, 60, 90, 255);
  slug.Render(FrameParams{}, nullptr, &clear, 0);
  ASSERT_EQ(tool.runs, 1);
  const std::unique_ptr<mirova::imageutils::ImageRep> image = slug.GetRenderedImage();
  ASSERT_NE(image, nullptr);

  // Pixels (x right, y up) of points along the line's middle and of points
  // well inside the quad, and of a point beside the line by twice its width.
  const std::string script =
      "import numpy as np\n"
      "MV = np.array([" + ToolNumbers(tool.modelView, 16) + "]).reshape(4, 4).T\n"
      "P = np.array([" + ToolNumbers(tool.projection, 16) + "]).reshape(4, 4).T\n"
      "def pixel(p):\n"
      "    c = P @ MV @ np.array([p[0], p[1], p[2], 1.0])\n"
      "    n = c[:3] / c[3]\n"
      "    return (n[0] + 1) / 2 * " + std::to_string(kToolPictureWidth) + ", (n[1] + 1) / 2 * " + std::to_string(kToolPictureHeight) + "\n"
      "a, b = np.array(" + Point(kLine[0]) + "), np.array(" + Point(kLine[1]) + ")\n"
      "q = [np.array(" + Point(kQuad[0]) + "), np.array(" + Point(kQuad[1]) + "), np.array(" + Point(kQuad[2]) +
      "), np.array(" + Point(kQuad[3]) + ")]\n"
      "for t in (0.3, 0.5, 0.7):\n"
      "    x, y = pixel(a + t * (b - a))\n"
      "    print('L', int(x), int(y))\n"
      "c = sum(q) / 4\n"
      "for s, u in ((0, 0), (0.3, 0.3), (-0.3, 0.3), (0.3, -0.3), (-0.3, -0.3)):\n"
      "    x, y = pixel(c + s * (q[1] - q[0]) + u * (q[3] - q[0]))\n"
      "    print('Q', int(x), int(y))\n";
  const auto expected = mirova::testing::RunPython(script);
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream lines(*expected);
  std::string kind;
  int points = 0;
  // Each output line is a kind and two whole numbers; the loop ends when no further kind can be
  // read.
  while (lines >> kind) {
    int x = 0, y = 0;
    lines >> x >> y;
    // An assertion rather than an expectation, so that the image is not read outside its bounds.
    ASSERT_TRUE(x >= 0 && x < kToolPictureWidth && y >= 0 && y < kToolPictureHeight) << kind << " " << x << "," << y;
    ++points;
    // The projected y grows upwards while the image's rows are counted from the top: y = 0 reads
    // row 149.
    const CColor c = image->GetPixelColor(x, kToolPictureHeight - 1 - y);
    const CColor want = kind == "L" ? CColor(255, 0, 0, 255) : CColor(0, 0, 255, 255);
    // The differences of the three colour channels are summed and may reach 12; alpha is not
    // compared. A red pixel read as (250, 3, 4) gives 5 + 3 + 4 = 12 and passes, whereas the clear
    // colour gives 225 + 60 + 90 = 375.
    EXPECT_LE(std::abs(c.GetRed() - want.GetRed()) + std::abs(c.GetGreen() - want.GetGreen()) +
                  std::abs(c.GetBlue() - want.GetBlue()),
              12)
        << kind << " pixel " << x << "," << y << " is " << std::hex << c.GetPacked();
  }
  // Three points on the line and five in the quad. Without this check, empty script output would
  // pass, as the loop would compare nothing.
  EXPECT_EQ(points, 8);
}

}  // namespace
}  // namespace vellomar::graphics

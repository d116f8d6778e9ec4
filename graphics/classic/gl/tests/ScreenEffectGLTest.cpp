// Screen effects loaded through the classic renderer and run over a rendered
// cube on Mesa: an inverting shader, the eye depth a depth effect sees
// (against numpy), a pass that does not compile, and parameter edits.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/screen_effect_chain.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/root_render_stages.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/core/screen_effect.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/view_definition.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Drives screen effects from an effect file to finished pixels through a real offscreen GL
// context. SetUp builds a unit cube and hands the context, the model and a fixed camera to one
// ClassicRenderer. Load then writes an effect into the temporary directory and loads it, and Frame
// renders and reads the picture back. The tests compare such pictures with a plain frame, with
// colours worked out by hand or with a script's output, and look at the renderer's stage and the
// model's effect in between. Effects stay loaded in the renderer, so a plain reference frame has
// to be taken before Load.
class ScreenEffectGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr) << log_.Text();
    CVertex* v[8];
    // The bits of i pick the corner, x from bit 0, y from bit 1 and z from bit 2, so v[5] is (1,
    // 0, 1). The faces below list their corners so that the normals point out of the cube.
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    CComponent* root = model_.m.root;
    operationstest::AddFace(root, {v[0], v[2], v[3], v[1]});
    operationstest::AddFace(root, {v[4], v[5], v[7], v[6]});
    operationstest::AddFace(root, {v[0], v[1], v[5], v[4]});
    operationstest::AddFace(root, {v[1], v[3], v[7], v[5]});
    operationstest::AddFace(root, {v[3], v[2], v[6], v[7]});
    operationstest::AddFace(root, {v[2], v[0], v[4], v[6]});
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    // release() gives up the fixture's ownership, so the context must not be used through the
    // unique_ptr after this.
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetCameraLookAt(CPoint3d(3, -4, 2), CPoint3d(0.5, 0.5, 0.5),
                                                   CUnitVector3d(0, 0, 1));
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    // TearDown also runs after a skip, when no renderer was made and GL was never initialized.
    // Otherwise the renderer goes first, while GL is still up.
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  std::unique_ptr<mirova::imageutils::ImageRep> Frame() {
    // The tests rely on this background: red other than 30 marks the cube, and CountOther is
    // called with 30, 60, 90.
    const CColor clear(30, 60, 90, 255);
    renderer_->Render(FrameParams{}, nullptr, &clear, 0);
    return renderer_->GetRenderedImage();
  }
  bool Load(const std::string& name, const std::string& text) {
    EXPECT_TRUE(mirova::testing::WriteFile(dir_ / name, text));
    // Cleared so that a message checked after the call comes from this load. files_ is not cleared
    // and keeps what an earlier load put there.
    error_.clear();
    return renderer_->LoadScreenEffect(mirova_ustring((dir_ / name).string()), error_, &files_);
  }
  ScreenEffectRenderStage& Stage() { return renderer_->GetRootStages()->GetScreenEffect(); }
  // Pixels that are not the colour, within one per channel.
  static int CountOther(const mirova::imageutils::ImageRep& image, int r, int g, int b) {
    int other = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x) {
        const CColor c = image.GetPixelColor(x, y);
        // The comparison is a bool added as 0 or 1, so a pixel counts once however many channels
        // are off. For an expected 51, the values 50 to 52 pass and 53 counts.
        other += std::abs(c.GetRed() - r) > 1 || std::abs(c.GetGreen() - g) > 1 || std::abs(c.GetBlue() - b) > 1;
      }
    return other;
  }

  mirova::gl::testing::GraphicsLogCapture log_;
  testing::HeldModel model_;
  std::unique_ptr<ClassicRenderer> renderer_;
  mirova::testing::TempDir dir_;
  mirova_ustring error_;
  std::vector<mirova_ustring> files_;
};

TEST_F(ScreenEffectGLTest, AnInvertingShaderGivesTheComplementOfTheRenderedCube) {
  // Taken before the load, as the picture the shader is later expected to invert.
  const std::unique_ptr<mirova::imageutils::ImageRep> plain = Frame();
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(Load("invert.glsl",
                   "uniform sampler2D s_ColorTex;\n"
                   "uniform vec2 u_ColorSize;\n"
                   "void main() {\n"
                   "  OUTPUT_FRAG_COLOR = vec4(1.0) - TEXTURE_2D(s_ColorTex, gl_FragCoord.xy / u_ColorSize);\n"
                   "}\n"))
      << error_.ToUtf8();
  EXPECT_TRUE(files_.empty());
  EXPECT_EQ(Stage().GetPasses().GetPassCount(), 1);
  const std::unique_ptr<mirova::imageutils::ImageRep> inverted = Frame();
  ASSERT_NE(inverted, nullptr);
  int wrong = 0, cube = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const CColor a = plain->GetPixelColor(x, y);
      const CColor b = inverted->GetPixelColor(x, y);
      cube += a.GetRed() != 30;
      // Exact, with no tolerance: the background 30, 60, 90 has to come back as 225, 195, 165.
      wrong += b.GetRed() != 255 - a.GetRed() || b.GetGreen() != 255 - a.GetGreen() ||
               b.GetBlue() != 255 - a.GetBlue();
    }
  EXPECT_GT(cube, 100);  // the cube is in the picture
  EXPECT_EQ(wrong, 0);
}

TEST_F(ScreenEffectGLTest, ADepthEffectSeesTheEyeDepthNumpyUnprojects) {
  // The shader text repeats this as the literal 8.0, so the two must change together. The cube's
  // middle is about 5.36 from the eye, which gives a grey near 0.67 * 255 = 171; depths of 8 and
  // more saturate at 255.
  constexpr double kScale = 8.0;
  ASSERT_TRUE(Load("depth.sfx",
                   "<effect version=\"0.2\"><source>"
                   "vec4 ShadeFragment(vec2 frag) {\n"
                   "  return vec4(vec3(FragEyeDepth(frag) / 8.0), 1.0);\n"
                   "}\n"
                   "<input type=\"depth\"/></source></effect>"))
      << error_.ToUtf8();
  ASSERT_TRUE(Stage().GetPasses().NeedsDepth());
  const std::unique_ptr<mirova::imageutils::ImageRep> image = Frame();
  ASSERT_NE(image, nullptr);
  // The passes leave the depth buffer as the frame drew it.
  std::vector<GLfloat> depth(kWidth * kHeight, 0.0f);
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  std::ostringstream doc;
  // 17 significant digits carry a double through text and back unchanged.
  doc.precision(17);
  doc << "{\"width\":" << kWidth << ",\"height\":" << kHeight << ",\"scale\":" << kScale << ",\"projection\":[";
  const double* projection = renderer_->GetViewDefinition().GetProjection().a;
  for (int i = 0; i < 16; ++i) doc << (i ? "," : "") << projection[i];
  doc << "],\"depth\":[";
  int covered = 0;
  for (size_t i = 0; i < depth.size(); ++i) {
    doc << (i ? "," : "") << depth[i];
    // Only pixels nearer than the far value 1.0 count, which shows that the cube really was drawn
    // into the depth that is compared.
    covered += depth[i] < 1.0f;
  }
  doc << "]}";
  ASSERT_GT(covered, 100);
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/graphics/classic/gl/tests/screen_effect_depth_expected.py";
  const auto expected =
      mirova::testing::RunPython("import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n", doc.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream greys(*expected);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int grey = 0;
      ASSERT_TRUE(greys >> grey);
      // The script's values are read in the order of the glReadPixels rows, bottom row first,
      // while the image counts rows from the top: y = 0 is image row 47.
      const CColor c = image->GetPixelColor(x, kHeight - 1 - y);
      // The increment sits behind the tolerance test, so every bad pixel is counted but only the
      // first five are reported.
      if (std::abs(c.GetRed() - grey) > 2 && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << c.GetRed() << ", numpy says " << grey;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ScreenEffectGLTest, APassThatDoesNotCompileLeavesNoPassesAndItsLogInTheError) {
  const std::unique_ptr<mirova::imageutils::ImageRep> plain = Frame();
  EXPECT_FALSE(Load("broken.glsl", "void main() { this is not glsl; }\n"));
  EXPECT_NE(error_.ToUtf8().find("this is not glsl"), std::string::npos) << error_.ToUtf8();
  // The source is 34 characters long, so the error needs at least 45: an echo of the shader text
  // alone would not be enough.
  EXPECT_GT(error_.ToUtf8().size(), std::string("void main() { this is not glsl; }\n").size() + 10);
  EXPECT_EQ(Stage().GetPasses().GetPassCount(), 0);
  EXPECT_TRUE(model_->GetScreenEffect().sources.empty());
  const std::unique_ptr<mirova::imageutils::ImageRep> after = Frame();
  // With no passes left, the frame has to match the one drawn before the failed load, both in its
  // cube pixels and in the background corner.
  EXPECT_EQ(CountOther(*after, 30, 60, 90), CountOther(*plain, 30, 60, 90));
  EXPECT_EQ(after->GetPixelColor(0, 0), plain->GetPixelColor(0, 0));
}

TEST_F(ScreenEffectGLTest, AnEditedValueReachesThePassesWithoutAReload) {
  ASSERT_TRUE(Load("tint.sfx",
                   "<effect version=\"0.2\">"
                   "<parameter name=\"tint\" type=\"color\" red=\"0.2\" green=\"0.4\" blue=\"0.6\"/>"
                   "<parameter name=\"gain\" type=\"float\" value=\"1.0\"/>"
                   "<source>vec4 ShadeFragment(vec2 frag) { return tint * gain; }</source></effect>"))
      << error_.ToUtf8();
  // The tint times a gain of 1.0: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153.
  EXPECT_EQ(CountOther(*Frame(), 51, 102, 153), 0);
  ScreenEffect& effect = model_->GetScreenEffect();
  // The parameters are in the order the effect declares them, tint at 0 and gain at 1; the static
  // casts depend on it.
  auto& gain = static_cast<EffectParameterFloat&>(*effect.parameters[1]);
  gain.value = 0.5f;
  ScreenEffectEdit edit{&effect, &gain};
  CNotificationCenter::GetInstance().Post(kScreenEffectEditedNotice, &edit);
  EXPECT_FALSE(Stage().IsReloadPending());
  // Half of 51, 102, 153 is 25.5, 51, 76.5, and the tolerance of one absorbs either rounding.
  EXPECT_EQ(CountOther(*Frame(), 26, 51, 77), 0);
  // A loaded notice rebuilds the passes from the model's values.
  auto& tint = static_cast<EffectParameterColor&>(*effect.parameters[0]);
  tint.value = CColor(255, 0, 0, 255);
  CNotificationCenter::GetInstance().Post(kScreenEffectLoadedNotice, &effect);
  // 255 * 0.5 is 127.5, so the edited gain has to survive the rebuild. The file's gain of 1.0
  // would give 255.
  EXPECT_EQ(CountOther(*Frame(), 128, 0, 0), 0);
}

TEST_F(ScreenEffectGLTest, AFileThatIsAPipeFailsAtOnce) {
  // Opening a pipe for reading blocks until something opens it for writing, and nothing here does.
  // A loader that opened it would hang the test instead of failing it.
  const std::filesystem::path fifo = dir_ / "pipe.glsl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Load("e.sfx", "<effect><source file=\"pipe.glsl\"/></effect>"));
  EXPECT_EQ(error_.ToUtf8(), "Cannot locate shader source file pipe.glsl");
  // The pipe is now the effect file itself, passed directly because Load would write to that path.
  // error_ still holds the previous message, so the exact comparison below also shows that it was
  // replaced.
  EXPECT_FALSE(renderer_->LoadScreenEffect(mirova_ustring(fifo.string()), error_, nullptr));
  EXPECT_EQ(error_.ToUtf8(), "File not found.");
}

}  // namespace
}  // namespace vellomar::graphics

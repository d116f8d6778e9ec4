// The fragment texts of screen-effect passes: the blocks each input and each
// parameter kind adds, checked by glslang (an independent GLSL front end)
// after the same preamble the pass programs compile with; and the stage's
// pass flags and notices, which need no GL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/gl/screen_effect_chain.h"
#include "common/gl/shader_source.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "model/core/screen_effect.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

// Whether glslang accepts the text as a fragment shader; the log on failure.
::testing::AssertionResult ScreenEffectTextCompiles(const std::string& body) {
  const std::string text = mirova::gl::BuildFragmentShaderSource(
      {mirova::gl::GetShaderStandardDefines(mirova::gl::kShaderStageFragment), body});
  // The shader and the log both live in this directory, so it is a named local that lasts until
  // the log has been read for the failure message.
  mirova::testing::TempDir dir;
  // glslangValidator picks the shader stage from the file suffix, so the name must end in .frag.
  const auto file = dir / "pass.frag";
  const auto log = dir / "log.txt";
  if (!mirova::testing::WriteFile(file, text)) return ::testing::AssertionFailure() << "cannot write";
  // The log redirection comes before 2>&1, so that both output streams end up in the file.
  const std::string command = "glslangValidator " + file.string() + " > " + log.string() + " 2>&1";
  // Any nonzero status counts as a rejected shader, even when the shell cannot find the tool. That
  // is why the compiling test asks ScreenEffectTextHasGlslang first and skips itself.
  if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
  // The log's line numbers refer to the full text with the preamble, so that text is printed along
  // with it. An unreadable log becomes an empty string and the failure is still reported.
  return ::testing::AssertionFailure() << mirova::testing::ReadFile(log).value_or("") << "\n" << text;
}

bool ScreenEffectTextHasGlslang() { return std::system("glslangValidator --version > /dev/null 2>&1") == 0; }

TEST(ScreenEffectTextTest, EachBlockAndEachParameterKindCompiles) {
  if (!ScreenEffectTextHasGlslang()) GTEST_SKIP() << "needs glslangValidator";
  ScreenEffect effect;
  // Version 2 is what makes the builder add blocks around the source; under version 1 it hands
  // back the source alone.
  effect.minorVersion = 2;
  ScreenEffectSource source;
  source.text =
      "vec4 ShadeFragment(vec2 frag) {\n"
      "  return vec4(0.5);\n"
      "}\n";
  // One row of input flags, with the statement that becomes the body of ShadeFragment. The first
  // three rows turn on a single input each, so a block that leans on another block's declarations
  // fails to compile; the last row turns on all three, so clashing declarations show up.
  struct Inputs {
    int color, original, depth;
    const char* uses;
  };
  const Inputs inputs[] = {
      {1, 0, 0, "return FragColor(frag);"},
      {0, 1, 0, "return FragOriginalColor(frag);"},
      {0, 0, 1, "return vec4(FragEyeDepth(frag) + u_NearPlaneDepth * u_FarPlaneDepth);"},
      {1, 1, 1, "return FragColor(frag) + FragOriginalColor(frag) + (u_ViewMatrix * u_InverseViewMatrix)[0];"},
  };
  for (const Inputs& in : inputs) {
    SCOPED_TRACE(in.uses);
    source.inputColor = static_cast<uint8_t>(in.color);
    source.inputOriginalColor = static_cast<uint8_t>(in.original);
    source.inputDepth = static_cast<uint8_t>(in.depth);
    source.text = std::string("vec4 ShadeFragment(vec2 frag) {\n  ") + in.uses + "\n}\n";
    EXPECT_TRUE(ScreenEffectTextCompiles(BuildScreenEffectText(effect, source)));
  }

  // The last row left all three inputs on. With just the colour left, a failure below points to
  // the parameter blocks.
  source.inputColor = 1;
  source.inputOriginalColor = source.inputDepth = 0;
  effect.AddIntParameter("count", 2);
  effect.AddFloatParameter("scale", 0.5f);
  effect.AddColorParameter("tint", mirova::utils::CColor(1, 2, 3, 4));
  auto* image = new mirova::imageutils::ImageRep;
  image->Create(2, 2, mirova::imageutils::ImageRep::kRGB);
  effect.AddImageParameter("noise", u"/n.png", image);
  // The source reaches the parameters by their generated names: count, scale and tint are plain
  // uniforms, while the image noise is read through the function noiseColor.
  source.text =
      "vec4 ShadeFragment(vec2 frag) {\n"
      "  return FragColor(frag) * scale * float(count) + tint + noiseColor(frag);\n"
      "}\n";
  // The text is kept so that the rejected variant below differs from the accepted one by a single
  // line, a second body for ShadeFragment with the same signature, which GLSL forbids.
  const std::string text = BuildScreenEffectText(effect, source);
  EXPECT_TRUE(ScreenEffectTextCompiles(text));
  // A source that breaks the rules is caught too: the check can fail.
  EXPECT_FALSE(ScreenEffectTextCompiles(text + "vec4 ShadeFragment(vec2 frag) { return vec4(1.0); }\n"));
}

TEST(ScreenEffectTextTest, BlocksComeInTheirOrderWithTheNamesOfTheParameters) {
  ScreenEffect effect;
  effect.minorVersion = 2;
  auto* image = new mirova::imageutils::ImageRep;
  image->Create(2, 2, mirova::imageutils::ImageRep::kRGB);
  effect.AddIntParameter("count", 2);
  effect.AddImageParameter("noise", u"/n.png", image);
  ScreenEffectSource source;
  source.inputColor = 0;
  source.inputOriginalColor = 1;
  // This is no GLSL, and it need not be: the test compares strings without compiling, and the word
  // marks where the source lands.
  source.text = "SOURCE\n";
  const std::string text = BuildScreenEffectText(effect, source);
  // Parameters appear in the order they were added. An image brings a sampler, a size and a lookup
  // function: with u_noiseSize at (2, 2), frag (1, 0.5) gives uv (0.5, 0.25), and the flip makes
  // it (0.5, -0.25).
  const std::string expectedTail =
      "// Parameter uniforms\n"
      "uniform int count;\n"
      "uniform sampler2D s_noiseTex;\n"
      "uniform vec2 u_noiseSize;\n"
      "vec4 noiseColor(vec2 frag) {\n"
      "  vec2 uv = frag / u_noiseSize;\n"
      "   uv.y = -uv.y;\n"
      "  return TEXTURE_2D(s_noiseTex, uv);\n"
      "}\n"
      "SOURCE\n"
      "\n"
      "// Fragment shader main.  User must supply \"ShadeFragment\" function.\n"
      "void main() {\n"
      "  OUTPUT_FRAG_COLOR = ShadeFragment(gl_FragCoord.xy);\n"
      "}\n";
  // This has to stop the test: with a shorter text the unsigned subtraction below would wrap round
  // and substr would throw.
  ASSERT_GE(text.size(), expectedTail.size());
  EXPECT_EQ(text.substr(text.size() - expectedTail.size()), expectedTail);
  // The whole heading is searched for, because "color buffer access" alone also occurs in the
  // heading of the original colour block.
  EXPECT_EQ(text.find("\n// Fragment shader color buffer access\n"), std::string::npos);
  // Position 0 means that no other block comes before this one.
  EXPECT_EQ(text.find("\n// Fragment shader original color buffer access\n"), 0u);
  EXPECT_EQ(text.find("FragDepth"), std::string::npos);
  // Under version 1 the source is the whole shader.
  effect.minorVersion = 1;
  // The effect still has its two parameters and the source its input flag, yet none of them leaves
  // a trace in the text.
  EXPECT_EQ(BuildScreenEffectText(effect, source), "SOURCE\n");
}

TEST(ScreenEffectTextTest, PassesTakeTheirInputsByVersionAndNoticesMarkAReload) {
  ScreenEffectRenderStage stage;
  mirova::utils::mirova_ustring error;
  // Nothing to load: the first frame clears the pending reload.
  EXPECT_TRUE(stage.IsReloadPending());
  EXPECT_TRUE(stage.ShouldRender(RenderContext{}));
  // A null effect is a valid load, not an error. It leaves no pass to draw, so ShouldRender turns
  // false.
  EXPECT_TRUE(stage.LoadEffect(nullptr, error));
  EXPECT_FALSE(stage.ShouldRender(RenderContext{}));

  ScreenEffect effect;
  effect.Reset();  // posts the loaded notice
  // ShouldRender has just answered false, so the pending state seen here comes from the notice.
  // The stage was never handed this effect.
  EXPECT_TRUE(stage.IsReloadPending());
  ScreenEffectSource depthOnly;
  // Building a pass does not compile the text, so any non-empty string will do; an empty one is
  // refused further down.
  depthOnly.text = "x";
  depthOnly.inputColor = 0;
  depthOnly.inputDepth = 1;
  depthOnly.mipmapDepth = 1;
  effect.minorVersion = 1;
  ASSERT_TRUE(BuildScreenEffectPass(stage, effect, depthOnly));
  EXPECT_FALSE(stage.GetPasses().NeedsDepth());  // version 1 reads the colour only
  effect.minorVersion = 2;
  // Passes add up: the version 1 pass stays in the list, and this second one is enough to make the
  // whole list need depth.
  ASSERT_TRUE(BuildScreenEffectPass(stage, effect, depthOnly));
  EXPECT_TRUE(stage.GetPasses().NeedsDepth());
  EXPECT_EQ(stage.GetPasses().GetPassCount(), 2);
  effect.majorVersion = 1;
  EXPECT_FALSE(BuildScreenEffectPass(stage, effect, depthOnly));
  // The major version goes back to the accepted 0 first, so that the empty text is the one reason
  // left for the refusal.
  effect.majorVersion = 0;
  effect.minorVersion = 1;
  depthOnly.text.clear();
  EXPECT_FALSE(BuildScreenEffectPass(stage, effect, depthOnly));
  stage.ReleaseResources();
  EXPECT_EQ(stage.GetPasses().GetPassCount(), 0);
}

}  // namespace
}  // namespace vellomar::graphics

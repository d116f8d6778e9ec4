// The shared shader texts: their opening lines, that each stage compiles
// and links on llvmpipe, and what their GLSL functions compute when drawn,
// against the numpy script beside this file.
#include "common/gl/shader_source.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/ShaderTestTexts.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using testing::FragmentText;
using testing::PlainProgram;
using testing::VertexText;

// The prefix checks use rfind with start position 0, which returns 0 when the text begins with the
// string and npos otherwise, so it never searches further on. The version line has to come first
// because GLSL allows nothing but whitespace and comments before it.
TEST(ShaderSourceTest, TextsStartWithTheVersionAndTheSharedDefines) {
  EXPECT_EQ(GetShaderVersionIndex(), 2);
  EXPECT_EQ(VertexText("").rfind("#version 140\n\n#define ALPHA_TEXTURES_ARE_GL_RED\n", 0), 0u);
  EXPECT_EQ(BuildFragmentShaderSource(GetShaderStandardDefines(kShaderStageFragment))
                .rfind("#version 140\n\n#define ALPHA_TEXTURES_ARE_GL_RED\n// Begin shader standard library shared "
                       "defines\n#define FRAG_IN in\n",
                       0),
            0u);
  // The index chooses the version line: 2 gives 140, 3 gives 300 es. The pieces are joined without
  // a separator, "a" and "b" becoming "ab", so a piece that must end its line has to bring its own
  // newline.
  EXPECT_EQ(BuildShaderSource(kShaderStageVertex, 3, {"a", "b"}), "#version 300 es\nab");
  // Index 4 adds no version line; the pieces come back bare.
  EXPECT_EQ(BuildShaderSource(kShaderStageVertex, 4, {"a"}), "a");
  // Built once: the same text every time.
  EXPECT_EQ(&GetShaderStandardLibrary(kShaderStageFragment), &GetShaderStandardLibrary(kShaderStageFragment));
  EXPECT_NE(GetShaderStandardLibrary(kShaderStageVertex), GetShaderStandardLibrary(kShaderStageFragment));
}

using ShaderSourceGLTest = testing::OffScreenContextTest;

// Neither main calls a library function, yet the compiler still parses the whole text put before
// it, so a syntax error in one of those functions fails here. The vertex stage reads no attribute,
// hence the empty binding list.
TEST_F(ShaderSourceGLTest, EachStageCompilesAndLinksWithATrivialMain) {
  PlainProgram program;
  EXPECT_TRUE(program.Build(VertexText("void main() { gl_Position = vec4(0.0); }\n").c_str(),
                            FragmentText("void main() { OUTPUT_FRAG_COLOR = vec4(1.0); }\n").c_str(),
                            std::vector<AttributeBinding>{}))
      << program.GetInfoLog();
}

// One drawn case: the kind picks the program; the numbers are its uniforms
// in the order the script reads them.
struct LibraryCase {
  // Goes into failure messages and nowhere else; it has no influence on the result.
  const char* label;
  // Must equal the name of an entry in kKinds. It is also the first word of the case's line to the
  // script, so table and script have to agree on it.
  const char* kind;
  // Bools, enums and texel bytes travel as floats too. GL_LESS, 513, and its neighbours are small
  // whole numbers, which a float holds exactly.
  std::vector<float> numbers;
};

// One program the cases can draw with. Both texts are bodies; Draw puts the defines and library of
// the stage before them.
struct Kind {
  const char* name;
  const char* vertex;
  const char* fragment;
  // Uniform names with their float count; 0 for an int or bool, and an
  // empty name for numbers that go into the texture instead.
  std::vector<std::pair<const char*, int>> uniforms;
};

// Used by the kinds whose library function runs in the fragment stage. It hands the quad's corners
// on unchanged.
constexpr const char* kPassThrough = "VTX_IN vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// The order of the uniforms is the order in which SetUniforms consumes a case's numbers, so moving
// an entry means moving numbers in the cases and in the script. Lighting sets light_enabled[0]
// alone; GL starts the other elements at zero, which is false. Where a value is computed per
// vertex, the four corners get the same inputs, so interpolation leaves it constant over the quad.
const Kind kKinds[] = {
    {"lighting",
     "VTX_IN vec2 position;\n"
     "uniform vec3 normal;\nuniform vec4 unlit;\nuniform bool light_enabled[MAX_LIGHTS];\n"
     "uniform vec3 light_direction;\nuniform vec4 light_diffuse;\nuniform vec4 light_ambient;\n"
     "uniform vec4 scene_ambient;\nVTX_OUT vec4 color;\n"
     "void main() {\n"
     "  color = ComputeLighting(mat3(1.0), normal, unlit, light_enabled, light_direction, light_diffuse,\n"
     "                          light_ambient, scene_ambient);\n"
     "  gl_Position = vec4(position, 0.0, 1.0);\n"
     "}\n",
     "FRAG_IN vec4 color;\nvoid main() { OUTPUT_FRAG_COLOR = color; }\n",
     {{"normal", 3},
      {"unlit", 4},
      {"light_enabled[0]", 0},
      {"light_direction", 3},
      {"light_diffuse", 4},
      {"light_ambient", 4},
      {"scene_ambient", 4}}},
    {"fog",
     "VTX_IN vec2 position;\nuniform vec4 eye;\nVTX_OUT float fog_depth;\n"
     "void main() { fog_depth = ComputeFog(eye); gl_Position = vec4(position, 0.0, 1.0); }\n",
     "FRAG_IN float fog_depth;\nuniform float fog_near;\nuniform float fog_far;\n"
     "uniform vec4 fog_color;\nuniform vec4 frag_color;\n"
     "void main() { OUTPUT_FRAG_COLOR = ComputeFog(fog_depth, fog_near, fog_far, fog_color, frag_color); }\n",
     {{"eye", 4}, {"fog_near", 1}, {"fog_far", 1}, {"fog_color", 4}, {"frag_color", 4}}},
    {"combine", kPassThrough,
     "uniform sampler2D sampler;\nuniform bool modulate;\nuniform bool alpha_only;\nuniform vec4 frag_color;\n"
     "void main() {\n"
     "  vec4 sample_color = SampleTexture2D(sampler, vec4(0.25, 0.25, 0.0, 0.5));\n"
     "  OUTPUT_FRAG_COLOR = CombineTextureAndFragColor(modulate, alpha_only, sample_color, frag_color);\n"
     "}\n",
     {{"modulate", 0}, {"alpha_only", 0}, {"", 4}, {"frag_color", 4}}},
    {"alpha", kPassThrough,
     "uniform int func;\nuniform float alpha;\nuniform float ref;\n"
     "void main() {\n"
     "  if (PerformAlphaTest(func, alpha, ref)) discard;\n"
     "  OUTPUT_FRAG_COLOR = vec4(1.0, 0.5, 0.25, 1.0);\n"
     "}\n",
     {{"func", 0}, {"alpha", 1}, {"ref", 1}}},
    {"stipple", kPassThrough,
     "uniform sampler2D sampler;\nuniform float stipple_distance;\nuniform float stipple_scale;\n"
     "void main() {\n"
     "  float texel = PerformLineStippleSample(sampler, stipple_distance, stipple_scale).r;\n"
     "  OUTPUT_FRAG_COLOR = vec4(texel, 0.0, 0.0, 1.0);\n"
     "}\n",
     {{"stipple_distance", 1}, {"stipple_scale", 1}}},
};

// Compares by content, not by pointer. The reference stays valid because the table lives as long
// as the process.
const Kind& FindKind(const std::string& name) {
  for (const Kind& kind : kKinds)
    if (name == kind.name) return kind;
  // An unknown name gets the first entry, lighting, not an error.
  return kKinds[0];
}

// A 1 by 1 texture of the case's texel, red-only for an alpha-only one; or
// for the stipple a 256 by 2 red ramp whose texel x holds x, repeating.
GLuint MakeTexture(const LibraryCase& c) {
  // The texture stays bound to unit 0, where SetUniforms points the sampler. The caller owns the
  // name and deletes it after drawing.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (std::string(c.kind) == "combine") {
    // A combine case holds modulate at 0, alpha_only at 1, the texel at 2 to 5 and the fragment
    // colour from 6 on. The texel is given as bytes from 0 to 255, unlike the colour, which runs
    // from 0 to 1.
    const GLubyte texel[4] = {static_cast<GLubyte>(c.numbers[2]), static_cast<GLubyte>(c.numbers[3]),
                              static_cast<GLubyte>(c.numbers[4]), static_cast<GLubyte>(c.numbers[5])};
    // With GL_RED, GL reads one byte per pixel, so from 128, 64, 32, 200 the texture takes 128 and
    // ignores the rest.
    if (c.numbers[1] != 0)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, texel);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  } else {
    std::vector<GLubyte> ramp(256 * 2);
    // Both rows hold 0 to 255, so the result does not depend on which row is sampled.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<GLubyte>(i % 256);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 256, 2, 0, GL_RED, GL_UNSIGNED_BYTE, ramp.data());
  }
  // GL's default minifying filter expects mipmaps, and with level 0 alone the texture would be
  // incomplete. Nearest also returns a texel unblended, so the red that is read back names the
  // texel that was hit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Lets coordinates below 0 or above 1 wrap round the ramp, as the negative and the long stipple
  // distances may need.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return texture;
}

// The program must already be in use, because glUniform calls act on the current program.
void SetUniforms(GLuint program, const Kind& kind, const std::vector<float>& numbers) {
  // Index of the next unread number. For combine it goes 0, 1, 2, then 6 past the texel, and ends
  // at 10.
  size_t at = 0;
  for (const auto& [name, floats] : kind.uniforms) {
    const GLint location = *name ? glGetUniformLocation(program, name) : -1;
    // A linker may drop a uniform that does not affect the output, and its location is then -1.
    // The check therefore also shows that the value reaches the computation.
    if (*name) {
      EXPECT_NE(location, -1) << name;
    }
    const float* v = numbers.data() + at;
    switch (floats) {
      // GLSL bools are set through the integer call, where any nonzero value is true.
      case 0: glUniform1i(location, static_cast<GLint>(v[0])); break;
      case 1: glUniform1f(location, v[0]); break;
      case 3: glUniform3f(location, v[0], v[1], v[2]); break;
      case 4:
        // The nameless entry is the texel that MakeTexture has already used; it is stepped over
        // here.
        if (*name) glUniform4f(location, v[0], v[1], v[2], v[3]);
        break;
    }
    at += floats == 0 ? 1 : static_cast<size_t>(floats);
  }
  // Catches a case with too many or too few numbers for its kind. A failure leaves this function
  // but not Draw, which goes on to render and compare.
  ASSERT_EQ(at, numbers.size());
  const GLint sampler = glGetUniformLocation(program, "sampler");
  if (sampler != -1) glUniform1i(sampler, 0);
}

// The centre pixel after drawing the case over the whole framebuffer,
// cleared to transparent black first.
std::vector<int> Draw(const LibraryCase& c) {
  // The program is built before the texture is made, so the early return on a build error has no
  // texture to free. The empty result tells the caller that nothing was drawn.
  const Kind& kind = FindKind(c.kind);
  PlainProgram program;
  if (!program.Build(VertexText(kind.vertex).c_str(), FragmentText(kind.fragment).c_str(), "position")) {
    ADD_FAILURE() << c.label << ": " << program.GetInfoLog();
    return {};
  }
  const std::string name = c.kind;
  const GLuint texture = name == "combine" || name == "stipple" ? MakeTexture(c) : 0;
  program.Use();
  SetUniforms(program.GetProgramId(), kind, c.numbers);
  // A discarded fragment leaves 0, 0, 0, 0 in place, which cannot be confused with the opaque
  // colour the alpha program writes.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Between glBegin and glEnd, setting attribute 0 is what emits a vertex, so position has to sit
  // at index 0. The corners at -1 and 1 span all of clip space.
  glBegin(GL_QUADS);
  glVertexAttrib2f(0, -1, -1);
  glVertexAttrib2f(0, 1, -1);
  glVertexAttrib2f(0, 1, 1);
  glVertexAttrib2f(0, -1, 1);
  glEnd();
  GLubyte pixel[4] = {};
  glReadPixels(testing::OffScreenContextTest::kWidth / 2, testing::OffScreenContextTest::kHeight / 2, 1, 1, GL_RGBA,
               GL_UNSIGNED_BYTE, pixel);
  ShaderProgram::Unuse();
  // Deleting a bound texture also resets that binding to 0, so the next case starts without it.
  if (texture != 0) glDeleteTextures(1, &texture);
  // GL keeps an error until it is asked for, so this covers the build, the texture and the
  // uniforms as well as the draw.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.label;
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// An unset or empty variable falls back to the directory of this source file. __FILE__ is the path
// the compiler was given; if that is relative, it is resolved against the working directory of the
// test run.
std::string ScriptPath() {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  if (source != nullptr && *source != '\0') return std::string(source) + "/common/gl/tests/glsl_library_reference.py";
  return (std::filesystem::path(__FILE__).parent_path() / "glsl_library_reference.py").string();
}

// The script runs once for the whole table: one line of input per case, four numbers back for
// each, matched by order alone.
TEST_F(ShaderSourceGLTest, LibraryFunctionsComputeWhatNumpyComputes) {
  const float kGLNever = 512;
  const float kGLAlways = 519;
  // The labels are not checked; what a case should give comes from the script. In "lit" the normal
  // has length 2 while the direction (0, 0.8, 0.6) has length 1. In "fog halfway" z over w is -6 /
  // 2 = -3, and 3 lies midway between near 1 and far 5; in "fog projective" it is -2 / 0.5 = -4.
  // The tolerance cases in the alpha group lie 0.0005 from the reference.
  const std::vector<LibraryCase> cases = {
      // normal(3) unlit(4) enabled direction(3) diffuse(4) ambient(4) scene ambient(4)
      {"lit", "lighting", {0, 0, 2, 0.8f, 0.6f, 0.4f, 0.5f, 1, 0, 0.8f, 0.6f, 0.5f, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f, 1,
                           0.2f, 0.2f, 0.2f, 1}},
      {"lit from behind", "lighting", {0, 0, 1, 0.8f, 0.6f, 0.4f, 0.5f, 1, 0, 0, -1, 0.5f, 0.5f, 0.5f, 1, 0.1f, 0.1f,
                                       0.1f, 1, 0.2f, 0.2f, 0.2f, 1}},
      {"lit beyond one", "lighting", {0, 0, 1, 1, 0.9f, 0.5f, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0.1f, 0.1f, 0.1f, 1, 0.2f,
                                      0.2f, 0.2f, 1}},
      {"unlit", "lighting", {0, 0, 1, 0.8f, 0.6f, 0.4f, 0.5f, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0.25f, 1, 1}},
      // eye(4) near far fog colour(4) fragment colour(4)
      {"fog halfway", "fog", {0, 0, -6, 2, 1, 5, 1, 0, 0, 1, 0, 0, 1, 0.75f}},
      {"fog beyond far", "fog", {0, 0, -20, 1, 1, 5, 1, 0, 0, 1, 0, 0, 1, 0.75f}},
      {"fog before near", "fog", {0, 0, -0.5f, 1, 1, 5, 1, 0, 0, 1, 0, 0, 1, 0.75f}},
      {"fog projective", "fog", {0.3f, 0, -2, 0.5f, 1, 5, 0.2f, 0.9f, 0.4f, 1, 0.6f, 0.1f, 0.8f, 0.25f}},
      // modulate, alpha only, texel bytes(4), fragment colour(4)
      {"modulate alpha-only", "combine", {1, 1, 128, 64, 32, 200, 0.5f, 1, 0.25f, 0.8f}},
      {"modulate rgba", "combine", {1, 0, 128, 64, 32, 200, 0.5f, 1, 0.25f, 0.8f}},
      {"replace alpha-only", "combine", {0, 1, 128, 64, 32, 200, 0.5f, 1, 0.25f, 0.8f}},
      {"replace rgba", "combine", {0, 0, 128, 64, 32, 200, 0.5f, 1, 0.25f, 0.8f}},
      // compare, alpha, reference
      {"less", "alpha", {GL_LESS, 0.4f, 0.5f}},
      {"less within tolerance", "alpha", {GL_LESS, 0.4995f, 0.5f}},
      {"equal within tolerance", "alpha", {GL_EQUAL, 0.5005f, 0.5f}},
      {"not equal", "alpha", {GL_EQUAL, 0.6f, 0.5f}},
      {"greater", "alpha", {GL_GREATER, 0.6f, 0.5f}},
      {"not greater", "alpha", {GL_GREATER, 0.5f, 0.5f}},
      {"notequal", "alpha", {GL_NOTEQUAL, 0.6f, 0.5f}},
      {"notequal within tolerance", "alpha", {GL_NOTEQUAL, 0.5f, 0.5f}},
      {"always discards", "alpha", {kGLAlways, 0.5f, 0.5f}},
      {"never discards too", "alpha", {kGLNever, 0.5f, 0.5f}},
      // distance, scale
      {"stipple", "stipple", {3.03f, 1}},
      {"stipple repeated", "stipple", {20.1f, 1}},
      {"stipple half scale", "stipple", {7.7f, 0.5f}},
      {"stipple double scale", "stipple", {10.1f, 2}},
      {"stipple before start", "stipple", {-3.03f, 1}},
  };
  std::ostringstream input;
  // Nine significant digits identify a float uniquely, so the script can recover the exact value
  // the shader is given.
  input.precision(9);
  for (const LibraryCase& c : cases) {
    input << c.kind;
    for (float number : c.numbers) input << ' ' << number;
    input << '\n';
  }
  const auto script = mirova::testing::ReadFile(ScriptPath());
  ASSERT_TRUE(script.has_value()) << ScriptPath();
  const auto expected = mirova::testing::RunPython(*script, input.str());
  ASSERT_TRUE(expected.has_value());
  std::istringstream lines(*expected);
  for (const LibraryCase& c : cases) {
    std::vector<int> want(4);
    for (int& byte : want) lines >> byte;
    // If the script printed too few numbers the stream fails here, before zeros could be taken for
    // expected values.
    ASSERT_TRUE(lines) << c.label;
    const std::vector<int> got = Draw(c);
    ASSERT_EQ(got.size(), 4u) << c.label;
    // One step of slack covers rounding to 8 bits: the alpha program's green of 0.5 is 127.5,
    // which may be stored as 127 or 128.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1) << c.label << " component " << i;
  }
}

}  // namespace
}  // namespace mirova::gl

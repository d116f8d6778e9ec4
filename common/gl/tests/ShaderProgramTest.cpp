// Programs built on Mesa's llvmpipe: their checks and messages, the active
// attributes, uniforms reaching GL only when changed, and the dumps.
#include "common/gl/shader_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/gl/shader_source.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/ShaderTestTexts.h"
#include "common/gl/typed_uniforms.h"

namespace mirova::gl {
namespace {

constexpr const char* kVertexBody = testing::kPositionColorVertexBody;
// Both uniforms take part in the output, which keeps the linker from dropping them. The tests need
// their locations, and the dump counts exactly these two.
constexpr const char* kFragmentBody =
    "FRAG_IN vec4 vColor;\n"
    "uniform float scale;\n"
    "uniform mat4 matrix;\n"
    "void main() { OUTPUT_FRAG_COLOR = matrix * vColor * scale; }\n";

using testing::FragmentText;
using testing::VertexText;

// A program with the smallest set of hooks. The counters show which hooks Build called and how
// often, and the members are public so that tests can set uniforms directly.
class TestProgram : public BaseShaderProgram {
 public:
  void ResetUniforms() override {
    ++resets;
    scale.Reset();
    matrix.Reset();
    missing.Reset();
  }
  void BindUniforms() override {
    ++binds;
    scale.Bind(programId_, "scale");
    matrix.Bind(programId_, "matrix");
    // The shaders have no uniform of this name, so GL answers -1. The member stands for a uniform
    // that a program sets but does not have.
    missing.Bind(programId_, "no_such_uniform");
  }
  void UploadUniforms() override {
    scale.Apply();
    matrix.Apply();
    missing.Apply();
  }
  void InitializeUniforms() override { ++initializes; }

  // Fixes position at 0 and color at 1, so tests can name the locations instead of asking GL for
  // them.
  bool BuildDefault() {
    return Build(VertexText(kVertexBody).c_str(), FragmentText(kFragmentBody).c_str(),
                 std::vector<AttributeBinding>{{"position", 0}, {"color", 1}});
  }

  Uniform1f scale;
  UniformMatrix4f matrix;
  Uniform1f missing;
  int resets = 0;
  int binds = 0;
  int initializes = 0;
};

using ShaderProgramTest = testing::OffScreenContextTest;

// The start that log and trace lines share; the id differs from program to program, so it cannot
// be written into the expected texts.
std::string ProgramLine(const TestProgram& program, const std::string& rest) {
  return "program_id " + std::to_string(program.GetProgramId()) + rest;
}

TEST_F(ShaderProgramTest, BuildChecksCompileLinkAndBindings) {
  struct Case {
    const char* label;
    const char* vertex;
    const char* fragment;
    std::vector<AttributeBinding> bindings;
    bool built;
    // In the program's log and in one "program_id … info_log" entry of the graphics log.
    const char* logged;
    // One debug-trace line, after "program_id <id> attribute ".
    const char* traced;
    // Shaders still attached afterwards.
    int attached;
  };
  // A failed compile of the vertex shader stops Build before the fragment shader, which leaves one
  // attached; a failed link leaves two. A binding the shader lacks is only traced. For position
  // bound to 0 and then 1, GL keeps the later one, so the program links but the check against 0
  // fails.
  const Case cases[] = {
      {"success", kVertexBody, kFragmentBody, {{"position", 0}, {"color", 1}}, true, nullptr, nullptr, 0},
      {"vertex does not compile", "void main() { gl_Position = undefined_thing; }\n", kFragmentBody, {}, false,
       "undefined_thing", nullptr, 1},
      {"link fails", "VTX_OUT vec4 vColor;\nvoid helper() { vColor = vec4(1.0); }\n", kFragmentBody, {}, false,
       "main", nullptr, 2},
      {"unused binding", kVertexBody, kFragmentBody, {{"position", 0}, {"not_an_attribute", 3}}, true, nullptr,
       "not_an_attribute bound to -1\n", 0},
      {"bound twice", kVertexBody, kFragmentBody, {{"position", 0}, {"position", 1}}, false, nullptr,
       "position expected at 0 but bound to 1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The log is shared by all cases, so it is emptied first to make the counts below those of one
    // build.
    log_.Clear();
    TestProgram program;
    ::testing::internal::CaptureStderr();
    const bool built = program.Build(VertexText(c.vertex).c_str(), FragmentText(c.fragment).c_str(), c.bindings);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(built, c.built) << program.GetInfoLog();
    // The program id stays valid after a failure too, so that the log and the attached shaders can
    // still be looked at.
    EXPECT_NE(program.GetProgramId(), 0u);
    EXPECT_EQ(program.resets, 1);
    // The uniforms are reset on every attempt, but initialized only once the build has succeeded.
    EXPECT_EQ(program.initializes, c.built ? 1 : 0);
    if (c.logged != nullptr) {
      EXPECT_NE(program.GetInfoLog().find(c.logged), std::string::npos) << program.GetInfoLog();
      EXPECT_EQ(log_.Count(ProgramLine(program, " info_log {\n") + program.GetInfoLog() + "}\n"), 1) << log_.Text();
    } else {
      EXPECT_EQ(log_.Count("info_log"), 0) << log_.Text();
    }
    // A trace is expected only for a binding that ended up elsewhere; the other cases must leave
    // stderr without any line about the program.
    EXPECT_EQ(trace.find("program_id") != std::string::npos, c.traced != nullptr) << trace;
    if (c.traced) {
      const std::string line = ProgramLine(program, " attribute ") + c.traced;
      EXPECT_NE(trace.find(line), std::string::npos) << trace;
      // The first and the last match being the same place means that the line was written exactly
      // once.
      EXPECT_EQ(trace.find(line), trace.rfind(line)) << trace;
    }
    // Built programs drop their shaders; failed ones keep what was attached.
    const uint32_t id = program.GetProgramId();
    EXPECT_EQ(ShaderProgram::GetProgramParameter(id, GL_ATTACHED_SHADERS), c.attached);
    // The vertex shader is attached first, so the fragment shader is there only when both are.
    EXPECT_EQ(ShaderProgram::FindAttachedShader(id, GL_FRAGMENT_SHADER) != 0, c.attached == 2);
    if (c.built) {
      EXPECT_EQ(program.GetVertexShaderSource(false), "");
      EXPECT_EQ(program.GetFragmentShaderSource(true), "");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(ShaderProgramTest, ActiveAttributesAsGLReportsThem) {
  TestProgram program;
  ASSERT_TRUE(program.BuildDefault()) << program.GetInfoLog();
  EXPECT_TRUE(program.IsLinked());
  EXPECT_EQ(program.binds, 1);
  std::vector<ActiveAttribute> attributes = program.GetAttributes();
  // GL does not promise an order for active attributes, so they are sorted by location before
  // being compared one by one.
  std::sort(attributes.begin(), attributes.end(),
            [](const ActiveAttribute& a, const ActiveAttribute& b) { return a.location < b.location; });
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].name, "position");
  EXPECT_EQ(attributes[0].location, 0);
  EXPECT_EQ(attributes[0].type, static_cast<uint32_t>(GL_FLOAT_VEC3));
  EXPECT_EQ(attributes[0].size, 1);
  EXPECT_EQ(attributes[1].name, "color");
  EXPECT_EQ(attributes[1].location, 1);
  EXPECT_EQ(attributes[1].type, static_cast<uint32_t>(GL_FLOAT_VEC4));
  EXPECT_EQ(attributes[1].size, 1);
  EXPECT_TRUE(program.Validate()) << program.GetInfoLog();
  // Validating must leave the program linked, as it was.
  EXPECT_TRUE(program.IsLinked());
}

TEST_F(ShaderProgramTest, BuildsOnceUntilReleased) {
  TestProgram program;
  ASSERT_TRUE(program.BuildDefault());
  const uint32_t id = program.GetProgramId();
  const std::vector<ActiveAttribute> attributes = program.GetAttributes();

  // A second build is refused before anything is touched: the id is the same and the reset count
  // is still 1.
  EXPECT_FALSE(program.BuildDefault());
  EXPECT_EQ(program.GetProgramId(), id);
  EXPECT_TRUE(program.IsLinked());
  EXPECT_EQ(program.resets, 1);
  EXPECT_TRUE(ShaderProgram::IsProgram(id));

  program.Release();
  EXPECT_EQ(program.GetProgramId(), 0u);
  EXPECT_FALSE(program.IsLinked());
  EXPECT_FALSE(ShaderProgram::IsProgram(id));
  // The list of attributes is kept in the object and outlives the GL program, so it can still be
  // read after the release.
  EXPECT_EQ(program.GetAttributes().size(), attributes.size());

  // Releasing clears the id and the linked state, and that is what allows the same object to be
  // built again.
  EXPECT_TRUE(program.BuildDefault());
  EXPECT_TRUE(ShaderProgram::IsProgram(program.GetProgramId()));
}

TEST_F(ShaderProgramTest, UseOnlyWhenLinked) {
  TestProgram built;
  ASSERT_TRUE(built.BuildDefault());
  ASSERT_TRUE(built.Use());
  EXPECT_EQ(ShaderProgram::GetCurrentProgramId(), static_cast<int32_t>(built.GetProgramId()));

  TestProgram unlinked;
  // Create makes the GL program but compiles and links nothing, so there is an id that must not be
  // put into use.
  ASSERT_TRUE(unlinked.Create());
  EXPECT_FALSE(unlinked.Use());
  // A refused Use leaves the current program alone and does not fall back to 0.
  EXPECT_EQ(ShaderProgram::GetCurrentProgramId(), static_cast<int32_t>(built.GetProgramId()));
  // Nothing to detach: DeleteShaders answers false while not linked.
  EXPECT_FALSE(unlinked.DeleteShaders());

  ShaderProgram::Unuse();
  EXPECT_EQ(ShaderProgram::GetCurrentProgramId(), 0);
}

TEST_F(ShaderProgramTest, UniformsReachGLOnlyWhenChanged) {
  TestProgram program;
  ASSERT_TRUE(program.BuildDefault());
  ASSERT_TRUE(program.Use());
  const uint32_t id = program.GetProgramId();
  const int32_t scale = program.scale.location();
  // GL silently ignores uploads to location -1, so the checks below would mean nothing without a
  // real location.
  ASSERT_NE(scale, -1);
  // Asks GL for the value it holds, which can differ from the one kept in the uniform object.
  auto uploaded = [&] {
    GLfloat value = -1.0f;
    glGetUniformfv(id, scale, &value);
    return value;
  };
  program.ApplyUniformsThunk();
  EXPECT_FALSE(program.scale.IsDirty());

  // Unchanged while clean: nothing is sent, so what the test wrote stays.
  EXPECT_FALSE(program.scale.Set(0.0f));
  // Writes 7 past the uniform object, which still believes in 0. If the next upload sent anything,
  // the 7 would be gone.
  glUniform1f(scale, 7.0f);
  program.ApplyUniformsThunk();
  EXPECT_EQ(uploaded(), 7.0f);

  EXPECT_TRUE(program.scale.Set(0.5f));
  // The value is the same as before, but Set answers whether an upload is due, and the first 0.5
  // has not been sent yet.
  EXPECT_TRUE(program.scale.Set(0.5f));  // still pending
  program.ApplyUniformsThunk();
  EXPECT_EQ(uploaded(), 0.5f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(program.scale.Set(nan));
  program.ApplyUniformsThunk();
  EXPECT_TRUE(std::isnan(uploaded()));
  // NaN is not equal to itself, so setting it again counts as a change even though the uniform was
  // clean.
  EXPECT_TRUE(program.scale.Set(nan));

  // Column-major, each double narrowed to float.
  double matrix[16];
  // The sixteen values all differ, so a transposed matrix would be noticed, and a third plus
  // tenths has no exact float, so the narrowing from double really matters.
  for (int i = 0; i < 16; ++i) matrix[i] = 1.0 / 3.0 + i * 0.1;
  EXPECT_TRUE(program.matrix.Set(matrix));
  program.ApplyUniformsThunk();
  GLfloat read[16] = {};
  glGetUniformfv(id, program.matrix.location(), read);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read[i], static_cast<float>(matrix[i])) << i;

  // A uniform the program lacks never uploads and stays pending.
  EXPECT_EQ(program.missing.location(), -1);
  EXPECT_TRUE(program.missing.Set(2.0f));
  program.ApplyUniformsThunk();
  EXPECT_TRUE(program.missing.IsDirty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramTest, Dumps) {
  TestProgram program;
  // Built step by step and not with Build, which drops the shaders after success and would leave
  // no sources to dump.
  ASSERT_TRUE(program.Create());
  const std::string vertex = VertexText(kVertexBody);
  const std::string fragment = FragmentText(kFragmentBody);
  ASSERT_TRUE(program.CompileShader(GL_VERTEX_SHADER, vertex.c_str()));
  ASSERT_TRUE(program.CompileShader(GL_FRAGMENT_SHADER, fragment.c_str()));
  EXPECT_EQ(program.GetVertexShaderSource(false), vertex);
  // The flag chooses between the plain source and one with line numbers.
  EXPECT_EQ(program.GetFragmentShaderSource(true), ShaderProgram::AddLineNumbers(fragment.c_str()));
  uint32_t type = 0;
  const uint32_t vertexShader = ShaderProgram::FindAttachedShader(program.GetProgramId(), GL_VERTEX_SHADER);
  ASSERT_NE(ShaderProgram::GetShaderSource(vertexShader, &type), nullptr);
  EXPECT_EQ(type, static_cast<uint32_t>(GL_VERTEX_SHADER));
  // Shader 0 does not exist, and the answer is a null pointer and not an empty text.
  EXPECT_EQ(ShaderProgram::GetShaderSource(0, &type), nullptr);

  log_.Clear();
  ShaderProgram::DumpShaders(program.GetProgramId());
  const std::string fragmentShader =
      std::to_string(ShaderProgram::FindAttachedShader(program.GetProgramId(), GL_FRAGMENT_SHADER));
  const std::string dump = log_.Text();
  EXPECT_EQ(log_.Count(ProgramLine(program, " : 2 shaders\n")), 1) << dump;
  EXPECT_EQ(log_.Count("GL_VERTEX_SHADER " + std::to_string(vertexShader) + " source (\n" +
                       ShaderProgram::AddLineNumbers(vertex.c_str()) + ")\n"),
            1)
      << dump;
  EXPECT_EQ(log_.Count("GL_FRAGMENT_SHADER " + fragmentShader + " source (\n" +
                       ShaderProgram::AddLineNumbers(fragment.c_str()) + ")\n"),
            1)
      << dump;

  ASSERT_TRUE(program.Link());
  // Works now because the program is linked. The attributes and uniforms dumped next belong to the
  // program and do not need the shaders.
  ASSERT_TRUE(program.DeleteShaders());
  log_.Clear();
  ShaderProgram::DumpActiveAttributes(program.GetProgramId());
  ShaderProgram::DumpActiveUniforms(program.GetProgramId());
  // No attribute locations were bound here, so GL is asked for the ones it chose. Each line has to
  // appear exactly once, but their order is not checked.
  const std::string attributeLines[] = {
      ProgramLine(program, " : 2 active attribs\n"),
      "\tloc " + std::to_string(glGetAttribLocation(program.GetProgramId(), "position")) +
          " name position type GL_FLOAT_VEC3 count 1\n",
      "\tloc " + std::to_string(glGetAttribLocation(program.GetProgramId(), "color")) +
          " name color type GL_FLOAT_VEC4 count 1\n",
      ProgramLine(program, " : 2 active uniforms\n"),
      "\tloc " + std::to_string(program.scale.location()) + " name scale type GL_FLOAT count 1\n",
      "\tloc " + std::to_string(program.matrix.location()) + " name matrix type GL_FLOAT_MAT4 count 1\n",
  };
  for (const std::string& line : attributeLines) EXPECT_EQ(log_.Count(line), 1) << line << log_.Text();
}

// These functions only look up names and format text, so a plain test without a GL context is
// enough.
TEST(ShaderProgramNamesTest, Tables) {
  struct Name {
    uint32_t type;
    const char* name;
  };
  // Types outside the table give UNKNOWN even when they are valid GL types, as GL_UNSIGNED_INT and
  // GL_FLOAT_MAT2x3 show.
  const Name typeNames[] = {{GL_INT, "GL_INT"},           {GL_FLOAT_VEC3, "GL_FLOAT_VEC3"},
                            {GL_BOOL_VEC4, "GL_BOOL_VEC4"}, {GL_FLOAT_MAT4, "GL_FLOAT_MAT4"},
                            {GL_SAMPLER_2D, "GL_SAMPLER_2D"}, {GL_SAMPLER_CUBE, "GL_SAMPLER_CUBE"},
                            {GL_UNSIGNED_INT, "UNKNOWN"},    {GL_FLOAT_MAT2x3, "UNKNOWN"}};
  for (const Name& n : typeNames) EXPECT_STREQ(ShaderProgram::GetGLTypeName(n.type), n.name) << n.type;
  const Name stageNames[] = {
      {GL_VERTEX_SHADER, "GL_VERTEX_SHADER"}, {GL_FRAGMENT_SHADER, "GL_FRAGMENT_SHADER"}, {GL_FLOAT, "UNKNOWN"}};
  for (const Name& n : stageNames) EXPECT_STREQ(ShaderProgram::GetShaderTypeName(n.type), n.name) << n.type;

  struct Components {
    uint32_t type;
    int32_t size;
    uint32_t base;
    int32_t count;
  };
  // The count is the array size times the components of one element: two GL_FLOAT_MAT3 make 2 * 9
  // = 18 floats, and two GL_FLOAT_VEC2 make 4.
  const Components components[] = {
      {GL_INT, 3, GL_INT, 3},           {GL_UNSIGNED_INT, 1, GL_UNSIGNED_INT, 1},
      {GL_FLOAT_VEC2, 2, GL_FLOAT, 4},  {GL_FLOAT_MAT2, 1, GL_FLOAT, 4},
      {GL_INT_VEC3, 1, GL_INT, 3},      {GL_FLOAT_MAT3, 2, GL_FLOAT, 18},
      {GL_FLOAT_MAT4, 1, GL_FLOAT, 16}, {GL_FLOAT_MAT3x2, 1, GL_FLOAT, 6},
      {GL_FLOAT_MAT4x2, 1, GL_FLOAT, 8}, {GL_FLOAT_MAT4x3, 1, GL_FLOAT, 12},
      // An unknown type keeps the base type it was given.
      {GL_BOOL, 2, GL_DOUBLE, 2},
  };
  for (const Components& c : components) {
    // GL_DOUBLE is the base type of no known entry in the list, so finding it afterwards proves
    // that the function left it alone.
    uint32_t base = GL_DOUBLE;
    int32_t count = -1;
    ShaderProgram::GetAttributeComponents(c.type, c.size, base, count);
    EXPECT_EQ(base, c.base) << c.type;
    EXPECT_EQ(count, c.count) << c.type;
  }

  // Numbers are padded to five places. A last line without a line break gets one, an empty line is
  // still numbered, and a final line break does not start another line.
  EXPECT_EQ(ShaderProgram::AddLineNumbers("a\nb"), "    1: a\n    2: b\n");
  EXPECT_EQ(ShaderProgram::AddLineNumbers("a\n\nb\n"), "    1: a\n    2: \n    3: b\n");
  EXPECT_EQ(ShaderProgram::AddLineNumbers(nullptr), "");
}

}  // namespace
}  // namespace mirova::gl

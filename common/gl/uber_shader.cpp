/*
 * Wraps the face program's vertex and fragment shading in GLSL functions with room for a line
 * stipple, and adds the one uniform that goes with it. Compile passes two tiny mains to
 * CompileSources, which puts the library texts before them and hands both on to the face program.
 * The four uniform methods run the face program's step first and then their own. PrepareAttributes
 * readies a vertex cache's helper for a draw by copying the current normal and colour into it.
 */
#include "common/gl/uber_shader.h"

#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"

namespace mirova::gl {

namespace {

// The face program's shading with the line stipple around it. The stipple
// blocks are kept for drivers without textured line stipple; no program
// defines EMULATE_LINE_STIPPLE.
constexpr const char* kUberShaderVertexLibrary =
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "uniform bool u_LineStippleEnabled;\n"
    "VTX_IN float a_LineStippleDistance;\n"
    "VTX_OUT float v_LineStippleDistance;\n"
    "#endif\n"
    "void UberShaderShadeVertex()\n"
    "{\n"
    "    FaceShaderShadeVertex();\n"
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "    if (u_LineStippleEnabled)\n"
    "        v_LineStippleDistance = a_LineStippleDistance;\n"
    "#endif\n"
    "}\n";

constexpr const char* kUberShaderFragmentLibrary =
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "uniform bool u_LineStippleEnabled;\n"
    "FRAG_IN float v_LineStippleDistance;\n"
    "#endif\n"
    "void UberShaderShadeFragment()\n"
    "{\n"
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "    if (u_LineStippleEnabled &&\n"
    "        PerformLineStippleSample(s_Sampler2, v_LineStippleDistance, u_StippleScale).r < 0.5)\n"
    "        discard;\n"
    "#endif\n"
    "    FaceShaderShadeFragment();\n"
    "}\n";

// The mains only call the library functions, so a caller of CompileSources can supply a main of
// its own and keep the same shading.
constexpr const char* kUberShaderVertexMain = "\nvoid main() {\n  UberShaderShadeVertex();\n}\n";
constexpr const char* kUberShaderFragmentMain = "\nvoid main() {\n  UberShaderShadeFragment();\n}\n";

}  // namespace

UberShader::~UberShader() = default;

const std::string& UberShader::GetVertexLibrary() {
  static const std::string library(kUberShaderVertexLibrary);
  return library;
}

const std::string& UberShader::GetFragmentLibrary() {
  static const std::string library(kUberShaderFragmentLibrary);
  return library;
}

void UberShader::ResetUniforms() {
  FaceShaderProgram::ResetUniforms();
  lineStippleEnabled.Reset();
}

void UberShader::BindUniforms() {
  FaceShaderProgram::BindUniforms();
  lineStippleEnabled.Bind(programId_, "u_LineStippleEnabled");
}

void UberShader::UploadUniforms() {
  FaceShaderProgram::UploadUniforms();
  lineStippleEnabled.Apply();
}

void UberShader::InitializeUniforms() {
  FaceShaderProgram::InitializeUniforms();
  lineStippleEnabled.Set(0);
}

bool UberShader::Compile() { return CompileSources(kUberShaderVertexMain, kUberShaderFragmentMain); }

bool UberShader::CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                                const std::vector<AttributeBinding>* furtherBindings) {
  // GLSL needs a function declared before it is called, so each library goes ahead of its main.
  return FaceShaderProgram::CompileSources(GetVertexLibrary() + vertexMain, GetFragmentLibrary() + fragmentMain,
                                           furtherBindings);
}

UberVertexAttribHelper* UberShader::PrepareAttributes(VertexCache& cache) {
  UberVertexAttribHelper* helper = cache.GetHelperOfFamily<UberVertexAttribHelper>();
  float normal[3];
  // The SetConstant calls only store values: a constant reaches GL when the helper applies it, and
  // only for an attribute whose source is constant. Normals or colours that come from the cache's
  // arrays are not affected.
  currentNormal.Get(normal);
  helper->normal.SetConstant(normal);
  float color[4];
  CurrentColor().Get(color);
  helper->color.SetConstant(color);
  helper->textureCoordinate.SetConstant(0, 0, 0);
  return helper;
}

}  // namespace mirova::gl

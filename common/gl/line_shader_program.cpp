/*
 * Holds the GLSL text for both stages and joins it with a main function when the program is
 * compiled. The vertex stage passes on position and colour, and works out an eye position only
 * while clip planes or fog are enabled. The fragment stage decides whether to discard and then
 * applies fog. The uniform methods each run the base version first and then treat the two alpha
 * uniforms, so a uniform added to this class needs a line in all four.
 */
#include "common/gl/line_shader_program.h"

namespace mirova::gl {

namespace {

// The stipple blocks are kept for drivers without textured line stipple;
// no program defines EMULATE_LINE_STIPPLE.
constexpr const char* kLineShaderProgramVertexText =
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "uniform bool u_LineStippleEnabled;\n"
    "VTX_IN float a_LineStippleDistance;\n"
    "VTX_OUT float v_LineStippleDistance;\n"
    "#endif\n"
    "void LineShaderShadeVertex()\n"
    "{\n"
    "    gl_Position = TransformVertex(u_ModelViewProjectionMatrix, a_Vertex);\n"
    "    v_Color = a_Color;\n"
    "#ifndef LINE_PLAIN\n"
    "    vec4 eye_position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    if (u_ClipPlanesEnabled || u_FogEnabled)\n"
    "        eye_position = u_ModelViewMatrix * vec4(a_Vertex, 1.0);\n"
    "    if (u_ClipPlanesEnabled)\n"
    "        ComputeClipDistances(eye_position);\n"
    "    if (u_FogEnabled)\n"
    "        v_FogDepth = ComputeFog(eye_position);\n"
    "#endif\n"
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "    v_LineStippleDistance = a_LineStippleDistance;\n"
    "#endif\n"
    "}\n";

// Clipping and the alpha test only set a flag, and one discard follows them. The alpha test sees
// v_Color before fog is mixed in, so moving the fog step up could change which fragments survive.
constexpr const char* kLineShaderProgramFragmentText =
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "uniform sampler2D s_Sampler2;\n"
    "uniform bool u_LineStippleEnabled;\n"
    "uniform float u_StippleScale;\n"
    "FRAG_IN float v_LineStippleDistance;\n"
    "#endif\n"
    "uniform int u_AlphaFunc;\n"
    "uniform float u_AlphaRefValue;\n"
    "void LineShaderShadeFragment()\n"
    "{\n"
    "#ifdef LINE_PLAIN\n"
    "    bool discard_fragment = false;\n"
    "#else\n"
    "    bool discard_fragment = PerformClipping();\n"
    "#endif\n"
    "    vec4 color = v_Color;\n"
    "    if (u_AlphaFunc > 0 && PerformAlphaTest(u_AlphaFunc, color.a, u_AlphaRefValue))\n"
    "        discard_fragment = true;\n"
    "#ifdef EMULATE_LINE_STIPPLE\n"
    "    if (u_LineStippleEnabled &&\n"
    "        PerformLineStippleSample(s_Sampler2, v_LineStippleDistance, u_StippleScale).r < 0.5)\n"
    "        discard_fragment = true;\n"
    "#endif\n"
    "    if (discard_fragment)\n"
    "        discard;\n"
    "#ifndef LINE_PLAIN\n"
    "    if (u_FogEnabled)\n"
    "        color = ComputeFog(v_FogDepth, u_FogNear, u_FogFar, u_FogColor, color);\n"
    "#endif\n"
    "    OUTPUT_FRAG_COLOR = color;\n"
    "}\n";

// The entry points are kept apart from the shading functions, so that a caller of CompileSources
// can supply its own main, which must call the shading function itself to get the outputs written.
constexpr const char* kLineShaderProgramVertexMain = "\nvoid main() {\n  LineShaderShadeVertex();\n}\n";
constexpr const char* kLineShaderProgramFragmentMain = "\nvoid main() {\n  LineShaderShadeFragment();\n}\n";

}  // namespace

LineShaderProgram::~LineShaderProgram() = default;

void LineShaderProgram::ResetUniforms() {
  TransformClipFogShader::ResetUniforms();
  alphaFunc.Reset();
  alphaRefValue.Reset();
}

void LineShaderProgram::BindUniforms() {
  TransformClipFogShader::BindUniforms();
  // These names must match the declarations in the fragment text; renaming one there means
  // renaming it here.
  alphaFunc.Bind(programId_, "u_AlphaFunc");
  alphaRefValue.Bind(programId_, "u_AlphaRefValue");
}

void LineShaderProgram::UploadUniforms() {
  TransformClipFogShader::UploadUniforms();
  alphaFunc.Apply();
  alphaRefValue.Apply();
}

void LineShaderProgram::InitializeUniforms() {
  TransformClipFogShader::InitializeUniforms();
  // Zero turns the alpha test off, because the shader runs it only for u_AlphaFunc > 0; the
  // reference value then has no effect.
  alphaFunc.Set(0);
  alphaRefValue.Set(0.0f);
}

bool LineShaderProgram::Compile() { return CompileSources(kLineShaderProgramVertexMain, kLineShaderProgramFragmentMain); }

bool LineShaderProgram::CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                                       const std::vector<AttributeBinding>* furtherBindings, bool plain) {
  // The define goes ahead of the text because the preprocessor must see it before the #ifdef
  // tests. Both stages get the same one, so the fragment stage reads v_FogDepth only in a build
  // whose vertex stage has the code to write it.
  const std::string define = plain ? "#define LINE_PLAIN\n" : "";
  return Build(define + kLineShaderProgramVertexText + vertexMain, define + kLineShaderProgramFragmentText + fragmentMain,
               furtherBindings);
}

}  // namespace mirova::gl

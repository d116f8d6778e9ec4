/*
 * Draws geometry in a single uniform colour, with CompileWithPreamble supplying the version line
 * and macros that both short texts rely on.
 */
#include "common/gl/solid_color_shader.h"

namespace mirova::gl {

namespace {

constexpr const char* kVertexText =
    "uniform mat4 u_ModelViewMatrix;\n"
    "VTX_IN vec4 a_Vertex;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = u_ModelViewMatrix * a_Vertex;\n"
    "}\n";

constexpr const char* kSolidColorShaderFragmentText =
    "uniform vec4 u_Color;\n"
    "void main()\n"
    "{\n"
    "    OUTPUT_FRAG_COLOR.rgba = u_Color;\n"
    "}\n";

}  // namespace

void SolidColorShader::ResetUniforms() {
  modelViewMatrix.Reset();
  color.Reset();
}

void SolidColorShader::BindUniforms() {
  // The names must match the declarations in the two texts above.
  modelViewMatrix.Bind(programId_, "u_ModelViewMatrix");
  color.Bind(programId_, "u_Color");
}

void SolidColorShader::UploadUniforms() {
  // Uploads go to the program in use, so this one must be current.
  modelViewMatrix.Apply();
  color.Apply();
}

void SolidColorShader::InitializeUniforms() {
  modelViewMatrix.SetIdentity();
  color.Set(1.0f, 0.0f, 0.0f, 1.0f);
}

const char* SolidColorShader::GetVertexText() { return kVertexText; }

// The texts carry no version line themselves.
bool SolidColorShader::Compile() { return CompileWithPreamble(kVertexText, kSolidColorShaderFragmentText); }

}  // namespace mirova::gl

/*
 * Builds the GLSL sources and manages the uniforms of the peeling programs. The face and line
 * programs share one template that adds a test against the previous layer to their base program,
 * and the blend program copies a finished layer's colour and depth to the frame. Each program
 * keeps one list pairing its uniform members with their GLSL names, and the reset, bind and upload
 * steps all walk that list. Values set on the members reach GL when UploadUniforms runs.
 */
#include "common/gl/depth_peel_shaders.h"

#include <string>

#include "common/gl/solid_color_shader.h"
#include "common/gl/texture_utils.h"

namespace mirova::gl {

namespace {

// A fragment at or in front of the previous layer's depth was peeled there,
// so coplanar surfaces share one layer. Neither threshold name is defined
// by any program; they are kept for drivers whose depth read-back is coarse.
std::string LayerFragmentMain(const char* shadeCall) {
  // The caller's shading statement goes in after the discard, so a rejected fragment is never
  // shaded. Dividing by u_TexSize turns pixel centres into texel centres: in a target 4 pixels
  // wide the first column has x = 0.5 and samples at 0.125.
  return std::string(
             "uniform bool u_PerformTransparentDepthTest;\n"
             "#ifdef USE_OIT_DEPTH_COMPARISON_THRESHOLD\n"
             "uniform highp sampler2D s_TransparentDepthTex;\n"
             "#else\n"
             "uniform sampler2D s_TransparentDepthTex;\n"
             "#endif\n"
             "uniform vec2 u_TexSize;\n"
             "void main()\n"
             "{\n"
             "    vec2 pos = gl_FragCoord.xy / u_TexSize;\n"
             "    if (u_PerformTransparentDepthTest) {\n"
             "        float transparent_depth = TEXTURE_2D(s_TransparentDepthTex, pos).r;\n"
             "#ifdef USE_OIT_DEPTH_COMPARISON_THRESHOLD\n"
             "        if (gl_FragCoord.z <= transparent_depth + OIT_DEPTH_COMPARISON_THRESHOLD_VALUE)\n"
             "            discard;\n"
             "#else\n"
             "        if (gl_FragCoord.z <= transparent_depth)\n"
             "            discard;\n"
             "#endif\n"
             "    }\n"
             "    ") +
         shadeCall + ";\n}\n";
}

// Writing gl_FragDepth replaces the flat depth of the quad by the depth the layer stored, and so
// lets the depth test compare the real surface with the opaque scene.
constexpr const char* kBlendFragmentText =
    "uniform sampler2D s_ColorTex;\n"
    "uniform sampler2D s_TransparentDepthTex;\n"
    "uniform vec2 u_TexSize;\n"
    "void main()\n"
    "{\n"
    "    vec2 pos = gl_FragCoord.xy / u_TexSize;\n"
    "    vec4 color = TEXTURE_2D(s_ColorTex, pos);\n"
    "    // Layers are cleared to alpha 0: nothing was peeled here.\n"
    "    if (color.a == 0.0)\n"
    "        discard;\n"
    "    OUTPUT_FRAG_COLOR = color;\n"
    "    gl_FragDepth = TEXTURE_2D(s_TransparentDepthTex, pos).r;\n"
    "}\n";

}  // namespace

template <class Base>
template <class F>
void DepthPeelLayerProgram<Base>::ForEachLayerUniform(F&& f) {
  // A new uniform has to be listed here with its exact GLSL name; otherwise it is neither bound
  // nor uploaded.
  f(performTransparentDepthTest, "u_PerformTransparentDepthTest");
  f(transparentDepthTex, "s_TransparentDepthTex");
  f(texSize, "u_TexSize");
}

template <class Base>
void DepthPeelLayerProgram<Base>::ResetUniforms() {
  Base::ResetUniforms();
  ForEachLayerUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Reset(); });
}

template <class Base>
void DepthPeelLayerProgram<Base>::BindUniforms() {
  Base::BindUniforms();
  // The base class depends on the template argument, so its member is only found through this.
  const uint32_t program = this->programId_;
  ForEachLayerUniform([program](TypedProgramVariableBase& uniform, const char* name) { uniform.Bind(program, name); });
}

template <class Base>
void DepthPeelLayerProgram<Base>::UploadUniforms() {
  Base::UploadUniforms();
  ForEachLayerUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Apply(); });
}

template <class Base>
void DepthPeelLayerProgram<Base>::InitializeUniforms() {
  Base::InitializeUniforms();
  performTransparentDepthTest.Set(0);
  transparentDepthTex.Set(0);
  // A size of 1 by 1 keeps the shader's division defined until the real target size is set.
  texSize.Set(1.0f, 1.0f);
}

template <class Base>
void DepthPeelLayerProgram<Base>::BindTexture(int32_t unit, uint32_t texture) {
  BindSamplerTexture(transparentDepthTex, unit, texture);
}

// The header declares these two instantiations extern, so their code comes from here. Another base
// program needs a line in both places, since the member definitions are not visible to other
// sources.
template class DepthPeelLayerProgram<FaceShaderProgram>;
template class DepthPeelLayerProgram<SaawShaderProgram>;

bool OITSimpleDepthPeelLayerShader::Compile() {
  return CompileSources("\nvoid main() {\n  FaceShaderShadeVertex();\n}\n", LayerFragmentMain("FaceShaderShadeFragment()"));
}

bool OITSimpleDepthPeelLayerLineShader::Compile() {
  return CompileSources("\nvoid main() {\n  SaawShaderShadeVertex();\n}\n", LayerFragmentMain("SaawShaderShadeFragment()"));
}

// Plays the same part for the blend program as the layer list above does for the peeling programs;
// modelViewMatrix is included because the vertex text is borrowed from another shader.
template <class F>
void OITSimpleDepthPeelLayerBlendShader::ForEachUniform(F&& f) {
  f(modelViewMatrix, "u_ModelViewMatrix");
  f(colorTex, "s_ColorTex");
  f(transparentDepthTex, "s_TransparentDepthTex");
  f(texSize, "u_TexSize");
}

void OITSimpleDepthPeelLayerBlendShader::ResetUniforms() {
  ForEachUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Reset(); });
}

void OITSimpleDepthPeelLayerBlendShader::BindUniforms() {
  const uint32_t program = programId_;
  ForEachUniform([program](TypedProgramVariableBase& uniform, const char* name) { uniform.Bind(program, name); });
}

void OITSimpleDepthPeelLayerBlendShader::UploadUniforms() {
  ForEachUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Apply(); });
}

void OITSimpleDepthPeelLayerBlendShader::InitializeUniforms() {
  // With the identity, this matrix leaves the corners of the full-frame quad, which run from -1 to
  // 1, where they are.
  modelViewMatrix.SetIdentity();
  colorTex.Set(0);
  transparentDepthTex.Set(0);
  texSize.Set(1.0f, 1.0f);
}

// Only the fragment stage is specific to blending; the vertex stage is the solid colour shader's
// text.
bool OITSimpleDepthPeelLayerBlendShader::Compile() {
  return CompileWithPreamble(SolidColorShader::GetVertexText(), kBlendFragmentText);
}

// Colour and depth need different units, as both textures are sampled in the same draw.
void OITSimpleDepthPeelLayerBlendShader::BindColorTexture(int32_t unit, uint32_t texture) {
  BindSamplerTexture(colorTex, unit, texture);
}

void OITSimpleDepthPeelLayerBlendShader::BindTransparentDepthTexture(int32_t unit, uint32_t texture) {
  BindSamplerTexture(transparentDepthTex, unit, texture);
}

}  // namespace mirova::gl

/*
 * Holds the GLSL for drawing lit, textured and fogged triangles and manages the uniforms that feed
 * it. CompileSources joins the defines chosen by the variant flags, the shared shader text and a
 * main function, and hands both stages to the base's Build. After linking, uniforms are bound by
 * name, and callers then change the public uniform members or the matrices. UploadUniforms sends
 * the values to GL and first refreshes the normal matrix if a matrix has changed since the last
 * upload. The variant flags must be set before linking, because they are read while the sources
 * are put together.
 */
#include "common/gl/face_shader_program.h"

#include <GL/glew.h>

#include <cmath>

namespace mirova::gl {

namespace {

// Put in front of both stages, so the vertex code that writes clip distances and the fragment code
// that tests them are switched on or off together.
constexpr const char* kClippingDefine = "// Enable clipping\n#define WITH_CLIPPING\n";
// Without the texture coordinate and the fog depth, llvmpipe sets up and
// interpolates five values fewer for each triangle; the colour and depth of
// every pixel come out of the same arithmetic.
constexpr const char* kWithoutTextureOrFogDefine = "#define WITHOUT_TEXTURE_OR_FOG\n";

// This is not a whole shader: a_Vertex, v_Color, u_FogEnabled and the helper functions are used
// but not declared here. The eye position is worked out when clip planes or fog need it, and
// otherwise stays at the origin. Both texture branches write v_TexCoord0, so the fragment stage
// never reads an unset value.
constexpr const char* kFaceShaderProgramVertexText =
    "uniform mat3 u_NormalMatrix;\n"
    "uniform mat4 u_TextureMatrix;\n"
    "uniform bool u_Texture0Enabled;\n"
    "uniform bool u_LightingEnabled;\n"
    "uniform bool u_LightEnabled[MAX_LIGHTS];\n"
    "uniform vec4 u_LightAmbient;\n"
    "uniform vec4 u_LightDiffuse;\n"
    "uniform vec4 u_SceneAmbient;\n"
    "uniform vec3 u_LightDirection;\n"
    "VTX_IN vec3 a_Normal;\n"
    "VTX_IN vec3 a_TexCoord0;\n"
    "VTX_OUT vec4 v_TexCoord0;\n"
    "void FaceShaderShadeVertex()\n"
    "{\n"
    "    gl_Position = TransformVertex(u_ModelViewProjectionMatrix, a_Vertex);\n"
    "    vec4 eye_position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    if (u_ClipPlanesEnabled || u_FogEnabled)\n"
    "        eye_position = u_ModelViewMatrix * vec4(a_Vertex, 1.0);\n"
    "#ifdef WITH_CLIPPING\n"
    "    if (u_ClipPlanesEnabled)\n"
    "        ComputeClipDistances(eye_position);\n"
    "#endif\n"
    "    if (u_LightingEnabled)\n"
    "        v_Color = ComputeLighting(u_NormalMatrix, a_Normal, a_Color, u_LightEnabled, u_LightDirection,\n"
    "                                  u_LightDiffuse, u_LightAmbient, u_SceneAmbient);\n"
    "    else\n"
    "        v_Color = a_Color;\n"
    "#ifndef WITHOUT_TEXTURE_OR_FOG\n"
    "    if (u_Texture0Enabled)\n"
    "        v_TexCoord0 = TransformTexCoord(u_TextureMatrix, a_TexCoord0);\n"
    "    else\n"
    "        v_TexCoord0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    if (u_FogEnabled)\n"
    "        v_FogDepth = ComputeFog(eye_position);\n"
    "#endif\n"
    "}\n";

// Clipping, the alpha test and the stipple set one flag, and a single discard near the end acts on
// it. The alpha test sees the colour after texturing and before fog, so fog cannot change which
// fragments pass. PerformAlphaTest returning true means the fragment is dropped, and an
// u_AlphaFunc of 0 skips the test.
constexpr const char* kFragmentText =
    "uniform sampler2D s_Sampler0;\n"
    "uniform bool u_Texture0AlphaOnly;\n"
    "uniform sampler2D s_Sampler2;\n"
    "uniform bool u_Texture0Enabled;\n"
    "uniform bool u_PolyStippleEnabled;\n"
    "uniform float u_StippleScale;\n"
    "uniform int u_AlphaFunc;\n"
    "uniform float u_AlphaRefValue;\n"
    "uniform bool u_TextureEnvMode;\n"
    "FRAG_IN vec4 v_TexCoord0;\n"
    "void FaceShaderShadeFragment()\n"
    "{\n"
    "    bool discard_fragment = false;\n"
    "#ifdef WITH_CLIPPING\n"
    "    discard_fragment = PerformClipping();\n"
    "#endif\n"
    "    vec4 color = v_Color;\n"
    "#ifndef WITHOUT_TEXTURE_OR_FOG\n"
    "    vec4 sample_color = SampleTexture2D(s_Sampler0, v_TexCoord0);\n"
    "    if (u_Texture0Enabled)\n"
    "        color = CombineTextureAndFragColor(u_TextureEnvMode, u_Texture0AlphaOnly, sample_color, color);\n"
    "#endif\n"
    "    if (u_AlphaFunc > 0 && PerformAlphaTest(u_AlphaFunc, color.a, u_AlphaRefValue))\n"
    "        discard_fragment = true;\n"
    "    vec4 stipple = PerformPolyStippleSample(s_Sampler2, gl_FragCoord, u_StippleScale);\n"
    "    if (u_PolyStippleEnabled && stipple.r < 0.5)\n"
    "        discard_fragment = true;\n"
    "    if (discard_fragment)\n"
    "        discard;\n"
    "#ifndef WITHOUT_TEXTURE_OR_FOG\n"
    "    if (u_FogEnabled)\n"
    "        color = ComputeFog(v_FogDepth, u_FogNear, u_FogFar, u_FogColor, color);\n"
    "#endif\n"
    "    OUTPUT_FRAG_COLOR = color;\n"
    "}\n";

// The mains are kept apart from the shading functions, so that a caller of CompileSources can
// supply its own main, call the shading function from it and add further steps.
constexpr const char* kVertexMain = "\nvoid main() {\n  FaceShaderShadeVertex();\n}\n";
constexpr const char* kFragmentMain = "\nvoid main() {\n  FaceShaderShadeFragment();\n}\n";

}  // namespace

FaceShaderProgram::~FaceShaderProgram() = default;

// Pairs each uniform member with its GLSL name for resetting and binding. UploadUniforms has its
// own list of the same members, so a new uniform must go into both: one missing there would be
// bound but never sent.
template <class F>
void FaceShaderProgram::ForEachOwnUniform(F&& f) {
  f(normalMatrix, "u_NormalMatrix");
  f(lightingEnabled, "u_LightingEnabled");
  f(lightEnabled, "u_LightEnabled");
  f(lightDirection, "u_LightDirection");
  f(lightAmbient, "u_LightAmbient");
  f(lightDiffuse, "u_LightDiffuse");
  f(sceneAmbient, "u_SceneAmbient");
  f(textureMatrix, "u_TextureMatrix");
  f(texture0Enabled, "u_Texture0Enabled");
  f(texture0AlphaOnly, "u_Texture0AlphaOnly");
  f(textureEnvMode, "u_TextureEnvMode");
  f(sampler0, "s_Sampler0");
  f(sampler2, "s_Sampler2");
  f(polyStippleEnabled, "u_PolyStippleEnabled");
  f(stippleScale, "u_StippleScale");
  f(alphaFunc, "u_AlphaFunc");
  f(alphaRefValue, "u_AlphaRefValue");
  f(currentNormal, "u_CurrentNormal");
}

void FaceShaderProgram::ResetUniforms() {
  TransformClipFogShader::ResetUniforms();
  ForEachOwnUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Reset(); });
}

void FaceShaderProgram::BindUniforms() {
  TransformClipFogShader::BindUniforms();
  const uint32_t program = programId_;
  ForEachOwnUniform([program](TypedProgramVariableBase& uniform, const char* name) { uniform.Bind(program, name); });
}

// Starts with lighting off, one disabled light, opaque black light colours, identity matrices and
// no alpha test.
void FaceShaderProgram::InitializeUniforms() {
  TransformClipFogShader::InitializeUniforms();
  normalMatrix.SetIdentity();
  lightingEnabled.Set(0);
  // The array needs its one element before Set can write index 0.
  lightEnabled.Resize(1);
  lightEnabled.Set(0, 0);
  lightAmbient.Set(0.0f, 0.0f, 0.0f, 1.0f);
  lightDiffuse.Set(0.0f, 0.0f, 0.0f, 1.0f);
  sceneAmbient.Set(0.0f, 0.0f, 0.0f, 1.0f);
  textureMatrix.SetIdentity();
  // 1 multiplies the texture with the fragment colour, 0 replaces it.
  textureEnvMode.Set(1);
  // Sampler uniforms hold texture unit numbers, not texture names: the image is on unit 0 and the
  // polygon stipple on unit 2.
  sampler0.Set(0);
  sampler2.Set(2);
  stippleScale.Set(1.0f);
  alphaFunc.Set(0);
  alphaRefValue.Set(0.0f);
}

void FaceShaderProgram::UploadUniforms() {
  TransformClipFogShader::UploadUniforms();
  // Must come before the loop, which sends normalMatrix. Waiting until now means that several
  // matrix changes between two draws cost one inversion.
  if (normalMatrixStale_) UpdateNormalMatrix();
  for (TypedProgramVariableBase* uniform : std::initializer_list<TypedProgramVariableBase*>{
           &normalMatrix, &textureMatrix, &texture0Enabled, &texture0AlphaOnly, &sampler0, &sampler2,
           &currentNormal, &lightingEnabled, &lightEnabled, &lightDirection, &lightAmbient, &lightDiffuse,
           &sceneAmbient, &polyStippleEnabled, &stippleScale, &alphaFunc, &alphaRefValue, &textureEnvMode}) {
    uniform->Apply();
  }
}

void FaceShaderProgram::GetMatrix(uint32_t mode, float* values) const {
  if (mode == GL_TEXTURE) {
    textureMatrix.Get(values);
  } else {
    TransformClipFogShader::GetMatrix(mode, values);
  }
}

// Narrows to float and goes through the other overload, so the choice by mode and the stale mark
// are kept in one place.
void FaceShaderProgram::SetMatrix(uint32_t mode, const double* values) {
  float converted[16];
  for (int i = 0; i < 16; ++i) converted[i] = static_cast<float>(values[i]);
  SetMatrix(mode, converted);
}

// Modes other than these three are ignored. A projection change also marks the normal matrix
// stale, which costs a recalculation but gives the same result, as only the model-view enters it.
void FaceShaderProgram::SetMatrix(uint32_t mode, const float* values) {
  if (mode == GL_TEXTURE) {
    textureMatrix.Set(values);
  } else if (mode == GL_MODELVIEW || mode == GL_PROJECTION) {
    TransformClipFogShader::SetMatrix(mode, values);
    normalMatrixStale_ = true;
  }
}

bool FaceShaderProgram::Compile() { return CompileSources(kVertexMain, kFragmentMain); }

bool FaceShaderProgram::CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                                       const std::vector<AttributeBinding>* furtherBindings) {
  // With clipping on and texture and fog off, both defines are joined; with the default flags it
  // is the clipping define alone. The std::string around the first operand makes the plus a string
  // concatenation.
  const std::string define =
      std::string(withClipping_ ? kClippingDefine : "") + (withTextureAndFog_ ? "" : kWithoutTextureOrFogDefine);
  // The variant without texture never reads its coordinate, so GL keeps no
  // location for it.
  std::vector<AttributeBinding> bindings = {{"a_Normal", 2}};
  if (withTextureAndFog_) bindings.push_back({"a_TexCoord0", 3});
  // Locations 2 and 3 are used above, so further attributes need other numbers.
  if (furtherBindings != nullptr) bindings.insert(bindings.end(), furtherBindings->begin(), furtherBindings->end());
  return Build(define + kFaceShaderProgramVertexText + vertexMain, define + kFragmentText + fragmentMain, &bindings,
               // Each triangle's colour is its last corner's: the same colour
               // wherever the corners' colours are, as when they share one normal.
               flatColor_ ? kFlatColorDefine : "");
}

// Ignored without notice once the program is linked, since the flag takes effect only while the
// sources are built. The two setters below follow the same rule.
void FaceShaderProgram::SetFlatColor(bool flatColor) {
  if (!IsLinked()) flatColor_ = flatColor;
}

void FaceShaderProgram::SetWithClipping(bool withClipping) {
  if (!IsLinked()) withClipping_ = withClipping;
}

void FaceShaderProgram::SetWithTextureAndFog(bool withTextureAndFog) {
  if (!IsLinked()) withTextureAndFog_ = withTextureAndFog;
}

// Divides the cofactors by the determinant, which keeps normals perpendicular under uneven
// scaling. For a model-view that scales x by 2, the diagonal cofactors are 1, 2 and 2 and the
// determinant is 2, so the result is the diagonal 0.5, 1, 1.
void FaceShaderProgram::UpdateNormalMatrix() {
  float m[16];
  modelView_.Get(m);
  // a(r, c) of the upper 3x3, column-major.
  const auto a = [&m](int r, int c) { return m[4 * c + r]; };
  // Cofactor (r, c) at 3c + r: the inverse transposed, times the determinant.
  const float cofactors[9] = {
      a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1),    -(a(0, 1) * a(2, 2) - a(0, 2) * a(2, 1)),
      a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1),    -(a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)),
      a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0),    -(a(0, 0) * a(1, 2) - a(0, 2) * a(1, 0)),
      a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0),    -(a(0, 0) * a(2, 1) - a(0, 1) * a(2, 0)),
      a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0),
  };
  // Expansion along the first column, whose cofactors are the first three entries of the array.
  const float determinant = a(0, 0) * cofactors[0] + a(1, 0) * cofactors[1] + a(2, 0) * cofactors[2];
  // The limit is absolute: a uniform scale of 0.001 gives 1e-9 and passes, while 0.0004 gives
  // 6.4e-11 and keeps the previous matrix. A NaN determinant fails the comparison and also keeps
  // it.
  if (std::fabs(determinant) >= 1e-10f) {
    float normal[9];
    for (int i = 0; i < 9; ++i) normal[i] = cofactors[i] / determinant;
    normalMatrix.Set(normal);
  } else {
    float previous[9];
    normalMatrix.Get(previous);
    normalMatrix.Set(previous);
  }
  // Cleared in the singular case too, so the same matrix is not tried again at every upload.
  normalMatrixStale_ = false;
}

}  // namespace mirova::gl

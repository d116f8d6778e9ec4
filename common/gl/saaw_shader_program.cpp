/*
 * Draws line segments as quads that the vertex shader widens to a width in pixels, and manages the
 * uniforms that steer it. DrawSaawLines stores width and stipple in the program, applies the
 * cached GL state, uploads the uniforms and then draws. UploadUniforms is where the stored width
 * becomes the half width, filter radius and orientation switch, so GetQuadHalfWidth gives the
 * current answer only after an upload. The plain and flat-colour switches go into the shader
 * source and are fixed once the program is linked.
 */
#include "common/gl/saaw_shader_program.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"

namespace mirova::gl {

namespace {

// The plain variant leaves out every varying that only anti-aliasing,
// stippling, clip planes and fog read: llvmpipe sets up and interpolates
// each varying of every quad, so that a thin edge costs about half as much.
// Its corners and colours come out of the same arithmetic.
constexpr const char* kPlainDefine = "#define SAAW_PLAIN\n";

// Every corner carries both ends of its segment: a_TexCoord0.x picks the end, a_TexCoord0.y the
// side. The offset is pixels over the viewport's half size, times w to cancel the perspective
// division: with half size 100 x 50 and half width 2, a horizontal line moves by 2 / 50 = 0.04,
// which is 2 pixels. An end behind the near distance is moved first, as dividing by a w of 0 or
// less would flip it: w from -1 to 3 with a limit near 1 gives t = 0.5. Orientation scaling turns
// 0.5 into 0.4 for a slope of 3 by 4.
constexpr const char* kSaawShaderProgramVertexText =
    "#define VERTEX_START_OUT 1\n"
    "#define VERTEX_END_OUT 2\n"
    "uniform vec2 u_ViewportHalfSize;\n"
    "uniform float u_LineHalfWidth;\n"
    "uniform bool u_AntiAliased;\n"
    "uniform bool u_MSAA;\n"
    "uniform bool u_ScaleWidthWithOrientation;\n"
    "uniform float u_FilterRadius;\n"
    "uniform float u_ZNear;\n"
    "VTX_IN vec3 a_TexCoord0;\n"
    "VTX_IN vec3 a_VertexEnd;\n"
    "#ifndef SAAW_PLAIN\n"
    "VTX_OUT vec4 v_WindowLineCoords;\n"
    "VTX_OUT vec3 v_e0;\n"
    "VTX_OUT vec3 v_e2;\n"
    "#endif\n"
    "float ComputeLerpParamForWThreshold(float w_from, float w_to, float w_limit)\n"
    "{\n"
    "    return (w_limit - w_from) / (w_to - w_from);\n"
    "}\n"
    "// Moves the end behind the near distance onto it; which end moved.\n"
    "int ClipAndLerpToAvoidNegativeW(inout vec4 p0, inout vec4 p1, out float t)\n"
    "{\n"
    "    float w_limit = u_ZNear * (1.0 - 0.00001);\n"
    "    t = 0.0;\n"
    "    if (p0.w < w_limit && w_limit < p1.w) {\n"
    "        t = ComputeLerpParamForWThreshold(p0.w, p1.w, w_limit);\n"
    "        p0 = mix(p0, p1, t);\n"
    "        return VERTEX_START_OUT;\n"
    "    }\n"
    "    if (p1.w < w_limit && w_limit < p0.w) {\n"
    "        t = ComputeLerpParamForWThreshold(p1.w, p0.w, w_limit);\n"
    "        p1 = mix(p1, p0, t);\n"
    "        return VERTEX_END_OUT;\n"
    "    }\n"
    "    return 0;\n"
    "}\n"
    "void SaawShaderShadeVertex()\n"
    "{\n"
    "    vec4 p0 = u_ModelViewProjectionMatrix * vec4(a_Vertex, 1.0);\n"
    "    vec4 p1 = u_ModelViewProjectionMatrix * vec4(a_VertexEnd, 1.0);\n"
    "    v_Color = a_Color;\n"
    "    float t;\n"
    "    int out_code = ClipAndLerpToAvoidNegativeW(p0, p1, t);\n"
    "    vec2 ndc0 = p0.xy / p0.w;\n"
    "    vec2 ndc1 = p1.xy / p1.w;\n"
    "    vec2 line_length = ndc1 - ndc0;\n"
    "    vec2 width_dir = normalize(u_ViewportHalfSize.yx * vec2(-line_length.y, line_length.x)) * a_TexCoord0.y;\n"
    "    bool is_end = a_TexCoord0.x > 0.5;\n"
    "    gl_Position = is_end ? p1 : p0;\n"
    "    vec2 hs = u_ViewportHalfSize;\n"
    "    vec2 win0 = hs * ndc0 + hs;\n"
    "    vec2 win1 = hs * ndc1 + hs;\n"
    "    vec2 delta = win1 - win0;\n"
    "    float half_width = u_LineHalfWidth;\n"
    "    if (u_ScaleWidthWithOrientation && half_width < 1.0 && abs(delta.x) > 0.0 && abs(delta.y) > 0.0) {\n"
    "        half_width = max(abs(delta.x), abs(delta.y)) * inversesqrt(dot(delta, delta)) * u_LineHalfWidth;\n"
    "    }\n"
    "#ifndef SAAW_PLAIN\n"
    "    v_WindowLineCoords = vec4(win0, normalize(delta));\n"
    "    v_e0 = vec3(0.0);\n"
    "    v_e2 = vec3(0.0);\n"
    "    if (u_AntiAliased) {\n"
    "        float full_width = 2.0 * u_LineHalfWidth;\n"
    "        half_width = 0.5 * ceil((2.0 * u_FilterRadius + full_width) * sqrt(2.0));\n"
    "        float k = 2.0 / ((2.0 * u_FilterRadius + full_width) * distance(win0, win1));\n"
    "        v_e0 = vec3(k * (win0.y - win1.y), k * (win1.x - win0.x), 1.0 + k * (win0.x * win1.y - win1.x * win0.y));\n"
    "        v_e2 = vec3(k * (win1.y - win0.y), k * (win0.x - win1.x), 1.0 + k * (win1.x * win0.y - win0.x * win1.y));\n"
    "    }\n"
    "#endif\n"
    "    gl_Position.xy += gl_Position.w * (width_dir * half_width / u_ViewportHalfSize);\n"
    "#ifndef SAAW_PLAIN\n"
    "    if (u_ClipPlanesEnabled || u_FogEnabled) {\n"
    "        vec3 vertex = is_end ? a_VertexEnd : a_Vertex;\n"
    "        if (is_end && out_code == VERTEX_END_OUT)\n"
    "            vertex = mix(a_VertexEnd, a_Vertex, t);\n"
    "        else if (!is_end && out_code == VERTEX_START_OUT)\n"
    "            vertex = mix(a_Vertex, a_VertexEnd, t);\n"
    "        vec4 eye_position = u_ModelViewMatrix * vec4(vertex, 1.0);\n"
    "        if (u_ClipPlanesEnabled)\n"
    "            ComputeClipDistances(eye_position);\n"
    "        if (u_FogEnabled)\n"
    "            v_FogDepth = ComputeFog(eye_position);\n"
    "    }\n"
    "#endif\n"
    "}\n";

// Each edge function is 1 on the centre line and falls to 0 at half width plus filter radius on
// its side. With half width 2 and radius 1 it reaches 0 at 3 pixels and `edge` is 2/3, so alpha is
// full up to 1 pixel from the centre, half at 2 and gone at 3. The stipple coordinate is the
// distance in pixels from the segment's start over the pattern length: 24 pixels along a 16 pixel
// pattern give 1.5. Reasons to discard are gathered in one flag and acted on near the end.
constexpr const char* kSaawShaderProgramFragmentText =
    "uniform float u_LineHalfWidth;\n"
    "uniform sampler2D s_Sampler2;\n"
    "uniform bool u_LineStippleEnabled;\n"
    "uniform int u_AlphaFunc;\n"
    "uniform float u_AlphaRefValue;\n"
    "uniform bool u_AntiAliased;\n"
    "uniform bool u_MSAA;\n"
    "uniform float u_FilterRadius;\n"
    "uniform vec2 u_TextureSize;\n"
    "#ifndef SAAW_PLAIN\n"
    "FRAG_IN vec4 v_WindowLineCoords;\n"
    "FRAG_IN vec3 v_e0;\n"
    "FRAG_IN vec3 v_e2;\n"
    "#endif\n"
    "void SaawShaderShadeFragment()\n"
    "{\n"
    "#ifdef SAAW_PLAIN\n"
    "    bool discard_fragment = false;\n"
    "    vec4 color = v_Color;\n"
    "#else\n"
    "    bool discard_fragment = PerformClipping();\n"
    "    vec4 color = v_Color;\n"
    "    if (u_AntiAliased) {\n"
    "        vec3 fragment = vec3(gl_FragCoord.xy, 1.0);\n"
    "        float d0 = dot(v_e0, fragment);\n"
    "        float d2 = dot(v_e2, fragment);\n"
    "        if (d0 < 0.0 || d2 < 0.0)\n"
    "            discard_fragment = true;\n"
    "        float edge = 2.0 * u_FilterRadius / (u_LineHalfWidth + u_FilterRadius);\n"
    "        color = vec4(v_Color.rgb, smoothstep(0.0, edge, min(d0, d2)) * v_Color.a);\n"
    "    }\n"
    "#endif\n"
    "    if (u_AlphaFunc > 0 && PerformAlphaTest(u_AlphaFunc, color.a, u_AlphaRefValue))\n"
    "        discard_fragment = true;\n"
    "#ifndef SAAW_PLAIN\n"
    "    float s = dot(gl_FragCoord.xy - v_WindowLineCoords.xy, v_WindowLineCoords.zw) / u_TextureSize.x;\n"
    "    vec4 stipple = TEXTURE_2D(s_Sampler2, vec2(s, 0.0));\n"
    "    if (u_LineStippleEnabled) {\n"
    "        if (u_AntiAliased)\n"
    "            color.a *= stipple.r;\n"
    "        else if (stipple.r < 0.5)\n"
    "            discard_fragment = true;\n"
    "    }\n"
    "#endif\n"
    "    if (discard_fragment)\n"
    "        discard;\n"
    "#ifndef SAAW_PLAIN\n"
    "    if (u_FogEnabled)\n"
    "        color = ComputeFog(v_FogDepth, u_FogNear, u_FogFar, u_FogColor, color);\n"
    "#endif\n"
    "    OUTPUT_FRAG_COLOR = color;\n"
    "}\n";

// The main functions are kept apart from the shading functions so that CompileSources can wrap the
// same shading in another main.
constexpr const char* kSaawShaderProgramVertexMain = "\nvoid main() {\n  SaawShaderShadeVertex();\n}\n";
constexpr const char* kSaawShaderProgramFragmentMain = "\nvoid main() {\n  SaawShaderShadeFragment();\n}\n";

}  // namespace

SaawShaderProgram::~SaawShaderProgram() = default;

// The one list of names that resetting and binding share. A uniform added to the class belongs
// here, or it is never tied to its name in the shader, and in the upload list of UploadUniforms,
// or its value is never sent.
template <class F>
void SaawShaderProgram::ForEachOwnUniform(F&& f) {
  f(sampler2, "s_Sampler2");
  f(lineStippleEnabled, "u_LineStippleEnabled");
  f(antiAliased, "u_AntiAliased");
  f(msaa, "u_MSAA");
  f(alphaFunc, "u_AlphaFunc");
  f(alphaRefValue, "u_AlphaRefValue");
  f(textureSize, "u_TextureSize");
  f(filterRadius, "u_FilterRadius");
  f(zNear, "u_ZNear");
  f(lineHalfWidth, "u_LineHalfWidth");
  f(viewportHalfSize, "u_ViewportHalfSize");
  f(scaleWidthWithOrientation, "u_ScaleWidthWithOrientation");
}

void SaawShaderProgram::ResetUniforms() {
  TransformClipFogShader::ResetUniforms();
  ForEachOwnUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Reset(); });
}

void SaawShaderProgram::BindUniforms() {
  TransformClipFogShader::BindUniforms();
  const uint32_t program = programId_;
  ForEachOwnUniform([program](TypedProgramVariableBase& uniform, const char* name) { uniform.Bind(program, name); });
}

void SaawShaderProgram::InitializeUniforms() {
  TransformClipFogShader::InitializeUniforms();
  // Texture unit 2 is the one ApplyLineStipple fills through SetTexture2; the two must change
  // together.
  sampler2.Set(2);
  lineStippleEnabled.Set(0);
  antiAliased.Set(1);
  msaa.Set(0);
  alphaFunc.Set(0);
  alphaRefValue.Set(0.0f);
  textureSize.Set(1.0f, 1.0f);
  filterRadius.Set(1.0f);
  zNear.Set(0.01f);
  lineHalfWidth.Set(1.0f);
  viewportHalfSize.Set(1.0f, 1.0f);
  scaleWidthWithOrientation.Set(0);
}

// Both smoothing switches have to be set before this runs, because they choose how the width is
// treated. An aliased width of 3.7 becomes 3, so the half width is 1.5 and the radius 1; a
// smoothed width of 0.4 is raised to 1, giving 0.5 for both.
void SaawShaderProgram::UploadUniforms() {
  float width = lineWidth_;
  if (antiAliased.Get() != 0 || msaa.Get() != 0) {
    scaleWidthWithOrientation.Set(0);
  } else {
    // Aliased lines cover whole pixel rows, as the driver's would.
    scaleWidthWithOrientation.Set(1);
    width = std::floor(width);
  }
  // The half width is at least 0.5, so that no line is narrower than one pixel before orientation
  // scaling. The radius never exceeds it, which keeps `edge` in the fragment shader at 1 or less.
  const float half = std::max(1.0f, width) * 0.5f;
  lineHalfWidth.Set(half);
  filterRadius.Set(std::min(half, 1.0f));
  TransformClipFogShader::UploadUniforms();
  // Runs after the derived values are set above, since this loop is what sends them to GL.
  for (TypedProgramVariableBase* uniform : std::initializer_list<TypedProgramVariableBase*>{
           &sampler2, &lineStippleEnabled, &antiAliased, &msaa, &scaleWidthWithOrientation, &alphaFunc,
           &alphaRefValue, &textureSize, &viewportHalfSize, &lineHalfWidth, &filterRadius, &zNear}) {
    uniform->Apply();
  }
}

// Follows the vertex shader's arithmetic, so a change of the widening there must be repeated here.
// For a smoothed line of half width 1 and radius 1 the shader takes 0.5 * ceil(5.66) = 3, and this
// returns about 3.33 as an upper bound.
float SaawShaderProgram::GetQuadHalfWidth(bool& thinnerSlanted, bool& exact) const {
  const float half = lineHalfWidth.Get();
  // After the rounding down in UploadUniforms, only an aliased line of one pixel has a half width
  // below 1, so wider lines are not thinned.
  thinnerSlanted = scaleWidthWithOrientation.Get() != 0 && half < 1.0f;
  // The plain shader has no widening branch, so its quads have the exact half width whatever the
  // anti-aliasing switch says.
  exact = plain_ || antiAliased.Get() == 0;
  if (exact) return half;
  // Anti-aliased: half the whole pixels that hold the filtered line's
  // diagonal, which the ceiling rounds up by less than one.
  return std::max(half, 0.5f * ((2.0f * filterRadius.Get() + 2.0f * half) * std::sqrt(2.0f) + 1.0f));
}

bool SaawShaderProgram::Compile() { return CompileSources(kSaawShaderProgramVertexMain, kSaawShaderProgramFragmentMain); }

// The variant is part of the compiled source. Refusing the change on a linked program keeps
// `plain_` in step with what really draws, which GetQuadHalfWidth depends on.
void SaawShaderProgram::SetPlain(bool plain) {
  if (!IsLinked()) plain_ = plain;
}

void SaawShaderProgram::SetFlatColor(bool flatColor) {
  if (!IsLinked()) flatColor_ = flatColor;
}

bool SaawShaderProgram::CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                                       const std::vector<AttributeBinding>* furtherBindings) {
  // These slots are fixed before linking; further bindings are added behind them and should not
  // reuse 3 or 5.
  std::vector<AttributeBinding> bindings = {{"a_TexCoord0", 3}, {"a_VertexEnd", 5}};
  if (furtherBindings != nullptr) bindings.insert(bindings.end(), furtherBindings->begin(), furtherBindings->end());
  // The same define precedes both texts, so that the two stages agree on the varyings; a fragment
  // shader reading one that the vertex shader leaves out would not link.
  const std::string define = plain_ ? kPlainDefine : "";
  return Build(define + kSaawShaderProgramVertexText + vertexMain, define + kSaawShaderProgramFragmentText + fragmentMain,
               &bindings, flatColor_ ? kFlatColorDefine : "");
}

// Only stores values, so it has to run before the state and uniforms are applied. The pattern's
// length in pixels becomes the divisor of the stipple coordinate; for texture 0 the old length
// stays, which does no harm as the shader then ignores the sample.
void SaawShaderProgram::ApplyLineStipple(GLStateCache& stateCache, LineStipplePattern stipple, double factor,
                                         double width) {
  const uint32_t texture = stateCache.GetLineStippleTexture(stipple, factor, width);
  if (texture != 0) {
    stateCache.SetTexture2(texture);
    textureSize.Set(stateCache.GetLineStippleLength(stipple, factor, width), 2.0f);
    lineStippleEnabled.Set(1);
  } else {
    lineStippleEnabled.Set(0);
  }
}

void DrawSaawLines(GLStateCache& stateCache, SaawShaderProgram& program, VertexCache& cache,
                   const utils::CColor& color, double widthFactor, double lineWidth, LineStipplePattern stipple,
                   double stippleFactor) {
  SaawVertexAttribHelper* helper = cache.GetSaawAttribHelper();
  // Leaves before any state is touched, so there is nothing to restore.
  if (helper == nullptr) return;
  const float rgba[] = {color.GetRedF(), color.GetGreenF(), color.GetBlueF(), color.GetAlphaF()};
  // One constant colour serves the whole cache, which suits the flat-colour variant too.
  helper->color.SetConstant(rgba);

  // The same product goes to the quads and to the stipple lookup, so the pattern matches the width
  // drawn.
  const double width = widthFactor * lineWidth;
  program.SetLineWidth(static_cast<float>(width));
  program.ApplyLineStipple(stateCache, stipple, stippleFactor, width);

  // Quads of either winding must show.
  struct CullFaceRestore {
    GLStateCache& cache;
    uint32_t face;
    // A destructor puts the old face back on every way out, the early return below included.
    ~CullFaceRestore() { cache.SetCullFace(face); }
  } restore{stateCache, stateCache.GetCullFace()};
  stateCache.SetCullFace(0);
  // Uniform calls act on the program GL has in use, so the cached state goes in before the upload.
  stateCache.Apply();
  program.ApplyUniformsThunk();
  // Outlined or dotted quads light pixels off their centres: all are sent;
  // so are quads widened in a viewport other than GL's.
  float halfSize[2] = {0.0f, 0.0f};
  program.viewportHalfSize.Get(halfSize);
  int32_t viewport[4];
  stateCache.GetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // Halving and doubling a pixel count is exact in floats, 801 to 400.5 and back, so the direct
  // comparison does not fail through rounding.
  if (stateCache.GetPolygonMode() != GL_FILL || 2.0f * halfSize[0] != static_cast<float>(viewport[2]) ||
      2.0f * halfSize[1] != static_cast<float>(viewport[3])) {
    helper->DrawAll();
    return;
  }
  // The sifting must judge the quads the shader will really make, so matrix and width are read
  // back from the uniforms after the upload rather than taken from the arguments.
  float modelViewProjection[16];
  program.ModelViewProjection().Get(modelViewProjection);
  bool thinnerSlanted = false;
  bool exactWidth = false;
  const float halfWidth = program.GetQuadHalfWidth(thinnerSlanted, exactWidth);
  helper->DrawSifted(modelViewProjection, viewport, halfWidth, thinnerSlanted, exactWidth);
}

}  // namespace mirova::gl

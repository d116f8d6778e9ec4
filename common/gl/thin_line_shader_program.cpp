/*
 * Draws line segments as GL lines from records that carry both ends of a segment: the vertex stage
 * picks an end by the sign of a corner code, and the fragment stage hands over to
 * LineShaderShadeFragment. SetPlain has to come before Compile, which passes the choice on.
 * DrawThinLines then gives the cache's helper its colour, applies pending state, uploads uniforms
 * and draws, in that order.
 */
#include "common/gl/thin_line_shader_program.h"

#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"

namespace mirova::gl {

namespace {

// A corner at a segment's end (x code +1) takes the end point, one at its
// start the start point: the wide-line records carry both.
constexpr const char* kThinLineVertexMain =
    "VTX_IN vec3 a_TexCoord0;\n"
    "VTX_IN vec3 a_VertexEnd;\n"
    "void main()\n"
    "{\n"
    "    vec3 vertex = a_TexCoord0.x > 0.0 ? a_VertexEnd : a_Vertex;\n"
    "    gl_Position = TransformVertex(u_ModelViewProjectionMatrix, vertex);\n"
    "    v_Color = a_Color;\n"
    "#ifndef LINE_PLAIN\n"
    "    vec4 eye_position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    if (u_ClipPlanesEnabled || u_FogEnabled)\n"
    "        eye_position = u_ModelViewMatrix * vec4(vertex, 1.0);\n"
    "    if (u_ClipPlanesEnabled)\n"
    "        ComputeClipDistances(eye_position);\n"
    "    if (u_FogEnabled)\n"
    "        v_FogDepth = ComputeFog(eye_position);\n"
    "#endif\n"
    "}\n";

constexpr const char* kThinLineFragmentMain = "\nvoid main() {\n  LineShaderShadeFragment();\n}\n";

}  // namespace

ThinLineShaderProgram::~ThinLineShaderProgram() = default;

bool ThinLineShaderProgram::Compile() {
  const std::vector<AttributeBinding> bindings = {{"a_TexCoord0", 3}, {"a_VertexEnd", 5}};
  return CompileSources(kThinLineVertexMain, kThinLineFragmentMain, &bindings, plain_);
}

void ThinLineShaderProgram::SetPlain(bool plain) {
  // The flag takes effect only as an argument of CompileSources, so a change after linking is
  // ignored and plain_ keeps describing the program in use.
  if (!IsLinked()) plain_ = plain;
}

void DrawThinLines(GLStateCache& stateCache, ThinLineShaderProgram& program, VertexCache& cache,
                   const utils::CColor& color) {
  SaawVertexAttribHelper* helper = cache.GetSaawAttribHelper();
  if (helper == nullptr) return;
  const float rgba[] = {color.GetRedF(), color.GetGreenF(), color.GetBlueF(), color.GetAlphaF()};
  helper->color.SetConstant(rgba);
  // GL writes uniforms to the program in use, so the state that makes this one current is applied
  // before its uniforms go out.
  stateCache.Apply();
  program.ApplyUniformsThunk();
  helper->DrawSegmentLines();
}

}  // namespace mirova::gl

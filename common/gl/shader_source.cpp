/*
 * Holds the GLSL text fragments shared by the programs and joins them into complete sources. A
 * builder puts the version line first and then appends the caller's pieces in the order given; it
 * adds neither defines nor library itself. The two getters hand those out, so a caller passes the
 * defines, then the library, then its own text. That order matters because the fragment library
 * already uses the macros of the defines. All of it is constant data or strings built at first
 * use, so callers share references that stay valid for the rest of the process.
 */
#include "common/gl/shader_source.h"

namespace mirova::gl {

namespace {

// The position in this table is the version index taken by BuildShaderSource, so a line inserted
// ahead of another shifts the one that GetShaderVersionIndex selects.
constexpr const char* kVersionLines[] = {"#version 100\n", "#version 120\n", "#version 140\n", "#version 300 es\n"};
// Computed from the table itself, so the range check in BuildShaderSource follows when a line is
// added.
constexpr int kVersionLineCount = static_cast<int>(sizeof(kVersionLines) / sizeof(kVersionLines[0]));

// The leading newline ends whatever line precedes it, since a preprocessor directive must start on
// a line of its own. With the macro defined, CombineTextureAndFragColor takes the alpha of
// alpha-only textures from the red channel.
constexpr const char* kAlphaTexturesDefine = "\n#define ALPHA_TEXTURES_ARE_GL_RED\n";

// These macros expand to in, out and texture, which the "#version 100" and "#version 120"
// languages do not offer for this use; a text built on them needs one of the later version lines.
constexpr const char* kVertexDefines =
    "// Begin shader standard library shared defines\n"
    "#define VTX_IN in\n"
    "#define VTX_OUT out\n"
    "#define TEXTURE_2D texture\n"
    "#define TEXTURE_2D_PROJ textureProj\n"
    "// End shader standard library shared defines\n";

// Not macros alone: outputFragColor is declared here as well, so the block may appear only once in
// a fragment text, and a program must not declare that name again.
constexpr const char* kFragmentDefines =
    "// Begin shader standard library shared defines\n"
    "#define FRAG_IN in\n"
    "#define TEXTURE_2D texture\n"
    "#define TEXTURE_2D_PROJ textureProj\n"
    "out vec4 outputFragColor;\n"
    "#define OUTPUT_FRAG_COLOR outputFragColor\n"
    "// End shader standard library shared defines\n";

// TransformTexCoord takes the third component as the homogeneous one: (s, t, q) becomes (s, t, 0,
// q) before the matrix. ComputeLighting expects a unit light_direction and keeps the unlit alpha.
// With a dot product of 0.5, diffuse 0.8, light ambient 0.1 and scene ambient 0.2 the factor is
// 0.7, and the product is capped at 1. GetClipDistance gives 1.0 for a disabled plane, a positive
// distance, so nothing is clipped by it.
constexpr const char* kVertexLibrary =
    "// Begin shader standard library\n"
    "#define MAX_LIGHTS 1\n"
    "#define MAX_CLIP_PLANES 6\n"
    "vec4 TransformVertex(mat4 model_view_projection, vec3 vertex)\n"
    "{\n"
    "    return model_view_projection * vec4(vertex, 1.0);\n"
    "}\n"
    "vec3 TransformNormal(mat3 normal_matrix, vec3 normal_attrib)\n"
    "{\n"
    "    return normalize(normal_matrix * normal_attrib);\n"
    "}\n"
    "vec4 TransformTexCoord(mat4 texture_matrix, vec3 tex_coord)\n"
    "{\n"
    "    return texture_matrix * vec4(tex_coord.x, tex_coord.y, 0.0, tex_coord.z);\n"
    "}\n"
    "vec4 ComputeLighting(mat3 normal_matrix, vec3 normal_attrib, vec4 unlit_color,\n"
    "                     bool light_enabled[MAX_LIGHTS], vec3 light_direction,\n"
    "                     vec4 light_diffuse, vec4 light_ambient, vec4 scene_ambient)\n"
    "{\n"
    "    if (light_enabled[0]) {\n"
    "        vec3 n = TransformNormal(normal_matrix, normal_attrib);\n"
    "        float m = dot(n, light_direction);\n"
    "        vec4 c = light_diffuse * max(m, 0.0) + light_ambient + scene_ambient;\n"
    "        return vec4(min(unlit_color.rgb * c.rgb, vec3(1.0)), unlit_color.a);\n"
    "    }\n"
    "    return vec4(unlit_color.rgb * scene_ambient.rgb, unlit_color.a);\n"
    "}\n"
    "// The eye depth; divided by w since the model-view matrix is projective\n"
    "// while ground shadows are cast.\n"
    "float ComputeFog(vec4 eye_position)\n"
    "{\n"
    "    return -eye_position.z / eye_position.w;\n"
    "}\n"
    "float GetClipDistance(bool clip_plane_enabled, vec4 eye_position, vec4 clip_plane)\n"
    "{\n"
    "    return clip_plane_enabled ? dot(eye_position, clip_plane) : 1.0;\n"
    "}\n"
    "// End shader standard library\n";

// PerformAlphaTest returns the negated comparison, and a function outside the four listed discards
// the fragment. With kGL_GREATER and ref 0.5, alpha 0.501 is discarded because the difference is
// below the tolerance, while 0.51 is kept. In ComputeFog fog_near and fog_far must differ, as
// their difference is the divisor; from 10 to 30 a depth of 25 gives the factor 0.25, a quarter
// fragment colour and three quarters fog.
constexpr const char* kFragmentLibrary =
    "// Begin shader standard library\n"
    "#define kGL_LESS     513 // GL_LESS\n"
    "#define kGL_EQUAL    514 // GL_EQUAL\n"
    "#define kGL_GREATER  516 // GL_GREATER\n"
    "#define kGL_NOTEQUAL 517 // GL_NOTEQUAL\n"
    "#define MAX_CLIP_PLANES 6\n"
    "#define POLY_STIPPLE_SIZE 32.0\n"
    "#define LINE_STIPPLE_SIZE 16.0\n"
    "#define RGBA_TOL 0.001953\n"
    "bool EqualWithinTol(float f1, float f2, float tol)\n"
    "{\n"
    "    return abs(f1 - f2) < tol;\n"
    "}\n"
    "bool GreaterWithinTol(float f1, float f2, float tol)\n"
    "{\n"
    "    return (f1 - f2) >= tol;\n"
    "}\n"
    "bool LessWithinTol(float f1, float f2, float tol)\n"
    "{\n"
    "    return (f1 - f2) <= -tol;\n"
    "}\n"
    "// True when the fragment is to be discarded.\n"
    "bool PerformAlphaTest(const int func, const float alpha, const float ref)\n"
    "{\n"
    "    if (func == kGL_LESS) return !LessWithinTol(alpha, ref, RGBA_TOL);\n"
    "    if (func == kGL_EQUAL) return !EqualWithinTol(alpha, ref, RGBA_TOL);\n"
    "    if (func == kGL_GREATER) return !GreaterWithinTol(alpha, ref, RGBA_TOL);\n"
    "    if (func == kGL_NOTEQUAL) return EqualWithinTol(alpha, ref, RGBA_TOL);\n"
    "    return true;\n"
    "}\n"
    "vec4 SampleTexture2D(sampler2D sampler, vec4 tex_coord)\n"
    "{\n"
    "    vec4 color = TEXTURE_2D(sampler, tex_coord.xy / tex_coord.w);\n"
    "#if defined(EMSCRIPTEN) || defined(ANDROID)\n"
    "    color = color.bgra;\n"
    "#endif\n"
    "    return color;\n"
    "}\n"
    "vec4 CombineTextureAndFragColor(bool modulate_or_replace, bool texture_is_alpha_only,\n"
    "                                vec4 sample_color, vec4 fragment_color)\n"
    "{\n"
    "    if (modulate_or_replace) {\n"
    "#ifdef ALPHA_TEXTURES_ARE_GL_RED\n"
    "        if (texture_is_alpha_only) return sample_color.r * fragment_color;\n"
    "#endif\n"
    "        return sample_color * fragment_color;\n"
    "    }\n"
    "    if (texture_is_alpha_only) {\n"
    "#ifdef ALPHA_TEXTURES_ARE_GL_RED\n"
    "        return vec4(fragment_color.rgb, sample_color.r);\n"
    "#else\n"
    "        return vec4(fragment_color.rgb, sample_color.a);\n"
    "#endif\n"
    "    }\n"
    "    return sample_color;\n"
    "}\n"
    "// One repetition of the 32 by 32 pattern covers 32 * stipple_scale units.\n"
    "vec4 PerformPolyStippleSample(sampler2D sampler, vec4 tex_coord, float stipple_scale)\n"
    "{\n"
    "    return TEXTURE_2D(sampler, tex_coord.xy / (POLY_STIPPLE_SIZE * stipple_scale));\n"
    "}\n"
    "// The line stipple textures are two texels high.\n"
    "vec4 PerformLineStippleSample(sampler2D sampler, float stipple_distance, float stipple_scale)\n"
    "{\n"
    "    return TEXTURE_2D(sampler, vec2(stipple_distance / (LINE_STIPPLE_SIZE * stipple_scale), 0.0));\n"
    "}\n"
    "// Linear fog on the interpolated eye depth.\n"
    "vec4 ComputeFog(float fog_depth, float fog_near, float fog_far, vec4 fog_color, vec4 frag_color)\n"
    "{\n"
    "    float factor = clamp((fog_far - fog_depth) / (fog_far - fog_near), 0.0, 1.0);\n"
    "    return vec4(mix(fog_color.rgb, frag_color.rgb, factor), frag_color.a);\n"
    "}\n"
    "// End shader standard library\n";

// Gives the getters below something to refer to for an unknown stage; a temporary would be gone
// before the caller could read it.
const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

// Must stay in step with the order of kVersionLines and with the defines, whose in, out and
// texture need this language level.
int GetShaderVersionIndex() { return 2; }

// GLSL allows only comments and white space ahead of #version, hence the version line comes before
// all pieces. Nothing is inserted between pieces, so one followed by a directive must end in a
// newline: index 1 with {"A\n", "B"} gives "#version 120\nA\nB".
std::string BuildShaderSource(ShaderStage /*stage*/, int versionIndex, const std::vector<std::string>& pieces) {
  std::string source;
  // Without a version line a desktop GLSL compiler assumes version 1.10.
  if (versionIndex >= 0 && versionIndex < kVersionLineCount) source += kVersionLines[versionIndex];
  for (const std::string& piece : pieces) source += piece;
  return source;
}

// The pieces need to bring the vertex defines themselves if the text uses VTX_IN or the other
// macros.
std::string BuildVertexShaderSource(const std::vector<std::string>& pieces) {
  return BuildShaderSource(kShaderStageVertex, GetShaderVersionIndex(), pieces);
}

// The text is the only piece, so it follows the version line directly.
std::string BuildVertexShaderSource(const std::string& text) {
  return BuildShaderSource(kShaderStageVertex, GetShaderVersionIndex(), {text});
}

// As for vertices, the defines must be among the pieces, ahead of any text that writes
// OUTPUT_FRAG_COLOR.
std::string BuildFragmentShaderSource(const std::vector<std::string>& pieces) {
  return BuildShaderSource(kShaderStageFragment, GetShaderVersionIndex(), pieces);
}

std::string BuildFragmentShaderSource(const std::string& text) {
  return BuildShaderSource(kShaderStageFragment, GetShaderVersionIndex(), {text});
}

// Both strings are built on the first call, whichever stage is asked for; initialization of
// function-local statics is thread-safe. The alpha texture define leads in either stage.
const std::string& GetShaderStandardDefines(ShaderStage stage) {
  static const std::string vertex = std::string(kAlphaTexturesDefine) + kVertexDefines;
  static const std::string fragment = std::string(kAlphaTexturesDefine) + kFragmentDefines;
  if (stage == kShaderStageVertex) return vertex;
  if (stage == kShaderStageFragment) return fragment;
  return Empty();
}

// The library comes without the defines. The fragment functions call TEXTURE_2D, so
// GetShaderStandardDefines of the same stage has to precede them in the source.
const std::string& GetShaderStandardLibrary(ShaderStage stage) {
  static const std::string vertex = kVertexLibrary;
  static const std::string fragment = kFragmentLibrary;
  if (stage == kShaderStageVertex) return vertex;
  if (stage == kShaderStageFragment) return fragment;
  return Empty();
}

}  // namespace mirova::gl

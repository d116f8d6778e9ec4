/*
 * Supplies the GLSL and the CPU-side state for transforming, clipping and fogging geometry. Build
 * wraps a caller's shader bodies in the shared pieces; setters only store values and mark derived
 * matrices stale. UploadUniforms then brings the model-view-projection product up to date, derives
 * the overall clipping switch and sends what is pending. Clip planes take another path:
 * SetClipPlane moves them to eye space at once, so the model-view they belong to must be set
 * first.
 */
#include "common/gl/transform_clip_fog_shader.h"

#include <GL/glew.h>

#include "common/geometry/matrix4x4.h"
#include "common/gl/shader_source.h"

namespace mirova::gl {

namespace {

// Some drivers run out of varyings with six distances on the web build.
constexpr const char* kVertexPiece =
    "uniform mat4 u_ModelViewProjectionMatrix;\n"
    "uniform mat4 u_ModelViewMatrix;\n"
    "uniform bool u_ClipPlanesEnabled;\n"
    "uniform bool u_ClipPlaneEnabled[MAX_CLIP_PLANES];\n"
    "uniform vec4 u_ClipPlane[MAX_CLIP_PLANES];\n"
    "uniform bool u_FogEnabled;\n"
    "uniform float u_FogNear;\n"
    "uniform float u_FogFar;\n"
    "VTX_IN vec3 a_Vertex;\n"
    "VTX_IN vec4 a_Color;\n"
    "#ifdef FLAT_COLOR\n"
    "flat VTX_OUT vec4 v_Color;\n"
    "#else\n"
    "VTX_OUT vec4 v_Color;\n"
    "#endif\n"
    "VTX_OUT float v_ClipDistance0;\n"
    "VTX_OUT float v_ClipDistance1;\n"
    "VTX_OUT float v_ClipDistance2;\n"
    "VTX_OUT float v_ClipDistance3;\n"
    "#ifndef EMSCRIPTEN\n"
    "VTX_OUT float v_ClipDistance4;\n"
    "VTX_OUT float v_ClipDistance5;\n"
    "#endif\n"
    "VTX_OUT float v_FogDepth;\n"
    "void ComputeClipDistances(vec4 eye_position)\n"
    "{\n"
    "    v_ClipDistance0 = GetClipDistance(u_ClipPlaneEnabled[0], eye_position, u_ClipPlane[0]);\n"
    "    v_ClipDistance1 = GetClipDistance(u_ClipPlaneEnabled[1], eye_position, u_ClipPlane[1]);\n"
    "    v_ClipDistance2 = GetClipDistance(u_ClipPlaneEnabled[2], eye_position, u_ClipPlane[2]);\n"
    "    v_ClipDistance3 = GetClipDistance(u_ClipPlaneEnabled[3], eye_position, u_ClipPlane[3]);\n"
    "#ifndef EMSCRIPTEN\n"
    "    v_ClipDistance4 = GetClipDistance(u_ClipPlaneEnabled[4], eye_position, u_ClipPlane[4]);\n"
    "    v_ClipDistance5 = GetClipDistance(u_ClipPlaneEnabled[5], eye_position, u_ClipPlane[5]);\n"
    "#endif\n"
    "}\n";

// The varyings repeat the vertex piece's and must change together with them, including the
// FLAT_COLOR and EMSCRIPTEN branches. PerformClipping only reports that a fragment is cut away;
// discarding it is up to the body. The early return matters because a vertex body may leave the
// distances unwritten while clipping is off. A distance of exactly 0 is kept.
constexpr const char* kFragmentPiece =
    "uniform bool u_ClipPlanesEnabled;\n"
    "uniform bool u_FogEnabled;\n"
    "uniform vec4 u_FogColor;\n"
    "uniform float u_FogNear;\n"
    "uniform float u_FogFar;\n"
    "#ifdef FLAT_COLOR\n"
    "flat FRAG_IN vec4 v_Color;\n"
    "#else\n"
    "FRAG_IN vec4 v_Color;\n"
    "#endif\n"
    "FRAG_IN float v_ClipDistance0;\n"
    "FRAG_IN float v_ClipDistance1;\n"
    "FRAG_IN float v_ClipDistance2;\n"
    "FRAG_IN float v_ClipDistance3;\n"
    "#ifndef EMSCRIPTEN\n"
    "FRAG_IN float v_ClipDistance4;\n"
    "FRAG_IN float v_ClipDistance5;\n"
    "#endif\n"
    "FRAG_IN float v_FogDepth;\n"
    "bool PerformClipping()\n"
    "{\n"
    "    if (!u_ClipPlanesEnabled)\n"
    "        return false;\n"
    "    if (v_ClipDistance0 < 0.0 || v_ClipDistance1 < 0.0 || v_ClipDistance2 < 0.0 || v_ClipDistance3 < 0.0)\n"
    "        return true;\n"
    "#ifndef EMSCRIPTEN\n"
    "    if (v_ClipDistance4 < 0.0 || v_ClipDistance5 < 0.0)\n"
    "        return true;\n"
    "#endif\n"
    "    return false;\n"
    "}\n";

}  // namespace

TransformClipFogShader::TransformClipFogShader() = default;

TransformClipFogShader::~TransformClipFogShader() = default;

const std::string& TransformClipFogShader::GetVertexPiece() {
  static const std::string piece(kVertexPiece);
  return piece;
}

const std::string& TransformClipFogShader::GetFragmentPiece() {
  static const std::string piece(kFragmentPiece);
  return piece;
}

// Reset, bind and upload all walk this one list, so a uniform left out of it would never get a
// location or reach GL. A name the linked program does not use gets location -1, and Apply passes
// over it.
template <class F>
void TransformClipFogShader::ForEachUniform(F&& f) {
  f(modelViewProjection_, "u_ModelViewProjectionMatrix");
  f(modelView_, "u_ModelViewMatrix");
  f(clipPlanesEnabled_, "u_ClipPlanesEnabled");
  f(clipPlaneEnabled_, "u_ClipPlaneEnabled");
  f(clipPlanes_, "u_ClipPlane");
  f(fogEnabled_, "u_FogEnabled");
  f(fogColor_, "u_FogColor");
  f(fogNear_, "u_FogNear");
  f(fogFar_, "u_FogFar");
  f(currentColor_, "u_CurrentColor");
}

void TransformClipFogShader::ResetUniforms() {
  ForEachUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Reset(); });
}

void TransformClipFogShader::BindUniforms() {
  const uint32_t program = programId_;
  // Bind also marks each value pending, so a newly linked program receives the full set on the
  // next upload, not just later changes.
  ForEachUniform([program](TypedProgramVariableBase& uniform, const char* name) { uniform.Bind(program, name); });
}

void TransformClipFogShader::UploadUniforms() {
  // The product is worked out here rather than in SetMatrix, so setting both matrices before a
  // draw costs one multiplication.
  if (modelViewProjectionStale_) UpdateModelViewProjection();
  // The overall switch follows from the per-plane flags: with only plane 3 enabled it becomes 1,
  // with none 0. A value set through ClipPlanesEnabled() is overwritten here. Get returns null
  // until InitializeUniforms has sized the array, which counts as disabled.
  int32_t anyEnabled = 0;
  for (int32_t i = 0; i < kClipPlaneCount; ++i) {
    const int32_t* enabled = clipPlaneEnabled_.Get(i);
    if (enabled != nullptr && *enabled != 0) anyEnabled = 1;
  }
  clipPlanesEnabled_.Set(anyEnabled);
  ForEachUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Apply(); });
}

void TransformClipFogShader::InitializeUniforms() {
  modelViewProjection_.SetIdentity();
  modelView_.SetIdentity();
  fogEnabled_.Set(0);
  fogColor_.Set(1.0f, 1.0f, 1.0f, 1.0f);
  fogNear_.Set(0.0f);
  fogFar_.Set(1.0f);
  // Sizing comes first, because an element can only be set inside the array's current range.
  clipPlaneEnabled_.Resize(kClipPlaneCount);
  clipPlanes_.Resize(kClipPlaneCount);
  for (int32_t i = 0; i < kClipPlaneCount; ++i) {
    clipPlaneEnabled_.Set(i, 0);
    clipPlanes_.Set(i, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  currentColor_.Set(1.0f, 1.0f, 1.0f, 1.0f);
}

void TransformClipFogShader::GetMatrix(uint32_t mode, float* values) const {
  if (mode == GL_MODELVIEW) {
    modelView_.Get(values);
  } else if (mode == GL_PROJECTION) {
    // The shaders see the projection only as part of the product, so it lives in a plain array and
    // not in a uniform.
    for (int i = 0; i < 16; ++i) values[i] = projection_[i];
  }
}

void TransformClipFogShader::SetMatrix(uint32_t mode, const double* values) {
  float converted[16];
  for (int i = 0; i < 16; ++i) converted[i] = static_cast<float>(values[i]);
  SetMatrix(mode, converted);
}

void TransformClipFogShader::SetMatrix(uint32_t mode, const float* values) {
  if (mode == GL_MODELVIEW) {
    modelView_.Set(values);
    modelViewProjectionStale_ = true;
    inverseModelViewStale_ = true;
  } else if (mode == GL_PROJECTION) {
    // The inverse stays valid here, since clip planes depend on the model-view alone.
    for (int i = 0; i < 16; ++i) projection_[i] = values[i];
    modelViewProjectionStale_ = true;
  }
}

bool TransformClipFogShader::Build(const std::string& vertexBody, const std::string& fragmentBody,
                                   const std::vector<AttributeBinding>* furtherBindings,
                                   const std::string& pieceDefines) {
  std::vector<AttributeBinding> bindings = {{"a_Vertex", 0}, {"a_Color", 1}};
  if (furtherBindings != nullptr) bindings.insert(bindings.end(), furtherBindings->begin(), furtherBindings->end());
  // The order counts: the pieces test FLAT_COLOR and use MAX_CLIP_PLANES and GetClipDistance
  // without defining them, so defines and library precede them, and the body comes last to call
  // their functions. Both stages get the same pieceDefines so that v_Color is flat in both or in
  // neither.
  const std::string vertexText =
      BuildVertexShaderSource({GetShaderStandardDefines(kShaderStageVertex), pieceDefines,
                               GetShaderStandardLibrary(kShaderStageVertex), GetVertexPiece(), vertexBody});
  const std::string fragmentText =
      BuildFragmentShaderSource({GetShaderStandardDefines(kShaderStageFragment), pieceDefines,
                                 GetShaderStandardLibrary(kShaderStageFragment), GetFragmentPiece(), fragmentBody});
  return ShaderProgram::Build(vertexText.c_str(), fragmentText.c_str(), std::move(bindings));
}

// A plane is carried by the inverse transpose of the matrix that carries points. If the model-view
// moves points by +5 in z, the plane (0, 0, 1, 0), z >= 0, becomes (0, 0, 1, -5), which is z >= 5
// in eye space. An index outside the array stores nothing, and that includes every index before
// InitializeUniforms has run. Enabling the plane is a separate step through ClipPlaneEnabled().
void TransformClipFogShader::SetClipPlane(int32_t index, const double* plane) {
  if (inverseModelViewStale_) UpdateInverseModelView();
  geometry::CMatrix4x4 inverseTranspose;
  for (int i = 0; i < 16; ++i) inverseTranspose.a[i] = inverseTransposeModelView_[i];
  geometry::CPoint3d p(plane[0], plane[1], plane[2]);
  double w = plane[3];
  inverseTranspose.TransformPoint4(p, w);
  clipPlanes_.Set(index, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                  static_cast<float>(w));
}

void TransformClipFogShader::UpdateModelViewProjection() {
  float modelView[16];
  modelView_.Get(modelView);
  float product[16];
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      // Column-major projection times model-view, so a vertex meets the model-view first. For
      // column 3, row 0 the sum runs over projection_[0], [4], [8], [12] and modelView[12] to
      // [15]; a projection that only scales x by 2 turns an x translation of 3 into 6.
      for (int k = 0; k < 4; ++k) sum += projection_[4 * k + row] * modelView[4 * column + k];
      product[4 * column + row] = sum;
    }
  }
  modelViewProjection_.Set(product);
  modelViewProjectionStale_ = false;
}

// SetClipPlane calls this only when the model-view has changed, so several planes set under one
// matrix share a single inversion.
void TransformClipFogShader::UpdateInverseModelView() {
  float modelView[16];
  modelView_.Get(modelView);
  geometry::CMatrix4x4 matrix;
  for (int i = 0; i < 16; ++i) matrix.a[i] = modelView[i];
  geometry::CMatrix4x4 inverse;
  matrix.Invert(inverse);
  inverse.Transpose();
  for (int i = 0; i < 16; ++i) inverseTransposeModelView_[i] = inverse.a[i];
  inverseModelViewStale_ = false;
}

}  // namespace mirova::gl

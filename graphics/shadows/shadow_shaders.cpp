/*
 * Supplies shadow drawing with two shader programs, scope objects that save and restore GL state,
 * and functions that copy the drawing helper's matrices, colour and fog into uniforms. Each
 * program registers its uniforms in one list, and resetting, location lookup and upload all walk
 * that list. A program has to be built before its uniforms have locations; values set by the apply
 * functions then reach GL through UploadUniforms, which skips clean ones. The savers read the
 * state when constructed and write it back when destroyed, so their scope has to enclose the
 * drawing.
 */
#include "graphics/shadows/shadow_shaders.h"

#include <string>

#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_source.h"
#include "common/utils/color.h"
#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

namespace {

constexpr uint32_t kShadowShadersFront = 1028;    // GL_FRONT
constexpr uint32_t kShadowShadersBack = 1029;     // GL_BACK
constexpr uint32_t kShadowShadersKeep = 7680;     // GL_KEEP
// Wrapping keeps the count right whatever order the faces are drawn in: in an 8-bit buffer a
// decrement at 0 gives 255, and the next increment returns it to 0. Clamped operations would lose
// that step.
constexpr uint32_t kShadowShadersIncrWrap = 34055;
constexpr uint32_t kShadowShadersDecrWrap = 34056;
constexpr uint32_t kShadowShadersSrcAlpha = 770;
constexpr uint32_t kShadowShadersOneMinusSrcAlpha = 771;
constexpr uint32_t kShadowShadersModelView = 5888;
constexpr uint32_t kShadowShadersProjection = 5889;

// VTX_IN and TransformVertex are not plain GLSL; they have to come from the defines and library
// that BuildFromSources puts in front. The uniform names must match the registered strings
// exactly.
const char* const kShadowVolumesVertex =
    "uniform mat4 u_ModelViewProjectionMatrix;\n"
    "VTX_IN vec3 a_Vertex;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = TransformVertex(u_ModelViewProjectionMatrix, a_Vertex);\n"
    "}\n";

const char* const kShadowVolumesFragment =
    "uniform vec4 u_ConstantColor;\n"
    "void main()\n"
    "{\n"
    "    OUTPUT_FRAG_COLOR = u_ConstantColor;\n"
    "}\n";

// The eye-space position is worked out only with fog on; otherwise the varying still gets 0, so it
// is never left undefined. Both stages declare u_FogEnabled, and after linking it is one uniform
// that switches both.
const char* const kShadowGroundVertex =
    "uniform mat4 u_ModelViewProjectionMatrix;\n"
    "uniform mat4 u_ModelViewMatrix;\n"
    "uniform bool u_FogEnabled;\n"
    "VTX_IN vec3 a_Vertex;\n"
    "VTX_OUT float v_FogDepth;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = TransformVertex(u_ModelViewProjectionMatrix, a_Vertex);\n"
    "    v_FogDepth = 0.0;\n"
    "    if (u_FogEnabled)\n"
    "    {\n"
    "        vec4 eye = TransformVertex(u_ModelViewMatrix, a_Vertex);\n"
    "        v_FogDepth = ComputeFog(eye);\n"
    "    }\n"
    "}\n";

const char* const kShadowGroundFragment =
    "uniform vec4 u_ConstantColor;\n"
    "uniform bool u_FogEnabled;\n"
    "uniform vec4 u_FogColor;\n"
    "uniform float u_FogNear;\n"
    "uniform float u_FogFar;\n"
    "FRAG_IN float v_FogDepth;\n"
    "void main()\n"
    "{\n"
    "    if (u_FogEnabled)\n"
    "        OUTPUT_FRAG_COLOR = ComputeFog(v_FogDepth, u_FogNear, u_FogFar, u_FogColor, u_ConstantColor);\n"
    "    else\n"
    "        OUTPUT_FRAG_COLOR = u_ConstantColor;\n"
    "}\n";

void ShadowShadersColorToFloats(mirova::utils::CColor color, float out[4]) {
  out[0] = color.GetRedF();
  out[1] = color.GetGreenF();
  out[2] = color.GetBlueF();
  out[3] = color.GetAlphaF();
}

}  // namespace

// --- programs ------------------------------------------------------------------

ShadowShader::ShadowShader() {
  // The list holds the addresses of these members, so it is tied to this very object. Subclass
  // constructors append to it later, which lets the loops below cover their uniforms too.
  RegisterUniform(&modelViewProjection, "u_ModelViewProjectionMatrix");
  RegisterUniform(&constantColor, "u_ConstantColor");
}

ShadowShader::~ShadowShader() = default;

void ShadowShader::ResetUniforms() {
  for (auto& [uniform, name] : uniforms_) uniform->Reset();
}

// Linking may assign new locations, so those found for an earlier program can't be reused.
void ShadowShader::LookUpUniforms() {
  for (auto& [uniform, name] : uniforms_) uniform->Bind(programId_, name);
}

void ShadowShader::UploadUniforms() {
  // A location of -1 means the linked program has no such active uniform, for instance because the
  // compiler dropped it as unused.
  for (auto& [uniform, name] : uniforms_)
    if (uniform->location() != -1 && uniform->IsDirty()) uniform->Apply();
}

void ShadowShader::SetDefaults() {
  modelViewProjection.SetIdentity();
  constantColor.Set(1.0f, 0.0f, 0.0f, 1.0f);
}

bool ShadowShader::IsUsable() {
  if (IsLinked()) return true;
  // Clears leftovers before building, and again after a failure, so a failed attempt leaves
  // nothing half-built behind. The failure is not remembered: the next call tries to build again.
  Release();
  if (Build()) return true;
  Release();
  return false;
}

bool ShadowShader::BuildFromSources(const char* vertexSource, const char* fragmentSource) {
  using mirova::gl::GetShaderStandardDefines;
  using mirova::gl::GetShaderStandardLibrary;
  // Order matters: the stage text uses macros and functions that must already be defined above it.
  const std::string vertex = mirova::gl::BuildVertexShaderSource(
      {GetShaderStandardDefines(mirova::gl::kShaderStageVertex), GetShaderStandardLibrary(mirova::gl::kShaderStageVertex),
       vertexSource});
  const std::string fragment = mirova::gl::BuildFragmentShaderSource(
      {GetShaderStandardDefines(mirova::gl::kShaderStageFragment),
       GetShaderStandardLibrary(mirova::gl::kShaderStageFragment), fragmentSource});
  return Build(vertex.c_str(), fragment.c_str(), "a_Vertex");
}

bool ShadowVolumesShader::Build() { return BuildFromSources(kShadowVolumesVertex, kShadowVolumesFragment); }

ShadowGroundShader::ShadowGroundShader() {
  RegisterUniform(&modelView, "u_ModelViewMatrix");
  RegisterUniform(&fogEnabled, "u_FogEnabled");
  RegisterUniform(&fogColor, "u_FogColor");
  RegisterUniform(&fogNear, "u_FogNear");
  RegisterUniform(&fogFar, "u_FogFar");
}

void ShadowGroundShader::SetDefaults() {
  // The base sets the matrix and colour first; leaving this call out would leave them without
  // defaults. Fog starts off, with a range of 0 to 1.
  ShadowShader::SetDefaults();
  modelView.SetIdentity();
  fogEnabled.Set(0);
  fogColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
  fogNear.Set(0.0f);
  fogFar.Set(1.0f);
}

bool ShadowGroundShader::Build() { return BuildFromSources(kShadowGroundVertex, kShadowGroundFragment); }

// Holds a reference to the cache and a plain pointer to the program, so both must outlive this
// object.
ShaderProgramRestorer::ShaderProgramRestorer(mirova::gl::GLStateCache& cache)
    : cache_(cache), saved_(cache.GetShaderProgram()) {}

ShaderProgramRestorer::~ShaderProgramRestorer() { cache_.SetShaderProgram(saved_); }

// --- savers --------------------------------------------------------------------

namespace ShadowDrawerUtils {

// Only reads state; the stencil test and operations stay as they are until a caller changes them.
// The saved mask is the one used in the stencil comparison, not the stencil write mask.
StencilBufferStateSaver::StencilBufferStateSaver(mirova::gl::IDrawingHelper* helper)
    : helper_(helper), stencilTest_(helper->IsStencilTestEnabled()) {
  helper_->GetStencilFunc(&stencilFunc_, &stencilRef_, &stencilMask_);
  helper_->GetStencilOpSeparate(kShadowShadersFront, &front_[0], &front_[1], &front_[2]);
  helper_->GetStencilOpSeparate(kShadowShadersBack, &back_[0], &back_[1], &back_[2]);
}

StencilBufferStateSaver::~StencilBufferStateSaver() {
  helper_->SetStencilTestEnabled(stencilTest_);
  helper_->SetStencilFunc(stencilFunc_, stencilRef_, stencilMask_);
  helper_->SetStencilOpSeparate(kShadowShadersFront, front_[0], front_[1], front_[2]);
  helper_->SetStencilOpSeparate(kShadowShadersBack, back_[0], back_[1], back_[2]);
}

void StencilBufferStateSaver::SetDepthPassIncrement() {
  helper_->SetStencilOp(kShadowShadersKeep, kShadowShadersIncrWrap, kShadowShadersKeep);
}

void StencilBufferStateSaver::SetDepthPassDecrement() {
  helper_->SetStencilOp(kShadowShadersKeep, kShadowShadersDecrWrap, kShadowShadersKeep);
}

// The base constructor has already saved the stencil state here. On destruction the order
// reverses: this class's destructor body runs first, then the base's.
FullShadowsStateSaver::FullShadowsStateSaver(mirova::gl::IDrawingHelper* helper)
    : StencilBufferStateSaver(helper), depthMask_(helper->GetDepthMask()), depthFunc_(helper->GetDepthFunc()) {
  helper->GetColorMask(&colorMask_[0], &colorMask_[1], &colorMask_[2], &colorMask_[3]);
  frontFace_ = helper->GetFrontFace();
}

// Changes only state that this object or its base has saved, so the destructors can undo it. The
// depth function and stencil operations are not set here and remain the caller's choice.
void FullShadowsStateSaver::SetUpStencilOnly() {
  helper_->SetColorMask(false, false, false, false);
  helper_->SetDepthMask(false);
  helper_->SetStencilTestEnabled(true);
  // Since the comparison passes for every pixel, the reference and mask of 0 have no influence on
  // the result.
  helper_->SetStencilFunc(519, 0, 0);
  helper_->SetFrontFace(2305);
}

FullShadowsStateSaver::~FullShadowsStateSaver() {
  helper_->SetDepthMask(depthMask_);
  helper_->SetDepthFunc(depthFunc_);
  helper_->SetColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
  helper_->SetFrontFace(frontFace_);
}

}  // namespace ShadowDrawerUtils

BlendStateSaver::BlendStateSaver(mirova::gl::IDrawingHelper* helper)
    : helper_(helper), blendEnabled_(helper->IsBlendEnabled()) {
  // The old values must be read before the setters below overwrite them. Unlike the stencil
  // savers, this one changes state as soon as it is constructed.
  helper_->GetBlendFunc(&blendSrc_, &blendDst_);
  depthMask_ = helper_->GetDepthMask();
  helper_->SetBlendEnabled(true);
  // A black shadow with alpha 0.25 over a grey of 0.8 gives 0.25 * 0 + 0.75 * 0.8 = 0.6.
  helper_->SetBlendFunc(kShadowShadersSrcAlpha, kShadowShadersOneMinusSrcAlpha);
  helper_->SetDepthMask(false);
}

BlendStateSaver::~BlendStateSaver() {
  helper_->SetDepthMask(depthMask_);
  helper_->SetBlendFunc(blendSrc_, blendDst_);
  helper_->SetBlendEnabled(blendEnabled_);
}

// --- uniforms ------------------------------------------------------------------

void MultiplyMatrix4f(const float a[16], const float b[16], float result[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      // Column c, row r sits at index 4 * c + r. If a moves x by 2 and b moves x by 3, result[12]
      // is 1 * 3 + 0 + 0 + 2 * 1 = 5.
      for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
      result[4 * c + r] = sum;
    }
}

void ApplyShadowShaderUniforms(mirova::gl::IDrawingHelper& helper, ShadowShader& shader) {
  double projection[16], modelView[16];
  helper.GetMatrix(kShadowShadersProjection, projection);
  helper.GetMatrix(kShadowShadersModelView, modelView);
  float p[16], mv[16], mvp[16];
  for (int i = 0; i < 16; ++i) {
    p[i] = static_cast<float>(projection[i]);
    mv[i] = static_cast<float>(modelView[i]);
  }
  // Projection goes on the left, so a vertex meets the model-view matrix first. Call this again
  // after the helper's matrices or colour change, since the uniforms hold a snapshot.
  MultiplyMatrix4f(p, mv, mvp);
  shader.modelViewProjection.Set(mvp);
  float color[4];
  ShadowShadersColorToFloats(helper.GetColor(), color);
  shader.constantColor.Set(color);
}

void ApplyShadowGroundShaderUniforms(mirova::gl::IDrawingHelper& helper, ShadowGroundShader& shader) {
  // Fills the shared uniforms first; the fog depth needs the model-view matrix by itself, without
  // the projection.
  ApplyShadowShaderUniforms(helper, shader);
  double modelView[16];
  helper.GetMatrix(kShadowShadersModelView, modelView);
  shader.modelView.Set(modelView);
  shader.fogEnabled.Set(helper.IsFogEnabled() ? 1 : 0);
  float color[4];
  ShadowShadersColorToFloats(helper.GetFogColor(), color);
  shader.fogColor.Set(color);
  // These starting values match the shader's own defaults. The range is loaded even with fog off,
  // when the shader ignores it.
  double fogNear = 0.0, fogFar = 1.0;
  helper.GetFogRange(&fogNear, &fogFar);
  shader.fogNear.Set(static_cast<float>(fogNear));
  shader.fogFar.Set(static_cast<float>(fogFar));
}

void ApplyShadowVolumesShaderUniforms(mirova::gl::IDrawingHelper& helper, ShadowVolumesShader& shader) {
  ApplyShadowShaderUniforms(helper, shader);
}

}  // namespace vellomar::graphics

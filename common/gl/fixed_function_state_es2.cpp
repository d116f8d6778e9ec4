/*
 * Emulates fixed-function drawing by choosing among three shader programs and feeding them
 * matrices, colours, fog, clip planes and light settings. DrawVertexCache is the main path: it
 * selects a program by primitive mode, sets constant attributes, prepares the program and draws.
 * Each preparation makes the program current, sends matrices that have changed, applies the cached
 * GL state and then uploads the uniforms. Fog and light settings have no copy here: they are
 * written to the programs' uniforms and read back from the face program. CreatePrograms must
 * therefore run before settings are forwarded or anything is drawn.
 */
#include "common/gl/fixed_function_state_es2.h"

#include <GL/glew.h>

#include "common/gl/face_shader_program.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/pixel_format_config.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"

namespace mirova::gl {

namespace {

// Shared by every instance in the process. antiAliasWideLines must not change between
// PrepareSaawProgram and its FinishProgram, because both read it to decide whether blending and
// depth writes are saved and restored.
bool useWideLines = true;
bool antiAliasWideLines = false;

utils::CColor ColorOf(const Uniform4f& uniform) {
  float rgba[4];
  uniform.Get(rgba);
  return utils::CColor(rgba);
}

void SetColor(Uniform4f& uniform, const utils::CColor& color) {
  float rgba[4];
  uniform.Set(color.ToFloat4(rgba));
}

// The alpha test into a program's own uniforms; the reference only matters
// while the test is on.
void SetAlphaTest(const GLStateCache& stateCache, Uniform1i& function, Uniform1f& reference) {
  // A function of 0 means the test is off; the face program's fragment shader skips the test for
  // that value.
  uint32_t func = 0;
  float ref = 0;
  stateCache.GetAlphaFunc(func, ref);
  function.Set(static_cast<int32_t>(func));
  if (func != 0) reference.Set(ref);
}

}  // namespace

void FixedFunctionStateES2::SetUseWideLines(bool on) { useWideLines = on; }
bool FixedFunctionStateES2::GetUseWideLines() { return useWideLines; }
void FixedFunctionStateES2::SetAntiAliasWideLines(bool on) { antiAliasWideLines = on; }
bool FixedFunctionStateES2::GetAntiAliasWideLines() { return antiAliasWideLines; }

// The Apply functions read the top of each stack without checking its size, so the stacks must be
// ready from here on. The programs are not made here but in CreatePrograms.
FixedFunctionStateES2::FixedFunctionStateES2(IGLContext& context) : context_(context) {
  geometry::InitMatrixStack(modelView_);
  geometry::InitMatrixStack(projection_);
  geometry::InitMatrixStack(texture_);
}

// Uses the context, which must therefore outlive this object. Its state cache may already be gone,
// and then there is nothing to release.
FixedFunctionStateES2::~FixedFunctionStateES2() {
  DeletePrograms();
  if (GLStateCache* stateCache = context_.GetStateCache()) stateCache->ReleaseStippleTextures();
}

// Requires a context with a state cache. The paths that delete programs test for null themselves
// instead of using this.
GLStateCache& FixedFunctionStateES2::StateCache() const { return *context_.GetStateCache(); }

// Dereferences all three programs, so they must have been made. Those not yet built are included,
// so that settings made before a program's first draw still reach it.
template <class F>
void FixedFunctionStateES2::ForEachProgram(F&& f) {
  f(static_cast<TransformClipFogShader&>(*face_));
  f(static_cast<TransformClipFogShader&>(*line_));
  f(static_cast<TransformClipFogShader&>(*saaw_));
}

bool FixedFunctionStateES2::CreatePrograms() {
  face_ = std::make_unique<FaceShaderProgram>();
  line_ = std::make_unique<LineShaderProgram>();
  saaw_ = std::make_unique<SaawShaderProgram>();
  // The line programs wait for their first draw, which most frames, the
  // first above all, never make: each costs the driver a compile and its
  // memory. The settings forwarded to them meanwhile stay for that build.
  line_->InitializeUniformsBeforeBuild();
  saaw_->InitializeUniformsBeforeBuild();
  // The result speaks for the face program alone; a line program that fails shows up at its first
  // use.
  return face_->Compile();
}

// A linked program passes with a single check, so this can be called before every draw.
template <class Program>
bool FixedFunctionStateES2::BuildOnFirstUse(Program& program) {
  // A failed build keeps its program object, which refuses another build
  // until the programs are made again.
  return program.IsLinked() || program.Compile();
}

void FixedFunctionStateES2::DeletePrograms() {
  // The state cache must not keep a program that is about to go.
  if (GLStateCache* stateCache = context_.GetStateCache()) {
    ShaderProgram* current = stateCache->GetShaderProgram();
    // The null test on current also keeps it from matching programs that were never made or are
    // already deleted. A program that belongs to someone else stays current.
    if (current != nullptr && (current == face_.get() || current == line_.get() || current == saaw_.get()))
      stateCache->SetShaderProgram(nullptr);
  }
  face_.reset();
  line_.reset();
  saaw_.reset();
}

// Returns the stack itself, so changes made through the reference go unnoticed until
// MarkStackDirty is called for the mode.
geometry::CMatrixStack& FixedFunctionStateES2::GetStack(uint32_t matrixMode) {
  if (matrixMode == GL_PROJECTION) return projection_;
  if (matrixMode == GL_TEXTURE) return texture_;
  return modelView_;
}

// Any mode other than GL_TEXTURE marks the shared flag, in line with GetStack, which falls back to
// the model-view stack for unknown modes.
void FixedFunctionStateES2::MarkStackDirty(uint32_t matrixMode) {
  if (matrixMode == GL_TEXTURE)
    textureMatrixStale_ = true;
  else
    matricesStale_ = true;
}

// One flag covers both matrices and all three programs. All of them must be updated before it is
// cleared, or a program selected later would draw with old matrices. For the face program this
// also makes the normal matrix stale.
void FixedFunctionStateES2::ApplyMatrices() {
  if (!matricesStale_) return;
  ForEachProgram([this](TransformClipFogShader& program) {
    program.SetMatrix(GL_MODELVIEW, modelView_.back().a);
    program.SetMatrix(GL_PROJECTION, projection_.back().a);
  });
  matricesStale_ = false;
}

void FixedFunctionStateES2::ApplyTextureMatrix() {
  if (!textureMatrixStale_) return;
  face_->textureMatrix.Set(texture_.back().a);
  textureMatrixStale_ = false;
}

// Points use the line program. Of the line draw modes, 1 follows the process-wide switch, 2 is
// always the thin-line program and 3 always the wide-line one, so with the switch off mode 1 acts
// like mode 2.
ShaderProgram* FixedFunctionStateES2::SelectProgram(int32_t primitiveMode) const {
  switch (primitiveMode) {
    case GL_POINTS:
      return line_.get();
    case GL_LINES:
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
      switch (lineDrawMode_) {
        case 1:
          // The cast gives both branches a common type, as the two program classes are siblings.
          return useWideLines ? static_cast<ShaderProgram*>(saaw_.get()) : line_.get();
        case 2:
          return line_.get();
        case 3:
          return saaw_.get();
        default:
          return nullptr;
      }
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
      return face_.get();
    default:
      return nullptr;
  }
}

// Returns the state cache with changes still pending: the caller adds its own state, calls Apply
// and then uploads the uniforms. GL writes uniforms to the program in use, so the program has to
// be set before that upload. A failed build is not reported here; DrawVertexCache checks the line
// programs beforehand.
template <class Program>
GLStateCache& FixedFunctionStateES2::StartPreparation(Program& program) {
  BuildOnFirstUse(program);
  GLStateCache& stateCache = StateCache();
  stateCache.SetShaderProgram(&program);
  ApplyMatrices();
  // A pending texture matrix goes to the face program, the only one with one.
  ApplyTextureMatrix();
  SetAlphaTest(stateCache, program.alphaFunc, program.alphaRefValue);
  return stateCache;
}

void FixedFunctionStateES2::PrepareFaceProgram() {
  GLStateCache& stateCache = StartPreparation(*face_);
  stateCache.BindPolygonStipple(*face_);
  const int32_t texture = stateCache.GetTexture0();
  // The sign of the texture value carries its kind: 0 is no texture and a negative value an
  // alpha-only one. So 7 gives enabled 1 and alpha-only 0, and -7 gives 1 and 1. With texturing
  // switched off the alpha-only flag may still be 1, but the shader does not use it then.
  face_->texture0Enabled.Set(texture != 0 && stateCache.IsTexturingEnabled() ? 1 : 0);
  face_->texture0AlphaOnly.Set(texture < 0 ? 1 : 0);
  stateCache.Apply();
  face_->ApplyUniformsThunk();
}

void FixedFunctionStateES2::PrepareLineProgram() {
  GLStateCache& stateCache = StartPreparation(*line_);
  stateCache.Apply();
  line_->ApplyUniformsThunk();
}

// Changes blending, depth writes and culling for the draw, so each call needs one FinishProgram
// after it.
void FixedFunctionStateES2::PrepareSaawProgram() {
  GLStateCache& stateCache = StartPreparation(*saaw_);

  int32_t x = 0, y = 0, width = 0, height = 0;
  stateCache.GetViewport(x, y, width, height);
  saaw_->SetViewportSize(static_cast<float>(width), static_cast<float>(height));
  // Width times scale: a line width of 2 with a scale of 1.5 is drawn 3 pixels wide. The line
  // stipple gets the same value.
  const float pixelWidth = static_cast<float>(stateCache.GetLineWidth()) * static_cast<float>(stateCache.GetLineWidthScale());
  saaw_->SetLineWidth(pixelWidth);

  saaw_->ApplyLineStipple(stateCache, stateCache.GetLineStipple(), stateCache.GetLineStippleFactor(), pixelWidth);

  // The old values are saved before they are overwritten. A second preparation without
  // FinishProgram in between would save the changed values and lose the caller's.
  if (antiAliasWideLines) {
    savedBlendEnabled_ = stateCache.IsBlendEnabled();
    stateCache.SetBlendEnabled(true);
    savedDepthMask_ = stateCache.GetDepthMask();
    stateCache.SetDepthMask(false);
  }
  saaw_->antiAliased.Set(antiAliasWideLines ? 1 : 0);
  const PixelFormatConfig* format = context_.GetPixelFormatInfo();
  // Set only if the pixel format is known, has samples and multisampling is switched on.
  saaw_->msaa.Set(format != nullptr && format->samples > 0 && stateCache.IsMultisampleEnabled() ? 1 : 0);

  // Wide lines are quads whose winding follows the segment's direction.
  const uint32_t cullFace = stateCache.GetCullFace();
  // With culling left on, segments running one way could vanish while others stay.
  stateCache.SetCullFace(0);
  stateCache.Apply();
  saaw_->ApplyUniformsThunk();
  // Put back after Apply and before the draw. This relies on the cache sending changes to GL in
  // Apply, so the draw still runs without culling and the old value goes out with the Apply in
  // FinishProgram.
  stateCache.SetCullFace(cullFace);
}

void FixedFunctionStateES2::PrepareProgram(ShaderProgram* program) {
  // Without this test a null program would match a member that has been deleted, and the
  // preparation would dereference it.
  if (program == nullptr) return;
  if (program == face_.get())
    PrepareFaceProgram();
  else if (program == line_.get())
    PrepareLineProgram();
  else if (program == saaw_.get())
    PrepareSaawProgram();
}

// Does nothing for the face and line programs, whose preparations change no state that has to be
// put back.
void FixedFunctionStateES2::FinishProgram(ShaderProgram* program) {
  if (program == nullptr || program != saaw_.get()) return;
  GLStateCache& stateCache = StateCache();
  if (antiAliasWideLines) {
    stateCache.SetBlendEnabled(savedBlendEnabled_);
    stateCache.SetDepthMask(savedDepthMask_);
  }
  // Needed without anti-aliasing too, because the restored cull face is still waiting in the
  // cache.
  stateCache.Apply();
}

// The constants stand in for arrays the cache does not have: a mesh without colours is drawn in
// the current colour, and one without texture coordinates samples at the origin.
FaceVertexAttribHelper* FixedFunctionStateES2::PrepareFaceAttributes(VertexCache& cache) {
  FaceVertexAttribHelper* helper = cache.GetHelperOfFamily<FaceVertexAttribHelper>();
  float rgba[4];
  helper->normal.SetConstant(currentNormal_);
  helper->color.SetConstant(currentColor_.ToFloat4(rgba));
  helper->textureCoordinate.SetConstant(0, 0, 0);
  return helper;
}

LineVertexAttribHelper* FixedFunctionStateES2::PrepareLineAttributes(VertexCache& cache) {
  LineVertexAttribHelper* helper = cache.GetHelperOfFamily<LineVertexAttribHelper>();
  float rgba[4];
  helper->color.SetConstant(currentColor_.ToFloat4(rgba));
  return helper;
}

SaawVertexAttribHelper* FixedFunctionStateES2::PrepareSaawAttributes(VertexCache& cache) {
  SaawVertexAttribHelper* helper = cache.GetHelperOfFamily<SaawVertexAttribHelper>();
  float rgba[4];
  helper->color.SetConstant(currentColor_.ToFloat4(rgba));
  return helper;
}

void FixedFunctionStateES2::DrawVertexCache(VertexCache* cache, int32_t first, int32_t count, int32_t primitiveMode,
                                            ShaderProgram* program) {
  // A count of 0 draws nothing, for wide lines as well, although they otherwise ignore the count.
  if (count == 0 || cache == nullptr || cache->GetVertexCount() == 0) return;
  if (program == nullptr) program = SelectProgram(primitiveMode);
  if (program == nullptr) return;
  // The line programs are built here, before any state is touched, so a failed build leaves the
  // cache and GL state as they were.
  if ((program == line_.get() && !BuildOnFirstUse(*line_)) || (program == saaw_.get() && !BuildOnFirstUse(*saaw_)))
    return;
  if (program == face_.get()) {
    PrepareFaceAttributes(*cache);
    PrepareFaceProgram();
    cache->Draw(static_cast<uint32_t>(primitiveMode), first, count);
  } else if (program == line_.get()) {
    PrepareLineAttributes(*cache);
    PrepareLineProgram();
    cache->Draw(static_cast<uint32_t>(primitiveMode), first, count);
  } else if (program == saaw_.get()) {
    // The expansion has its own triangles and count; the caller's first
    // vertex counts in the segments, not in the expansion, so the whole
    // expansion is drawn from its start.
    if (PrepareSaawAttributes(*cache)->GetExpandedVertexCount() == 0) return;
    // The empty expansion has returned above, so from here on the saved state is always restored
    // by FinishProgram.
    PrepareSaawProgram();
    cache->DrawAll();
    FinishProgram(program);
  }
}

void FixedFunctionStateES2::SetClipPlane(int32_t index, const double* plane) {
  // The programs need the current model-view to fix the plane in eye space.
  ApplyMatrices();
  // Goes to all three programs, so that triangles, thin lines and wide lines are cut by the same
  // plane.
  ForEachProgram([&](TransformClipFogShader& program) { program.SetClipPlane(index, plane); });
}

void FixedFunctionStateES2::EnableClipPlane(int32_t index, bool enabled) {
  ForEachProgram([&](TransformClipFogShader& program) { program.ClipPlaneEnabled().Set(index, enabled ? 1 : 0); });
}

// The face program can answer for all three, since EnableClipPlane writes the same value to each.
// A null entry counts as disabled.
bool FixedFunctionStateES2::IsClipPlaneEnabled(int32_t index) const {
  const int32_t* enabled = face_->ClipPlaneEnabled().Get(index);
  return enabled != nullptr && *enabled != 0;
}

void FixedFunctionStateES2::SetFogEnabled(bool enabled) {
  ForEachProgram([&](TransformClipFogShader& program) { program.FogEnabled().Set(enabled ? 1 : 0); });
}

void FixedFunctionStateES2::SetFogColor(const utils::CColor& color) {
  ForEachProgram([&](TransformClipFogShader& program) { SetColor(program.FogColor(), color); });
}

void FixedFunctionStateES2::SetFogRange(double nearDistance, double farDistance) {
  ForEachProgram([&](TransformClipFogShader& program) {
    program.FogNear().Set(static_cast<float>(nearDistance));
    program.FogFar().Set(static_cast<float>(farDistance));
  });
}

bool FixedFunctionStateES2::IsFogEnabled() const { return face_->FogEnabled().Get() != 0; }

utils::CColor FixedFunctionStateES2::GetFogColor() const { return ColorOf(face_->FogColor()); }

// The range is stored as float, so values come back rounded: a near distance of 0.1 returns as
// about 0.1000000015.
void FixedFunctionStateES2::GetFogRange(double& nearDistance, double& farDistance) const {
  nearDistance = face_->FogNear().Get();
  farDistance = face_->FogFar().Get();
}

// Lights concern triangles alone, so these settings go to the face program and not to the line
// programs.
void FixedFunctionStateES2::SetLightAmbient(const utils::CColor& color) { SetColor(face_->lightAmbient, color); }
void FixedFunctionStateES2::SetLightDiffuse(const utils::CColor& color) { SetColor(face_->lightDiffuse, color); }
void FixedFunctionStateES2::SetSceneAmbient(const utils::CColor& color) { SetColor(face_->sceneAmbient, color); }
utils::CColor FixedFunctionStateES2::GetLightAmbient() const { return ColorOf(face_->lightAmbient); }
utils::CColor FixedFunctionStateES2::GetLightDiffuse() const { return ColorOf(face_->lightDiffuse); }
utils::CColor FixedFunctionStateES2::GetSceneAmbient() const { return ColorOf(face_->sceneAmbient); }

// The components are narrowed to float and passed on as given; they are not scaled to unit length
// here.
void FixedFunctionStateES2::SetLightDirection(double x, double y, double z) {
  face_->lightDirection.Set(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

geometry::CUnitVector3d FixedFunctionStateES2::GetLightDirection() const {
  float direction[3];
  face_->lightDirection.Get(direction);
  return geometry::CUnitVector3d(direction[0], direction[1], direction[2]);
}

// Switches the single light at index 0. This is separate from SetLightingEnabled, which decides
// whether the lighting calculation runs at all.
void FixedFunctionStateES2::SetLightEnabled(bool enabled) { face_->lightEnabled.Set(0, enabled ? 1 : 0); }

bool FixedFunctionStateES2::IsLightEnabled() const {
  const int32_t* enabled = face_->lightEnabled.Get(0);
  return enabled != nullptr && *enabled != 0;
}

// With lighting off the shader passes the vertex colour through unchanged, and the light colours
// and direction have no effect.
void FixedFunctionStateES2::SetLightingEnabled(bool enabled) { face_->lightingEnabled.Set(enabled ? 1 : 0); }
bool FixedFunctionStateES2::IsLightingEnabled() const { return face_->lightingEnabled.Get() != 0; }

void FixedFunctionStateES2::SetTextureModulate(bool modulate) { face_->textureEnvMode.Set(modulate ? 1 : 0); }
bool FixedFunctionStateES2::IsTextureModulate() const { return face_->textureEnvMode.Get() != 0; }

// Only remembered here; it takes effect at the next PrepareFaceAttributes, as the constant for
// caches without normals.
void FixedFunctionStateES2::SetCurrentNormal(float x, float y, float z) {
  currentNormal_[0] = x;
  currentNormal_[1] = y;
  currentNormal_[2] = z;
}

}  // namespace mirova::gl

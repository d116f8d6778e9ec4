/*
 * Offers a fixed-function style drawing interface on top of shader programs. Calls are split
 * between three holders of state: the context's state cache, the fixed-function state with its
 * matrices, lights, fog and current colour, and a few copies kept here for stencil, colour mask
 * and point size. Begin, Vertex and End collect immediate-mode vertices in a vertex cache, which
 * the fixed-function state then draws. Init must succeed before other use, which Create ensures.
 * Setters that compare with a copy rely on nobody else changing that GL state behind them.
 */
#include "common/gl/drawing_helper_es2.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/geometry/matrix_stack.h"
#include "common/gl/fixed_function_state_es2.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/log_printf.h"
#include "common/gl/texture_utils.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

namespace {

// The stencil operations glStencilOp knows; anything else keeps the stencil.
GLenum FilterStencilOp(uint32_t op) {
  switch (op) {
    case GL_KEEP:
    case GL_REPLACE:
    case GL_INCR:
    case GL_DECR:
    case GL_INCR_WRAP:
    case GL_DECR_WRAP:
      return op;
    default:
      return GL_KEEP;
  }
}

// The triples are kept in the order stencil fail, depth pass, depth fail, which is not the
// argument order of glStencilOp.
bool SameTriple(const uint32_t* triple, uint32_t a, uint32_t b, uint32_t c) {
  return triple[0] == a && triple[1] == b && triple[2] == c;
}

void SetTriple(uint32_t* triple, uint32_t a, uint32_t b, uint32_t c) {
  triple[0] = a;
  triple[1] = b;
  triple[2] = c;
}

void GetTriple(const uint32_t* triple, uint32_t* a, uint32_t* b, uint32_t* c) {
  *a = triple[0];
  *b = triple[1];
  *c = triple[2];
}

GLint GetInteger(GLenum name) {
  // Starts at 0 so that a query GL rejects gives a defined result.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace

std::unique_ptr<DrawingHelperES2> DrawingHelperES2::Create(IGLContext& context) {
  auto helper = std::make_unique<DrawingHelperES2>(context);
  // A helper that failed to initialise is destroyed here, so callers get either a usable object or
  // null.
  if (!helper->Init()) return nullptr;
  return helper;
}

DrawingHelperES2::DrawingHelperES2(IGLContext& context)
    : context_(context), drawBuffer_(GL_BACK), stencilFunc_(GL_ALWAYS) {
  // Planes start as (0, 0, 1, 0), so GetClipPlane has a defined answer before the first
  // SetClipPlane.
  for (double* plane : clipPlanes_) {
    plane[0] = plane[1] = plane[3] = 0;
    plane[2] = 1;
  }
  // Widths and stipple sizes start at the display's scale factor, so a line of default width
  // covers more pixels on a dense display. The cache may be missing at this point, hence the test.
  if (GLStateCache* cache = context_.GetStateCache()) {
    const double scale = utils::GetDpiScaleFactor();
    cache->SetLineWidth(scale);
    cache->SetLineStippleFactor(scale);
    cache->SetPolygonStippleScale(scale);
  }
}

// The immediate cache goes before the state, whose destruction releases
// the state cache's stipple textures.
DrawingHelperES2::~DrawingHelperES2() {
  immediate_.reset();
  state_.reset();
}

bool DrawingHelperES2::Init() {
  state_ = std::make_unique<FixedFunctionStateES2>(context_);
  if (!state_->CreatePrograms()) {
    LogPrintf("Shader creation failed\n");
    return false;
  }
  // Marks everything as changed so that the first draw sends the matrices to the newly created
  // programs.
  state_->MarkMatricesDirty();
  state_->MarkTextureMatrixDirty();
  if (IsDoubleBuffered()) glDrawBuffer(GL_BACK);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  maxRenderbufferSize_ = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilMask(1);
  // From here on most values are read back from GL. The setters skip the GL call when the new
  // value equals their copy, so a copy that started out wrong would swallow the first real change.
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport_);
  GLfloat clearColor[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  SetClearColor(utils::CColor(clearColor));
  clearStencil_ = GetInteger(GL_STENCIL_CLEAR_VALUE);
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  for (int i = 0; i < 4; ++i) colorMask_[i] = colorMask[i] == GL_TRUE;
  GLfloat pointSize = 1;
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  pointSize_ = pointSize;
  maxTextureSize_ = GetInteger(GL_MAX_TEXTURE_SIZE);
  // Front and back faces have separate operations in GL, so each gets its own triple.
  SetTriple(stencilFront_, GetInteger(GL_STENCIL_FAIL), GetInteger(GL_STENCIL_PASS_DEPTH_PASS),
            GetInteger(GL_STENCIL_PASS_DEPTH_FAIL));
  SetTriple(stencilBack_, GetInteger(GL_STENCIL_BACK_FAIL), GetInteger(GL_STENCIL_BACK_PASS_DEPTH_PASS),
            GetInteger(GL_STENCIL_BACK_PASS_DEPTH_FAIL));
  return true;
}

// Dereferences without a test, so the methods that go through here need a context that has a state
// cache; the constructor and DeleteTexture ask for the pointer themselves.
GLStateCache& DrawingHelperES2::Cache() const { return *context_.GetStateCache(); }

bool DrawingHelperES2::IsDoubleBuffered() const {
  // Without a pixel format the context counts as single-buffered, and the draw buffer is then left
  // alone.
  const PixelFormatConfig* format = context_.GetPixelFormatInfo();
  return format != nullptr && format->doubleBuffer != 0;
}

void DrawingHelperES2::ReleaseResources() {
  // A helper built for the last block may hold buffers of this context.
  if (immediate_) immediate_->Clear();
  // The state object itself stays, with its matrices and colours; only its programs are deleted.
  if (state_) state_->DeletePrograms();
}

uint32_t DrawingHelperES2::GetError() {
  // glGetError hands out one recorded error and clears it, so a caller who wants all of them has
  // to repeat the call until it returns GL_NO_ERROR.
  const GLenum error = glGetError();
  switch (error) {
    case GL_NO_ERROR:
    case GL_INVALID_ENUM:
    case GL_INVALID_VALUE:
    case GL_OUT_OF_MEMORY:
      return error;
    default:
      // Codes outside the list, such as GL_INVALID_FRAMEBUFFER_OPERATION, are folded into this
      // one, so callers handle just the values above.
      return GL_INVALID_OPERATION;
  }
}

void DrawingHelperES2::SetViewport(int x, int y, int width, int height) { Cache().SetViewport(x, y, width, height); }

void DrawingHelperES2::GetViewport(int* x, int* y, int* width, int* height) const {
  Cache().GetViewport(*x, *y, *width, *height);
}

void DrawingHelperES2::GetMaxViewportDims(int* width, int* height) const {
  *width = maxViewport_[0];
  *height = maxViewport_[1];
}

// The lighting properties live in the fixed-function state, and these methods only pass them on.
utils::CColor DrawingHelperES2::GetLightAmbient() const { return state_->GetLightAmbient(); }
void DrawingHelperES2::SetLightAmbient(utils::CColor color) { state_->SetLightAmbient(color); }
utils::CColor DrawingHelperES2::GetLightDiffuse() const { return state_->GetLightDiffuse(); }
void DrawingHelperES2::SetLightDiffuse(utils::CColor color) { state_->SetLightDiffuse(color); }
geometry::CUnitVector3d DrawingHelperES2::GetLightDirection() const { return state_->GetLightDirection(); }

void DrawingHelperES2::SetLightDirection(const geometry::CVector3d& direction) {
  // Fixed in eye space: (x, y, z, 0) under the current model-view.
  const double* m = Top(GL_MODELVIEW).a;
  // The matrix is stored by columns, so m[0], m[1], m[2] is the image of the x axis. The
  // translation in m[12] to m[14] is left out because a direction has w = 0. Under a quarter turn
  // about z, with m[0] = 0 and m[1] = 1, the direction (1, 0, 0) becomes (0, 1, 0).
  state_->SetLightDirection(m[0] * direction.x + m[4] * direction.y + m[8] * direction.z,
                            m[1] * direction.x + m[5] * direction.y + m[9] * direction.z,
                            m[2] * direction.x + m[6] * direction.y + m[10] * direction.z);
}

utils::CColor DrawingHelperES2::GetSceneAmbient() const { return state_->GetSceneAmbient(); }
void DrawingHelperES2::SetSceneAmbient(utils::CColor color) { state_->SetSceneAmbient(color); }
bool DrawingHelperES2::IsLightingEnabled() const { return state_->IsLightingEnabled(); }
void DrawingHelperES2::SetLightingEnabled(bool enabled) { state_->SetLightingEnabled(enabled); }
bool DrawingHelperES2::IsLightEnabled() const { return state_->IsLightEnabled(); }
void DrawingHelperES2::SetLightEnabled(bool enabled) { state_->SetLightEnabled(enabled); }
// The diffuse material and the current colour are one value, so setting either changes what the
// other reports.
utils::CColor DrawingHelperES2::GetMaterialDiffuse() const { return state_->GetCurrentColor(); }
void DrawingHelperES2::SetMaterialDiffuse(utils::CColor color) { state_->SetCurrentColor(color); }

void DrawingHelperES2::SetDrawBuffer(uint32_t buffer) {
  // A single-buffered context keeps its draw buffer whatever is asked for.
  if (!IsDoubleBuffered() || buffer == drawBuffer_) return;
  drawBuffer_ = buffer;
  // Values other than GL_FRONT select the back buffer, while drawBuffer_ keeps the value as it was
  // passed in.
  glDrawBuffer(buffer == GL_FRONT ? GL_FRONT : GL_BACK);
}

// The blend factors make the result source times (1 - destination). With a white source a
// destination of 0.25 turns into 0.75, and drawing the same shape again brings back 0.25, so a
// shape is erased by repeating it.
void DrawingHelperES2::SetXORMode(bool on) {
  if (on == xorMode_) return;
  xorMode_ = on;
  // Leaving the mode switches blending off even if it was on before the mode was entered.
  SetBlendEnabled(on);
  // Leaving XOR mode restores the usual blending, whatever was there before.
  if (on)
    SetBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  else
    SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// These values are held by the state cache alone, so code that works with the cache directly and
// callers of this class see the same settings.
double DrawingHelperES2::GetLineWidthScale() const { return Cache().GetLineWidthScale(); }
void DrawingHelperES2::SetLineWidthScale(double scale) { Cache().SetLineWidthScale(scale); }
double DrawingHelperES2::GetLineWidth() const { return Cache().GetLineWidth(); }
void DrawingHelperES2::SetLineWidth(double width) { Cache().SetLineWidth(width); }
double DrawingHelperES2::GetLineStippleFactor() const { return Cache().GetLineStippleFactor(); }
void DrawingHelperES2::SetLineStippleFactor(double factor) { Cache().SetLineStippleFactor(factor); }
double DrawingHelperES2::GetPolygonStippleScale() const { return Cache().GetPolygonStippleScale(); }
void DrawingHelperES2::SetPolygonStippleScale(double scale) { Cache().SetPolygonStippleScale(scale); }
void DrawingHelperES2::Clear(uint32_t mask) { GLStateCache::Clear(mask); }
void DrawingHelperES2::Finish() { glFinish(); }
utils::CColor DrawingHelperES2::GetClearColor() const { return Cache().GetClearColor(); }
void DrawingHelperES2::SetClearColor(utils::CColor color) { Cache().SetClearColor(color); }

void DrawingHelperES2::SetClearStencil(int value) {
  // Keeps repeated calls away from GL; the copy was read from GL in Init.
  if (value == clearStencil_) return;
  glClearStencil(value);
  clearStencil_ = value;
}

bool DrawingHelperES2::IsDepthTestEnabled() const { return Cache().IsDepthTestEnabled(); }
void DrawingHelperES2::SetDepthTestEnabled(bool enabled) { Cache().SetDepthTestEnabled(enabled); }
bool DrawingHelperES2::GetDepthMask() const { return Cache().GetDepthMask(); }
void DrawingHelperES2::SetDepthMask(bool mask) { Cache().SetDepthMask(mask); }
uint32_t DrawingHelperES2::GetDepthFunc() const { return Cache().GetDepthFunc(); }
void DrawingHelperES2::SetDepthFunc(uint32_t func) { Cache().SetDepthFunc(func); }
const unsigned char* DrawingHelperES2::GetPolygonStipple() const { return Cache().GetPolygonStipple(); }
void DrawingHelperES2::SetPolygonStipple(const unsigned char* mask) { Cache().SetPolygonStipple(mask); }
LineStipplePattern DrawingHelperES2::GetLineStipple() const { return Cache().GetLineStipple(); }
// The pattern arrives by value, so it can be moved on without a second copy.
void DrawingHelperES2::SetLineStipple(LineStipplePattern pattern) { Cache().SetLineStipple(std::move(pattern)); }

void DrawingHelperES2::GetAlphaFunc(uint32_t* func, float* reference) const {
  Cache().GetAlphaFunc(*func, *reference);
}

void DrawingHelperES2::SetAlphaFunc(uint32_t func, float reference) { Cache().SetAlphaFunc(func, reference); }
bool DrawingHelperES2::IsBlendEnabled() const { return Cache().IsBlendEnabled(); }
void DrawingHelperES2::SetBlendEnabled(bool enabled) { Cache().SetBlendEnabled(enabled); }

void DrawingHelperES2::GetBlendFunc(uint32_t* source, uint32_t* destination) const {
  // The alpha factors are fetched only to satisfy the call and are dropped. To save and restore
  // the complete blend state, use the separate getter and setter, because SetBlendFunc replaces
  // the alpha factors with fixed ones.
  uint32_t sourceAlpha = 0, destinationAlpha = 0;
  Cache().GetBlendFuncSeparate(*source, *destination, sourceAlpha, destinationAlpha);
}

void DrawingHelperES2::SetBlendFunc(uint32_t source, uint32_t destination) {
  // Alpha gets its own factors so that the frame's coverage adds up. Source alpha 0.5 over
  // destination alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the usual colour factors applied to
  // alpha would give 0.5.
  Cache().SetBlendFuncSeparate(source, destination, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void DrawingHelperES2::GetBlendFuncSeparate(uint32_t* sourceRGB, uint32_t* destinationRGB, uint32_t* sourceAlpha,
                                            uint32_t* destinationAlpha) const {
  Cache().GetBlendFuncSeparate(*sourceRGB, *destinationRGB, *sourceAlpha, *destinationAlpha);
}

void DrawingHelperES2::SetBlendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                                            uint32_t destinationAlpha) {
  Cache().SetBlendFuncSeparate(sourceRGB, destinationRGB, sourceAlpha, destinationAlpha);
}

void DrawingHelperES2::GetColorMask(bool* red, bool* green, bool* blue, bool* alpha) const {
  *red = colorMask_[0];
  *green = colorMask_[1];
  *blue = colorMask_[2];
  *alpha = colorMask_[3];
}

void DrawingHelperES2::SetColorMask(bool red, bool green, bool blue, bool alpha) {
  const bool mask[4] = {red, green, blue, alpha};
  // All four flags are compared at once, since GL takes them in a single call.
  if (std::equal(mask, mask + 4, colorMask_)) return;
  glColorMask(red, green, blue, alpha);
  std::copy_n(mask, 4, colorMask_);
}

utils::CColor DrawingHelperES2::GetColor() const { return state_->GetCurrentColor(); }

void DrawingHelperES2::Color(utils::CColor color) {
  // Colours are recorded per vertex only once a block changes its colour. A block that never does
  // so stores none and is drawn with the current colour.
  if (insideBlock_ && !recordColors_) {
    // The block's vertices so far were meant in the colour current for
    // them; without this their slots would keep zeros or an earlier block's.
    float rgba[4];
    state_->GetCurrentColor().ToFloat4(rgba);
    while (immediate_->GetColorCount() < immediate_->GetPositionCount())
      immediate_->AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    // From here on Vertex adds one colour per position, which keeps the two counts equal. After
    // three vertices and a first Color call, three entries have been filled in and the fourth
    // vertex adds its own.
    recordColors_ = true;
  }
  // Has to follow the catch-up, which still reads the old colour.
  state_->SetCurrentColor(color);
}

void DrawingHelperES2::SetNormal(const geometry::CVector3d& normal) { SetNormal(normal.x, normal.y, normal.z); }

void DrawingHelperES2::SetNormal(double x, double y, double z) {
  // Affects vertices still to come. Whether a block records normals at all was settled in Begin,
  // so there is nothing to catch up here.
  state_->SetCurrentNormal(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

void DrawingHelperES2::SetPointSize(double size) {
  // Narrowed before the comparison, so that a double without an exact float form still matches the
  // stored size when it is set again.
  const auto value = static_cast<float>(size);
  if (value == pointSize_) return;
  glPointSize(value);
  pointSize_ = value;
}

bool DrawingHelperES2::IsTexturingEnabled() const { return Cache().IsTexturingEnabled(); }
void DrawingHelperES2::SetTexturingEnabled(bool enabled) { Cache().SetTexturingEnabled(enabled); }
// The handle may be negative; see CreateTexture for the meaning of its sign.
int DrawingHelperES2::GetTexture() const { return Cache().GetTexture0(); }
void DrawingHelperES2::BindTexture(int handle) { Cache().SetTexture0(handle); }

int DrawingHelperES2::CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                                    bool repeatWrap) {
  const auto name = static_cast<int>(CreateTextureFromImage(pixels, mipmaps, linearFiltering, repeatWrap));
  // An image with one byte per pixel is marked by a negative handle, so GL name 7 is returned as
  // -7. Testing the name first means the image is not looked at when creation gave no texture.
  if (name != 0 && pixels->GetBytesPerPixel() == 1) return -name;
  return name;
}

void DrawingHelperES2::DeleteTexture(int handle) {
  // The magnitude of a handle is the GL name, whichever sign it carries.
  const auto name = static_cast<uint32_t>(std::abs(handle));
  if (GLStateCache* cache = context_.GetStateCache()) {
    // The first unit stores signed handles and the second plain names, hence the two different
    // comparisons. Both are cleared before the deletion, because GL may hand out the name again
    // and the cache would then take a new texture for one already bound.
    if (handle == cache->GetTexture0()) cache->SetTexture0(0);
    if (name == cache->GetTexture2()) cache->SetTexture2(0);
  }
  gl::DeleteTexture(name);
}

bool DrawingHelperES2::IsTextureReplaceMode() const { return !state_->IsTextureModulate(); }
void DrawingHelperES2::SetTextureReplaceMode(bool on) { state_->SetTextureModulate(!on); }

void DrawingHelperES2::EnableTexGen(const double sPlane[4], const double tPlane[4]) {
  // The planes are copied, so the caller's arrays need not outlive the call. From now on each
  // vertex in a block derives its own s and t.
  std::copy_n(sPlane, 4, sPlane_);
  std::copy_n(tPlane, 4, tPlane_);
  texGen_ = true;
}

void DrawingHelperES2::Begin(uint32_t mode) {
  if (!immediate_) immediate_ = std::make_unique<VertexCache>();
  // A block left open by a Begin without End goes.
  immediate_->Clear();
  // Dynamic: its attribute helper never makes a display list.
  immediate_->Configure(kVertexCacheNormals | kVertexCacheColors | kVertexCacheTextureCoordinates, mode,
                        kVertexCacheNoIndices, true);
  // Vertex and End do nothing unless this is set.
  insideBlock_ = true;
  blockMode_ = mode;
  const float* n = state_->GetCurrentNormal();
  const double lengthSquared = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
  // Decided once per block, so the block holds either no normals or one for each position. The
  // current normal must be of unit length and the mode must fill triangles: (0, 0, 1) passes with
  // a squared length of 1, while (0, 0, 2) gives 4 and turns normals off.
  recordNormals_ = std::abs(lengthSquared - 1) < 0.001 &&
                   (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN);
  recordColors_ = false;
  // Coordinates left over from an earlier block are not recorded for this one until a TexCoord
  // call or generated coordinates set a flag again.
  texCoord1Given_ = texCoord2Given_ = texCoord3Given_ = false;
}

void DrawingHelperES2::End() {
  // An End without a Begin is ignored, and the vertex cache, which may not exist yet, is not
  // touched.
  if (!insideBlock_) return;
  VertexCache& cache = *immediate_;
  const auto count = static_cast<int32_t>(cache.GetVertexCount());
  // GL numbers the modes from GL_POINTS = 0 to GL_TRIANGLE_FAN = 6, so quads and polygons, which
  // come after these, are not drawn.
  if (count > 0 && blockMode_ <= GL_TRIANGLE_FAN)
    state_->DrawVertexCache(&cache, 0, count, static_cast<int32_t>(blockMode_), nullptr);
  // Also for modes that draw nothing: their vertices must not reach the next block.
  cache.Clear();
  recordColors_ = false;
  texCoord1Given_ = texCoord2Given_ = texCoord3Given_ = false;
  insideBlock_ = false;
}

namespace {

// The first texture coordinate of a block given after some vertices: those
// vertices get the value that was current for them, so that the per-kind
// count lines up with the positions again.
void CatchUpTextureCoordinates(VertexCache& cache, const float* previous, size_t n) {
  while (cache.GetTextureCoordinateCount() < cache.GetPositionCount()) cache.AddTextureCoordinate(previous, n);
}

}  // namespace

void DrawingHelperES2::Vertex(double x, double y, double z) {
  // A vertex outside a block has nowhere to go and is dropped.
  if (!insideBlock_) return;
  VertexCache& cache = *immediate_;
  if (texGen_) {
    // Must run before the position is added. Afterwards the fill would also cover this vertex, and
    // the append at the end would give it a second coordinate.
    if (!texCoord2Given_) CatchUpTextureCoordinates(cache, texCoord2_, 2);
    // Each coordinate is the plane equation at the untransformed position. With the s plane (0.5,
    // 0, 0, 0.25) and x = 2, s is 1.25.
    texCoord2_[0] = static_cast<float>(x * sPlane_[0] + y * sPlane_[1] + z * sPlane_[2] + sPlane_[3]);
    texCoord2_[1] = static_cast<float>(x * tPlane_[0] + y * tPlane_[1] + z * tPlane_[2] + tPlane_[3]);
    texCoord2Given_ = true;
  }
  cache.AddPosition(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  // Each recorded kind adds exactly one entry per position, since the draw matches colours,
  // normals and coordinates to positions by index.
  if (recordColors_) {
    float rgba[4];
    state_->GetCurrentColor().ToFloat4(rgba);
    cache.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  if (recordNormals_) {
    const float* n = state_->GetCurrentNormal();
    cache.AddNormal(n[0], n[1], n[2]);
  }
  // Only one width is stored per vertex. If a block has used several, the one-component form wins
  // over two, and two over three.
  if (texCoord1Given_)
    cache.AddTextureCoordinate(&texCoord1_, 1);
  else if (texCoord2Given_)
    cache.AddTextureCoordinate(texCoord2_, 2);
  else if (texCoord3Given_)
    cache.AddTextureCoordinate(texCoord3_, 3);
}

void DrawingHelperES2::TexCoord(double s, double t, double q) {
  // The catch-up needs the old value in texCoord3_, so it comes before the assignments below.
  if (insideBlock_ && !texCoord3Given_) {
    CatchUpTextureCoordinates(*immediate_, texCoord3_, 3);
    texCoord3Given_ = true;
  }
  texCoord3_[0] = static_cast<float>(s);
  texCoord3_[1] = static_cast<float>(t);
  texCoord3_[2] = static_cast<float>(q);
}

// Outside a block this only stores the value. It reaches vertices if a block's first two-component
// call comes after some of them, which are then given the stored value.
void DrawingHelperES2::TexCoord(double s, double t) {
  if (insideBlock_ && !texCoord2Given_) {
    CatchUpTextureCoordinates(*immediate_, texCoord2_, 2);
    texCoord2Given_ = true;
  }
  texCoord2_[0] = static_cast<float>(s);
  texCoord2_[1] = static_cast<float>(t);
}

// The one-component form keeps its own value and flag, so it leaves the values of the wider forms
// untouched.
void DrawingHelperES2::TexCoord(double s) {
  if (insideBlock_ && !texCoord1Given_) {
    CatchUpTextureCoordinates(*immediate_, &texCoord1_, 1);
    texCoord1Given_ = true;
  }
  texCoord1_ = static_cast<float>(s);
}

// Relies on the stack never being empty, which PopMatrix guarantees on this side. The reference
// points into the stack, so do not hold it across a push or a pop.
geometry::CMatrix4x4& DrawingHelperES2::Top(uint32_t mode) const { return state_->GetStack(mode).back(); }

// Has to follow each write through Top; without it a draw could go on using the matrix sent
// earlier.
void DrawingHelperES2::TopChanged(uint32_t mode) { state_->MarkStackDirty(mode); }

// Copies sixteen values in storage order, column after column, the layout LoadMatrix takes back.
void DrawingHelperES2::GetMatrix(uint32_t mode, double out[16]) const { std::copy_n(Top(mode).a, 16, out); }

void DrawingHelperES2::LoadMatrix(uint32_t mode, const double matrix[16]) {
  std::copy_n(matrix, 16, Top(mode).a);
  TopChanged(mode);
}

void DrawingHelperES2::LoadIdentity(uint32_t mode) {
  Top(mode) = geometry::CMatrix4x4();
  TopChanged(mode);
}

void DrawingHelperES2::PushMatrix(uint32_t mode) {
  geometry::CMatrixStack& stack = state_->GetStack(mode);
  // The new top equals the old one, so a push marks nothing as changed; a pop uncovers a different
  // matrix and does.
  const geometry::CMatrix4x4 top = stack.back();
  stack.push_back(top);
}

void DrawingHelperES2::PopMatrix(uint32_t mode) {
  geometry::CMatrixStack& stack = state_->GetStack(mode);
  if (stack.size() <= 1) {
    // Every later access reads the top, so the bottom matrix must stay.
    LogPrintf("DrawingHelperES2::PopMatrix(): pop of the last matrix of stack 0x%x ignored.\n", mode);
    return;
  }
  stack.pop_back();
  TopChanged(mode);
}

size_t DrawingHelperES2::GetMatrixStackDepth(uint32_t mode) const { return state_->GetStack(mode).size(); }

void DrawingHelperES2::MultMatrix(uint32_t mode, const geometry::CMatrix4x4& matrix) {
  geometry::CMatrix4x4& top = Top(mode);
  // The old top is an operand while top receives the product, so it is copied first to keep the
  // multiplication from reading values already overwritten.
  const geometry::CMatrix4x4 before = top;
  before.Multiply(top, matrix);
  TopChanged(mode);
}

// Scale and Translate combine with the current top through MultMatrix, which also marks the stack
// as changed.
void DrawingHelperES2::Scale(uint32_t mode, double x, double y, double z) {
  MultMatrix(mode, geometry::CMatrix4x4::Scaling(x, y, z));
}

void DrawingHelperES2::Translate(uint32_t mode, double x, double y, double z) {
  MultMatrix(mode, geometry::CMatrix4x4::Translation(x, y, z));
}

// Replaces the top instead of multiplying onto it as glOrtho does, so no LoadIdentity is needed
// first.
void DrawingHelperES2::SetOrtho(uint32_t mode, double left, double right, double bottom, double top,
                                double nearDistance, double farDistance) {
  Top(mode) = geometry::CMatrix4x4::Ortho(left, right, bottom, top, nearDistance, farDistance);
  TopChanged(mode);
}

// Replaces the top like SetOrtho; to combine a frustum with an existing matrix, use MultMatrix.
void DrawingHelperES2::SetFrustum(uint32_t mode, double left, double right, double bottom, double top,
                                  double nearDistance, double farDistance) {
  Top(mode) = geometry::CMatrix4x4::Frustum(left, right, bottom, top, nearDistance, farDistance);
  TopChanged(mode);
}

bool DrawingHelperES2::IsPolygonOffsetFillEnabled() const { return Cache().IsPolygonOffsetFillEnabled(); }
void DrawingHelperES2::SetPolygonOffsetFillEnabled(bool enabled) { Cache().SetPolygonOffsetFillEnabled(enabled); }
void DrawingHelperES2::GetPolygonOffset(float* factor, float* units) const { Cache().GetPolygonOffset(*factor, *units); }
void DrawingHelperES2::SetPolygonOffset(float factor, float units) { Cache().SetPolygonOffset(factor, units); }
uint32_t DrawingHelperES2::GetPolygonMode() const { return Cache().GetPolygonMode(); }
void DrawingHelperES2::SetPolygonMode(uint32_t mode) { Cache().SetPolygonMode(mode); }
uint32_t DrawingHelperES2::GetCullFace() const { return Cache().GetCullFace(); }
void DrawingHelperES2::SetCullFace(uint32_t face) { Cache().SetCullFace(face); }

void DrawingHelperES2::SetStencilTestEnabled(bool enabled) {
  // Enabling takes effect only for draws after the call, so a redundant request can be skipped
  // without changing the picture.
  if (enabled == stencilTest_) return;
  if (enabled)
    glEnable(GL_STENCIL_TEST);
  else
    glDisable(GL_STENCIL_TEST);
  stencilTest_ = enabled;
}

void DrawingHelperES2::GetStencilOp(uint32_t* stencilFail, uint32_t* depthPass, uint32_t* depthFail) const {
  // Reports the front face; GetStencilOpSeparate gives access to the back one.
  GetTriple(stencilFront_, stencilFail, depthPass, depthFail);
}

void DrawingHelperES2::SetStencilOp(uint32_t stencilFail, uint32_t depthPass, uint32_t depthFail) {
  if (SameTriple(stencilFront_, stencilFail, depthPass, depthFail)) return;
  // GL takes the depth-fail operation before the depth-pass one.
  glStencilOp(FilterStencilOp(stencilFail), FilterStencilOp(depthFail), FilterStencilOp(depthPass));
  SetTriple(stencilFront_, stencilFail, depthPass, depthFail);
  SetTriple(stencilBack_, stencilFail, depthPass, depthFail);
}

void DrawingHelperES2::GetStencilOpSeparate(uint32_t face, uint32_t* stencilFail, uint32_t* depthPass,
                                            uint32_t* depthFail) const {
  GetTriple(face == GL_FRONT ? stencilFront_ : stencilBack_, stencilFail, depthPass, depthFail);
}

void DrawingHelperES2::SetStencilOpSeparate(uint32_t face, uint32_t stencilFail, uint32_t depthPass,
                                            uint32_t depthFail) {
  // GL_FRONT_AND_BACK updates both copies, and a value other than GL_FRONT counts as the back face
  // here, matching the getter above.
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) SetTriple(stencilFront_, stencilFail, depthPass, depthFail);
  if (face != GL_FRONT) SetTriple(stencilBack_, stencilFail, depthPass, depthFail);
  // As in SetStencilOp, depth fail goes before depth pass in the GL call, the reverse of this
  // method's parameters.
  glStencilOpSeparate(face, stencilFail, depthFail, depthPass);
}

void DrawingHelperES2::GetStencilFunc(uint32_t* func, int* reference, uint32_t* mask) const {
  *func = stencilFunc_;
  *reference = stencilReference_;
  *mask = stencilFuncMask_;
}

void DrawingHelperES2::SetStencilFunc(uint32_t func, int reference, uint32_t mask) {
  if (func == stencilFunc_ && reference == stencilReference_ && mask == stencilFuncMask_) return;
  // The comparison functions have consecutive values from GL_NEVER to GL_ALWAYS, with GL_GEQUAL
  // next to last. An unknown value therefore becomes GL_ALWAYS, while the copy below keeps what
  // the caller passed.
  glStencilFunc(func >= GL_NEVER && func <= GL_GEQUAL ? func : GL_ALWAYS, reference, mask);
  stencilFunc_ = func;
  stencilReference_ = reference;
  stencilFuncMask_ = mask;
}

void DrawingHelperES2::SetStencilMask(uint32_t mask) {
  if (mask == stencilWriteMask_) return;
  // The mask also limits what a stencil clear can write, so it needs to be set before clearing.
  glStencilMask(mask);
  stencilWriteMask_ = mask;
}

uint32_t DrawingHelperES2::GetFrontFace() const { return Cache().GetFrontFace(); }
void DrawingHelperES2::SetFrontFace(uint32_t face) { Cache().SetFrontFace(face); }
bool DrawingHelperES2::IsFogEnabled() const { return state_->IsFogEnabled(); }
void DrawingHelperES2::SetFogEnabled(bool enabled) { state_->SetFogEnabled(enabled); }
utils::CColor DrawingHelperES2::GetFogColor() const { return state_->GetFogColor(); }
void DrawingHelperES2::SetFogColor(utils::CColor color) { state_->SetFogColor(color); }

void DrawingHelperES2::GetFogRange(double* nearDistance, double* farDistance) const {
  state_->GetFogRange(*nearDistance, *farDistance);
}

void DrawingHelperES2::SetFogRange(double nearDistance, double farDistance) {
  state_->SetFogRange(nearDistance, farDistance);
}

void DrawingHelperES2::ReadPixels(uint32_t buffer, int x, int y, int width, int height, uint32_t format,
                                  uint32_t type, void* pixels) {
  // The read buffer is saved and restored, so reading back does not disturb later readers.
  const GLint readBuffer = GetInteger(GL_READ_BUFFER);
  // A value other than front or back means that a framebuffer object is bound, whose first colour
  // attachment is read.
  glReadBuffer(buffer == GL_FRONT || buffer == GL_BACK ? buffer : GL_COLOR_ATTACHMENT0);
  switch (format) {
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RGB:
    case GL_RGBA:
    case GL_BGR:
    case GL_BGRA:
      break;
    default:
      // Zero is no valid format, so GL records an error and leaves the pixels untouched, and the
      // read buffer is still restored below. An unsupported type is handled in the same way.
      format = 0;
  }
  if (type != GL_UNSIGNED_BYTE && type != GL_FLOAT) type = 0;
  // The caller's memory must fit the size under the current pack alignment, row length and skips.
  // With alignment 4, an RGB byte row of 5 pixels takes 16 bytes instead of 15.
  glReadPixels(x, y, width, height, format, type, pixels);
  glReadBuffer(static_cast<GLenum>(readBuffer));
}

// The pack settings have no copy here; each getter asks GL and each setter writes through.
int DrawingHelperES2::GetPackAlignment() const { return GetInteger(GL_PACK_ALIGNMENT); }
void DrawingHelperES2::SetPackAlignment(int alignment) { glPixelStorei(GL_PACK_ALIGNMENT, alignment); }
int DrawingHelperES2::GetPackRowLength() const { return GetInteger(GL_PACK_ROW_LENGTH); }
void DrawingHelperES2::SetPackRowLength(int length) { glPixelStorei(GL_PACK_ROW_LENGTH, length); }
// GL stores a count, which this interface reduces to whether anything is skipped; the setter
// writes a count of 1 or 0.
bool DrawingHelperES2::GetPackSkipRows() const { return GetInteger(GL_PACK_SKIP_ROWS) != 0; }
void DrawingHelperES2::SetPackSkipRows(bool skip) { glPixelStorei(GL_PACK_SKIP_ROWS, skip ? 1 : 0); }
bool DrawingHelperES2::GetPackSkipPixels() const { return GetInteger(GL_PACK_SKIP_PIXELS) != 0; }
void DrawingHelperES2::SetPackSkipPixels(bool skip) { glPixelStorei(GL_PACK_SKIP_PIXELS, skip ? 1 : 0); }
int DrawingHelperES2::GetLineDrawMode() const { return state_->GetLineDrawMode(); }
void DrawingHelperES2::SetLineDrawMode(int mode) { state_->SetLineDrawMode(mode); }

void DrawingHelperES2::DrawVertexCache(VertexCache* cache, int first, int count) {
  if (cache == nullptr) return;
  // The primitive mode comes from the vertex cache itself, unlike in End, which passes the mode
  // given to Begin.
  state_->DrawVertexCache(cache, first, count, static_cast<int32_t>(cache->GetMode()), nullptr);
}

void DrawingHelperES2::DrawVertexCache(VertexCache* cache) {
  if (cache == nullptr) return;
  // Draws the whole cache, from its first vertex to its last.
  DrawVertexCache(cache, 0, static_cast<int>(cache->GetVertexCount()));
}

bool DrawingHelperES2::IsClipPlaneEnabled(int index) const { return state_->IsClipPlaneEnabled(index); }
void DrawingHelperES2::SetClipPlaneEnabled(int index, bool enabled) { state_->EnableClipPlane(index, enabled); }

void DrawingHelperES2::GetClipPlane(int index, double out[4]) const {
  // For an index out of range the output array is left as it was, so callers should not rely on it
  // being filled.
  if (index < 0 || index >= kClipPlaneCount) return;
  std::copy_n(clipPlanes_[index], 4, out);
}

void DrawingHelperES2::SetClipPlane(int index, const double plane[4]) {
  if (index < 0 || index >= kClipPlaneCount) return;
  // The copy keeps the plane as the caller gave it, so GetClipPlane returns exactly those numbers
  // whatever the fixed-function state does with its own.
  std::copy_n(plane, 4, clipPlanes_[index]);
  state_->SetClipPlane(index, plane);
}

bool DrawingHelperES2::IsMultisampleEnabled() const { return Cache().IsMultisampleEnabled(); }
void DrawingHelperES2::SetMultisampleEnabled(bool enabled) { Cache().SetMultisampleEnabled(enabled); }

}  // namespace mirova::gl

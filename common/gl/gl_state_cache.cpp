/*
 * Shadows GL state so that redundant changes can be dropped before they reach the driver. A
 * typical setter stores its value and raises a bit in dirty_; Apply, called before a draw, sends
 * the marked states and resets the bits. Depth mask, viewport and clear colour go to GL inside
 * their setters. Stipple textures are built on first request and kept in maps until released.
 * BindPolygonStipple joins the two halves: it looks up a texture and stores it for unit 2, and the
 * next Apply binds it.
 */
#include "common/gl/gl_state_cache.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "common/gl/face_shader_program.h"
#include "common/gl/shader_program.h"
#include "common/gl/stipple_texture_image.h"
#include "common/gl/texture_utils.h"
#include "common/utils/gl/texture_size.h"
#include "common/gl/typed_uniforms.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

namespace {

// The factors every target supports; the others would fail on some.
GLenum FilterBlendFactor(uint32_t factor) {
  // The filter acts only on the way to GL. GL_DST_ALPHA, for example, is sent as GL_ZERO, while
  // GetBlendFuncSeparate still returns GL_DST_ALPHA.
  switch (factor) {
    case GL_ZERO:
    case GL_ONE:
    case GL_SRC_ALPHA:
    case GL_ONE_MINUS_SRC_ALPHA:
    case GL_ONE_MINUS_DST_COLOR:
      return factor;
    default:
      return GL_ZERO;
  }
}

void SetEnabled(GLenum capability, bool enabled) {
  if (enabled) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

template <class T>
void Store(T& field, T value, uint32_t bit, uint32_t& dirty) {
  // An equal value leaves the bit as it was, so a mark from an earlier change survives until
  // Apply.
  if (field == value) return;
  field = value;
  dirty |= bit;
}

void StoreFloat(float& field, double value, uint32_t bit, uint32_t& dirty) {
  // With 0.5 a repeated call stops here. With 0.1 the stored float widens to about 0.1000000015,
  // which differs from the double 0.1, so the bit is raised again.
  if (static_cast<double>(field) == value) return;
  field = static_cast<float>(value);
  dirty |= bit;
}

}  // namespace

GLStateCache::GLStateCache(std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities)
    : depthFunc_(GL_LESS),
      blendFunc_{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
      blendEquation_{GL_FUNC_ADD, GL_FUNC_ADD},
      polygonMode_(GL_FILL),
      frontFace_(GL_CCW),
      capabilities_(std::move(capabilities)) {}

GLStateCache::~GLStateCache() { ReleaseStippleTextures(); }

void GLStateCache::ReleaseStippleTextures() {
  for (const auto& [mask, texture] : polygonStippleTextures_) DeleteTexture(texture);
  for (const auto& [key, texture] : lineStippleTextures_) DeleteTexture(texture);
  polygonStippleTextures_.clear();
  lineStippleTextures_.clear();
  lineStippleLengths_.clear();
}

// The program is not owned and is compared by address. Apply calls Use on it while the bit is set,
// so it must live at least until the Apply that follows.
void GLStateCache::SetShaderProgram(ShaderProgram* program) { Store(shaderProgram_, program, kShaderProgramBit, dirty_); }
void GLStateCache::SetLineWidthScale(double scale) { StoreFloat(lineWidthScale_, scale, kLineWidthScaleBit, dirty_); }
void GLStateCache::SetLineWidth(double width) { StoreFloat(lineWidth_, width, kLineWidthBit, dirty_); }
void GLStateCache::SetLineStippleFactor(double factor) {
  StoreFloat(lineStippleFactor_, factor, kLineStippleFactorBit, dirty_);
}
void GLStateCache::SetPolygonStippleScale(double scale) {
  StoreFloat(polygonStippleScale_, scale, kPolygonStippleScaleBit, dirty_);
}
void GLStateCache::SetDepthTestEnabled(bool enabled) { Store(depthTest_, enabled, kDepthTestBit, dirty_); }
void GLStateCache::SetDepthFunc(uint32_t func) { Store(depthFunc_, func, kDepthFuncBit, dirty_); }

void GLStateCache::SetDepthMask(bool mask) {
  if (depthMask_ == mask) return;
  depthMask_ = mask;
  dirty_ |= kDepthMaskBit;
  // This is where the mask reaches GL, as Apply has no branch for kDepthMaskBit. It cannot wait
  // for a draw either: glClear obeys the depth mask, and Clear does not run Apply. The initial
  // true agrees with GL's own default, so skipping an equal first value is correct.
  glDepthMask(mask ? GL_TRUE : GL_FALSE);
}

void GLStateCache::SetBlendEnabled(bool enabled) { Store(blend_, enabled, kBlendBit, dirty_); }

void GLStateCache::SetBlendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                                        uint32_t destinationAlpha) {
  const uint32_t factors[4] = {sourceRGB, destinationRGB, sourceAlpha, destinationAlpha};
  // The four factors are compared as a group because GL takes them in one call; a change to one
  // resends all.
  if (std::equal(factors, factors + 4, blendFunc_)) return;
  std::copy(factors, factors + 4, blendFunc_);
  dirty_ |= kBlendFuncBit;
}

void GLStateCache::SetBlendEquationSeparate(uint32_t rgb, uint32_t alpha) {
  if (blendEquation_[0] == rgb && blendEquation_[1] == alpha) return;
  blendEquation_[0] = rgb;
  blendEquation_[1] = alpha;
  dirty_ |= kBlendEquationBit;
}

void GLStateCache::SetPolygonOffsetFillEnabled(bool enabled) {
  Store(polygonOffsetFill_, enabled, kPolygonOffsetFillBit, dirty_);
}

void GLStateCache::SetPolygonOffset(float factor, float units) {
  polygonOffsetFactor_ = factor;
  polygonOffsetUnits_ = units;
  dirty_ |= kPolygonOffsetBit;
}

void GLStateCache::SetPolygonMode(uint32_t mode) { Store(polygonMode_, mode, kPolygonModeBit, dirty_); }
void GLStateCache::SetCullFace(uint32_t face) { Store(cullFace_, face, kCullFaceBit, dirty_); }
void GLStateCache::SetFrontFace(uint32_t face) { Store(frontFace_, face, kFrontFaceBit, dirty_); }
void GLStateCache::SetPolygonStipple(const uint8_t* mask) { Store(polygonStipple_, mask, kPolygonStippleBit, dirty_); }

void GLStateCache::SetLineStipple(LineStipplePattern pattern) {
  if (lineStipple_ == pattern) return;
  lineStipple_ = std::move(pattern);
  dirty_ |= kLineStippleBit | kLineWidthScaleBit;
}

void GLStateCache::SetAlphaFunc(uint32_t func, float reference) {
  alphaFunc_ = func;
  alphaReference_ = reference;
  dirty_ |= kAlphaFuncBit;
}

void GLStateCache::SetTexturingEnabled(bool enabled) { Store(texturing_, enabled, kTexturingBit, dirty_); }
void GLStateCache::SetTexture0(int32_t handle) { Store(texture0_, handle, kTexture0Bit, dirty_); }
void GLStateCache::SetTexture2(uint32_t texture) { Store(texture2_, texture, kTexture2Bit, dirty_); }
void GLStateCache::SetMultisampleEnabled(bool enabled) { Store(multisample_, enabled, kMultisampleBit, dirty_); }

void GLStateCache::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = width;
  viewport_[3] = height;
  dirty_ |= kViewportBit;
  glViewport(x, y, width, height);
}

void GLStateCache::SetClearColor(utils::CColor color) {
  // Maps 0 to 255 onto 0 to 1, so 128 becomes about 0.502.
  glClearColor(color.GetRed() / 255.0f, color.GetGreen() / 255.0f, color.GetBlue() / 255.0f,
               color.GetAlpha() / 255.0f);
  clearColor_ = color;
}

void GLStateCache::GetBlendFuncSeparate(uint32_t& sourceRGB, uint32_t& destinationRGB, uint32_t& sourceAlpha,
                                        uint32_t& destinationAlpha) const {
  sourceRGB = blendFunc_[0];
  destinationRGB = blendFunc_[1];
  sourceAlpha = blendFunc_[2];
  destinationAlpha = blendFunc_[3];
}

void GLStateCache::GetBlendEquationSeparate(uint32_t& rgb, uint32_t& alpha) const {
  rgb = blendEquation_[0];
  alpha = blendEquation_[1];
}

void GLStateCache::GetPolygonOffset(float& factor, float& units) const {
  factor = polygonOffsetFactor_;
  units = polygonOffsetUnits_;
}

void GLStateCache::GetAlphaFunc(uint32_t& func, float& reference) const {
  func = alphaFunc_;
  reference = alphaReference_;
}

void GLStateCache::GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  x = viewport_[0];
  y = viewport_[1];
  width = viewport_[2];
  height = viewport_[3];
}

void GLStateCache::Clear(uint32_t mask) { glClear(mask); }

uint32_t GLStateCache::GetFramebufferBinding() {
  GLint name = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
  return static_cast<uint32_t>(name);
}

void GLStateCache::BindFramebuffer(uint32_t name) { glBindFramebuffer(GL_FRAMEBUFFER, name); }

void GLStateCache::Apply() {
  if (dirty_ & kShaderProgramBit) {
    if (shaderProgram_ != nullptr) {
      shaderProgram_->Use();
    } else {
      glUseProgram(0);
    }
  }
  // GL takes a single width, so a change to either factor resends the product. Width 3 at scale 2
  // asks for 6, and with a limit of 4 the line is drawn 4 wide. The limit is chosen by the current
  // pattern, which is why SetLineStipple raises the scale bit too.
  if (dirty_ & (kLineWidthBit | kLineWidthScaleBit)) {
    const bool stippled = lineStipple_ != LineStipplePattern(LineStipplePattern::kSolid);
    const float limit = stippled ? capabilities_->GetMaxStippledLineWidth() : capabilities_->GetMaxSolidLineWidth();
    glLineWidth(std::min(lineWidth_ * lineWidthScale_, limit));
  }
  if (dirty_ & kDepthTestBit) SetEnabled(GL_DEPTH_TEST, depthTest_);
  if (dirty_ & kDepthFuncBit) glDepthFunc(depthFunc_);
  if (dirty_ & kBlendBit) SetEnabled(GL_BLEND, blend_);
  if (dirty_ & kBlendFuncBit) {
    glBlendFuncSeparate(FilterBlendFactor(blendFunc_[0]), FilterBlendFactor(blendFunc_[1]),
                        FilterBlendFactor(blendFunc_[2]), FilterBlendFactor(blendFunc_[3]));
  }
  if (dirty_ & kBlendEquationBit) glBlendEquationSeparate(blendEquation_[0], blendEquation_[1]);
  if (dirty_ & kPolygonOffsetFillBit) SetEnabled(GL_POLYGON_OFFSET_FILL, polygonOffsetFill_);
  if (dirty_ & kPolygonOffsetBit) glPolygonOffset(polygonOffsetFactor_, polygonOffsetUnits_);
  // Points are drawn by their own path; polygons come only filled or outlined.
  if (dirty_ & kPolygonModeBit) glPolygonMode(GL_FRONT_AND_BACK, polygonMode_ == GL_LINE ? GL_LINE : GL_FILL);
  if (dirty_ & kCullFaceBit) {
    // 0 is this cache's own value for no culling and no valid argument to glCullFace, so it must
    // not get that far.
    if (cullFace_ == 0) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(cullFace_);
    }
  }
  if (dirty_ & kFrontFaceBit) glFrontFace(frontFace_);
  // A handle of -7 binds texture 7. The sign matters only to code that reads GetTexture0. The bind
  // goes to whichever unit is active, which has to be unit 0.
  if (dirty_ & kTexture0Bit) {
    // Negated without overflow, for the alpha-only handles.
    const uint32_t name = texture0_ < 0 ? 0u - static_cast<uint32_t>(texture0_) : static_cast<uint32_t>(texture0_);
    glBindTexture(GL_TEXTURE_2D, name);
  }
  if (dirty_ & kTexture2Bit) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture2_);
    // Back to unit 0, because the texture 0 bind above selects no unit itself.
    glActiveTexture(GL_TEXTURE0);
  }
  if (dirty_ & kMultisampleBit) SetEnabled(GL_MULTISAMPLE, multisample_);
  if (dirty_ & kViewportBit) glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  // This also drops marks that have no branch above, such as alpha function, texturing and the
  // stipple scales. Code that wants to know whether those changed must read GetDirtyBits before
  // calling Apply.
  dirty_ = 0;
}

bool GLStateCache::BindPolygonStipple(FaceShaderProgram& program) {
  return BindPolygonStipple(program.polyStippleEnabled, program.stippleScale);
}

bool GLStateCache::BindPolygonStipple(Uniform1i& stippleEnabled, Uniform1f& stippleScale) {
  const uint32_t texture = GetPolygonStippleTexture(polygonStipple_);
  if (texture == 0) {
    // The scale uniform and the stored texture 2 keep their former values here; only the switch is
    // turned off.
    stippleEnabled.Set(0);
    return false;
  }
  stippleEnabled.Set(1);
  // This only stores the name, so an Apply must come between this call and the draw.
  SetTexture2(texture);
  // Halves round away from zero: 1.5 gives 2 and 0.5 gives 1, while 0.4 gives 0 and is then
  // replaced by 1.
  const double rounded = std::round(static_cast<double>(polygonStippleScale_));
  stippleScale.Set(rounded <= 0.0 ? 1.0f : static_cast<float>(rounded));
  return true;
}

uint32_t GLStateCache::GetLineStippleTexture(const LineStipplePattern& pattern, double factor, double width) {
  if (pattern == LineStipplePattern(LineStipplePattern::kSolid)) return 0;
  const uint64_t key = pattern.ComputeTextureKey(factor, width);
  if (const auto found = lineStippleTextures_.find(key); found != lineStippleTextures_.end()) return found->second;

  size_t count = 0;
  const std::unique_ptr<imageutils::ImageRep> image =
      CreateStippleTextureImage(pattern, factor, width, GetEffectiveMaxTextureSize(), count);
  // Failures are not cached, so the same request tries again on the next call.
  if (!image) return 0;
  const uint32_t texture = CreateTextureFromImage(image.get(), false, true, true);
  if (texture == 0) return 0;
  lineStippleTextures_[key] = texture;
  // Stored under the same key as the texture, so that GetLineStippleLength finds the length
  // belonging to it.
  lineStippleLengths_[key] = static_cast<float>(count);
  return texture;
}

float GLStateCache::GetLineStippleLength(const LineStipplePattern& pattern, double factor, double width) {
  // Ask for the texture first with the same pattern, factor and width; until it exists the lookup
  // misses. The solid pattern gets no entry of its own and so relies on the fallback.
  const auto found = lineStippleLengths_.find(pattern.ComputeTextureKey(factor, width));
  return found != lineStippleLengths_.end() ? found->second : static_cast<float>(pattern.GetCount());
}

uint32_t GLStateCache::GetPolygonStippleTexture(const uint8_t* mask) {
  if (mask == nullptr) return 0;
  if (const auto found = polygonStippleTextures_.find(mask); found != polygonStippleTextures_.end()) {
    return found->second;
  }
  imageutils::ImageRep image;
  image.Create(32, 32, imageutils::ImageRep::kGrey);
  if (!image.IsValid()) return 0;
  for (int32_t row = 0; row < 32; ++row) {
    // The pointer is fetched anew for each row, so the loop assumes nothing about how rows follow
    // one another in memory.
    uint8_t* pixel = image.GetRow(row);
    for (int32_t column = 0; column < 32; ++column) {
      // Four bytes make a row and the leftmost pixel is the high bit. Row 2, column 11 reads byte
      // 2 * 4 + 1 = 9 and shifts by 7 - 3 = 4. A set bit becomes 0xFF, a clear one 0.
      const uint8_t byte = mask[row * 4 + column / 8];
      *pixel++ = (byte >> (7 - column % 8)) & 1 ? 0xFF : 0;
    }
  }
  const uint32_t texture = CreateTextureFromImage(&image, false, false, true);
  if (texture == 0) return 0;
  // The address is the key, so a mask should keep its address to itself until
  // ReleaseStippleTextures drops the entry.
  polygonStippleTextures_[mask] = texture;
  return texture;
}

}  // namespace mirova::gl

// The per-context shadow of the OpenGL state the drawing code changes most.
// Setters store and mark what changed; Apply sends the marked states in one
// fixed order just before a draw. States only the shaders read (alpha test,
// polygon stipple, texturing, stipple scales) are kept here for them. The
// cache also owns the stipple textures of its lines and polygons.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/gl/platform_caps_and_wars.h"
#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"

namespace mirova::gl {

class FaceShaderProgram;
class ShaderProgram;
class Uniform1f;
class Uniform1i;

class GLStateCache {
 public:
  // The dirty bits.
  enum : uint32_t {
    kShaderProgramBit = 0x1,
    kLineWidthScaleBit = 0x2,
    kDepthTestBit = 0x4,
    kDepthMaskBit = 0x8,
    kDepthFuncBit = 0x10,
    kBlendBit = 0x20,
    kPolygonOffsetFillBit = 0x40,
    kPolygonOffsetBit = 0x80,
    kPolygonModeBit = 0x100,
    kCullFaceBit = 0x200,
    kFrontFaceBit = 0x400,
    kPolygonStippleBit = 0x800,
    kLineStippleBit = 0x1000,
    kAlphaFuncBit = 0x2000,
    kTexturingBit = 0x4000,
    kTexture0Bit = 0x8000,
    kTexture2Bit = 0x10000,
    kLineWidthBit = 0x20000,
    kLineStippleFactorBit = 0x40000,
    kPolygonStippleScaleBit = 0x80000,
    kMultisampleBit = 0x100000,
    kViewportBit = 0x200000,
    kBlendFuncBit = 0x400000,
    kBlendEquationBit = 0x800000,
  };

  // Every state marked, so that the first Apply brings GL in line.
  explicit GLStateCache(std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities);
  // Deletes the stipple textures; its context must be current.
  ~GLStateCache();
  GLStateCache(const GLStateCache&) = delete;
  GLStateCache& operator=(const GLStateCache&) = delete;

  const std::shared_ptr<PlatformCapabilitiesAndWorkarounds>& GetCapabilities() const { return capabilities_; }
  uint32_t GetDirtyBits() const { return dirty_; }

  // The float setters compare with the stored float widened, so a value a
  // float cannot hold marks on every call.
  void SetShaderProgram(ShaderProgram* program);
  void SetLineWidthScale(double scale);
  void SetLineWidth(double width);
  void SetLineStippleFactor(double factor);
  void SetPolygonStippleScale(double scale);
  void SetDepthTestEnabled(bool enabled);
  void SetDepthFunc(uint32_t func);
  // Reaches GL at once when it changes.
  void SetDepthMask(bool mask);
  void SetBlendEnabled(bool enabled);
  void SetBlendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                            uint32_t destinationAlpha);
  void SetBlendEquationSeparate(uint32_t rgb, uint32_t alpha);
  void SetPolygonOffsetFillEnabled(bool enabled);
  // Always marks.
  void SetPolygonOffset(float factor, float units);
  void SetPolygonMode(uint32_t mode);
  // 0 turns culling off.
  void SetCullFace(uint32_t face);
  void SetFrontFace(uint32_t face);
  // A 32 by 32 mask of 128 bytes, not owned, compared by address; null for none.
  void SetPolygonStipple(const uint8_t* mask);
  // Marks the line width too: the stippled and the solid width limits differ.
  void SetLineStipple(LineStipplePattern pattern);
  // Always marks. 0 turns the alpha test off.
  void SetAlphaFunc(uint32_t func, float reference);
  void SetTexturingEnabled(bool enabled);
  // The GL texture name, negated for a texture of one byte per pixel that
  // the shaders read as alpha.
  void SetTexture0(int32_t handle);
  void SetTexture2(uint32_t texture);
  void SetMultisampleEnabled(bool enabled);
  // Always marks, and reaches GL at once as well.
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  // Reaches GL at once; not part of Apply.
  void SetClearColor(utils::CColor color);

  ShaderProgram* GetShaderProgram() const { return shaderProgram_; }
  double GetLineWidthScale() const { return lineWidthScale_; }
  double GetLineWidth() const { return lineWidth_; }
  double GetLineStippleFactor() const { return lineStippleFactor_; }
  double GetPolygonStippleScale() const { return polygonStippleScale_; }
  bool IsDepthTestEnabled() const { return depthTest_; }
  uint32_t GetDepthFunc() const { return depthFunc_; }
  bool GetDepthMask() const { return depthMask_; }
  bool IsBlendEnabled() const { return blend_; }
  void GetBlendFuncSeparate(uint32_t& sourceRGB, uint32_t& destinationRGB, uint32_t& sourceAlpha,
                            uint32_t& destinationAlpha) const;
  void GetBlendEquationSeparate(uint32_t& rgb, uint32_t& alpha) const;
  bool IsPolygonOffsetFillEnabled() const { return polygonOffsetFill_; }
  void GetPolygonOffset(float& factor, float& units) const;
  uint32_t GetPolygonMode() const { return polygonMode_; }
  uint32_t GetCullFace() const { return cullFace_; }
  uint32_t GetFrontFace() const { return frontFace_; }
  const uint8_t* GetPolygonStipple() const { return polygonStipple_; }
  LineStipplePattern GetLineStipple() const { return lineStipple_; }
  void GetAlphaFunc(uint32_t& func, float& reference) const;
  bool IsTexturingEnabled() const { return texturing_; }
  int32_t GetTexture0() const { return texture0_; }
  uint32_t GetTexture2() const { return texture2_; }
  utils::CColor GetClearColor() const { return clearColor_; }
  bool IsMultisampleEnabled() const { return multisample_; }
  void GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

  // Straight to GL, not cached.
  static void Clear(uint32_t mask);
  static uint32_t GetFramebufferBinding();
  static void BindFramebuffer(uint32_t name);

  // Sends the marked states in a fixed order and clears every mark.
  void Apply();

  // The texture that dashes a line with the pattern at the stipple factor
  // and line width, made once per key; 0 for the solid pattern (drawn
  // without one) and for a pattern with nothing left to draw.
  uint32_t GetLineStippleTexture(const LineStipplePattern& pattern, double factor, double width);
  // The pixels of line that one repetition of that texture covers; the
  // pattern's own step count before the texture is made.
  float GetLineStippleLength(const LineStipplePattern& pattern, double factor, double width);
  // The texture of a 32 by 32 polygon stipple mask (128 bytes, rows in
  // order, most significant bit first); cached by the mask's address, so a
  // mask changed in place keeps its first texture. 0 for no mask.
  uint32_t GetPolygonStippleTexture(const uint8_t* mask);
  // Deletes the stipple textures and forgets them, so that names GL hands
  // out again later are neither returned nor deleted by this cache.
  void ReleaseStippleTextures();
  // Points a face program's stipple uniforms at the current polygon
  // stipple: its texture on unit 2 and the scale rounded (1 when it rounds
  // to 0 or less). False, with the stipple switched off, for no stipple.
  bool BindPolygonStipple(FaceShaderProgram& program);
  bool BindPolygonStipple(Uniform1i& stippleEnabled, Uniform1f& stippleScale);

 private:
  uint32_t dirty_ = 0xFFFFFFFFu;
  ShaderProgram* shaderProgram_ = nullptr;
  float lineWidthScale_ = 1.0f;
  float lineWidth_ = 1.0f;
  float lineStippleFactor_ = 1.0f;
  float polygonStippleScale_ = 1.0f;
  bool depthTest_ = false;
  uint32_t depthFunc_;
  bool depthMask_ = true;
  bool blend_ = false;
  uint32_t blendFunc_[4];
  uint32_t blendEquation_[2];
  bool polygonOffsetFill_ = false;
  float polygonOffsetFactor_ = 0.0f;
  float polygonOffsetUnits_ = 0.0f;
  uint32_t polygonMode_;
  uint32_t cullFace_ = 0;
  uint32_t frontFace_;
  const uint8_t* polygonStipple_ = nullptr;
  LineStipplePattern lineStipple_{LineStipplePattern::kSolid};
  uint32_t alphaFunc_ = 0;
  float alphaReference_ = 0.0f;
  bool texturing_ = false;
  int32_t texture0_ = 0;
  uint32_t texture2_ = 0;
  utils::CColor clearColor_{255, 255, 255, 255};
  bool multisample_ = true;
  int32_t viewport_[4] = {0, 0, 0, 0};
  std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities_;
  std::map<const uint8_t*, uint32_t> polygonStippleTextures_;
  std::map<uint64_t, uint32_t> lineStippleTextures_;
  std::map<uint64_t, float> lineStippleLengths_;
};

}  // namespace mirova::gl

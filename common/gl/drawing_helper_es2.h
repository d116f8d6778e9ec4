// The drawing helper of an OpenGL context, over shaders: fixed state goes to
// the context's GL state cache, matrices, lights, fog, clip planes and the
// current colour and normal to the emulated fixed-function state and its
// programs, and Begin/End geometry is gathered into an immediate vertex
// cache drawn at End.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/gl/drawing_helper.h"

namespace mirova::gl {

class FixedFunctionStateES2;
class GLStateCache;
class IGLContext;
class VertexCache;

class DrawingHelperES2 : public IDrawingHelper {
 public:
  // The helper for a context that is current; null when its programs do
  // not build.
  static std::unique_ptr<DrawingHelperES2> Create(IGLContext& context);

  // Line width, line stipple factor and polygon stipple scale start at the
  // display scale factor, so that lines and stipples grow with it.
  explicit DrawingHelperES2(IGLContext& context);
  ~DrawingHelperES2() override;

  // The programs and the driver's limits and state; false, logged, when a
  // program does not build.
  bool Init();

  IGLContext& GetContext() const { return context_; }
  FixedFunctionStateES2* GetFixedFunctionState() const { return state_.get(); }
  // Null before the first Begin.
  VertexCache* GetImmediateCache() const { return immediate_.get(); }

  const char* GetTypeName() const override { return "kDrawingHelperES2"; }
  void ReleaseResources() override;
  // Errors other than the three it names and GL_OUT_OF_MEMORY come back as
  // GL_INVALID_OPERATION.
  uint32_t GetError() override;
  void SetViewport(int x, int y, int width, int height) override;
  void GetViewport(int* x, int* y, int* width, int* height) const override;
  void GetMaxViewportDims(int* width, int* height) const override;
  utils::CColor GetLightAmbient() const override;
  void SetLightAmbient(utils::CColor color) override;
  utils::CColor GetLightDiffuse() const override;
  void SetLightDiffuse(utils::CColor color) override;
  geometry::CUnitVector3d GetLightDirection() const override;
  void SetLightDirection(const geometry::CVector3d& direction) override;
  utils::CColor GetSceneAmbient() const override;
  void SetSceneAmbient(utils::CColor color) override;
  bool IsLightingEnabled() const override;
  void SetLightingEnabled(bool enabled) override;
  bool IsLightEnabled() const override;
  void SetLightEnabled(bool enabled) override;
  // Both material colours are the current colour.
  utils::CColor GetMaterialAmbient() const override { return GetMaterialDiffuse(); }
  void SetMaterialAmbient(utils::CColor color) override { SetMaterialDiffuse(color); }
  utils::CColor GetMaterialDiffuse() const override;
  void SetMaterialDiffuse(utils::CColor color) override;
  uint32_t GetDrawBuffer() const override { return drawBuffer_; }
  // Only a double-buffered context changes buffers.
  void SetDrawBuffer(uint32_t buffer) override;
  bool IsXORMode() const override { return xorMode_; }
  void SetXORMode(bool on) override;
  double GetLineWidthScale() const override;
  void SetLineWidthScale(double scale) override;
  double GetLineWidth() const override;
  void SetLineWidth(double width) override;
  double GetLineStippleFactor() const override;
  void SetLineStippleFactor(double factor) override;
  double GetPolygonStippleScale() const override;
  void SetPolygonStippleScale(double scale) override;
  void Clear(uint32_t mask) override;
  void Finish() override;
  utils::CColor GetClearColor() const override;
  void SetClearColor(utils::CColor color) override;
  int GetClearStencil() const override { return clearStencil_; }
  void SetClearStencil(int value) override;
  bool IsDepthTestEnabled() const override;
  void SetDepthTestEnabled(bool enabled) override;
  bool GetDepthMask() const override;
  void SetDepthMask(bool mask) override;
  uint32_t GetDepthFunc() const override;
  void SetDepthFunc(uint32_t func) override;
  const unsigned char* GetPolygonStipple() const override;
  void SetPolygonStipple(const unsigned char* mask) override;
  LineStipplePattern GetLineStipple() const override;
  void SetLineStipple(LineStipplePattern pattern) override;
  void GetAlphaFunc(uint32_t* func, float* reference) const override;
  void SetAlphaFunc(uint32_t func, float reference) override;
  bool IsBlendEnabled() const override;
  void SetBlendEnabled(bool enabled) override;
  void GetBlendFunc(uint32_t* source, uint32_t* destination) const override;
  // The alpha factors become (GL_ONE, GL_ONE_MINUS_SRC_ALPHA).
  void SetBlendFunc(uint32_t source, uint32_t destination) override;
  void GetBlendFuncSeparate(uint32_t* sourceRGB, uint32_t* destinationRGB, uint32_t* sourceAlpha,
                            uint32_t* destinationAlpha) const override;
  void SetBlendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                            uint32_t destinationAlpha) override;
  void GetColorMask(bool* red, bool* green, bool* blue, bool* alpha) const override;
  void SetColorMask(bool red, bool green, bool blue, bool alpha) override;
  utils::CColor GetColor() const override;
  // Inside a block, vertices carry their own colours from here on.
  void Color(utils::CColor color) override;
  void SetNormal(const geometry::CVector3d& normal) override;
  void SetNormal(double x, double y, double z) override;
  void SetPointSize(double size) override;
  double GetPointSize() const override { return pointSize_; }
  bool IsTexturingEnabled() const override;
  void SetTexturingEnabled(bool enabled) override;
  int GetTexture() const override;
  void BindTexture(int handle) override;
  // One-byte-per-pixel images give the negated name: they are alpha-only textures.
  int CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                    bool repeatWrap) override;
  // Unbinds it in the state cache first, so the cache never names a
  // deleted texture.
  void DeleteTexture(int handle) override;
  bool IsTextureReplaceMode() const override;
  void SetTextureReplaceMode(bool on) override;
  void EnableTexGen(const double sPlane[4], const double tPlane[4]) override;
  void DisableTexGen() override { texGen_ = false; }
  int GetMaxTextureSize() const override { return maxTextureSize_; }
  int GetMaxRenderbufferSize() const override { return maxRenderbufferSize_; }
  void Begin(uint32_t mode) override;
  // Draws the block when its mode is one the programs draw; the block's
  // vertices go either way.
  void End() override;
  void Vertex(int x, int y) override { Vertex(double(x), double(y), 0.0); }
  void Vertex(double x, double y) override { Vertex(x, y, 0.0); }
  // Outside a block a vertex is ignored.
  void Vertex(double x, double y, double z) override;
  void Vertex(const geometry::CPoint3d& point) override { Vertex(point.x, point.y, point.z); }
  void Normal(const geometry::CVector3d& normal) override { SetNormal(normal); }
  void Normal(double x, double y, double z) override { SetNormal(x, y, z); }
  void TexCoord(const double st[2]) override { TexCoord(st[0], st[1]); }
  void TexCoord(double s, double t, double q) override;
  void TexCoord(double s, double t) override;
  void TexCoord(double s) override;
  void GetMatrix(uint32_t mode, double out[16]) const override;
  void LoadMatrix(uint32_t mode, const double matrix[16]) override;
  void LoadIdentity(uint32_t mode) override;
  void PushMatrix(uint32_t mode) override;
  // The bottom matrix stays: popping it is ignored and logged.
  void PopMatrix(uint32_t mode) override;
  size_t GetMatrixStackDepth(uint32_t mode) const override;
  void MultMatrix(uint32_t mode, const geometry::CMatrix4x4& matrix) override;
  void Scale(uint32_t mode, double x, double y, double z) override;
  void Translate(uint32_t mode, double x, double y, double z) override;
  void SetOrtho(uint32_t mode, double left, double right, double bottom, double top, double nearDistance,
                double farDistance) override;
  void SetFrustum(uint32_t mode, double left, double right, double bottom, double top, double nearDistance,
                  double farDistance) override;
  bool IsPolygonOffsetFillEnabled() const override;
  void SetPolygonOffsetFillEnabled(bool enabled) override;
  void GetPolygonOffset(float* factor, float* units) const override;
  void SetPolygonOffset(float factor, float units) override;
  uint32_t GetPolygonMode() const override;
  void SetPolygonMode(uint32_t mode) override;
  uint32_t GetCullFace() const override;
  void SetCullFace(uint32_t face) override;
  bool IsStencilTestEnabled() const override { return stencilTest_; }
  void SetStencilTestEnabled(bool enabled) override;
  void GetStencilOp(uint32_t* stencilFail, uint32_t* depthPass, uint32_t* depthFail) const override;
  // Operations GL's fixed set lacks (GL_INVERT, or anything unknown) are
  // sent as GL_KEEP and kept as given.
  void SetStencilOp(uint32_t stencilFail, uint32_t depthPass, uint32_t depthFail) override;
  void GetStencilOpSeparate(uint32_t face, uint32_t* stencilFail, uint32_t* depthPass,
                            uint32_t* depthFail) const override;
  void SetStencilOpSeparate(uint32_t face, uint32_t stencilFail, uint32_t depthPass, uint32_t depthFail) override;
  void GetStencilFunc(uint32_t* func, int* reference, uint32_t* mask) const override;
  // An unknown function is sent as GL_ALWAYS and kept as given.
  void SetStencilFunc(uint32_t func, int reference, uint32_t mask) override;
  uint32_t GetStencilMask() const override { return stencilWriteMask_; }
  void SetStencilMask(uint32_t mask) override;
  uint32_t GetFrontFace() const override;
  void SetFrontFace(uint32_t face) override;
  bool IsFogEnabled() const override;
  void SetFogEnabled(bool enabled) override;
  utils::CColor GetFogColor() const override;
  void SetFogColor(utils::CColor color) override;
  void GetFogRange(double* nearDistance, double* farDistance) const override;
  void SetFogRange(double nearDistance, double farDistance) override;
  // GL_FRONT and GL_BACK are read as named, any other buffer as colour
  // attachment 0; the read buffer is restored afterwards.
  void ReadPixels(uint32_t buffer, int x, int y, int width, int height, uint32_t format, uint32_t type,
                  void* pixels) override;
  void SetAuxiliaryColor(utils::CColor) override {}
  int GetPackAlignment() const override;
  void SetPackAlignment(int alignment) override;
  int GetPackRowLength() const override;
  void SetPackRowLength(int length) override;
  bool GetPackSkipRows() const override;
  void SetPackSkipRows(bool skip) override;
  bool GetPackSkipPixels() const override;
  void SetPackSkipPixels(bool skip) override;
  int GetLineDrawMode() const override;
  void SetLineDrawMode(int mode) override;
  void DrawVertexCache(VertexCache* cache, int first, int count) override;
  void DrawVertexCache(VertexCache* cache) override;
  bool IsClipPlaneEnabled(int index) const override;
  void SetClipPlaneEnabled(int index, bool enabled) override;
  void GetClipPlane(int index, double out[4]) const override;
  void SetClipPlane(int index, const double plane[4]) override;
  bool IsMultisampleEnabled() const override;
  void SetMultisampleEnabled(bool enabled) override;
  IGLContext* GetGLContext() const override { return &context_; }

 private:
  static constexpr int kClipPlaneCount = 6;

  GLStateCache& Cache() const;
  bool IsDoubleBuffered() const;
  // After a change of the top of the mode's stack.
  void TopChanged(uint32_t mode);
  geometry::CMatrix4x4& Top(uint32_t mode) const;

  IGLContext& context_;
  std::unique_ptr<FixedFunctionStateES2> state_;
  bool insideBlock_ = false;
  uint32_t drawBuffer_;
  bool xorMode_ = false;
  std::unique_ptr<VertexCache> immediate_;
  uint32_t blockMode_ = 0;
  bool recordColors_ = false;
  bool recordNormals_ = false;
  // Which texture coordinate forms were given in the current block.
  bool texCoord1Given_ = false;
  bool texCoord2Given_ = false;
  bool texCoord3Given_ = false;
  float texCoord1_ = 0;
  float texCoord2_[2] = {0, 0};
  float texCoord3_[3] = {0, 0, 0};
  bool texGen_ = false;
  double sPlane_[4] = {0, 0, 0, 1};
  double tPlane_[4] = {0, 0, 0, 1};
  bool stencilTest_ = false;
  uint32_t stencilFunc_;
  int stencilReference_ = 1;
  uint32_t stencilFuncMask_ = 1;
  uint32_t stencilWriteMask_ = 1;
  int maxViewport_[2] = {0, 0};
  int clearStencil_ = 0;
  bool colorMask_[4] = {true, true, true, true};
  float pointSize_ = 1;
  int maxTextureSize_ = 0;
  int maxRenderbufferSize_ = 0;
  // (stencil fail, depth pass, depth fail).
  uint32_t stencilFront_[3] = {0, 0, 0};
  uint32_t stencilBack_[3] = {0, 0, 0};
  double clipPlanes_[kClipPlaneCount][4];
};

}  // namespace mirova::gl

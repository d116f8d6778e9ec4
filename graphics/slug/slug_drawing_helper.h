// The drawing helper the renderer hands to tools and to the scene: it keeps
// the viewport, the near and far distances and the model-view and projection
// stacks, and the command list and target of the tool-drawing stage while it
// records. It draws nothing yet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/render_device/render_device.h"
#include "common/render_device/shader_library_cache.h"
#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

class SlugRenderTarget;

class SlugDrawingHelper : public mirova::gl::IDrawingHelper {
 public:
  const char* GetTypeName() const override { return "SlugDrawingHelper"; }
  void ReleaseResources() override {}
  uint32_t GetError() override { return {}; }
  void SetViewport(int x, int y, int width, int height) override { viewport_ = {x, y, width, height}; }
  void GetViewport(int* x, int* y, int* width, int* height) const override {
    *x = viewport_[0];
    *y = viewport_[1];
    *width = viewport_[2];
    *height = viewport_[3];
  }
  void GetMaxViewportDims(int* width, int* height) const override {
    *width = {};
    *height = {};
  }
  mirova::utils::CColor GetLightAmbient() const override { return {}; }
  void SetLightAmbient(mirova::utils::CColor /*color*/) override {}
  mirova::utils::CColor GetLightDiffuse() const override { return {}; }
  void SetLightDiffuse(mirova::utils::CColor /*color*/) override {}
  mirova::geometry::CUnitVector3d GetLightDirection() const override { return {}; }
  void SetLightDirection(const mirova::geometry::CVector3d& /*direction*/) override {}
  mirova::utils::CColor GetSceneAmbient() const override { return {}; }
  void SetSceneAmbient(mirova::utils::CColor /*color*/) override {}
  bool IsLightingEnabled() const override { return {}; }
  void SetLightingEnabled(bool /*enabled*/) override {}
  bool IsLightEnabled() const override { return {}; }
  void SetLightEnabled(bool /*enabled*/) override {}
  mirova::utils::CColor GetMaterialAmbient() const override { return {}; }
  void SetMaterialAmbient(mirova::utils::CColor /*color*/) override {}
  mirova::utils::CColor GetMaterialDiffuse() const override { return {}; }
  void SetMaterialDiffuse(mirova::utils::CColor /*color*/) override {}
  uint32_t GetDrawBuffer() const override { return {}; }
  void SetDrawBuffer(uint32_t /*buffer*/) override {}
  bool IsXORMode() const override { return {}; }
  void SetXORMode(bool /*on*/) override {}
  double GetLineWidthScale() const override { return {}; }
  void SetLineWidthScale(double /*scale*/) override {}
  double GetLineWidth() const override { return {}; }
  void SetLineWidth(double /*width*/) override {}
  double GetLineStippleFactor() const override { return {}; }
  void SetLineStippleFactor(double /*factor*/) override {}
  double GetPolygonStippleScale() const override { return {}; }
  void SetPolygonStippleScale(double /*scale*/) override {}
  void Clear(uint32_t /*mask*/) override {}
  void Finish() override {}
  mirova::utils::CColor GetClearColor() const override { return {}; }
  void SetClearColor(mirova::utils::CColor /*color*/) override {}
  int GetClearStencil() const override { return {}; }
  void SetClearStencil(int /*value*/) override {}
  bool IsDepthTestEnabled() const override { return {}; }
  void SetDepthTestEnabled(bool /*enabled*/) override {}
  bool GetDepthMask() const override { return {}; }
  void SetDepthMask(bool /*mask*/) override {}
  uint32_t GetDepthFunc() const override { return {}; }
  void SetDepthFunc(uint32_t /*func*/) override {}
  const unsigned char* GetPolygonStipple() const override { return {}; }
  void SetPolygonStipple(const unsigned char* /*mask*/) override {}
  mirova::gl::LineStipplePattern GetLineStipple() const override { return {}; }
  void SetLineStipple(mirova::gl::LineStipplePattern /*pattern*/) override {}
  void GetAlphaFunc(uint32_t* func, float* reference) const override {
    *func = {};
    *reference = {};
  }
  void SetAlphaFunc(uint32_t /*func*/, float /*reference*/) override {}
  bool IsBlendEnabled() const override { return {}; }
  void SetBlendEnabled(bool /*enabled*/) override {}
  void GetBlendFunc(uint32_t* source, uint32_t* destination) const override {
    *source = {};
    *destination = {};
  }
  void SetBlendFunc(uint32_t /*source*/, uint32_t /*destination*/) override {}
  void GetBlendFuncSeparate(uint32_t* sourceRGB, uint32_t* destinationRGB, uint32_t* sourceAlpha,
                            uint32_t* destinationAlpha) const override {
    *sourceRGB = {};
    *destinationRGB = {};
    *sourceAlpha = {};
    *destinationAlpha = {};
  }
  void SetBlendFuncSeparate(uint32_t /*sourceRGB*/, uint32_t /*destinationRGB*/, uint32_t /*sourceAlpha*/,
                            uint32_t /*destinationAlpha*/) override {}
  void GetColorMask(bool* red, bool* green, bool* blue, bool* alpha) const override {
    *red = {};
    *green = {};
    *blue = {};
    *alpha = {};
  }
  void SetColorMask(bool /*red*/, bool /*green*/, bool /*blue*/, bool /*alpha*/) override {}
  mirova::utils::CColor GetColor() const override { return {}; }
  void Color(mirova::utils::CColor /*color*/) override {}
  void SetNormal(const mirova::geometry::CVector3d& /*normal*/) override {}
  void SetNormal(double /*x*/, double /*y*/, double /*z*/) override {}
  void SetPointSize(double /*size*/) override {}
  double GetPointSize() const override { return {}; }
  bool IsTexturingEnabled() const override { return {}; }
  void SetTexturingEnabled(bool /*enabled*/) override {}
  int GetTexture() const override { return {}; }
  void BindTexture(int /*handle*/) override {}
  int CreateTexture(const mirova::imageutils::ImageRep* /*pixels*/, bool /*mipmaps*/, bool /*linearFiltering*/,
                    bool /*repeatWrap*/) override {
    return {};
  }
  void DeleteTexture(int /*handle*/) override {}
  bool IsTextureReplaceMode() const override { return {}; }
  void SetTextureReplaceMode(bool /*on*/) override {}
  void EnableTexGen(const double /*sPlane*/[4], const double /*tPlane*/[4]) override {}
  void DisableTexGen() override {}
  int GetMaxTextureSize() const override { return {}; }
  int GetMaxRenderbufferSize() const override { return {}; }
  void Begin(uint32_t /*mode*/) override {}
  void End() override {}
  void Vertex(int /*x*/, int /*y*/) override {}
  void Vertex(double /*x*/, double /*y*/) override {}
  void Vertex(double /*x*/, double /*y*/, double /*z*/) override {}
  void Vertex(const mirova::geometry::CPoint3d& /*point*/) override {}
  void Normal(const mirova::geometry::CVector3d& /*normal*/) override {}
  void Normal(double /*x*/, double /*y*/, double /*z*/) override {}
  void TexCoord(const double /*st*/[2]) override {}
  void TexCoord(double /*s*/, double /*t*/, double /*q*/) override {}
  void TexCoord(double /*s*/, double /*t*/) override {}
  void TexCoord(double /*s*/) override {}
  void GetMatrix(uint32_t mode, double out[16]) const override;
  void LoadMatrix(uint32_t mode, const double matrix[16]) override;
  void LoadIdentity(uint32_t mode) override;
  void PushMatrix(uint32_t mode) override;
  void PopMatrix(uint32_t mode) override;
  size_t GetMatrixStackDepth(uint32_t mode) const override;
  void MultMatrix(uint32_t /*mode*/, const mirova::geometry::CMatrix4x4& /*matrix*/) override {}
  void Scale(uint32_t /*mode*/, double /*x*/, double /*y*/, double /*z*/) override {}
  void Translate(uint32_t /*mode*/, double /*x*/, double /*y*/, double /*z*/) override {}
  void SetOrtho(uint32_t /*mode*/, double /*left*/, double /*right*/, double /*bottom*/, double /*top*/,
                double /*nearDistance*/, double /*farDistance*/) override {}
  void SetFrustum(uint32_t /*mode*/, double /*left*/, double /*right*/, double /*bottom*/, double /*top*/,
                  double /*nearDistance*/, double /*farDistance*/) override {}
  bool IsPolygonOffsetFillEnabled() const override { return {}; }
  void SetPolygonOffsetFillEnabled(bool /*enabled*/) override {}
  void GetPolygonOffset(float* factor, float* units) const override {
    *factor = {};
    *units = {};
  }
  void SetPolygonOffset(float /*factor*/, float /*units*/) override {}
  uint32_t GetPolygonMode() const override { return {}; }
  void SetPolygonMode(uint32_t /*mode*/) override {}
  uint32_t GetCullFace() const override { return {}; }
  void SetCullFace(uint32_t /*face*/) override {}
  bool IsStencilTestEnabled() const override { return {}; }
  void SetStencilTestEnabled(bool /*enabled*/) override {}
  void GetStencilOp(uint32_t* stencilFail, uint32_t* depthPass, uint32_t* depthFail) const override {
    *stencilFail = {};
    *depthPass = {};
    *depthFail = {};
  }
  void SetStencilOp(uint32_t /*stencilFail*/, uint32_t /*depthPass*/, uint32_t /*depthFail*/) override {}
  void GetStencilOpSeparate(uint32_t /*face*/, uint32_t* stencilFail, uint32_t* depthPass,
                            uint32_t* depthFail) const override {
    *stencilFail = {};
    *depthPass = {};
    *depthFail = {};
  }
  void SetStencilOpSeparate(uint32_t /*face*/, uint32_t /*stencilFail*/, uint32_t /*depthPass*/,
                            uint32_t /*depthFail*/) override {}
  void GetStencilFunc(uint32_t* func, int* reference, uint32_t* mask) const override {
    *func = {};
    *reference = {};
    *mask = {};
  }
  void SetStencilFunc(uint32_t /*func*/, int /*reference*/, uint32_t /*mask*/) override {}
  uint32_t GetStencilMask() const override { return {}; }
  void SetStencilMask(uint32_t /*mask*/) override {}
  uint32_t GetFrontFace() const override { return {}; }
  void SetFrontFace(uint32_t /*face*/) override {}
  bool IsFogEnabled() const override { return {}; }
  void SetFogEnabled(bool /*enabled*/) override {}
  mirova::utils::CColor GetFogColor() const override { return {}; }
  void SetFogColor(mirova::utils::CColor /*color*/) override {}
  void GetFogRange(double* nearDistance, double* farDistance) const override {
    *nearDistance = {};
    *farDistance = {};
  }
  void SetFogRange(double /*nearDistance*/, double /*farDistance*/) override {}
  void ReadPixels(uint32_t /*buffer*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, uint32_t /*format*/,
                  uint32_t /*type*/, void* /*pixels*/) override {}
  void SetAuxiliaryColor(mirova::utils::CColor /*color*/) override {}
  int GetPackAlignment() const override { return {}; }
  void SetPackAlignment(int /*alignment*/) override {}
  int GetPackRowLength() const override { return {}; }
  void SetPackRowLength(int /*length*/) override {}
  bool GetPackSkipRows() const override { return {}; }
  void SetPackSkipRows(bool /*skip*/) override {}
  bool GetPackSkipPixels() const override { return {}; }
  void SetPackSkipPixels(bool /*skip*/) override {}
  int GetLineDrawMode() const override { return {}; }
  void SetLineDrawMode(int /*mode*/) override {}
  void DrawVertexCache(mirova::gl::VertexCache* /*cache*/, int /*first*/, int /*count*/) override {}
  void DrawVertexCache(mirova::gl::VertexCache* /*cache*/) override {}
  bool IsClipPlaneEnabled(int /*index*/) const override { return {}; }
  void SetClipPlaneEnabled(int /*index*/, bool /*enabled*/) override {}
  void GetClipPlane(int /*index*/, double out[4]) const override {
    for (int i = 0; i < 4; ++i) out[i] = 0;
  }
  void SetClipPlane(int /*index*/, const double /*plane*/[4]) override {}
  bool IsMultisampleEnabled() const override { return {}; }
  void SetMultisampleEnabled(bool /*enabled*/) override {}
  mirova::gl::IGLContext* GetGLContext() const override { return {}; }

  // --- the Slug side -----------------------------------------------------------
  SlugDrawingHelper(mirova::render_device::IRenderDevice* device,
                    mirova::render_device::ShaderLibraryCache* shaderLibraries)
      : device_(device), shaderLibraries_(shaderLibraries) {}
  void SetNearFar(double nearPlane, double farPlane) {
    near_ = nearPlane;
    far_ = farPlane;
  }
  double GetNear() const { return near_; }
  double GetFar() const { return far_; }
  // The list and target the tool drawing records into during a frame.
  void AttachCommandList(mirova::render_device::IPrimaryCommandList* list, SlugRenderTarget* target) {
    list_ = list;
    target_ = target;
  }
  void DetachCommandList() {
    list_ = nullptr;
    target_ = nullptr;
  }
  mirova::render_device::IPrimaryCommandList* GetCommandList() const { return list_; }
  SlugRenderTarget* GetTarget() const { return target_; }
  mirova::render_device::IRenderDevice* GetDevice() const { return device_; }
  mirova::render_device::ShaderLibraryCache* GetShaderLibraries() const { return shaderLibraries_; }

 private:
  using Matrix = std::array<double, 16>;
  // The model-view stack for mode 5888, the projection stack for every other mode.
  std::vector<Matrix>& Stack(uint32_t mode) { return mode == 5888 ? modelView_ : projection_; }
  const std::vector<Matrix>& Stack(uint32_t mode) const { return mode == 5888 ? modelView_ : projection_; }

  mirova::render_device::IRenderDevice* device_;
  mirova::render_device::ShaderLibraryCache* shaderLibraries_;
  std::array<int, 4> viewport_{};
  double near_ = 0.0;
  double far_ = 0.0;
  std::vector<Matrix> modelView_{kIdentity};
  std::vector<Matrix> projection_{kIdentity};
  mirova::render_device::IPrimaryCommandList* list_ = nullptr;
  SlugRenderTarget* target_ = nullptr;
  static constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

}  // namespace vellomar::graphics

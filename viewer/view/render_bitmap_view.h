// A model view without a window: it draws a model, seen through a given
// camera, into a pixel buffer the caller owns, at any size, through an
// off-screen OpenGL context and in tiles. Image export and printing use it.
#pragma once

#include <cstdint>
#include <memory>

#include "viewer/view/design_view.h"

namespace mirova::gl {
class OffScreenGLContext;
}
class BitmapTileDelegate;
class CTileRenderer;

// Resolution in dots per inch, then the pixel, output and render scales A, B, C.
struct RenderScales {
  double resolution = 96.0;
  double pixelScale = 1.0;
  double outputScale = 1.0;
  double renderScaleA = 1.0;
  double renderScaleB = 1.0;
  double renderScaleC = 1.0;
};
// 96, x, x, 1, x, 1.
RenderScales MakeRenderScales(double scale);
// The scale that fits the view's viewport to the image along the side that
// limits it, times the view's pixel scale.
RenderScales MakeRenderScalesForImage(IModelView* view, int width, int height);

class CRenderBitmapView : public CDesignView {
 public:
  // A 1024 × 1024 context of the bits; its actual size is the largest tile.
  CRenderBitmapView(int colorBits, int alphaBits);
  // With a source view: its graphics are released so the model's drawing
  // resources are rebuilt here; its viewport, pixel scale, model and camera
  // are copied.
  CRenderBitmapView(IDesignView* source, int colorBits, int alphaBits);
  ~CRenderBitmapView() override;

  // --- window hooks: none ---------------------------------------------------
  void Invalidate(bool /*erase*/) override {}
  void ClientToScreen(WindowPoint& /*point*/) override {}
  void ScreenToClient(WindowPoint& /*point*/) override {}
  void CaptureMouse() override {}
  void ShowTip(WindowPoint /*point*/, const mirova::utils::mirova_ustring& /*text*/, int /*kind*/) override {}
  void HideTip(int /*kind*/) override {}
  void StartAnimationTimer() override {}
  void StopAnimationTimer() override {}
  void PresentFrame() override {}

  // Only an off-screen context; anything else installs none.
  void SetDrawingContext(mirova::gl::IGLContext* context) override;
  // Transparent black when the background is transparent.
  mirova::utils::CColor GetHorizonBackgroundColor() override;
  // With the model's camera, without animation.
  void SetModel(CVellomarModel* model) override;
  void SetImageSize(int width, int height) override;
  void GetViewportSize(int& width, int& height) override;
  void SetFrustumBounds(double left, double right, double bottom, double top) override;
  bool GetFrustumBounds(double& left, double& right, double& bottom, double& top) override;
  // Shifted by the current tile's origin while tiles are rendered.
  void ViewportToWindow(double x, double y, double& windowX, double& windowY) override;
  void WindowToViewport(double x, double y, double& viewportX, double& viewportY) override;
  // The print view's hook before a page; nothing here.
  virtual void OnBeforePrintPage() {}

  void SetMaxTileSize(int width, int height);
  void GetMaxTileSize(int& width, int& height) const;

  bool PrepareRender(int width, int height, int bytesPerPixel, int rowBytes, int backgroundMode,
                     uint32_t pixelFormat, uint32_t pixelType, bool flipRows, const RenderScales& scales,
                     uint8_t* buffer, int32_t overrideFlags, int tileLimit);
  bool PrepareRenderAtResolution(int width, int height, int bytesPerPixel, int rowBytes, int backgroundMode,
                                 uint32_t pixelFormat, uint32_t pixelType, bool flipRows, double resolution,
                                 double lineScale, double renderScaleA, double renderScaleB, uint8_t* buffer,
                                 int32_t overrideFlags, int tileLimit);
  bool BeginTiles(int width, int height, int tileWidth, int tileHeight);
  bool RenderPrepared();
  void FinishRender();
  void EndTiles();
  bool RenderToBuffer(int width, int height, int bytesPerPixel, int rowBytes, int backgroundMode,
                      uint32_t pixelFormat, uint32_t pixelType, bool flipRows, const RenderScales& scales,
                      uint8_t* buffer, int32_t overrideFlags);
  bool RenderToBufferAtResolution(int width, int height, int bytesPerPixel, int rowBytes, int backgroundMode,
                                  uint32_t pixelFormat, uint32_t pixelType, bool flipRows, double resolution,
                                  double lineScale, double renderScaleA, double renderScaleB, uint8_t* buffer,
                                  int32_t overrideFlags);

  CTileRenderer* GetTileRenderer() const { return tileRenderer_.get(); }
  mirova::gl::OffScreenGLContext* GetOffScreenContext() const;
  // One frame of a tile: the whole image's size and frustum, and where the tile sits in it.
  void RenderTileFrame(int imageWidth, int imageHeight, const double frustum[4], double offsetX, double offsetY);
  // Whether the renderer has a context it can make current.
  bool IsReadyToRender();
  void SetScaleByResolution(bool on) { scaleByResolution_ = on; }
  void SetOverlapTiles(bool on) { overlapTiles_ = on; }

 protected:
  void AdjustFrameParams(vellomar::graphics::FrameParams& params) override;

 private:
  void InstallContext(int colorBits, int alphaBits);
  // Steps 5 to 7 of a preparation, after the scales.
  bool PrepareTiles(int tileLimit);
  bool AcceptOutput(int width, int height, int bytesPerPixel, int rowBytes, uint32_t pixelFormat);
  template <class Prepare>
  bool RenderWithRetries(int width, int height, Prepare prepare);

  bool transparentBackground_ = false;
  bool trackSizeAndFrustum_ = true;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  double frustum_[4] = {0.0, 0.0, 0.0, 0.0};
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  double sourcePixelScale_ = 1.0;
  bool hasSource_ = false;
  bool scaleByResolution_ = true;
  bool overlapTiles_ = true;
  bool prepareFrame_ = true;
  int maxTileWidth_ = 1024;
  int maxTileHeight_ = 1024;
  uint32_t pixelFormat_ = 0x80E1;
  std::unique_ptr<CTileRenderer> tileRenderer_;
  int backgroundMode_ = 0;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  uint32_t pixelType_ = 0x1401;
  bool flipRows_ = false;
  bool outputScaleChanged_ = false;
  double savedOutputScale_ = 1.0;
  double savedPixelScale_ = 1.0;
  uint8_t* buffer_ = nullptr;
  int rowBytes_ = 0;
  int bytesPerPixel_ = 0;
  int32_t overrideFlags_ = 0;
  std::unique_ptr<BitmapTileDelegate> tileDelegate_;
  // The frame record of the tile being drawn.
  bool tileFrame_ = false;
  int tileImageWidth_ = 0;
  int tileImageHeight_ = 0;
  double tileFrustum_[4] = {0.0, 0.0, 0.0, 0.0};
  double tileOffset_[2] = {0.0, 0.0};
};

// Renders the model through the view definition into an image file; with
// smooth at twice the size, shrunk by half. False when nothing was written.
bool RenderModelToImageFile(const mirova::utils::mirova_ustring& path, CVellomarModel* model,
                            const CViewDefinition& view, int width, int height, const RenderScales& scales,
                            int backgroundMode, int32_t quality, bool smooth);

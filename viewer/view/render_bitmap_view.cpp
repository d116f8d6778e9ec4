/*
 * Draws a model into a caller's pixel buffer through an off-screen context, in tiles small enough
 * for that context. A preparation stores the output's description in members, applies the scales
 * and builds the tile renderer; RenderPrepared then draws, and FinishRender or EndTiles drops the
 * tiles. When a preparation fails, it is tried again with smaller tiles. For one tile,
 * RenderTileFrame leaves the region in members that AdjustFrameParams copies into the frame's
 * parameters. All these steps share the same members, so one render has to end before the next is
 * prepared.
 */
#include "viewer/view/render_bitmap_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/gl/glx/glx_offscreen_context.h"
#include "common/gl/offscreen_gl_context.h"
#include "common/utils/image/image_bitmap_rep.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/display_override.h"
#include "viewer/view/tile_renderer.h"
#include "viewer/view/view_settings.h"

using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

namespace {

constexpr int kInitialContextSize = 1024;
// Halving tile sizes stops before going below this, so an image whose longer side is under 512
// gets no smaller second try: 500 / 2 = 250 is already too small.
constexpr int kSmallestTile = 256;

}  // namespace

RenderScales MakeRenderScales(double scale) { return {96.0, scale, scale, 1.0, scale, 1.0}; }

RenderScales MakeRenderScalesForImage(IModelView* view, int width, int height) {
  const CViewDefinition* definition = view->GetViewDefinitionConst();
  const int w = static_cast<int>(definition->GetViewportWidth());
  const int h = static_cast<int>(definition->GetViewportHeight());
  const double s = view->GetPixelScale();
  // An empty viewport or an image without height has no ratio to compare and would divide by zero
  // below, so the view's own pixel scale is used alone.
  if (w <= 0 || h <= 0 || height <= 0) return MakeRenderScales(s);
  // The viewport is compared with the image by aspect ratio. For an 800 × 600 viewport at scale 1,
  // a 1600 × 1600 image is relatively narrower, so width limits: 1600 / 800 = 2. A 1600 × 1000
  // image is relatively wider, so height limits: 1000 / 600 = 1.67.
  const double x = static_cast<double>(w) / h > static_cast<double>(width) / height ? width * s / w : height * s / h;
  return MakeRenderScales(x);
}

CRenderBitmapView::CRenderBitmapView(int colorBits, int alphaBits) { InstallContext(colorBits, alphaBits); }

CRenderBitmapView::CRenderBitmapView(IDesignView* source, int colorBits, int alphaBits) {
  if (source != nullptr) source->ResetGraphics();
  InstallContext(colorBits, alphaBits);
  // Without a source hasSource_ stays false, and the view ends up as the other constructor leaves
  // it.
  if (source == nullptr) return;
  const CViewDefinition* sourceView = source->GetViewDefinitionConst();
  sourceWidth_ = static_cast<int>(sourceView->GetViewportWidth());
  sourceHeight_ = static_cast<int>(sourceView->GetViewportHeight());
  sourcePixelScale_ = source->GetPixelScale();
  hasSource_ = true;
  SetModel(source->GetModel());
  // This has to follow SetModel, which applies the model's own camera; the source's view
  // definition and eye then replace it.
  GetRenderer()->SetViewDefinition(*sourceView);
  const CCamera& camera = sourceView->GetCamera();
  SetEye(camera.Eye, camera.Target - camera.Eye);
}

CRenderBitmapView::~CRenderBitmapView() {
  // OpenGL objects can only be freed while their context is current, so this comes before the
  // releases below.
  MakeCurrent();
  EndTiles();
  if (GetRenderer()->GetModel() != nullptr) ResetGraphics();
  GetRenderer()->ReleaseGraphicsResources();
}

void CRenderBitmapView::InstallContext(int colorBits, int alphaBits) {
  std::unique_ptr<mirova::gl::OffScreenGLContext> context = mirova::gl::CreateOffScreenGLContext(
      kInitialContextSize, kInitialContextSize, colorBits, alphaBits, 8, 32, 0, 0);
  // Ownership passes to the view here. Called from a constructor, this runs the override of this
  // class, which accepts off-screen contexts only.
  SetDrawingContext(context.release());
  // The context is asked for its size because it may differ from the one requested. With no
  // context installed, the tile limits keep their initial 1024.
  if (mirova::gl::OffScreenGLContext* installed = GetOffScreenContext()) {
    int32_t width = 0, height = 0;
    installed->GetSize(width, height);
    maxTileWidth_ = width;
    maxTileHeight_ = height;
  }
}

mirova::gl::OffScreenGLContext* CRenderBitmapView::GetOffScreenContext() const {
  mirova::gl::IGLContext* context = GetRenderer()->GetGLContext();
  // The cast relies on the IsOffScreen test before it; a missing context or one of another kind
  // gives null.
  return context != nullptr && context->IsOffScreen() ? static_cast<mirova::gl::OffScreenGLContext*>(context)
                                                      : nullptr;
}

void CRenderBitmapView::SetDrawingContext(mirova::gl::IGLContext* context) {
  if (context != nullptr && !context->IsOffScreen()) {
    // Only off-screen contexts draw here; the view owned the other one now.
    delete context;
    context = nullptr;
  }
  CDesignView::SetDrawingContext(context);
}

CColor CRenderBitmapView::GetHorizonBackgroundColor() {
  if (transparentBackground_) return CColor(0, 0, 0, 0);
  return CDesignView::GetHorizonBackgroundColor();
}

void CRenderBitmapView::SetModel(CVellomarModel* model) {
  CDesignView::SetModel(model);
  if (model != nullptr) SetCamera(model->GetCamera(), 0.0);
}

void CRenderBitmapView::SetImageSize(int width, int height) {
  imageWidth_ = width;
  imageHeight_ = height;
}

// This is the size of the whole image, not of a tile. RenderPrepared sets it from the output size,
// so before the first render it is 0 × 0 unless SetImageSize was called.
void CRenderBitmapView::GetViewportSize(int& width, int& height) {
  width = imageWidth_;
  height = imageHeight_;
}

// The order left, right, bottom, top is the one RenderPrepared uses to fill the same array.
void CRenderBitmapView::SetFrustumBounds(double left, double right, double bottom, double top) {
  frustum_[0] = left;
  frustum_[1] = right;
  frustum_[2] = bottom;
  frustum_[3] = top;
}

bool CRenderBitmapView::GetFrustumBounds(double& left, double& right, double& bottom, double& top) {
  left = frustum_[0];
  right = frustum_[1];
  bottom = frustum_[2];
  top = frustum_[3];
  return true;
}

// With the current tile's origin at (1024, 0), the viewport point (10, 20) becomes the window
// point (1034, 20). Without a tile renderer the origin is zero and the point is unchanged;
// WindowToViewport is the inverse.
void CRenderBitmapView::ViewportToWindow(double x, double y, double& windowX, double& windowY) {
  double ox = 0.0, oy = 0.0;
  if (tileRenderer_ != nullptr) tileRenderer_->GetTileOrigin(ox, oy);
  windowX = x + ox;
  windowY = y + oy;
}

void CRenderBitmapView::WindowToViewport(double x, double y, double& viewportX, double& viewportY) {
  double ox = 0.0, oy = 0.0;
  if (tileRenderer_ != nullptr) tileRenderer_->GetTileOrigin(ox, oy);
  viewportX = x - ox;
  viewportY = y - oy;
}

// These are upper bounds only: PrepareTiles may lower them to the context's largest viewport and
// to the cap in force.
void CRenderBitmapView::SetMaxTileSize(int width, int height) {
  maxTileWidth_ = width;
  maxTileHeight_ = height;
}

void CRenderBitmapView::GetMaxTileSize(int& width, int& height) const {
  width = maxTileWidth_;
  height = maxTileHeight_;
}

bool CRenderBitmapView::IsReadyToRender() {
  return GetOffScreenContext() != nullptr && GetRenderer()->IsReadyToRender();
}

bool CRenderBitmapView::AcceptOutput(int width, int height, int bytesPerPixel, int rowBytes, uint32_t pixelFormat) {
  // The format is tested first, so the renderer is not prepared for an output whose pixel format
  // is refused.
  return TilePixelFormat::IsAccepted(pixelFormat) &&
         GetRenderer()->PrepareOffScreen(width, height, bytesPerPixel, rowBytes);
}

bool CRenderBitmapView::PrepareRender(int width, int height, int bytesPerPixel, int rowBytes, int backgroundMode,
                                      uint32_t pixelFormat, uint32_t pixelType, bool flipRows,
                                      const RenderScales& scales, uint8_t* buffer, int32_t overrideFlags,
                                      int tileLimit) {
  // PrepareTiles, BeginTiles and RenderPrepared take the output from these members, not from
  // arguments, so they must be filled before the tiles are built.
  outputWidth_ = width;
  outputHeight_ = height;
  bytesPerPixel_ = bytesPerPixel;
  rowBytes_ = rowBytes;
  backgroundMode_ = backgroundMode;
  pixelFormat_ = pixelFormat;
  pixelType_ = pixelType;
  flipRows_ = flipRows;
  buffer_ = buffer;
  overrideFlags_ = overrideFlags;
  // Mode 2 is the transparent background: the horizon colour gets zero alpha, and BeginTiles
  // passes the negated flag to the tile renderer.
  transparentBackground_ = backgroundMode == 2;
  if (!AcceptOutput(width, height, bytesPerPixel, rowBytes, pixelFormat)) return false;
  // The old scales are not saved here. A caller that needs them back has to record them first, as
  // RenderModelToImageFile does.
  SetPixelScale(scales.pixelScale);
  SetOutputScale(scales.outputScale);
  SetRenderScaleA(scales.renderScaleA);
  SetRenderScaleB(scales.renderScaleB);
  SetRenderScaleC(scales.renderScaleC);
  const float dpi = static_cast<float>(scales.resolution);
  SetScreenMetrics({dpi, dpi, 1.0f});
  return PrepareTiles(tileLimit);
}

bool CRenderBitmapView::PrepareRenderAtResolution(int width, int height, int bytesPerPixel, int rowBytes,
                                                  int backgroundMode, uint32_t pixelFormat, uint32_t pixelType,
                                                  bool flipRows, double resolution, double lineScale,
                                                  double renderScaleA, double renderScaleB, uint8_t* buffer,
                                                  int32_t overrideFlags, int tileLimit) {
  // At least one pixel each way, since the aspect ratio below divides by the height.
  width = std::max(width, 1);
  height = std::max(height, 1);
  outputWidth_ = width;
  outputHeight_ = height;
  bytesPerPixel_ = bytesPerPixel;
  rowBytes_ = rowBytes;
  backgroundMode_ = backgroundMode;
  pixelFormat_ = pixelFormat;
  pixelType_ = pixelType;
  flipRows_ = flipRows;
  buffer_ = buffer;
  overrideFlags_ = overrideFlags;
  transparentBackground_ = backgroundMode == 2;
  if (!AcceptOutput(width, height, bytesPerPixel, rowBytes, pixelFormat)) return false;
  savedOutputScale_ = GetOutputScale();
  savedPixelScale_ = GetPixelScale();
  double lineFactor = lineScale * resolution / 72.0;
  if (scaleByResolution_) {
    double pixelScale = resolution / 72.0;
    // With a source, the pixel scale follows the ratio of output to source size along the limiting
    // side. A source of 800 × 600 at scale 1 and an output of 400 × 400 at resolution 72 give 400
    // / 800 = 0.5; as the output is also less wide than the source, a line scale of 1 becomes 0.5
    // too. A wider output leaves the line factor alone.
    if (hasSource_ && sourceWidth_ > 0 && sourceHeight_ > 0) {
      const bool narrower = static_cast<double>(width) / height <
                            static_cast<double>(sourceWidth_) / sourceHeight_;
      pixelScale = narrower ? sourcePixelScale_ * width / sourceWidth_ : sourcePixelScale_ * height / sourceHeight_;
      if (width < sourceWidth_) lineFactor = lineScale * resolution / 72.0 * pixelScale;
    }
    SetPixelScale(pixelScale);
  }
  // A factor within 0.001 of 1 leaves the output scale as it is: 1.0005 is ignored, 0.5 is
  // applied. FinishRender reads the flag to know whether there is anything to put back.
  outputScaleChanged_ = std::fabs(lineFactor - 1.0) >= 0.001;
  if (outputScaleChanged_) SetOutputScale(lineFactor);
  SetRenderScaleA(renderScaleA);
  SetRenderScaleB(renderScaleB);
  const float dpi = static_cast<float>(resolution);
  SetScreenMetrics({dpi, dpi, 1.0f});
  return PrepareTiles(tileLimit);
}

bool CRenderBitmapView::PrepareTiles(int tileLimit) {
  int tileWidth = maxTileWidth_;
  int tileHeight = maxTileHeight_;
  // The context keeps the size of the last render's tiles; taking that as
  // the limit would shrink every later render to tiles of a few pixels. Its
  // largest viewport is the real bound.
  if (mirova::gl::OffScreenGLContext* context = GetOffScreenContext()) {
    int32_t width = 0, height = 0;
    if (context->GetMaxViewportSize(width, height) && width > 0 && height > 0) {
      tileWidth = std::min(width, maxTileWidth_);
      tileHeight = std::min(height, maxTileHeight_);
    }
  }
  // A configured maximum of 1 or more takes precedence over the caller's limit. If both are below
  // 1, no cap applies.
  const int cap = ViewSettings::GetMaxContextSize() >= 1 ? ViewSettings::GetMaxContextSize() : tileLimit;
  if (cap >= 1) {
    tileWidth = std::min(tileWidth, cap);
    tileHeight = std::min(tileHeight, cap);
  }
  if (!BeginTiles(outputWidth_, outputHeight_, tileWidth, tileHeight)) {
    // When the first size does not fit, square tiles from half the longer side downwards are
    // tried: a 3000 × 2000 output goes through 1500, 750 and 375, and stops before 187.
    for (int size = std::max(outputWidth_, outputHeight_) / 2; size >= kSmallestTile; size /= 2)
      if (BeginTiles(outputWidth_, outputHeight_, size, size)) break;
  }
  // BeginTiles drops the tile renderer whenever the context does not fit, so null here means that
  // no size worked.
  if (tileRenderer_ == nullptr) return false;
  // Zero row bytes stands for rows without padding: 100 pixels of 4 bytes make 400.
  const int rowBytes = rowBytes_ != 0 ? rowBytes_ : bytesPerPixel_ * outputWidth_;
  tileDelegate_ = std::make_unique<BitmapTileDelegate>(outputWidth_, outputHeight_, buffer_, bytesPerPixel_, rowBytes);
  // The renderer gets a bare pointer, so the delegate stays in a member for as long as the
  // renderer exists.
  tileRenderer_->SetDelegate(tileDelegate_.get());
  GetRenderer()->ApplyDefaultDrawingState();
  // The size is that of the full output, not of a tile, because RenderPrepared reads the frustum
  // of the whole image from this view definition.
  GetViewDefinition()->SetViewportSize(outputWidth_, outputHeight_);
  return true;
}

bool CRenderBitmapView::BeginTiles(int width, int height, int tileWidth, int tileHeight) {
  // The renderer is built before the context is checked, because the full tile size the context
  // must match comes from the renderer.
  tileRenderer_ = std::make_unique<CTileRenderer>(this, width, height, tileWidth, tileHeight, overlapTiles_,
                                                  TilePixelFormat::IsBlueFirst(pixelFormat_),
                                                  !transparentBackground_);
  const int fullWidth = tileRenderer_->GetFullTileWidth();
  const int fullHeight = tileRenderer_->GetFullTileHeight();
  mirova::gl::OffScreenGLContext* context = GetOffScreenContext();
  bool fits = false;
  if (context != nullptr) {
    int32_t w = 0, h = 0;
    context->GetSize(w, h);
    // The context is resized only when its size differs, so a render with the same tile size
    // reuses it as it is.
    fits = (w == fullWidth && h == fullHeight) || context->Resize(fullWidth, fullHeight);
  }
  if (!fits) EndTiles();
  return fits;
}

bool CRenderBitmapView::RenderPrepared() {
  if (!IsReadyToRender() || tileRenderer_ == nullptr) return false;
  UndoRecordingSuspender noUndo;
  // Mode 1 adds the white background to the caller's flags; the other modes pass them on
  // unchanged.
  const int32_t flags = overrideFlags_ | (backgroundMode_ == 1 ? DisplayOverride::kWhiteBackground : 0);
  DisplayOverride override(GetModel(), flags);
  bool rendered = false;
  try {
    if (prepareFrame_) PrepareFrame();
    if (trackSizeAndFrustum_) {
      SetImageSize(outputWidth_, outputHeight_);
      // The whole image's size and frustum are stored before drawing, so that GetViewportSize and
      // GetFrustumBounds answer for this output while the tiles are drawn.
      GetViewDefinitionConst()->GetFrustumBounds(frustum_[0], frustum_[1], frustum_[2], frustum_[3]);
    }
    rendered = tileRenderer_->Render(bytesPerPixel_, buffer_, backgroundMode_, pixelFormat_);
    if (rendered && flipRows_) {
      // Rows are flipped in place once the tiles have all been drawn, over the full image and with
      // the same row length the delegate was given. A failed render is not flipped.
      mirova::imageutils::ImageBitmapRep rows(outputWidth_, outputHeight_, bytesPerPixel_,
                                              rowBytes_ != 0 ? rowBytes_ : bytesPerPixel_ * outputWidth_, buffer_);
      rows.FlipVertical();
    }
  } catch (...) {
    // The model's display settings go back before the exception travels on, just as after a normal
    // render.
    override.Restore();
    throw;
  }
  override.Restore();
  return rendered;
}

void CRenderBitmapView::FinishRender() {
  if (outputScaleChanged_) SetOutputScale(savedOutputScale_);
  if (scaleByResolution_) SetPixelScale(savedPixelScale_);
  EndTiles();
}

void CRenderBitmapView::EndTiles() {
  // The renderer goes first because it holds a bare pointer to the delegate. Calling this again
  // with nothing left does nothing.
  tileRenderer_.reset();
  tileDelegate_.reset();
}

template <class Prepare>
bool CRenderBitmapView::RenderWithRetries(int width, int height, Prepare prepare) {
  // The first try passes 0, meaning no limit from here; later tries halve the longer side. A 4000
  // × 3000 image tries 0, 2000, 1000 and 500, then gives up, as 250 is below the smallest tile.
  bool prepared = prepare(0);
  for (int limit = std::max(width, height) / 2; !prepared && limit >= kSmallestTile; limit /= 2) {
    EndTiles();
    prepared = prepare(limit);
  }
  if (!prepared) {
    EndTiles();
    return false;
  }
  const bool rendered = RenderPrepared();
  FinishRender();
  return rendered;
}

bool CRenderBitmapView::RenderToBuffer(int width, int height, int bytesPerPixel, int rowBytes, int backgroundMode,
                                       uint32_t pixelFormat, uint32_t pixelType, bool flipRows,
                                       const RenderScales& scales, uint8_t* buffer, int32_t overrideFlags) {
  // An output refused here would be refused at any tile size, so the retries are skipped
  // altogether.
  if (!AcceptOutput(width, height, bytesPerPixel, rowBytes, pixelFormat)) return false;
  return RenderWithRetries(width, height, [&](int limit) {
    return PrepareRender(width, height, bytesPerPixel, rowBytes, backgroundMode, pixelFormat, pixelType, flipRows,
                         scales, buffer, overrideFlags, limit);
  });
}

bool CRenderBitmapView::RenderToBufferAtResolution(int width, int height, int bytesPerPixel, int rowBytes,
                                                   int backgroundMode, uint32_t pixelFormat, uint32_t pixelType,
                                                   bool flipRows, double resolution, double lineScale,
                                                   double renderScaleA, double renderScaleB, uint8_t* buffer,
                                                   int32_t overrideFlags) {
  // The clamp is repeated here because the retry limits are worked out from these values before
  // the preparation clamps its own copies.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!AcceptOutput(width, height, bytesPerPixel, rowBytes, pixelFormat)) return false;
  return RenderWithRetries(width, height, [&](int limit) {
    return PrepareRenderAtResolution(width, height, bytesPerPixel, rowBytes, backgroundMode, pixelFormat,
                                     pixelType, flipRows, resolution, lineScale, renderScaleA, renderScaleB,
                                     buffer, overrideFlags, limit);
  });
}

void CRenderBitmapView::RenderTileFrame(int imageWidth, int imageHeight, const double frustum[4], double offsetX,
                                        double offsetY) {
  tileFrame_ = true;
  tileImageWidth_ = imageWidth;
  tileImageHeight_ = imageHeight;
  // The bounds are copied, so the caller's array need not outlive the call.
  std::copy(frustum, frustum + 4, tileFrustum_);
  tileOffset_[0] = offsetX;
  tileOffset_[1] = offsetY;
  try {
    MakeCurrent();
    Render(true, 1, 0, nullptr);
  } catch (...) {
    // If the flag stayed set after an exception, the next ordinary frame would be drawn with this
    // tile's region.
    tileFrame_ = false;
    throw;
  }
  tileFrame_ = false;
}

void CRenderBitmapView::AdjustFrameParams(vellomar::graphics::FrameParams& params) {
  // Outside RenderTileFrame the parameters pass through untouched; inside it the viewport is the
  // whole image's and the region and offset place the tile within it.
  if (!tileFrame_) return;
  params.hasRegion = true;
  params.viewportWidth = tileImageWidth_;
  params.viewportHeight = tileImageHeight_;
  params.region.xmin = tileFrustum_[0];
  params.region.xmax = tileFrustum_[1];
  params.region.ymin = tileFrustum_[2];
  params.region.ymax = tileFrustum_[3];
  params.regionOffset[0] = tileOffset_[0];
  params.regionOffset[1] = tileOffset_[1];
}

bool RenderModelToImageFile(const mirova_ustring& path, CVellomarModel* model, const CViewDefinition& view,
                            int width, int height, const RenderScales& scales, int backgroundMode, int32_t quality,
                            bool smooth) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  RenderScales used = scales;
  double finalFactor = 1.0;
  // Smoothing draws at twice the size and averages down by half: 800 × 600 is rendered as 1600 ×
  // 1200 and saved as 800 × 600. The pixel, output and B scales double along with the size, while
  // A, C and the resolution stay.
  if (smooth) {
    used.pixelScale *= 2.0;
    used.outputScale *= 2.0;
    used.renderScaleB *= 2.0;
    width *= 2;
    height *= 2;
    finalFactor = 0.5;
  }
  mirova::imageutils::ImageRep image;
  image.Create(width, height, mirova::imageutils::ImageRep::kRGBA);
  // Without pixel memory there is nothing to draw into, so this returns before a context is
  // created.
  if (image.GetPixels() == nullptr) return false;
  CRenderBitmapView bitmapView(24, 8);
  bitmapView.SetModel(model);
  // The order matters: SetModel applies the model's camera, and the caller's view then replaces
  // it.
  bitmapView.GetRenderer()->SetViewDefinition(view);
  const CCamera& camera = view.GetCamera();
  bitmapView.SetEye(camera.Eye, camera.Target - camera.Eye);
  // This lifts the limit taken from the initial context; BeginTiles resizes the context to the
  // tiles actually chosen.
  bitmapView.SetMaxTileSize(2048, 2048);
  if (!bitmapView.IsReadyToRender()) return false;
  // The scales go back to the view's own after the render.
  const IModelView::ScaleRecord before = bitmapView.GetScaleRecord();
  bool rendered = false;
  bool prepared = false;
  for (int limit = 0; !prepared; limit = limit == 0 ? std::max(width, height) / 2 : limit / 2) {
    if (limit != 0 && limit < kSmallestTile) break;
    prepared = bitmapView.PrepareRender(width, height, 4, 4 * width, backgroundMode, TilePixelFormat::kBGRA,
                                        TilePixelFormat::kUnsignedByte, false, used, image.GetPixels(), 0, limit);
    if (!prepared) bitmapView.EndTiles();
  }
  if (prepared) rendered = bitmapView.RenderPrepared();
  // The record lists pixel, output, A, B and C in that order. The values are also put back when
  // the preparation or the render returned false.
  bitmapView.SetPixelScale(before.values[0]);
  bitmapView.SetOutputScale(before.values[1]);
  bitmapView.SetRenderScaleA(before.values[2]);
  bitmapView.SetRenderScaleB(before.values[3]);
  bitmapView.SetRenderScaleC(before.values[4]);
  bitmapView.EndTiles();
  if (!rendered) return false;
  // If shrinking fails nothing is saved, so a file of double size is not written in place of the
  // requested one.
  if (finalFactor != 1.0 && !image.ScaleBy(finalFactor)) return false;
  return image.SaveToFileAs(path, quality);
}

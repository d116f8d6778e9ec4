/*
 * Draws an image piece by piece and assembles the pieces in a caller's buffer. The renderer's
 * constructor fixes the tile grid, and Render then walks it column by column, setting a frustum
 * for each tile, drawing it through the view and reading back the part inside the margins. The
 * delegate brackets this work: Begin wraps the target buffer, BeginTile supplies a scratch image
 * to read into, EndTile filters and pastes it, and End lets go of the target. Scratch pixels and
 * the current rectangle are single members of the delegate, so only one tile may be open at a
 * time.
 */
#include "viewer/view/tile_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_bitmap_rep.h"
#include "common/utils/image/image_filters.h"
#include "graphics/classic/renderer.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/render_bitmap_view.h"

using mirova::imageutils::ImageBitmapRep;
using mirova::imageutils::ImageRep;

namespace {

// OpenGL's GL_COLOR_ATTACHMENT0: tiles are read from a framebuffer object's first color buffer,
// not from a window's back buffer.
constexpr uint32_t kColorAttachment0 = 0x8CE0;

int ImageTypeForBytes(int bytesPerPixel) {
  if (bytesPerPixel == 1) return ImageRep::kGrey;
  if (bytesPerPixel == 3) return ImageRep::kRGB;
  return ImageRep::kRGBA;
}

}  // namespace

namespace TilePixelFormat {
bool IsAccepted(uint32_t format) { return format == kRGB || format == kRGBA || format == kBGR || format == kBGRA; }
bool HasAlpha(uint32_t format) { return format == kRGBA || format == kBGRA; }
bool IsBlueFirst(uint32_t format) { return format == kBGR || format == kBGRA; }
}  // namespace TilePixelFormat

// --- BitmapTileDelegate ---------------------------------------------------

BitmapTileDelegate::BitmapTileDelegate(int width, int height, uint8_t* pixels, int bytesPerPixel, int rowBytes)
    : pixels_(pixels), width_(width), height_(height), bytesPerPixel_(bytesPerPixel), rowBytes_(rowBytes) {}

// Defined here because the header only forward-declares ImageBitmapRep, and unique_ptr needs the
// complete type to delete it.
BitmapTileDelegate::~BitmapTileDelegate() = default;

bool BitmapTileDelegate::Begin(CTileRenderer* /*renderer*/, float width, float height, int /*kind*/,
                               int /*columns*/, int /*rows*/, bool swapRedAndBlue, bool forceOpaque) {
  if (rowBytes_ <= 0 || bytesPerPixel_ <= 0 || pixels_ == nullptr) return false;
  swapRedAndBlue_ = swapRedAndBlue;
  forceOpaque_ = forceOpaque;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // Rows shorter than the pixels they must hold would write past the buffer.
  const int64_t padding = int64_t{rowBytes_} - int64_t{bytesPerPixel_} * w;
  // The padding is what remains of a row after its pixels: 5 pixels of 3 bytes in a 16-byte row
  // leave 1, while a 14-byte row gives -1 and is refused.
  if (w <= 0 || h <= 0 || padding < 0) return false;
  image_ = std::make_unique<ImageBitmapRep>();
  image_->Attach(w, h, ImageTypeForBytes(bytesPerPixel_), static_cast<int32_t>(padding), pixels_);
  if (!image_->IsValid()) {
    image_.reset();
    return false;
  }
  return true;
}

// Without image_, BeginTile returns null until the next Begin. The caller's buffer pointer is
// kept, so the delegate can be started again.
void BitmapTileDelegate::End(CTileRenderer* /*renderer*/) {
  tileRect_[0] = tileRect_[1] = 0.0f;
  tileRect_[2] = tileRect_[3] = -1.0f;
  image_.reset();
}

ImageRep* BitmapTileDelegate::BeginTile(CTileRenderer* /*renderer*/, float x, float y, float width, float height,
                                        int /*column*/, int /*row*/) {
  if (image_ == nullptr || width <= 0.0f || height <= 0.0f) return nullptr;
  if (width > image_->GetWidth() || height > image_->GetHeight()) return nullptr;
  tileRect_[0] = x;
  tileRect_[1] = y;
  tileRect_[2] = width;
  tileRect_[3] = height;
  const int w = static_cast<int>(std::floor(width + 0.5f));
  const int h = static_cast<int>(std::floor(height + 0.5f));
  // Rows are rounded up to a multiple of 4 bytes to match the pack alignment of 4 that Render sets
  // for the read. For 5 RGB pixels, tight is 15, rowBytes is 16 and the padding is 1.
  const int64_t tight = int64_t{w} * bytesPerPixel_;
  const int64_t rowBytes = (tight + 3) / 4 * 4;
  tilePixels_.assign(static_cast<size_t>(rowBytes * h), 0);
  // The tile works on tilePixels_ without a buffer of its own. It goes to the caller as a raw
  // pointer and must come back through EndTile, which deletes it.
  auto* tile = new ImageBitmapRep();
  tile->Attach(w, h, ImageTypeForBytes(bytesPerPixel_), static_cast<int32_t>(rowBytes - tight), tilePixels_.data());
  return tile;
}

// Takes ownership of the tile, even when there is no target to paste into. The filters run on the
// scratch tile before the paste, so pixels pasted earlier are not filtered twice.
void BitmapTileDelegate::EndTile(CTileRenderer* /*renderer*/, ImageRep* tile, int /*column*/, int /*row*/) {
  std::unique_ptr<ImageRep> owned(tile);
  if (image_ != nullptr && image_->IsValid() && tile != nullptr) {
    if (swapRedAndBlue_) {
      mirova::imageutils::SwapRedAndBlue swap;
      tile->ApplyFilter(swap);
    }
    if (forceOpaque_) {
      mirova::imageutils::ApplyAlpha opaque(255);
      tile->ApplyFilter(opaque);
    }
    if (tile->IsValid())
      image_->PasteImage(*tile, static_cast<int32_t>(std::floor(tileRect_[0])),
                         static_cast<int32_t>(std::floor(tileRect_[1])), true);
  }
  // The tile goes before the buffer it points into; the swap with an empty vector then really
  // returns the memory, which clear() would not.
  owned.reset();
  std::vector<uint8_t>().swap(tilePixels_);
}

// --- CTileRenderer ------------------------------------------------------------

int CTileRenderer::MarginFor(const CRenderingOptions* options, double outputScale) {
  // Effects are not added up; the widest one decides. Widths 3 and 5 at scale 2 give 10 pixels,
  // and the cast drops fractions, so width 3 at scale 1.5 gives 4.
  int width = 1;
  if (options != nullptr) {
    if (options->GetDrawSilhouettes()) width = std::max(width, options->GetSilhouetteWidth() < 2 ? 1 : options->GetSilhouetteWidth());
    if (options->GetDrawDepthQue()) width = std::max(width, options->GetDepthQueWidth());
    if (options->GetDrawLineEnds()) width = std::max(width, options->GetLineEndWidth());
  }
  return static_cast<int>(outputScale * width);
}

CTileRenderer::CTileRenderer(CRenderBitmapView* view, int width, int height, int maxTileWidth, int maxTileHeight,
                             bool overlap, bool swapRedAndBlue, bool forceOpaque)
    : view_(view), width_(width), height_(height), swapRedAndBlue_(swapRedAndBlue), forceOpaque_(forceOpaque) {
  if (maxTileWidth == 0 && maxTileHeight == 0) {
    maxTileWidth = maxTileHeight = 2048;
    if (mirova::gl::IDrawingHelper* helper = view != nullptr ? view->GetDrawingHelper() : nullptr)
      helper->GetMaxViewportDims(&maxTileWidth, &maxTileHeight);
  }
  // This must come before the inner size is computed, since the margin is taken off both sides of
  // the maximum tile. Without overlap it stays 0.
  if (overlap && view != nullptr) margin_ = MarginFor(view->GetRenderingOptions(), view->GetOutputScale());
  // A margin that leaves no inner tile would never end the grid.
  innerWidth_ = std::max(1, std::min(maxTileWidth - 2 * margin_, width_));
  innerHeight_ = std::max(1, std::min(maxTileHeight - 2 * margin_, height_));
  // Rounded up so that a partial last tile counts. With a width of 5000, a maximum of 2048 and a
  // margin of 10, the inner width is 2028 and there are 3 columns.
  columns_ = (width_ + innerWidth_ - 1) / innerWidth_;
  rows_ = (height_ + innerHeight_ - 1) / innerHeight_;
  fullWidth_ = innerWidth_ + 2 * margin_;
  fullHeight_ = innerHeight_ + 2 * margin_;
}

bool CTileRenderer::CanAllocate(int width, int height, int kind) {
  const int64_t pixels = int64_t{width} * int64_t{height};
  // The signs are tested separately because two negative sizes have a positive product.
  if (width < 0 || height < 0 || pixels > (int64_t{1} << 30)) return false;
  // The limits are 2^30 bytes divided by the pixel size: 357913941 pixels of 3 bytes are one byte
  // below it. A 16384 × 16384 image has 268435456 pixels, so it passes here but is refused with
  // alpha.
  if (kind == 0) return pixels < 357913942;
  if (kind == 1) return pixels < 268435456;
  if (kind == 2) return false;
  return true;
}

// The last column takes what the others leave: for width 5000, inner width 2028 and margin 10 it
// is 5020 - 4056 = 964 pixels, of which 944 are kept.
int CTileRenderer::GetTileWidth(int column) const {
  return column == columns_ - 1 ? width_ + 2 * margin_ - innerWidth_ * (columns_ - 1) : fullWidth_;
}

int CTileRenderer::GetTileHeight(int row) const {
  return row == rows_ - 1 ? height_ + 2 * margin_ - innerHeight_ * (rows_ - 1) : fullHeight_;
}

// Uses the loop position of Render, so it is meaningful while a tile is being drawn; afterwards
// both indices are back at 0. The margin is not included.
void CTileRenderer::GetTileOrigin(double& x, double& y) const {
  x = static_cast<double>(innerWidth_) * column_;
  y = static_cast<double>(innerHeight_) * row_;
}

bool CTileRenderer::Render(int bytesPerPixel, uint8_t* /*data*/, int backgroundMode, uint32_t pixelFormat) {
  if (!TilePixelFormat::IsAccepted(pixelFormat)) return false;
  // Only the presence of alpha is taken from the format. The read below asks for RGB or RGBA even
  // for a blue-first format; the byte order is changed by the delegate if swapRedAndBlue_ is set.
  const bool alpha = TilePixelFormat::HasAlpha(pixelFormat);
  const int kind = alpha ? 1 : 0;
  if (!CanAllocate(width_, height_, kind)) return false;
  if (view_ == nullptr || width_ <= 0 || height_ <= 0) return false;
  (void)bytesPerPixel;
  CViewDefinition* definition = view_->GetViewDefinition();
  const int savedWidth = static_cast<int>(definition->GetViewportWidth());
  const int savedHeight = static_cast<int>(definition->GetViewportHeight());
  const bool savedExplicit = definition->HasExplicitFrustum();
  double left = 0, right = 0, bottom = 0, top = 0;
  // The bounds are read before anything changes them: every tile is cut from these values, and
  // they are written back at the end.
  definition->GetFrustumBounds(left, right, bottom, top);
  const double frustum[4] = {left, right, bottom, top};
  const double frustumWidth = right - left;
  const double frustumHeight = top - bottom;

  const bool nearFarWasFixed = definition->IsNearFarFixed();
  vellomar::graphics::IRenderer* renderer = view_->GetRenderer();
  if (renderer->BeginWholeImage(view_->GetDetailFlags())) {
    // Viewport and frustum grow in proportion, which keeps the scale. At 1000 pixels, a frustum
    // width of 2.0 and a margin of 10, dx is 0.02, and 1020 pixels over 2.04 are still 0.002 per
    // pixel.
    const double dx = margin_ * frustumWidth / width_;
    const double dy = margin_ * frustumHeight / height_;
    definition->SetViewportSize(width_ + 2 * margin_, height_ + 2 * margin_);
    definition->SetExplicitFrustum(true, left - dx, right + dx, bottom - dy, top + dy);
    renderer->EndWholeImage();
  }
  if (delegate_ != nullptr && !delegate_->Begin(this, static_cast<float>(width_), static_cast<float>(height_), kind,
                                                columns_, rows_, swapRedAndBlue_, forceOpaque_))
    return false;
  bool allGood = true;
  for (column_ = 0; column_ < columns_; ++column_) {
    for (row_ = 0; row_ < rows_; ++row_) {
      const int tileWidth = GetTileWidth(column_);
      const int tileHeight = GetTileHeight(row_);
      // For column 1 with inner width 2028, margin 10, and 5000 pixels over a frustum from 0 to 5,
      // the tile spans 2.018 to 4.066. Column 2 starts at 4.046, so neighbors share 20 pixels.
      const double tileLeft = left + (column_ * innerWidth_ - margin_) * frustumWidth / width_;
      const double tileRight = tileLeft + tileWidth * frustumWidth / width_;
      // Rows count down from the top of the image while frustum heights grow upward, hence the
      // subtraction.
      const double tileTop = top - (row_ * innerHeight_ - margin_) * frustumHeight / height_;
      const double tileBottom = tileTop - tileHeight * frustumHeight / height_;
      ImageRep* tile = nullptr;
      if (delegate_ != nullptr) {
        tile = delegate_->BeginTile(this, static_cast<float>(column_ * innerWidth_),
                                    static_cast<float>(row_ * innerHeight_), static_cast<float>(tileWidth - 2 * margin_),
                                    static_cast<float>(tileHeight - 2 * margin_), column_, row_);
        if (tile == nullptr || tile->GetPixels() == nullptr) {
          allGood = false;
          // A tile without pixels still goes back to the delegate, which owns its release. The
          // loop carries on, so the other tiles are still delivered.
          if (tile != nullptr) delegate_->EndTile(this, tile, column_, row_);
          continue;
        }
      }
      definition->SetViewport(0, 0, tileWidth, tileHeight);
      definition->SetExplicitFrustum(true, tileLeft, tileRight, tileBottom, tileTop);
      view_->RenderTileFrame(width_, height_, frustum, static_cast<double>(innerWidth_) * column_,
                             static_cast<double>(innerHeight_) * row_);
      bool tileGood = false;
      view_->MakeCurrent();
      mirova::gl::IDrawingHelper* helper = view_->GetDrawingHelper();
      if (helper != nullptr && tile != nullptr) {
        // Takes an error left over from drawing, so that the check after the read does not blame
        // it on the read.
        helper->GetError();
        const int alignment = helper->GetPackAlignment();
        helper->SetPackAlignment(4);
        // Starts inside the margin and reads the tile image's own size, which leaves the overlap
        // out.
        helper->ReadPixels(kColorAttachment0, margin_, margin_, tile->GetWidth(), tile->GetHeight(),
                           alpha ? TilePixelFormat::kRGBA : TilePixelFormat::kRGB, TilePixelFormat::kUnsignedByte,
                           tile->GetPixels());
        helper->SetPackAlignment(alignment);
        // Has to happen before EndTile, where forceOpaque_ may overwrite the alpha this division
        // needs.
        if (alpha && backgroundMode == 2) {
          mirova::imageutils::UnmultiplyAlpha unmultiply;
          tile->ApplyFilter(unmultiply);
        }
        tileGood = helper->GetError() == 0;
      } else {
        // Reached with a helper only when no delegate is set: the tile is drawn but not read.
        tileGood = helper != nullptr;
      }
      allGood = allGood && tileGood;
      if (delegate_ != nullptr) delegate_->EndTile(this, tile, column_, row_);
    }
  }
  column_ = row_ = 0;
  if (delegate_ != nullptr) delegate_->End(this);
  definition->SetViewportSize(savedWidth, savedHeight);
  definition->SetExplicitFrustum(savedExplicit, left, right, bottom, top);
  // Near and far planes that became fixed during the rendering keep their current values but are
  // released again, as they were on entry.
  if (!nearFarWasFixed && definition->IsNearFarFixed()) {
    double l = 0, r = 0, b = 0, t = 0, nearPlane = 0, farPlane = 0;
    definition->GetFrustum(l, r, b, t, nearPlane, farPlane);
    definition->SetNearFar(nearPlane, farPlane, false);
  }
  // Any failed tile leaves its part of the image blank: the image is not good.
  return allGood;
}

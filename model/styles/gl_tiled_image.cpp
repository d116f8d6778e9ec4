/*
 * Cuts a picture into a grid of GL textures and draws the grid as adjoining quads. Both uploads
 * release the old tiles, let SplitSides choose row heights and column widths, and have MakeTiles
 * copy each rectangle into a buffer and store a texture name for it. Draw walks the grid in the
 * same order, so names, sizes and used lengths must come from one upload. The last row and column
 * may reach past the picture; the copy fills that part and Draw leaves it out.
 */
#include "model/styles/gl_tiled_image.h"

#include <algorithm>
#include <cstring>

#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_bitmap_rep.h"

using mirova::gl::IDrawingHelper;
using mirova::imageutils::ImageBitmapRep;
using mirova::imageutils::ImageRep;
using mirova::utils::IntRect;

namespace {

// The stride of a picture's rows, or 0 when the picture cannot be read whole.
ptrdiff_t RowStride(int32_t width, int32_t height, int32_t bytesPerPixel, int32_t rowBytes) {
  if (width < 1 || height < 1 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return 0;
  const int64_t tight = static_cast<int64_t>(width) * bytesPerPixel;
  const int64_t stride = rowBytes != 0 ? rowBytes : tight;
  // A negative or too short stride also gives 0, which cannot be mistaken for a usable stride,
  // since those are at least 3.
  return stride < tight ? 0 : static_cast<ptrdiff_t>(stride);
}

}  // namespace

// Without a helper the textures cannot be deleted; owners release with one first.
CGLTiledImage::~CGLTiledImage() { CGLTiledImage::Release(nullptr); }

void CGLTiledImage::Reset() {
  ResetBase();
  std::fill(std::begin(rowHeights_), std::end(rowHeights_), 0);
  std::fill(std::begin(columnWidths_), std::end(columnWidths_), 0);
  rowCount_ = columnCount_ = 0;
  lastRowUsed_ = lastColumnUsed_ = 0;
  textures_.clear();
}

void CGLTiledImage::Release(IDrawingHelper* helper) {
  if (!textures_.empty() && helper != nullptr && rowCount_ * columnCount_ > 0) {
    for (int32_t name : textures_) helper->DeleteTexture(name);
  }
  Reset();
}

int32_t CGLTiledImage::SplitIntoTiles(int32_t length, int32_t* sizes, int32_t maxCount, int32_t& lastUsed,
                                      int32_t largest, int32_t smallest, int32_t overhang) {
  lastUsed = 0;
  int32_t count = 0;
  // A side of no pixels has no tiles; neither may a tile be smaller than one pixel.
  if (length <= 0 || maxCount <= 0 || largest <= 0) return 0;
  // Takes the largest tile that sticks out by no more than the overhang, halving until one fits.
  // With the class's limits, 1100 takes 1024 and leaves 76, then 64 and leaves 12; as 12 is below
  // 16, a tile of 16 ends the list with 12 used. A side of 100 takes a single 128, which sticks
  // out by 28.
  while (length != 0) {
    int32_t tile = largest;
    int32_t rest = length - tile;
    while (rest < -overhang && tile > 1) {
      tile /= 2;
      rest = length - tile;
    }
    lastUsed = length;
    sizes[count++] = tile;
    if (rest < 0) return count;
    // Checked before the short end tile is written, because sizes[count] must still lie inside the
    // array.
    if (count >= maxCount) return -count;
    if (rest > 0 && rest < smallest) {
      sizes[count] = smallest;
      lastUsed = rest;
      return count + 1;
    }
    length = rest;
  }
  return count;
}

void CGLTiledImage::CopyImageRect(const uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel,
                                  ptrdiff_t rowBytes, const IntRect& rect, std::vector<uint8_t>& buffer,
                                  int32_t outBitsPerPixel, uint8_t fill) {
  const int32_t inBytes = bitsPerPixel / 8;
  const int32_t outBytes = outBitsPerPixel != 0 ? outBitsPerPixel / 8 : inBytes;
  const int32_t columns = rect.right - rect.left;
  const int32_t rows = rect.bottom - rect.top;
  if (columns <= 0 || rows <= 0 || outBytes <= 0) {
    buffer.clear();
    return;
  }
  // The whole buffer starts as fill, so the loops below can simply skip rows and columns outside
  // the picture.
  buffer.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) * static_cast<size_t>(outBytes), fill);
  if (pixels == nullptr) return;
  // Colour bytes beyond what a source pixel holds stay `fill`.
  const int32_t colourBytes = std::min({3, inBytes, outBytes});
  const bool copyFourth = outBytes >= 4 && inBytes >= 4;
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y = rect.top + r;
    if (y < 0 || y >= height) continue;
    const uint8_t* sourceRow = pixels + static_cast<ptrdiff_t>(y) * rowBytes;
    uint8_t* out = buffer.data() + static_cast<size_t>(r) * columns * outBytes;
    for (int32_t c = 0; c < columns; ++c, out += outBytes) {
      const int32_t x = rect.left + c;
      if (x < 0 || x >= width) continue;
      const uint8_t* source = sourceRow + static_cast<ptrdiff_t>(x) * inBytes;
      std::memcpy(out, source, static_cast<size_t>(colourBytes));
      if (copyFourth) out[3] = source[3];
    }
  }
}

bool CGLTiledImage::SplitSides(int32_t width, int32_t height) {
  rowCount_ = SplitIntoTiles(height, rowHeights_, kMaxTiles, lastRowUsed_, kLargestTile, kSmallestTile, kOverhang);
  columnCount_ =
      SplitIntoTiles(width, columnWidths_, kMaxTiles, lastColumnUsed_, kLargestTile, kSmallestTile, kOverhang);
  return rowCount_ >= 1 && columnCount_ >= 1;
}

template <typename MakeTexture>
void CGLTiledImage::MakeTiles(MakeTexture make) {
  textures_.assign(static_cast<size_t>(rowCount_) * static_cast<size_t>(columnCount_), 0);
  size_t next = 0;
  int32_t y = 0;
  for (int32_t i = 0; i < rowCount_; ++i) {
    int32_t x = 0;
    for (int32_t k = 0; k < columnCount_; ++k) {
      // The rectangle spans the full tile, so in the last row or column it can end beyond the
      // picture; CopyImageRect pads it there.
      textures_[next++] = make(IntRect(x, y, x + columnWidths_[k], y + rowHeights_[i]));
      x += columnWidths_[k];
    }
    y += rowHeights_[i];
  }
}

void CGLTiledImage::Upload(IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
                           int32_t bitsPerPixel, int32_t rowBytes, bool bottomUp, double scale) {
  if (helper == nullptr) return;
  Release(helper);
  if (pixels == nullptr) return;
  const int32_t bytesPerPixel = bitsPerPixel / 8;
  ptrdiff_t stride = RowStride(width, height, bytesPerPixel, rowBytes);
  if (stride == 0) return;
  // The caller's rows are read last first rather than swapped in its
  // buffer, which may be read-only.
  if (bottomUp) {
    // The start moves to the last row while the stride is still positive; with the sign flipped
    // first it would land ahead of the buffer.
    pixels += (height - 1) * stride;
    stride = -stride;
  }
  scale_ = scale;
  format_ = kCoverage;
  width_ = width;
  height_ = height;
  // A failed split leaves textures_ empty, so Draw returns at once although the size is already
  // set.
  if (!SplitSides(width, height)) return;
  std::vector<uint8_t> tile;
  std::vector<uint8_t> coverage;
  ImageBitmapRep view;
  MakeTiles([&](const IntRect& rect) {
    // Depth 0 keeps the source's bytes per pixel, on which the count below relies. The fill of 255
    // is white and turns into coverage 0, so the padding does not show.
    CopyImageRect(pixels, width, height, bitsPerPixel, stride, rect, tile, 0, 255);
    const size_t count = tile.size() / static_cast<size_t>(bytesPerPixel);
    coverage.resize(count);
    for (size_t i = 0; i < count; ++i) coverage[i] = Coverage(tile.data() + i * bytesPerPixel);
    view.Attach(rect.right - rect.left, rect.bottom - rect.top, ImageRep::kGrey, 0, coverage.data());
    return helper->CreateTexture(&view, false, smooth_, false);
  });
}

void CGLTiledImage::UploadColor(IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
                                int32_t bitsPerPixel, int32_t rowBytes, bool withAlpha, uint8_t fill) {
  // Released ahead of the null check, so unlike Upload even a call without a helper drops the old
  // tiles. The scale stays at the 1.0 that Release restores, one drawing unit a pixel.
  Release(helper);
  if (helper == nullptr || pixels == nullptr) return;
  const ptrdiff_t stride = RowStride(width, height, bitsPerPixel / 8, rowBytes);
  if (stride == 0) return;
  format_ = withAlpha ? kRGBATiles : kRGBTiles;
  width_ = width;
  height_ = height;
  if (!SplitSides(width, height)) return;
  const int32_t outBits = withAlpha ? 32 : 24;
  const int32_t pixelType = withAlpha ? ImageRep::kRGBA : ImageRep::kRGB;
  std::vector<uint8_t> tile;
  ImageBitmapRep view;
  MakeTiles([&](const IntRect& rect) {
    // With alpha, a 24-bit source gets fill as its fourth byte; without alpha, a 32-bit source
    // loses its fourth byte.
    CopyImageRect(pixels, width, height, bitsPerPixel, stride, rect, tile, outBits, fill);
    view.Attach(rect.right - rect.left, rect.bottom - rect.top, pixelType, 0, tile.data());
    return helper->CreateTexture(&view, false, smooth_, false);
  });
}

namespace {

// Where one tile lies along a side, in pixels and texture coordinates: the
// last tile shows only its used part; with smoothing the texture
// coordinates keep half a texel off the tile's edges.
struct TileSpan {
  int32_t used;
  double extent;
  double inset;
};
TileSpan SpanOf(int32_t index, int32_t count, const int32_t* sizes, int32_t lastUsed, bool smooth) {
  const bool last = index == count - 1;
  TileSpan span;
  span.used = last ? lastUsed : sizes[index];
  span.extent = last ? static_cast<double>(lastUsed) / sizes[index] : 1.0;
  // This is half a texel as a share of the tile: a last tile of 128 with 100 used has extent
  // 0.78125 and inset 0.78125 * 0.5 / 100 = 0.00390625, the same as 0.5 / 128. Linear filtering
  // then does not blend in texels beyond the used part.
  span.inset = smooth ? span.extent * 0.5 / span.used : 0.0;
  return span;
}

}  // namespace

void CGLTiledImage::Draw(IDrawingHelper* helper) {
  if (helper == nullptr || textures_.empty()) return;
  helper->SetTexturingEnabled(true);
  size_t next = 0;
  int32_t y = 0;
  for (int32_t i = 0; i < rowCount_; ++i) {
    const TileSpan row = SpanOf(i, rowCount_, rowHeights_, lastRowUsed_, smooth_);
    int32_t x = 0;
    for (int32_t k = 0; k < columnCount_; ++k) {
      const TileSpan column = SpanOf(k, columnCount_, columnWidths_, lastColumnUsed_, smooth_);
      helper->BindTexture(textures_[next++]);
      DrawTexturedQuad(*helper, 0.0, x * scale_, (x + column.used) * scale_, y * scale_, (y + row.used) * scale_,
                       column.inset, column.extent - column.inset, row.inset, row.extent - row.inset);
      // Advancing by the used pixels makes the next quad start exactly where this one ends.
      x += column.used;
    }
    y += row.used;
  }
  helper->SetTexturingEnabled(false);
}

// Rendered pixels as a grid of GL textures of at most 1024 pixels a side:
// long texts and the model's background photo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/int_rect.h"
#include "model/styles/gl_image.h"

class CGLTiledImage : public CGLImageBase {
 public:
  static constexpr int32_t kMaxTiles = 24;
  static constexpr int32_t kLargestTile = 1024;
  static constexpr int32_t kSmallestTile = 16;
  static constexpr int32_t kOverhang = 32;

  ~CGLTiledImage() override;

  bool HasTexture() const override { return !textures_.empty(); }
  void Release(mirova::gl::IDrawingHelper* helper) override;
  void Upload(mirova::gl::IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
              int32_t bitsPerPixel, int32_t rowBytes, bool bottomUp, double scale) override;
  void Draw(mirova::gl::IDrawingHelper* helper) override;

  // Colour tiles (3 or 4 bytes a pixel, copied as they are, rows in buffer
  // order); pixels the tiles hold beyond the picture get `fill` in every byte.
  void UploadColor(mirova::gl::IDrawingHelper* helper, int32_t width, int32_t height, const uint8_t* pixels,
                   int32_t bitsPerPixel, int32_t rowBytes, bool withAlpha, uint8_t fill);

  // The tile sizes along one side: the count (negative when more than
  // maxCount tiles would be needed), the sizes, and how much of the last tile
  // the side covers. A tile may stick out past the side by at most `overhang`.
  static int32_t SplitIntoTiles(int32_t length, int32_t* sizes, int32_t maxCount, int32_t& lastUsed,
                                int32_t largest, int32_t smallest, int32_t overhang);
  // Copies the rectangle (right and bottom excluded) of a picture into
  // `buffer`, outBitsPerPixel / 8 bytes a pixel (0: as the source). Pixels
  // outside the picture are `fill` in every byte; a fourth output byte the
  // source lacks is `fill`. A negative rowBytes walks the rows upwards from
  // `pixels`, which then points at the last row.
  static void CopyImageRect(const uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel,
                            ptrdiff_t rowBytes, const mirova::utils::IntRect& rect, std::vector<uint8_t>& buffer,
                            int32_t outBitsPerPixel, uint8_t fill);

  int32_t GetRowCount() const { return rowCount_; }
  int32_t GetColumnCount() const { return columnCount_; }
  int32_t GetRowHeight(int32_t row) const { return rowHeights_[row]; }
  int32_t GetColumnWidth(int32_t column) const { return columnWidths_[column]; }
  int32_t GetLastRowUsed() const { return lastRowUsed_; }
  int32_t GetLastColumnUsed() const { return lastColumnUsed_; }
  // Row by row, the bottom row of tiles first.
  const std::vector<int32_t>& GetTextures() const { return textures_; }

 private:
  void Reset();
  // Splits both sides; false when either needs too many tiles.
  bool SplitSides(int32_t width, int32_t height);
  // Runs `make` over every tile rectangle and stores the texture names.
  template <typename MakeTexture>
  void MakeTiles(MakeTexture make);

  int32_t rowHeights_[kMaxTiles] = {};
  int32_t columnWidths_[kMaxTiles] = {};
  int32_t rowCount_ = 0;
  int32_t columnCount_ = 0;
  int32_t lastRowUsed_ = 0;
  int32_t lastColumnUsed_ = 0;
  std::vector<int32_t> textures_;
};

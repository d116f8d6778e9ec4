// Renders an image larger than the off-screen context in tiles: each tile
// is drawn with a frustum cut to it, plus a margin of overlap on every side
// so that wide lines crossing a border stay continuous, and only its inner
// part is kept and handed to a delegate that assembles the image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mirova::imageutils {
class ImageRep;
class ImageBitmapRep;
}  // namespace mirova::imageutils
class CRenderBitmapView;
class CRenderingOptions;
class CTileRenderer;

// OpenGL pixel formats the tiles accept, and their pixel kinds.
namespace TilePixelFormat {
inline constexpr uint32_t kRGB = 0x1907;
inline constexpr uint32_t kRGBA = 0x1908;
inline constexpr uint32_t kBGR = 0x80E0;
inline constexpr uint32_t kBGRA = 0x80E1;
inline constexpr uint32_t kUnsignedByte = 0x1401;
bool IsAccepted(uint32_t format);
bool HasAlpha(uint32_t format);
bool IsBlueFirst(uint32_t format);
}  // namespace TilePixelFormat

class TileRendererDelegate {
 public:
  virtual ~TileRendererDelegate() = default;
  virtual bool Begin(CTileRenderer* renderer, float width, float height, int kind, int columns, int rows,
                     bool swapRedAndBlue, bool forceOpaque) = 0;
  virtual void End(CTileRenderer* renderer) = 0;
  // The image the tile is read into; null skips the tile.
  virtual mirova::imageutils::ImageRep* BeginTile(CTileRenderer* renderer, float x, float y, float width,
                                                  float height, int column, int row) = 0;
  virtual void EndTile(CTileRenderer* renderer, mirova::imageutils::ImageRep* tile, int column, int row) = 0;
};

// Copies tiles into a caller's pixel buffer, rows top first.
class BitmapTileDelegate : public TileRendererDelegate {
 public:
  BitmapTileDelegate(int width, int height, uint8_t* pixels, int bytesPerPixel, int rowBytes);
  ~BitmapTileDelegate() override;
  BitmapTileDelegate(const BitmapTileDelegate&) = delete;
  BitmapTileDelegate& operator=(const BitmapTileDelegate&) = delete;

  // False for row bytes or bytes per pixel below 1, or rows too short for the width.
  bool Begin(CTileRenderer* renderer, float width, float height, int kind, int columns, int rows,
             bool swapRedAndBlue, bool forceOpaque) override;
  void End(CTileRenderer* renderer) override;
  // Null without Begin, for an empty rectangle or one larger than the image.
  mirova::imageutils::ImageRep* BeginTile(CTileRenderer* renderer, float x, float y, float width, float height,
                                          int column, int row) override;
  // Rows arrive bottom first, as OpenGL reads them.
  void EndTile(CTileRenderer* renderer, mirova::imageutils::ImageRep* tile, int column, int row) override;

 private:
  std::unique_ptr<mirova::imageutils::ImageBitmapRep> image_;
  uint8_t* pixels_;
  int width_;
  int height_;
  int bytesPerPixel_;
  int rowBytes_;
  float tileRect_[4] = {0.0f, 0.0f, -1.0f, -1.0f};
  std::vector<uint8_t> tilePixels_;
  bool swapRedAndBlue_ = false;
  bool forceOpaque_ = false;
};

class CTileRenderer {
 public:
  // Maximum tile 0 × 0: the largest the view's drawing helper allows (2048
  // without one). With overlap the margin comes from the model's edge effects.
  CTileRenderer(CRenderBitmapView* view, int width, int height, int maxTileWidth, int maxTileHeight, bool overlap,
                bool swapRedAndBlue, bool forceOpaque);
  virtual ~CTileRenderer() = default;
  CTileRenderer(const CTileRenderer&) = delete;
  CTileRenderer& operator=(const CTileRenderer&) = delete;

  // Whether a whole image of this many pixels of the kind (0 three bytes, 1
  // four, 2 one) stays under 1 GiB; counted in 64 bits.
  virtual bool CanAllocate(int width, int height, int kind);

  // The widest enabled line effect of the options (at least 1) times the scale.
  static int MarginFor(const CRenderingOptions* options, double outputScale);

  void SetDelegate(TileRendererDelegate* delegate) { delegate_ = delegate; }
  TileRendererDelegate* GetDelegate() const { return delegate_; }
  // The current tile's corner in image pixels.
  void GetTileOrigin(double& x, double& y) const;
  // False for another format, an image too large, a refused Begin, or any
  // tile that failed.
  bool Render(int bytesPerPixel, uint8_t* data, int backgroundMode, uint32_t pixelFormat);

  int GetColumns() const { return columns_; }
  int GetRows() const { return rows_; }
  int GetInnerTileWidth() const { return innerWidth_; }
  int GetInnerTileHeight() const { return innerHeight_; }
  int GetFullTileWidth() const { return fullWidth_; }
  int GetFullTileHeight() const { return fullHeight_; }
  int GetMargin() const { return margin_; }
  // The last column's (row's) width (height) with its margins.
  int GetTileWidth(int column) const;
  int GetTileHeight(int row) const;

 private:
  CRenderBitmapView* view_;
  int width_;
  int height_;
  int column_ = 0;
  int row_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  int fullWidth_ = 0;
  int fullHeight_ = 0;
  int innerWidth_ = 0;
  int innerHeight_ = 0;
  int margin_ = 0;
  bool swapRedAndBlue_;
  bool forceOpaque_;
  TileRendererDelegate* delegate_ = nullptr;
};

// An image prepared for window drawing: 4-byte pixels drawn into cairo contexts and made into surfaces, cursors and icons.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/int_rect.h"
#include "common/utils/ustring.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GdkCursor GdkCursor;

namespace mirova::utils {
class IResourceModule;
}

namespace mirova::bmputils {

// Raster operations of CWinBmp::Draw, in the platform's codes.
enum RasterOperation : uint32_t {
  kSourceCopy = 0x00CC0020,
  kSourceAnd = 0x008800C6,   // darkens: white keeps the destination
  kSourcePaint = 0x00EE0086,  // lightens: black keeps the destination
};

// Images loaded from bytes (and so from resources) keep their rows bottom row
// first, the order in which DrawToDC, CreateDIBSection and CreateCursor show
// them; images loaded from files keep them top row first. Icons show the
// rows top row first.
//
// Surfaces are cairo image surfaces (premultiplied alpha), icons are
// GdkPixbufs with their hotspot in the "x_hot" and "y_hot" options, cursors
// are GdkCursors; the caller owns and frees what it gets.
class CWinBmp : public mirova::imageutils::ImageRep {
 public:
  CWinBmp() = default;
  ~CWinBmp() override = default;

  // Each does the image operation and then converts to 4-byte pixels.
  bool CopyFrom(const ImageRep& other) override;
  bool CopyFromScaled(const ImageRep& other, int32_t width, int32_t height) override;
  bool LoadFromFile(const mirova::utils::mirova_ustring& path) override;
  bool LoadFromFileScaled(const mirova::utils::mirova_ustring& path, int32_t width, int32_t height) override;
  // Rows end up bottom row first.
  bool LoadFromBytes(const uint8_t* bytes, uint64_t length) override;

  void SetColorAdjustment(double hue, double lightnessChange, double saturationChange, bool hueIsRelative);
  // 0 to 1.
  void SetFade(double amount);
  // Pixels of the key colour take `match`, all others `other`, at the next draw.
  void SetColorRemap(mirova::utils::CColor key, mirova::utils::CColor match, mirova::utils::CColor other);

  // The resource "#<id>" of the type; a null module or missing resource gives false.
  bool LoadFromResource(int32_t id, const mirova::utils::mirova_ustring& type,
                        const mirova::utils::IResourceModule* module);

  // The whole image at the rectangle's top left, at the rectangle's size
  // when stretching, else at its own. Colours only: alpha is not blended.
  bool DrawToDC(cairo_t* dc, const mirova::utils::IntRect& rect, bool stretch) const;
  // Applies a pending remap for good, then stretches the rows, top row
  // first, into the rectangle with the raster operation.
  bool Draw(cairo_t* dc, const mirova::utils::IntRect& rect, uint32_t rasterOperation);
  // A working copy fitted to the rectangle, colour-adjusted, remapped and
  // faded, drawn with DrawToDC; the stored pixels do not change.
  bool DrawFitted(cairo_t* dc, const mirova::utils::IntRect& rect, bool keepAspect);

  // A 32-bit surface of the pixels, rows bottom row first; null when invalid.
  cairo_surface_t* CreateDIBSection() const;
  // Hotspot in 32nds of the image's width and height. Null without a display.
  GdkCursor* CreateCursor(int32_t hotspotX, int32_t hotspotY) const;
  // The image composited over the background (red in the lowest byte) where
  // it is not fully transparent; as a cursor, fully transparent pixels stay
  // transparent. Hotspot in pixels.
  GdkPixbuf* CreateMaskedIcon(bool asCursor, uint32_t background, int32_t hotspotX, int32_t hotspotY) const;
  // The greyed look of disabled buttons; transparent pixels take the background.
  void MakeDisabled(mirova::utils::CColor background);
  // Background with red in the lowest byte.
  GdkPixbuf* MakeDisabledIcon(uint32_t background, bool keepColors);

  int32_t GetBitsPerPixel() const { return GetBytesPerPixel() * 8; }

 private:
  double hue_ = 0;
  double lightnessChange_ = 0;
  double saturationChange_ = 0;
  bool hueIsRelative_ = false;
  uint8_t fadeAmount_ = 0;
  bool remapPending_ = false;
  mirova::utils::CColor keyColor_;
  mirova::utils::CColor matchColor_;
  mirova::utils::CColor otherColor_;
};

// --- pixel rules, apart from any drawing surface ----------------------------

// Where DrawFitted draws an image of the size inside the rectangle.
mirova::utils::IntRect FitImageRect(const mirova::utils::IntRect& rect, int32_t imageWidth, int32_t imageHeight,
                                    bool keepAspect);

// A hotspot given in 32nds of the image size, in pixels.
int32_t HotspotPixels(int32_t imageSize, int32_t thirtySeconds);

// The colour and mask planes of a masked icon, rows top row first: colours
// packed red lowest; mask 0 where the image shows, 0xFFFFFF where it does not.
// Empty for an invalid image.
void BuildMaskedIconPlanes(const mirova::imageutils::ImageRep& image, bool asCursor, uint32_t background,
                           std::vector<uint32_t>& colors, std::vector<uint32_t>& mask);

// Loading helpers: each builds a temporary image and returns the handle, or
// null on any failure. Icons without a colour use the theme's button face.
GdkCursor* LoadCursorFromFile(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY);
GdkCursor* LoadCursorFromResource(int32_t id, const mirova::utils::mirova_ustring& type, int32_t hotspotX,
                                  int32_t hotspotY, const mirova::utils::IResourceModule* module);
GdkPixbuf* LoadIconFromResource(int32_t id, const mirova::utils::mirova_ustring& type, uint32_t color,
                                const mirova::utils::IResourceModule* module);
GdkPixbuf* LoadScaledIconFromResource(int32_t id, const mirova::utils::mirova_ustring& type,
                                      const mirova::utils::IResourceModule* module, int32_t width, int32_t height,
                                      bool keepColors);
GdkPixbuf* LoadIconFromResourceDisabled(int32_t id, const mirova::utils::mirova_ustring& type,
                                        const mirova::utils::IResourceModule* module, bool keepColors);
GdkPixbuf* LoadIconFromFile(const mirova::utils::mirova_ustring& path, bool keepColors);

}  // namespace mirova::bmputils

/*
 * Draws images onto cairo contexts and converts them to cairo surfaces, cursors and icon pixbufs.
 * The load and copy methods convert to RGBA and report IsValid, the setters store values, and Draw
 * and DrawFitted apply them later. Row order ties the parts together: LoadFromBytes flips the rows
 * to bottom first, which DrawToDC, CreateDIBSection and CreateCursor expect, while Draw and
 * CreateMaskedIcon read them as stored, so the icon loaders flip resource images back.
 * MakeDisabled rewrites pixels in grey before CreateMaskedIcon blends them over a background.
 */
#include "common/utils/image/win_bmp.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/utils/image/color_shift.h"
#include "common/utils/image/image_filters.h"
#include "common/utils/image/pixel_fraction.h"
#include "common/utils/resource_module.h"
#include "platform/display.h"

namespace mirova::bmputils {

namespace {

using mirova::imageutils::ByteToFraction;
using mirova::imageutils::FractionToByte;
using mirova::imageutils::ImageRep;
using mirova::utils::CColor;
using mirova::utils::IntRect;

struct Bgra {
  uint8_t b, g, r, a;
};

// One pixel of any image depth; 3-byte and grey pixels are opaque.
Bgra ReadPixel(const uint8_t* p, int32_t bytesPerPixel) {
  if (bytesPerPixel >= 3) return {p[0], p[1], p[2], bytesPerPixel == 4 ? p[3] : uint8_t{255}};
  return {p[0], p[0], p[0], 255};
}

// A copy of the pixels as a cairo image surface. RGB24 keeps the colours
// alone, as a device-independent blit does; ARGB32 keeps alpha
// (premultiplied, as cairo wants it).
cairo_surface_t* SurfaceFromImage(const ImageRep& image, bool bottomUp, cairo_format_t format) {
  const int32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
  // An error surface is not handed out: it is destroyed here and callers get null.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int32_t bpp = image.GetBytesPerPixel();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = image.GetRow(bottomUp ? height - 1 - y : y);
    uint8_t* target = data + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      Bgra p = ReadPixel(source + static_cast<size_t>(x) * bpp, bpp);
      if (format == CAIRO_FORMAT_RGB24) {
        p.a = 255;
      } else if (p.a != 255) {
        // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255, cut to 100.
        auto premultiply = [a = p.a](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
        p = {premultiply(p.b), premultiply(p.g), premultiply(p.r), p.a};
      }
      // Built as a word because cairo pixels are native-endian; copying single bytes would tie the
      // layout to one byte order.
      const uint32_t packed = static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.r) << 16 |
                              static_cast<uint32_t>(p.g) << 8 | p.b;
      std::memcpy(target + static_cast<size_t>(x) * 4, &packed, 4);
    }
  }
  // Tells cairo that the pixels were changed behind its back, so it drops anything cached.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Straight-alpha RGBA rows for GDK; `alpha` gives each pixel's alpha.
template <class AlphaOf>
GdkPixbuf* NewPixbuf(int32_t width, int32_t height, AlphaOf&& fill) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  if (pixbuf == nullptr) return nullptr;
  uint8_t* data = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int32_t y = 0; y < height; ++y) {
    // The new buffer is not cleared, so fill has to write all four bytes. The row stride can
    // exceed width times 4, hence the separate products.
    for (int32_t x = 0; x < width; ++x) fill(x, y, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4);
  }
  return pixbuf;
}

// Stretches the whole surface into the destination with nearest-pixel
// sampling (colour-on-colour stretching). False when nothing is drawn.
bool Blit(cairo_t* dc, cairo_surface_t* surface, int32_t left, int32_t top, int32_t width, int32_t height,
          cairo_operator_t op) {
  // Draw passes a failed surface straight in and relies on this null check.
  if (dc == nullptr || surface == nullptr) return false;
  const int32_t sourceWidth = cairo_image_surface_get_width(surface);
  const int32_t sourceHeight = cairo_image_surface_get_height(surface);
  // A zero scale would put the caller's context into an error state.
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) return false;
  cairo_save(dc);
  // Translate first, so left and top stay in destination units. A 16-pixel source drawn 48 wide
  // then gets scale 3.
  cairo_translate(dc, left, top);
  cairo_scale(dc, static_cast<double>(width) / sourceWidth, static_cast<double>(height) / sourceHeight);
  cairo_set_source_surface(dc, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(dc), CAIRO_FILTER_NEAREST);
  cairo_set_operator(dc, op);
  cairo_rectangle(dc, 0, 0, sourceWidth, sourceHeight);
  cairo_fill(dc);
  cairo_restore(dc);
  // A cairo error is sticky, so this also reports one that dc already carried on entry.
  return cairo_status(dc) == CAIRO_STATUS_SUCCESS;
}

// Maps bitwise raster operations to blend operators that agree where channels are 0 or 255:
// multiplying by 255 keeps the destination and by 0 clears it, while adding 0 keeps it and adding
// 255 saturates. Other codes give false and leave op unset.
bool ToCairoOperator(uint32_t rasterOperation, cairo_operator_t& op) {
  switch (rasterOperation) {
    case kSourceCopy: op = CAIRO_OPERATOR_SOURCE; return true;
    case kSourceAnd: op = CAIRO_OPERATOR_MULTIPLY; return true;
    case kSourcePaint: op = CAIRO_OPERATOR_ADD; return true;
    default: return false;
  }
}

void RemapColors(ImageRep& image, CColor key, CColor match, CColor other) {
  const uint8_t keyBytes[3] = {static_cast<uint8_t>(key.GetRed()), static_cast<uint8_t>(key.GetGreen()),
                               static_cast<uint8_t>(key.GetBlue())};
  const uint8_t matchBytes[3] = {static_cast<uint8_t>(match.GetRed()), static_cast<uint8_t>(match.GetGreen()),
                                 static_cast<uint8_t>(match.GetBlue())};
  const uint8_t otherBytes[3] = {static_cast<uint8_t>(other.GetRed()), static_cast<uint8_t>(other.GetGreen()),
                                 static_cast<uint8_t>(other.GetBlue())};
  mirova::imageutils::RemapTwoColors(image.GetPixels(), image.GetWidth(), image.GetHeight(),
                                     image.GetBytesPerPixel() * 8, image.GetRowBytes(), keyBytes, matchBytes,
                                     otherBytes);
}

uint32_t ButtonFaceColor() { return mirova::platform::WindowBackgroundColor() & 0xFFFFFFu; }

}  // namespace

// --- loading -----------------------------------------------------------------

bool CWinBmp::CopyFrom(const ImageRep& other) {
  // The base result is not looked at; IsValid after the conversion decides, and the same holds for
  // the file and byte loaders below.
  ImageRep::CopyFrom(other);
  ConvertToRGBA();
  return IsValid();
}

bool CWinBmp::CopyFromScaled(const ImageRep& other, int32_t width, int32_t height) {
  ImageRep::CopyFromScaled(other, width, height);
  ConvertToRGBA();
  return IsValid();
}

bool CWinBmp::LoadFromFile(const mirova::utils::mirova_ustring& path) {
  ImageRep::LoadFromFile(path);
  ConvertToRGBA();
  return IsValid();
}

bool CWinBmp::LoadFromFileScaled(const mirova::utils::mirova_ustring& path, int32_t width, int32_t height) {
  ImageRep::LoadFromFileScaled(path, width, height);
  ConvertToRGBA();
  return IsValid();
}

bool CWinBmp::LoadFromBytes(const uint8_t* bytes, uint64_t length) {
  ImageRep::LoadFromBytes(bytes, length);
  // Reverses the rows to bottom first, the order CreateCursor and DrawToDC read; code that reads
  // top first must flip again.
  FlipVertical();
  ConvertToRGBA();
  return IsValid();
}

bool CWinBmp::LoadFromResource(int32_t id, const mirova::utils::mirova_ustring& type,
                               const mirova::utils::IResourceModule* module) {
  // Drops the old pixels first, so a missing module or resource does not leave the previous image
  // in place.
  Free();
  if (module == nullptr) return false;
  const mirova::utils::mirova_ustring name("#" + std::to_string(id));
  std::vector<uint8_t> bytes;
  try {
    if (!module->FindResource(name, type, bytes) || bytes.empty()) return false;
    return LoadFromBytes(bytes.data(), bytes.size());
  } catch (...) {
    // A lookup or load that throws becomes an ordinary false, with partly loaded pixels dropped.
    Free();
    return false;
  }
}

// --- settings ------------------------------------------------------------------

void CWinBmp::SetColorAdjustment(double hue, double lightnessChange, double saturationChange, bool hueIsRelative) {
  hue_ = hue;
  lightnessChange_ = lightnessChange;
  saturationChange_ = saturationChange;
  hueIsRelative_ = hueIsRelative;
}

void CWinBmp::SetFade(double amount) {
  // Clamping keeps the cast in byte range, and the fraction is cut: 0.5 gives 127.5 and stores
  // 127. Amounts below 1/255 store 0, which DrawFitted takes as no fade.
  fadeAmount_ = static_cast<uint8_t>(std::clamp(amount, 0.0, 1.0) * 255.0);
}

void CWinBmp::SetColorRemap(CColor key, CColor match, CColor other) {
  keyColor_ = key;
  matchColor_ = match;
  otherColor_ = other;
  // Draw clears this flag after one use; DrawFitted leaves it set.
  remapPending_ = true;
}

// --- drawing -------------------------------------------------------------------

bool CWinBmp::DrawToDC(cairo_t* dc, const IntRect& rect, bool stretch) const {
  if (!IsValid() || dc == nullptr) return false;
  const int32_t width = stretch ? rect.right - rect.left : width_;
  const int32_t height = stretch ? rect.bottom - rect.top : height_;
  // Rows go in bottom first and alpha is dropped, so transparent pixels paint their stored colour.
  cairo_surface_t* surface = SurfaceFromImage(*this, true, CAIRO_FORMAT_RGB24);
  if (surface == nullptr) return false;
  Blit(dc, surface, rect.left, rect.top, width, height, CAIRO_OPERATOR_SOURCE);
  cairo_surface_destroy(surface);
  return true;
}

bool CWinBmp::Draw(cairo_t* dc, const IntRect& rect, uint32_t rasterOperation) {
  if (!IsValid()) return false;
  if (remapPending_) {
    // Changes the stored pixels for good, hence only once per SetColorRemap. It happens even when
    // the checks below then refuse to draw.
    RemapColors(*this, keyColor_, matchColor_, otherColor_);
    remapPending_ = false;
  }
  cairo_operator_t op;
  if (dc == nullptr || !ToCairoOperator(rasterOperation, op)) return false;
  cairo_surface_t* surface = SurfaceFromImage(*this, false, CAIRO_FORMAT_RGB24);
  const bool drawn = Blit(dc, surface, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, op);
  if (surface != nullptr) cairo_surface_destroy(surface);
  return drawn;
}

// Works on a copy in a fixed order: resize, then recolour, then fade, then draw. Hue, lightness,
// saturation, fade and remap settings therefore survive and apply again on the next call.
bool CWinBmp::DrawFitted(cairo_t* dc, const IntRect& rect, bool keepAspect) {
  if (!IsValid()) return false;
  const IntRect target = FitImageRect(rect, width_, height_, keepAspect);
  const int32_t width = target.right - target.left;
  const int32_t height = target.bottom - target.top;
  CWinBmp copy;
  if (!copy.CopyFrom(*this)) return false;
  if (width <= 0 || height <= 0) return true;  // nothing to cover
  if ((width != width_ || height != height_) && !copy.Resize(width, height)) return false;

  // Near-zero values count as unset. A real adjustment takes the place of the remap; the two are
  // not combined.
  const bool noAdjustment =
      std::fabs(hue_) < 0.001 && std::fabs(lightnessChange_) < 0.001 && std::fabs(saturationChange_) < 0.001;
  if (noAdjustment) {
    // The remap stays pending: every fitted draw shows it, and the stored
    // pixels never change here.
    if (remapPending_) RemapColors(copy, keyColor_, matchColor_, otherColor_);
  } else {
    copy.AdjustHsl(hue_, lightnessChange_, saturationChange_, hueIsRelative_);
  }
  // Example: SetFade(0.5) stored 127, which is passed on as 127.5 / 255 = 0.5.
  if (fadeAmount_ != 0) {
    copy.ConvertToRGBA();
    // The half keeps the byte exact through the fraction.
    copy.FadeDiagonally((fadeAmount_ + 0.5) / 255.0);
  }
  return copy.DrawToDC(dc, target, false);
}

// --- platform objects --------------------------------------------------------------

cairo_surface_t* CWinBmp::CreateDIBSection() const {
  if (!IsValid()) return nullptr;
  // Premultiplied alpha is kept here, unlike in DrawToDC. The caller owns the surface and destroys
  // it.
  return SurfaceFromImage(*this, true, CAIRO_FORMAT_ARGB32);
}

GdkCursor* CWinBmp::CreateCursor(int32_t hotspotX, int32_t hotspotY) const {
  if (!IsValid() || !mirova::platform::HasDisplay()) return nullptr;
  // The cursor shows the rows bottom row first, with the image's own alpha.
  const int32_t height = height_;
  const int32_t bpp = bytesPerPixel_;
  GdkPixbuf* pixbuf = NewPixbuf(width_, height_, [&](int32_t x, int32_t y, uint8_t* out) {
    const Bgra p = ReadPixel(GetRow(height - 1 - y) + static_cast<size_t>(x) * bpp, bpp);
    out[0] = p.r;
    out[1] = p.g;
    out[2] = p.b;
    out[3] = p.a;
  });
  if (pixbuf == nullptr) return nullptr;
  // GDK refuses a hotspot outside the image; 32/32 names the far edge.
  const int32_t x = std::clamp(HotspotPixels(width_, hotspotX), 0, width_ - 1);
  // On a 32-pixel image 32/32 comes to 32 and is pulled back to 31.
  const int32_t y = std::clamp(HotspotPixels(height_, hotspotY), 0, height_ - 1);
  auto* cursor = static_cast<GdkCursor*>(mirova::platform::CursorFromPixbuf(pixbuf, x, y));
  g_object_unref(pixbuf);
  return cursor;
}

// Builds on BuildMaskedIconPlanes: colours already blended over the background, plus a mask that
// decides between fully shown and fully hidden. Partial alpha thus ends as a solid blended pixel.
// The caller owns the pixbuf.
GdkPixbuf* CWinBmp::CreateMaskedIcon(bool asCursor, uint32_t background, int32_t hotspotX, int32_t hotspotY) const {
  if (!IsValid()) return nullptr;
  std::vector<uint32_t> colors;
  std::vector<uint32_t> mask;
  BuildMaskedIconPlanes(*this, asCursor, background, colors, mask);
  const int32_t width = width_;
  GdkPixbuf* pixbuf = NewPixbuf(width_, height_, [&](int32_t x, int32_t y, uint8_t* out) {
    const size_t i = static_cast<size_t>(y) * width + x;
    out[0] = static_cast<uint8_t>(colors[i]);
    out[1] = static_cast<uint8_t>(colors[i] >> 8);
    out[2] = static_cast<uint8_t>(colors[i] >> 16);
    out[3] = mask[i] == 0 ? 255 : 0;
  });
  if (pixbuf == nullptr) return nullptr;
  // The hotspot travels as text exactly as given; it is neither scaled by HotspotPixels nor
  // clamped.
  gdk_pixbuf_set_option(pixbuf, "x_hot", std::to_string(hotspotX).c_str());
  gdk_pixbuf_set_option(pixbuf, "y_hot", std::to_string(hotspotY).c_str());
  return pixbuf;
}

// --- the disabled look ---------------------------------------------------------------

void CWinBmp::MakeDisabled(CColor background) {
  if (!IsValid() || background.GetPacked() == 0) return;
  // Grey images have no colour to take away (and no room for 3-byte pixels).
  if (bytesPerPixel_ != 3 && bytesPerPixel_ != 4) return;
  const bool withAlpha = bytesPerPixel_ == 4;
  // The blend below works on one grey value, so a single background channel is used.
  const double backgroundRed = ByteToFraction(static_cast<uint8_t>(background.GetRed()));
  for (int32_t row = 0; row < height_; ++row) {
    uint8_t* p = GetRow(row);
    for (int32_t column = 0; column < width_; ++column, p += bytesPerPixel_) {
      const uint8_t alpha = withAlpha ? p[3] : 255;
      // Nothing of the pixel would show, so it becomes the plain background, alpha included.
      if (withAlpha && alpha == 0) {
        p[0] = static_cast<uint8_t>(background.GetBlue());
        p[1] = static_cast<uint8_t>(background.GetGreen());
        p[2] = static_cast<uint8_t>(background.GetRed());
        p[3] = static_cast<uint8_t>(background.GetAlpha());
        continue;
      }
      // p[2] is red, so pure red gives 0.212671 * 255, cut to 54.
      const auto luma = static_cast<uint8_t>(static_cast<int32_t>(0.212671 * p[2] + 0.71516 * p[1] + 0.072169 * p[0]));
      // Halving and adding 128 moves greys into 128 to 255, which gives the pale look and cannot
      // overflow: 54 becomes 155, 255 stays 255.
      uint8_t grey = static_cast<uint8_t>(static_cast<int32_t>(luma * 0.5 + 128));
      if (alpha != 255) {
        const double f = ByteToFraction(grey);
        // Moves grey towards the background by the transparent share: 155 at alpha 128 over red
        // 255 gives 155 + 127/255 * 100 = 204.8, stored as 204.
        grey = FractionToByte(f + (1.0 - ByteToFraction(alpha)) * (backgroundRed - f));
      }
      p[0] = p[1] = p[2] = grey;
      // The background is mixed in now, so keeping the old alpha would blend it a second time in
      // CreateMaskedIcon.
      if (withAlpha) p[3] = 255;
    }
  }
}

GdkPixbuf* CWinBmp::MakeDisabledIcon(uint32_t background, bool keepColors) {
  if (!keepColors) {
    MakeDisabled(CColor(static_cast<int>(background & 0xFF), static_cast<int>((background >> 8) & 0xFF),
                        static_cast<int>((background >> 16) & 0xFF), 255));
  }
  // With keepColors, transparent pixels reach this step with alpha 0 and are masked out;
  // MakeDisabled would have filled them with background.
  return CreateMaskedIcon(false, background, 0, 0);
}

// --- pixel rules -----------------------------------------------------------------------

IntRect FitImageRect(const IntRect& rect, int32_t imageWidth, int32_t imageHeight, bool keepAspect) {
  IntRect target = rect;
  if (!keepAspect || imageWidth <= 0 || imageHeight <= 0) return target;
  const int32_t rectWidth = rect.right - rect.left;
  const int32_t rectHeight = rect.bottom - rect.top;
  // A portrait image takes the full height and is centred across; others take the full width and
  // are centred down. A 20 by 40 image in a 100 by 50 rect at the origin gets width 25, left 37
  // and right 62.
  if (imageWidth < imageHeight) {
    const auto width = static_cast<int32_t>(rectHeight * (static_cast<double>(imageWidth) / imageHeight));
    target.left += (rectWidth - width) / 2;
    target.right = target.left + width;
  } else {
    const auto height = static_cast<int32_t>(rectWidth * (static_cast<double>(imageHeight) / imageWidth));
    target.top += (rectHeight - height) / 2;
    target.bottom = target.top + height;
  }
  return target;
}

int32_t HotspotPixels(int32_t imageSize, int32_t thirtySeconds) {
  // 0.03125 is 1/32: a 48-pixel image with 16 gives 24. The product is formed in double, and the
  // cast truncates.
  return static_cast<int32_t>(static_cast<double>(imageSize) * thirtySeconds * 0.03125);
}

void BuildMaskedIconPlanes(const ImageRep& image, bool asCursor, uint32_t background, std::vector<uint32_t>& colors,
                           std::vector<uint32_t>& mask) {
  colors.clear();
  mask.clear();
  if (!image.IsValid()) return;
  const int32_t width = image.GetWidth();
  const int32_t height = image.GetHeight();
  const int32_t bpp = image.GetBytesPerPixel();
  colors.reserve(static_cast<size_t>(width) * height);
  mask.reserve(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = image.GetRow(y);
    for (int32_t x = 0; x < width; ++x) {
      const Bgra p = ReadPixel(row + static_cast<size_t>(x) * bpp, bpp);
      // A mask of 0 shows the pixel and 0xFFFFFF hides it. For icons a transparent pixel still
      // gets its blended colour under the mask; for cursors the colour is 0.
      if (!asCursor || p.a != 0) {
        colors.push_back(mirova::imageutils::CompositeOverColor(p.r, p.g, p.b, p.a, background) & 0xFFFFFFu);
        mask.push_back(p.a != 0 ? 0u : 0xFFFFFFu);
      } else {
        colors.push_back(0);
        mask.push_back(0xFFFFFFu);
      }
    }
  }
}

// --- loading helpers -----------------------------------------------------------------------

GdkCursor* LoadCursorFromFile(const mirova::utils::mirova_ustring& path, int32_t hotspotX, int32_t hotspotY) {
  CWinBmp image;
  image.LoadFromFile(path);
  image.ConvertToRGBA();
  if (!image.IsValid()) return nullptr;
  image.FlipVertical();  // cursors show the rows bottom row first
  return image.CreateCursor(hotspotX, hotspotY);
}

GdkCursor* LoadCursorFromResource(int32_t id, const mirova::utils::mirova_ustring& type, int32_t hotspotX,
                                  int32_t hotspotY, const mirova::utils::IResourceModule* module) {
  CWinBmp image;
  if (!image.LoadFromResource(id, type, module)) return nullptr;
  // No flip here: LoadFromBytes already left the rows bottom first for CreateCursor.
  return image.CreateCursor(hotspotX, hotspotY);
}

GdkPixbuf* LoadIconFromResource(int32_t id, const mirova::utils::mirova_ustring& type, uint32_t color,
                                const mirova::utils::IResourceModule* module) {
  CWinBmp image;
  if (!image.LoadFromResource(id, type, module)) return nullptr;
  // Undoes the flip from LoadFromBytes, since CreateMaskedIcon reads rows as stored.
  image.FlipVertical();
  return image.CreateMaskedIcon(false, color | 0xFF000000u, 0, 0);
}

GdkPixbuf* LoadScaledIconFromResource(int32_t id, const mirova::utils::mirova_ustring& type,
                                      const mirova::utils::IResourceModule* module, int32_t width, int32_t height,
                                      bool keepColors) {
  CWinBmp image;
  if (!image.LoadFromResource(id, type, module)) return nullptr;
  image.FlipVertical();
  // Scales while the original alpha is still there; MakeDisabledIcon without keepColors overwrites
  // it.
  if (!image.Resize(width, height)) return nullptr;
  return image.MakeDisabledIcon(ButtonFaceColor(), keepColors);
}

GdkPixbuf* LoadIconFromResourceDisabled(int32_t id, const mirova::utils::mirova_ustring& type,
                                        const mirova::utils::IResourceModule* module, bool keepColors) {
  CWinBmp image;
  if (!image.LoadFromResource(id, type, module)) return nullptr;
  image.FlipVertical();
  return image.MakeDisabledIcon(ButtonFaceColor(), keepColors);
}

GdkPixbuf* LoadIconFromFile(const mirova::utils::mirova_ustring& path, bool keepColors) {
  CWinBmp image;
  image.LoadFromFile(path);
  image.ConvertToRGBA();
  if (!image.IsValid()) return nullptr;
  // No flip here: CWinBmp::LoadFromFile, unlike LoadFromBytes, does not reverse the rows itself.
  return image.MakeDisabledIcon(ButtonFaceColor(), keepColors);
}

}  // namespace mirova::bmputils

namespace mirova::imageutils {

mirova::bmputils::CWinBmp* ImageRep::CopyAsWinBmp(const ImageRep& image) {
  auto* copy = new mirova::bmputils::CWinBmp;
  // Ownership passes to the caller on success; a failed copy is deleted and gives null.
  if (copy->CopyFrom(image)) return copy;
  delete copy;
  return nullptr;
}

}  // namespace mirova::imageutils

// Pixel operations and filters that read or write colour values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/utils/color.h"
#include "common/utils/image/image_filters.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/image/pixel_fraction.h"

namespace mirova::imageutils {

using mirova::utils::CColor;

// Implements the colour filters' per-pixel work and the ImageRep members that fill, sample,
// average, composite and warp pixels. Pixel memory holds blue first, then green, red and, for
// RGBA, alpha, while CColor takes red first, so the raw accesses here swap the order. CreateFilled
// and BlendIntoBackground wrap a colour in a filter and pass it to ApplyFilter. Sampling goes
// through GetPixelColor, which checks bounds and picks the layout from pixelType_. WarpFromQuad
// writes what SampleColor returns, and ResampleBilinear is a warp whose corners are the unit
// square.
ApplyColor::ApplyColor(CColor color)
    : red_(static_cast<uint8_t>(color.GetRed())),
      green_(static_cast<uint8_t>(color.GetGreen())),
      blue_(static_cast<uint8_t>(color.GetBlue())),
      alpha_(static_cast<uint8_t>(color.GetAlpha())) {}

ApplyIntensityForAlpha::ApplyIntensityForAlpha(CColor color, double alphaFactor)
    : color_(color.GetPacked()), alphaFactor_(alphaFactor) {}

// Turns darkness into opacity: the pixel is flattened over white, and its new alpha is one minus
// the GetValueF of the result.
void ApplyIntensityForAlpha::ApplyRGBA(PixelRGBA& pixel) {
  uint8_t r, g, b, a;
  pixel.GetRGBA(r, g, b, a);
  // Without this step a nearly transparent pixel would be judged by its stored colour instead of
  // by how it looks on white.
  if (a != 255) {
    CColor over(r, g, b, a);
    over.CompositeOver(CColor::kWhite);
    r = static_cast<uint8_t>(over.GetRed());
    g = static_cast<uint8_t>(over.GetGreen());
    b = static_cast<uint8_t>(over.GetBlue());
  }
  // Must come before the colour is replaced below, because the alpha has to reflect the pixel's
  // own brightness and not that of color_.
  a = static_cast<uint8_t>(CColor::ToByte(1.0 - CColor(r, g, b, 255).GetValueF()));
  // A packed value of 0 means no replacement, so the flattened colour stays.
  if (color_ != 0) {
    const CColor color(color_);
    r = static_cast<uint8_t>(color.GetRed());
    g = static_cast<uint8_t>(color.GetGreen());
    b = static_cast<uint8_t>(color.GetBlue());
  }
  // The clamp keeps the cast in range: alpha 200 with factor 2 comes to 400 and is stored as 255.
  if (alphaFactor_ != 1.0) a = static_cast<uint8_t>(std::clamp(a / 255.0 * alphaFactor_ * 255.0, 0.0, 255.0));
  pixel.SetRGBA(r, g, b, a);
}

// A background whose packed value is 0 returns before enabled_ is set, and ApplyRGBA then leaves
// pixels alone. The fractions are computed once here so that they need not be derived again for
// each pixel.
BlendIntoBackground::BlendIntoBackground(CColor background) {
  if (background.GetPacked() == 0) return;
  enabled_ = true;
  red_ = static_cast<uint8_t>(background.GetRed());
  green_ = static_cast<uint8_t>(background.GetGreen());
  blue_ = static_cast<uint8_t>(background.GetBlue());
  alpha_ = static_cast<uint8_t>(background.GetAlpha());
  redF_ = ByteToFraction(red_);
  greenF_ = ByteToFraction(green_);
  blueF_ = ByteToFraction(blue_);
}

void BlendIntoBackground::ApplyRGBA(PixelRGBA& pixel) {
  if (!enabled_) {
    applied_ = false;
    return;
  }
  const uint8_t alpha = pixel.GetAlpha();
  // A fully transparent pixel takes the background together with its alpha, so a translucent
  // background stays translucent here. Partly transparent pixels end up opaque instead.
  if (alpha == 0) {
    pixel.SetRGBA(red_, green_, blue_, alpha_);
    return;
  }
  if (alpha == 255) return;
  // t is the background's share. With an alpha fraction of 0.25, t is 0.75, and a channel of 0.8
  // over 0.4 gives 0.8 + (0.4 - 0.8) * 0.75 = 0.5.
  const double t = 1.0 - ByteToFraction(alpha);
  auto mix = [t](uint8_t c, double back) {
    const double f = ByteToFraction(c);
    return FractionToByte(f + (back - f) * t);
  };
  pixel.SetRGBA(mix(pixel.GetRed(), redF_), mix(pixel.GetGreen(), greenF_), mix(pixel.GetBlue(), blueF_), 255);
}

// Both arrays are in red, green, blue, alpha order; the indexes in the two Apply methods rely on
// it.
ReplaceColor::ReplaceColor(CColor from, CColor to)
    : from_{static_cast<uint8_t>(from.GetRed()), static_cast<uint8_t>(from.GetGreen()),
            static_cast<uint8_t>(from.GetBlue()), static_cast<uint8_t>(from.GetAlpha())},
      to_{static_cast<uint8_t>(to.GetRed()), static_cast<uint8_t>(to.GetGreen()), static_cast<uint8_t>(to.GetBlue()),
          static_cast<uint8_t>(to.GetAlpha())} {}

// These pixels have no alpha, so the fourth element of from_ and to_ plays no part.
void ReplaceColor::ApplyRGB(PixelRGB& pixel) {
  if (pixel.GetRed() == from_[0] && pixel.GetGreen() == from_[1] && pixel.GetBlue() == from_[2]) {
    pixel.SetRGB(to_[0], to_[1], to_[2]);
  }
}

// The match is exact in all four channels: a pixel with the right colour but alpha 254 is not
// replaced when from_ has alpha 255.
void ReplaceColor::ApplyRGBA(PixelRGBA& pixel) {
  if (pixel.GetRed() == from_[0] && pixel.GetGreen() == from_[1] && pixel.GetBlue() == from_[2] &&
      pixel.GetAlpha() == from_[3]) {
    pixel.SetRGBA(to_[0], to_[1], to_[2], to_[3]);
  }
}

ReplaceFGColor::ReplaceFGColor(CColor from, CColor to)
    : fromRed_(static_cast<uint8_t>(from.GetRed())),
      fromGreen_(static_cast<uint8_t>(from.GetGreen())),
      fromBlue_(static_cast<uint8_t>(from.GetBlue())),
      toRed_(static_cast<uint8_t>(to.GetRed())),
      toGreen_(static_cast<uint8_t>(to.GetGreen())),
      toBlue_(static_cast<uint8_t>(to.GetBlue())) {}

// Unlike ReplaceColor, this matches at any alpha except 0 and keeps the pixel's own alpha, so soft
// edges stay soft after recolouring.
void ReplaceFGColor::ApplyRGBA(PixelRGBA& pixel) {
  if (pixel.GetAlpha() != 0 && pixel.GetRed() == fromRed_ && pixel.GetGreen() == fromGreen_ &&
      pixel.GetBlue() == fromBlue_) {
    pixel.SetRGBA(toRed_, toGreen_, toBlue_, pixel.GetAlpha());
  }
}

// Changes one pixel in place by way of HSL. hueShift is in degrees and is added to the pixel's hue
// when hueIsRelative is set; otherwise it replaces that hue.
void AdjustPixelHsl(uint8_t& red, uint8_t& green, uint8_t& blue, double hueShift, double lightnessChange,
                    double saturationChange, bool hueIsRelative) {
  double hue = 0, lightness = 0, saturation = 0;
  CColor(red, green, blue, 255).ToHsl(hue, lightness, saturation);
  hue = hueIsRelative ? hue + hueShift : hueShift;
  // An infinite hue would keep the loops below running forever, since subtracting 360 from it
  // changes nothing.
  if (!std::isfinite(hue)) hue = 0.0;
  // Brings large values close first, so the loops take few steps: 1000 becomes 280, and -800
  // becomes -80, which one addition turns into 280.
  if (std::fabs(hue) > 720.0) hue = std::fmod(hue, 360.0);
  while (hue <= -0.001) hue += 360.0;
  while (hue >= 360.001) hue -= 360.0;
  saturation = utils::Clamp(saturation + saturationChange, 0.0, 1.0);
  // The floor is 0.01, not 0, so even a black pixel with no lightness change comes out slightly
  // lighter.
  lightness = utils::Clamp(lightness + lightnessChange, 0.01, 1.0);
  // With practically no saturation the hue has no meaning, so the lightness is written to all
  // three channels as a grey.
  if (std::fabs(saturation) < 0.001) {
    red = green = blue = static_cast<uint8_t>(CColor::ToByte(lightness));
    return;
  }
  CColor::HslToRgb(hue, lightness, saturation, red, green, blue);
}

// The depth is checked before anything else: an unsupported depth fails even for an empty image,
// while an empty image of 24 or 32 bits counts as done. The alpha byte of 32-bit pixels is not
// touched.
bool AdjustHsl(uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes, double hue,
               double lightnessChange, double saturationChange, bool hueIsRelative) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (height <= 0 || width <= 0 || pixels == nullptr) return true;
  const int32_t step = bitsPerPixel / 8;
  // Zero rowBytes means tight rows, so 5 pixels of 24 bits give 15 bytes. The 64-bit stride keeps
  // r * stride from overflowing on large images.
  const int64_t stride = rowBytes != 0 ? rowBytes : static_cast<int64_t>(width) * step;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* p = pixels + r * stride;
    for (int32_t c = 0; c < width; ++c, p += step) {
      AdjustPixelHsl(p[2], p[1], p[0], hue, lightnessChange, saturationChange, hueIsRelative);
    }
  }
  return true;
}

// Positions outside the image and unhandled pixel types give a default CColor instead of an error,
// so callers that must tell the cases apart have to check the range themselves.
CColor ImageRep::GetPixelColor(int32_t column, int32_t row) const {
  if (!IsValid() || column < 0 || column >= width_ || row < 0 || row >= height_) return CColor();
  const uint8_t* p = GetRow(row) + static_cast<size_t>(column) * static_cast<size_t>(bytesPerPixel_);
  switch (pixelType_) {
    // Types without an alpha byte are reported as opaque.
    case kRGB: return CColor(p[2], p[1], p[0], 255);
    case kRGBA: return CColor(p[2], p[1], p[0], p[3]);
    case kGrey: return CColor(p[0], p[0], p[0], 255);
    default: return CColor();
  }
}

// Writes outside the image are silently ignored.
void ImageRep::SetPixelColor(int32_t column, int32_t row, CColor color) {
  if (!IsValid() || column < 0 || column >= width_ || row < 0 || row >= height_) return;
  uint8_t* p = GetRow(row) + static_cast<size_t>(column) * static_cast<size_t>(bytesPerPixel_);
  switch (pixelType_) {
    // RGBA stores its extra byte and then shares the three colour writes with RGB.
    case kRGBA:
      p[3] = static_cast<uint8_t>(color.GetAlpha());
      [[fallthrough]];
    case kRGB:
      p[0] = static_cast<uint8_t>(color.GetBlue());
      p[1] = static_cast<uint8_t>(color.GetGreen());
      p[2] = static_cast<uint8_t>(color.GetRed());
      break;
    // The weights add up to 256, so a grey colour of 200 gives 51200 >> 8 = 200.
    case kGrey:
      // The same weights as the conversion to grey, so a grey pixel read
      // back as a colour and written again keeps its value.
      p[0] = static_cast<uint8_t>((77 * color.GetRed() + 150 * color.GetGreen() + 29 * color.GetBlue()) >> 8);
      break;
    default: break;
  }
}

// Replaces the whole image with one of the given size; it does not paint into existing pixels.
// Whatever alpha is passed, the result is opaque.
bool ImageRep::FillRect(int32_t width, int32_t height, CColor color) {
  color.SetAlpha(255);
  return CreateFilled(width, height, color);
}

// The old pixels are released first and the new image is RGBA whatever the type was before, so a
// failed allocation loses the previous contents.
bool ImageRep::CreateFilled(int32_t width, int32_t height, CColor color) {
  Free();
  Create(width, height, kRGBA);
  if (!IsValid()) return false;
  // Opaque white is 255 in all four bytes, so one memset fills the block without running a filter.
  if (color == CColor(255, 255, 255, 255)) {
    std::memset(pixels_, 255, GetPixelDataSize());
  } else {
    ApplyColor filter(color);
    ApplyFilter(filter);
  }
  return IsValid();
}

void ImageRep::BlendIntoBackground(CColor color) {
  // The namespace is spelled out because, inside this member, the plain name means the method
  // itself and not the filter class.
  imageutils::BlendIntoBackground filter(color);
  ApplyFilter(filter);
}

namespace {

// Wraps or clamps a texture coordinate into [0, 1].
double Settle(double t, bool clamp) {
  // Clamping turns 1.2 into 1. Wrapping turns 1.25 into 0.25 and -0.25 into 0.75, so a texture
  // repeats in both directions.
  if (clamp) return std::clamp(t, 0.0, 1.0);
  double fraction = t - std::trunc(t);
  if (fraction < 0) fraction += 1.0;
  return fraction;
}

// The nearest pixel index and the neighbour with its weight along one axis.
void Locate(double t, int32_t size, bool clamp, int32_t& index, int32_t& neighbour, double& weight, double& offset) {
  // Pixel centres lie at index + 0.5. With size 4 and t = 0.4, x is 1.6, so the index is 1, the
  // offset 0.6, the neighbour 2 and its weight 0.1.
  const double x = size * t;
  index = static_cast<int32_t>(x);
  // t = 1 gives x = size, one past the last pixel; pulling the index back makes the offset 1.
  if (index >= size) index = size - 1;
  if (index < 0) index = 0;
  offset = x - index;
  if (offset > 0.5) {
    neighbour = index + 1;
    // At the border, clamping blends the edge pixel with itself, while wrapping takes the pixel on
    // the opposite side so that repeated tiles join.
    if (neighbour >= size) neighbour = clamp ? index : 0;
    weight = offset - 0.5;
  } else if (offset < 0.5) {
    neighbour = index - 1;
    if (neighbour < 0) neighbour = clamp ? 0 : size - 1;
    weight = 0.5 - offset;
  } else {
    // Exactly on a centre the neighbour is the pixel itself, so the weight makes no difference.
    neighbour = index;
    weight = 0.5;
  }
}

}  // namespace

// u and v are fractions of the width and height, not pixel positions. Without `bilinear` the pixel
// containing the point is returned unblended.
CColor ImageRep::SampleColor(double u, double v, bool bilinear, bool clamp) const {
  if (!IsValid()) return CColor();
  // NaN would slip through the clamps and index outside the image.
  if (std::isnan(u) || std::isnan(v) || std::isinf(u) || std::isinf(v)) return CColor();
  u = Settle(u, clamp);
  v = Settle(v, clamp);
  int32_t column, nextColumn, row, nextRow;
  double wx, wy, fx, fy;
  Locate(u, width_, clamp, column, nextColumn, wx, fx);
  Locate(v, height_, clamp, row, nextRow, wy, fy);
  if (!bilinear) return GetPixelColor(column, row);
  const CColor c00 = GetPixelColor(column, row);
  const CColor c10 = GetPixelColor(nextColumn, row);
  const CColor c01 = GetPixelColor(column, nextRow);
  const CColor c11 = GetPixelColor(nextColumn, nextRow);
  // The four weights sum to 1: wx = 0.1 and wy = 0.2 give 0.72, 0.08, 0.18 and 0.02.
  const double w00 = (1 - wx) * (1 - wy), w10 = wx * (1 - wy), w01 = (1 - wx) * wy, w11 = wx * wy;
  // Dividing by 255 makes each channel a double between 0 and 1, unlike the integer bytes that
  // CColor is built from elsewhere here.
  auto blend = [&](int (CColor::*channel)() const) {
    return ((c00.*channel)() * w00 + (c10.*channel)() * w10 + (c01.*channel)() * w01 + (c11.*channel)() * w11) /
           255.0;
  };
  return CColor(blend(&CColor::GetRed), blend(&CColor::GetGreen), blend(&CColor::GetBlue), blend(&CColor::GetAlpha));
}

CColor ImageRep::GetAverageColor() const {
  if (!IsValid()) return CColor();
  return GetAverageColorInRect(0, 0, width_ - 1, height_ - 1);
}

// Both corners are inclusive. A rectangle that reaches outside the image is refused, not clipped.
CColor ImageRep::GetAverageColorInRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (!IsValid() || x0 < 0 || x0 > x1 || x1 >= width_ || y0 < 0 || y0 > y1 || y1 >= height_) return CColor();
  if (pixelType_ != kRGB && pixelType_ != kRGBA && pixelType_ != kGrey) return CColor();
  // 32-bit sums could overflow after about 16.8 million pixels of value 255.
  uint64_t sums[4] = {0, 0, 0, 0};
  for (int32_t r = y0; r <= y1; ++r) {
    const uint8_t* p = GetRow(r) + static_cast<size_t>(x0) * static_cast<size_t>(bytesPerPixel_);
    for (int32_t c = x0; c <= x1; ++c, p += bytesPerPixel_) {
      if (pixelType_ == kGrey) {
        sums[0] += p[0];
      } else {
        sums[0] += p[2];
        sums[1] += p[1];
        sums[2] += p[0];
        if (pixelType_ == kRGBA) sums[3] += p[3];
      }
    }
  }
  // The + 1 follows from the inclusive corners: columns 2 to 4 are three. The mean is then cut to
  // a whole number, so 10 and 11 average to 10.
  const double n = static_cast<double>(y1 - y0 + 1) * static_cast<double>(x1 - x0 + 1);
  auto mean = [n](uint64_t sum) { return static_cast<int>(static_cast<double>(sum) / n); };
  if (pixelType_ == kGrey) return CColor(mean(sums[0]), mean(sums[0]), mean(sums[0]), 255);
  return CColor(mean(sums[0]), mean(sums[1]), mean(sums[2]), pixelType_ == kRGBA ? mean(sums[3]) : 255);
}

// Averages only the samples that fall inside the image. From (0, 0) to (4, 2) there are five
// samples, and the second, at t = 0.25, rounds from (1, 0.5) to (1, 1).
CColor ImageRep::AverageColorAlongLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
  if (!IsValid()) return CColor();
  // One sample per pixel step along the longer axis, both ends included.
  const int64_t steps = std::max(std::llabs(static_cast<int64_t>(x1) - x0), std::llabs(static_cast<int64_t>(y1) - y0));
  uint64_t sums[4] = {0, 0, 0, 0};
  int64_t count = 0;
  for (int64_t k = 0; k <= steps; ++k) {
    // A line whose ends coincide has zero steps, and dividing would give NaN.
    const double t = steps == 0 ? 0.0 : static_cast<double>(k) / static_cast<double>(steps);
    const auto x = static_cast<int32_t>(std::lround(x0 + (static_cast<double>(x1) - x0) * t));
    const auto y = static_cast<int32_t>(std::lround(y0 + (static_cast<double>(y1) - y0) * t));
    if (x < 0 || x >= width_ || y < 0 || y >= height_) continue;
    const CColor c = GetPixelColor(x, y);
    sums[0] += c.GetRed();
    sums[1] += c.GetGreen();
    sums[2] += c.GetBlue();
    sums[3] += c.GetAlpha();
    ++count;
  }
  // The whole line lay outside the image; the integer divisions below need a nonzero count.
  if (count == 0) return CColor();
  return CColor(static_cast<int>(sums[0] / count), static_cast<int>(sums[1] / count),
                static_cast<int>(sums[2] / count), static_cast<int>(sums[3] / count));
}

// Draws the source over this image, cutting off what passes the right or bottom edge. Negative
// positions are refused, while a position exactly on the far edge succeeds and draws nothing.
bool ImageRep::CompositeRGBAAt(const ImageRep& source, int32_t column, int32_t row, bool flip) {
  if (!IsRGBA() || !source.IsRGBA() || !IsValid() || !source.IsValid()) return false;
  if (column < 0 || column > width_ || row < 0 || row > height_) return false;
  const int32_t columns = std::min(source.width_, width_ - column);
  const int32_t rows = std::min(source.height_, height_ - row);
  if (columns < 0 || rows < 0) return false;
  for (int32_t i = 0; i < rows; ++i) {
    // Flipped rows count from the bottom of the source, so if only two rows of a five-row source
    // fit, rows 4 and 3 are drawn.
    const uint8_t* from = source.GetRow(flip ? source.height_ - 1 - i : i);
    uint8_t* to = GetRow(row + i) + static_cast<size_t>(column) * 4;
    for (int32_t k = 0; k < columns; ++k, from += 4, to += 4) {
      CColor colour(from[2], from[1], from[0], from[3]);
      colour.CompositeOver(CColor(to[2], to[1], to[0], to[3]));
      to[0] = static_cast<uint8_t>(colour.GetBlue());
      to[1] = static_cast<uint8_t>(colour.GetGreen());
      to[2] = static_cast<uint8_t>(colour.GetRed());
      to[3] = static_cast<uint8_t>(colour.GetAlpha());
    }
  }
  return true;
}

// Fills this image from a four-sided area of the source. Corners come in the order top left, top
// right, bottom left, bottom right, each as x, y and a divisor. The source must be a different
// image, since pixels written here would otherwise be read again as input.
bool ImageRep::WarpFromQuad(const ImageRep& source, const double corners[4][3], bool bilinear, bool clamp) {
  if (source.pixelType_ != pixelType_ || !IsValid() || !source.IsValid()) return false;
  for (int k = 0; k < 4; ++k) {
    if (corners[k][2] == 0.0) return false;
  }
  for (int32_t i = 0; i < height_; ++i) {
    // The half steps sample at pixel centres: in a height of 4 the first row is at 0.125, not 0.
    const double t = (i + 0.5) / height_;
    for (int32_t j = 0; j < width_; ++j) {
      const double s = (j + 0.5) / width_;
      const double weights[4] = {(1 - t) * (1 - s), (1 - t) * s, t * (1 - s), t * s};
      double point[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        for (int axis = 0; axis < 3; ++axis) point[axis] += weights[k] * corners[k][axis];
      }
      // Dividing by the blended third value gives the perspective. Nonzero corner values of
      // opposite sign can still blend to 0, and such a pixel keeps its old colour.
      if (point[2] != 0.0) SetPixelColor(j, i, source.SampleColor(point[0] / point[2], point[1] / point[2], bilinear, clamp));
    }
  }
  return true;
}

// Works in a separate image of the same type, so a failed allocation or warp returns before this
// image is changed.
bool ImageRep::ResampleBilinear(int32_t width, int32_t height) {
  ImageRep resampled;
  resampled.Create(width, height, pixelType_);
  static constexpr double kCorners[4][3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  if (!resampled.WarpFromQuad(*this, kCorners, true, true)) return false;
  CopyFrom(resampled);
  return IsValid();
}

bool ImageRep::AdjustHsl(double hue, double lightnessChange, double saturationChange, bool hueIsRelative) {
  // More than a shortcut: the per-pixel step would lift black to the lightness floor of 0.01 even
  // with zero changes.
  if (hue == 0.0 && lightnessChange == 0.0 && saturationChange == 0.0) return true;
  return imageutils::AdjustHsl(pixels_, width_, height_, bytesPerPixel_ * 8, rowBytes_, hue, lightnessChange,
                               saturationChange, hueIsRelative);
}

}  // namespace mirova::imageutils

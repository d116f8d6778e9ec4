// Per-pixel filters that ImageRep::ApplyFilter runs, and single-pixel helpers.
#pragma once

#include <cstdint>

#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

// Alpha 0 where the colour equals the key exactly, else 255.
class AlphaDropOut : public ImageRep::Filter {
 public:
  AlphaDropOut(uint8_t red, uint8_t green, uint8_t blue) : red_(red), green_(green), blue_(blue) {}
  void ApplyRGBA(PixelRGBA& pixel) override;

 private:
  uint8_t red_, green_, blue_;
};

class ApplyAlpha : public ImageRep::Filter {
 public:
  explicit ApplyAlpha(uint8_t alpha) : alpha_(alpha) {}
  void ApplyRGBA(PixelRGBA& pixel) override { pixel.SetAlpha(alpha_); }

 private:
  uint8_t alpha_;
};

class ApplyColor : public ImageRep::Filter {
 public:
  explicit ApplyColor(mirova::utils::CColor color);
  void ApplyRGB(PixelRGB& pixel) override { pixel.SetRGB(red_, green_, blue_); }
  void ApplyRGBA(PixelRGBA& pixel) override { pixel.SetRGBA(red_, green_, blue_, alpha_); }

 private:
  uint8_t red_, green_, blue_, alpha_;
};

// Dark pixels become opaque and light ones transparent, in the given colour.
class ApplyIntensityForAlpha : public ImageRep::Filter {
 public:
  ApplyIntensityForAlpha(mirova::utils::CColor color, double alphaFactor);
  void ApplyRGBA(PixelRGBA& pixel) override;

 private:
  uint32_t color_;  // packed as the colour type packs it
  double alphaFactor_;
};

class BlendIntoBackground : public ImageRep::Filter {
 public:
  explicit BlendIntoBackground(mirova::utils::CColor background);
  void ApplyRGBA(PixelRGBA& pixel) override;

 private:
  bool enabled_ = false;
  uint8_t red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;
  double redF_ = 0, greenF_ = 0, blueF_ = 0;
};

class ReplaceColor : public ImageRep::Filter {
 public:
  ReplaceColor(mirova::utils::CColor from, mirova::utils::CColor to);
  void ApplyRGB(PixelRGB& pixel) override;
  void ApplyRGBA(PixelRGBA& pixel) override;

 private:
  uint8_t from_[4];
  uint8_t to_[4];
};

// Recolours a drawing's foreground: visible pixels of exactly the from-colour
// take the to-colour, keeping their alpha. Images without alpha are left
// alone (the filter then reports that it was not applied).
class ReplaceFGColor : public ImageRep::Filter {
 public:
  ReplaceFGColor(mirova::utils::CColor from, mirova::utils::CColor to);
  void ApplyRGBA(PixelRGBA& pixel) override;

 private:
  uint8_t fromRed_, fromGreen_, fromBlue_;
  uint8_t toRed_, toGreen_, toBlue_;
};

class ScaleAlpha : public ImageRep::Filter {
 public:
  explicit ScaleAlpha(double factor) : factor_(factor) {}
  void ApplyRGBA(PixelRGBA& pixel) override;

 private:
  double factor_;
};

class SwapRedAndBlue : public ImageRep::Filter {
 public:
  void ApplyRGB(PixelRGB& pixel) override { Swap(pixel); }
  void ApplyRGBA(PixelRGBA& pixel) override { Swap(pixel); }

 private:
  static void Swap(PixelRGB& pixel) {
    const uint8_t red = pixel.GetRed();
    pixel.SetRed(pixel.GetBlue());
    pixel.SetBlue(red);
  }
};

// Undoes premultiplied alpha; channels above their alpha saturate at 255.
class UnmultiplyAlpha : public ImageRep::Filter {
 public:
  void ApplyRGBA(PixelRGBA& pixel) override;
};

// One pixel over a background packed red low, then green, then blue; the
// result is packed the same way (no alpha).
uint32_t CompositeOverColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint32_t background);

// Hue, lightness and saturation adjustment of a block of 24- or 32-bit pixels
// in place; row bytes 0 means tight rows. False for other depths.
bool AdjustHsl(uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes, double hue,
               double lightnessChange, double saturationChange, bool hueIsRelative);

// The HSL adjustment of one pixel's red, green and blue bytes.
void AdjustPixelHsl(uint8_t& red, uint8_t& green, uint8_t& blue, double hue, double lightnessChange,
                    double saturationChange, bool hueIsRelative);

}  // namespace mirova::imageutils

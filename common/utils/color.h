// The packed 32-bit RGBA colour value used for every colour in the system.
#pragma once

#include <cstdint>

namespace mirova::utils {

class mirova_ustring;

// Tolerance comparisons (0.001) shared by the colour model conversions.
bool IsNearlyEqual(double a, double b);
bool IsLess(double a, double b);
bool IsGreater(double a, double b);
bool IsLessOrEqual(double a, double b);
double Clamp(double value, double lower, double upper);

// Red lives in the lowest byte, then green, blue and alpha, so the bytes lie
// in memory as R, G, B, A. The packed value 0 means "unset" to settings.
class CColor {
 public:
  constexpr CColor() = default;
  constexpr explicit CColor(unsigned int packed) : value_(packed) {}
  constexpr CColor(int red, int green, int blue, int alpha) : value_(Pack(red, green, blue, alpha)) {}
  constexpr CColor(double red, double green, double blue, double alpha)
      : value_(Pack(ToByte(red), ToByte(green), ToByte(blue), ToByte(alpha))) {}
  explicit CColor(const float* rgba);

  // Fraction to byte: clamped to [0, 1], then x * 255 truncated (0.5 gives
  // 127). NaN counts as 0.
  static constexpr int ToByte(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 1.0) return 255;
    return static_cast<int>(x * 255.0);
  }
  // Byte to fraction, in single precision.
  static constexpr float ToFraction(int byte) {
    return static_cast<float>(byte) / 255.0f;
  }

  void SetRGBA(int red, int green, int blue, int alpha) { value_ = Pack(red, green, blue, alpha); }
  void SetRGBA(double red, double green, double blue, double alpha);
  void SetAlpha(int alpha);
  void SetAlpha(double alpha);
  // Lowest 24 bits become red, green and blue; alpha becomes 0.
  void SetRGB(unsigned int rgb) { value_ = rgb & 0xFFFFFFu; }
  bool FromHsl(double hue, double lightness, double saturation);
  bool FromHsv(double hue, double saturation, double value);
  void MakeGray();
  void Random();

  constexpr unsigned int GetPacked() const { return value_; }
  constexpr unsigned int GetRGB() const { return value_ & 0xFFFFFFu; }
  constexpr int GetRed() const { return static_cast<int>(value_ & 0xFFu); }
  constexpr int GetGreen() const { return static_cast<int>((value_ >> 8) & 0xFFu); }
  constexpr int GetBlue() const { return static_cast<int>((value_ >> 16) & 0xFFu); }
  constexpr int GetAlpha() const { return static_cast<int>(value_ >> 24); }
  bool EqualsRGB(unsigned int rgb) const { return GetRGB() == rgb; }
  bool DiffersRGB(unsigned int rgb) const { return !EqualsRGB(rgb); }
  float GetRedF() const { return ToFraction(GetRed()); }
  float GetGreenF() const { return ToFraction(GetGreen()); }
  float GetBlueF() const { return ToFraction(GetBlue()); }
  float GetAlphaF() const { return ToFraction(GetAlpha()); }
  float GetValueF() const;
  // Writes R, G, B, A fractions into `out`; with null, into one shared array
  // that the next null call overwrites.
  float* ToFloat4(float* out = nullptr) const;
  // Rec. 709 weights with `rec709`, otherwise the classic 0.299/0.587/0.114.
  double Luminance(bool rec709) const;
  bool IsGray() const { return GetRed() == GetGreen() && GetGreen() == GetBlue(); }
  // Both refuse the unset colour 0 and then leave the outputs untouched.
  bool ToHsl(double& hue, double& lightness, double& saturation) const;
  bool ToHsv(double& hue, double& saturation, double& value) const;

  void Blend(CColor other, double t);
  static CColor Lerp(CColor a, CColor b, double t);
  void CompositeOver(CColor background);
  void ScaleRGB(double factor);
  void Fade(double value);

  static void HslToRgb(double hue, double lightness, double saturation,
                       unsigned char& red, unsigned char& green, unsigned char& blue);
  static void HsvToRgb(double hue, double saturation, double value,
                       unsigned char& red, unsigned char& green, unsigned char& blue);
  static double HueToRgb(double p, double q, double hue);

  static int GetNamedColorCount();
  // Null for an index outside 0..count-1.
  static const char16_t* GetNamedColorName(int index);
  const char16_t* NearestNamedColor() const;
  // "#rrggbb" or "#rgb" (any number of leading '#'); alpha 255. On failure
  // the output is untouched.
  static bool ParseHex(const mirova_ustring& text, CColor& out);
  // A named colour (case ignored) or else a hexadecimal one.
  static bool FromString(const char16_t* text, CColor& out);

  // The process-wide axis and cue colours; a factor below 1 fades them.
  static CColor GetAccentRed(double factor);
  static CColor GetAccentGreen(double factor);
  static CColor GetAccentBlue(double factor);
  static CColor GetAccentMagenta(double factor);
  static CColor GetAccentCyan(double factor);
  static void SetAccentRed(CColor color);
  static void SetAccentGreen(CColor color);
  static void SetAccentBlue(CColor color);
  static void SetAccentMagenta(CColor color);
  static void SetAccentCyan(CColor color);
  static double GetAccentBrightness();

  friend constexpr bool operator==(CColor a, CColor b) { return a.value_ == b.value_; }
  friend constexpr bool operator!=(CColor a, CColor b) { return a.value_ != b.value_; }

  static const CColor kRed, kGreen, kBlue, kYellow, kCyan, kMagenta;
  static const CColor kDarkRed, kDarkGreen, kDarkBlue, kDarkYellow, kDarkCyan, kDarkMagenta;
  static const CColor kOrange, kWhite, kBlack, kGray, kLightGray, kDarkGray;
  static const CColor kLightRed, kLightGreen, kLightBlue;

 private:
  static constexpr unsigned int Pack(int red, int green, int blue, int alpha) {
    return (static_cast<unsigned int>(red) & 0xFFu) |
           ((static_cast<unsigned int>(green) & 0xFFu) << 8) |
           ((static_cast<unsigned int>(blue) & 0xFFu) << 16) |
           ((static_cast<unsigned int>(alpha) & 0xFFu) << 24);
  }

  unsigned int value_ = 0;
};

inline constexpr CColor CColor::kRed{255, 0, 0, 255};
inline constexpr CColor CColor::kGreen{0, 255, 0, 255};
inline constexpr CColor CColor::kBlue{0, 0, 255, 255};
inline constexpr CColor CColor::kYellow{255, 255, 0, 255};
inline constexpr CColor CColor::kCyan{0, 255, 255, 255};
inline constexpr CColor CColor::kMagenta{255, 0, 255, 255};
inline constexpr CColor CColor::kDarkRed{128, 0, 0, 255};
inline constexpr CColor CColor::kDarkGreen{0, 128, 0, 255};
inline constexpr CColor CColor::kDarkBlue{0, 0, 128, 255};
inline constexpr CColor CColor::kDarkYellow{128, 128, 0, 255};
inline constexpr CColor CColor::kDarkCyan{0, 128, 128, 255};
inline constexpr CColor CColor::kDarkMagenta{128, 0, 128, 255};
inline constexpr CColor CColor::kOrange{255, 128, 0, 255};
inline constexpr CColor CColor::kWhite{255, 255, 255, 255};
inline constexpr CColor CColor::kBlack{0, 0, 0, 255};
inline constexpr CColor CColor::kGray{128, 128, 128, 255};
inline constexpr CColor CColor::kLightGray{192, 192, 192, 255};
inline constexpr CColor CColor::kDarkGray{64, 64, 64, 255};
// Made from fractions on purpose: 0.5 gives 127, and the axes are drawn so.
inline constexpr CColor CColor::kLightRed{1.0, 0.5, 0.5, 1.0};
inline constexpr CColor CColor::kLightGreen{0.5, 1.0, 0.5, 1.0};
inline constexpr CColor CColor::kLightBlue{0.5, 0.5, 1.0, 1.0};

}  // namespace mirova::utils

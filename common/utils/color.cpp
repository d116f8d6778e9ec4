/*
 * Converts a packed RGBA colour between bytes, fractions, HSL, HSV, CSS names and hex text, and
 * keeps five accent colours for the whole program. ToHsl and ToHsv both take their extremes from
 * MaxMin and their hue from HueOf; FromHsl, FromHsv and Fade go the other way through the static
 * converters, which yield bytes that SetRGBA packs. Hues are in degrees, the other quantities
 * fractions of 1. A gray gets hue -1, which the reverse converters accept because they return on
 * zero saturation before using the hue. The accents and the four-float buffer are shared, unlocked
 * state.
 */
#include "common/utils/color.h"

#include <cmath>
#include <initializer_list>

#include "common/utils/random.h"
#include "common/utils/ustring.h"

namespace mirova::utils {

namespace {

// Used for fractions and for degrees alike. Neighbouring byte values taken as 255ths are about
// 0.0039 apart, so two different bytes never count as equal.
constexpr double kColorTolerance = 0.001;

// Channels are bytes and there is no alpha; FromString makes a named colour opaque.
struct NamedColor {
  const char16_t* name;
  unsigned char red, green, blue;
};

// The CSS colour keywords, one entry per colour: of each gray/grey pair
// only one spelling is kept, and the order is part of the interface.
constexpr NamedColor kNamedColors[] = {
    {u"AliceBlue", 240, 248, 255},
    {u"AntiqueWhite", 250, 235, 215},
    {u"Aqua", 0, 255, 255},
    {u"Aquamarine", 127, 255, 212},
    {u"Azure", 240, 255, 255},
    {u"Beige", 245, 245, 220},
    {u"Bisque", 255, 228, 196},
    {u"Black", 0, 0, 0},
    {u"BlanchedAlmond", 255, 235, 205},
    {u"Blue", 0, 0, 255},
    {u"BlueViolet", 138, 43, 226},
    {u"Brown", 165, 42, 42},
    {u"BurlyWood", 222, 184, 135},
    {u"CadetBlue", 95, 158, 160},
    {u"Chartreuse", 127, 255, 0},
    {u"Chocolate", 210, 105, 30},
    {u"Coral", 255, 127, 80},
    {u"CornflowerBlue", 100, 149, 237},
    {u"Cornsilk", 255, 248, 220},
    {u"Crimson", 220, 20, 60},
    {u"Cyan", 0, 255, 255},
    {u"DarkBlue", 0, 0, 139},
    {u"DarkCyan", 0, 139, 139},
    {u"DarkGoldenrod", 184, 134, 11},
    {u"DarkGray", 169, 169, 169},
    {u"DarkGreen", 0, 100, 0},
    {u"DarkKhaki", 189, 183, 107},
    {u"DarkMagenta", 139, 0, 139},
    {u"DarkOliveGreen", 85, 107, 47},
    {u"DarkOrange", 255, 140, 0},
    {u"DarkOrchid", 153, 50, 204},
    {u"DarkRed", 139, 0, 0},
    {u"DarkSalmon", 233, 150, 122},
    {u"DarkSeaGreen", 143, 188, 143},
    {u"DarkSlateBlue", 72, 61, 139},
    {u"DarkSlateGray", 47, 79, 79},
    {u"DarkTurquoise", 0, 206, 209},
    {u"DarkViolet", 148, 0, 211},
    {u"DeepPink", 255, 20, 147},
    {u"DeepSkyBlue", 0, 191, 255},
    {u"DimGray", 105, 105, 105},
    {u"DodgerBlue", 30, 144, 255},
    {u"FireBrick", 178, 34, 34},
    {u"FloralWhite", 255, 250, 240},
    {u"ForestGreen", 34, 139, 34},
    {u"Fuchsia", 255, 0, 255},
    {u"Gainsboro", 220, 220, 220},
    {u"GhostWhite", 248, 248, 255},
    {u"Gold", 255, 215, 0},
    {u"Goldenrod", 218, 165, 32},
    {u"Gray", 128, 128, 128},
    {u"Green", 0, 128, 0},
    {u"GreenYellow", 173, 255, 47},
    {u"Honeydew", 240, 255, 240},
    {u"HotPink", 255, 105, 180},
    {u"IndianRed", 205, 92, 92},
    {u"Indigo", 75, 0, 130},
    {u"Ivory", 255, 255, 240},
    {u"Khaki", 240, 230, 140},
    {u"Lavender", 230, 230, 250},
    {u"LavenderBlush", 255, 240, 245},
    {u"LawnGreen", 124, 252, 0},
    {u"LemonChiffon", 255, 250, 205},
    {u"LightBlue", 173, 216, 230},
    {u"LightCoral", 240, 128, 128},
    {u"LightCyan", 224, 255, 255},
    {u"LightGoldenrodYellow", 250, 250, 210},
    {u"LightGreen", 144, 238, 144},
    {u"LightGrey", 211, 211, 211},
    {u"LightPink", 255, 182, 193},
    {u"LightSalmon", 255, 160, 122},
    {u"LightSeaGreen", 32, 178, 170},
    {u"LightSkyBlue", 135, 206, 250},
    {u"LightSlateGray", 119, 136, 153},
    {u"LightSteelBlue", 176, 196, 222},
    {u"LightYellow", 255, 255, 224},
    {u"Lime", 0, 255, 0},
    {u"LimeGreen", 50, 205, 50},
    {u"Linen", 250, 240, 230},
    {u"Magenta", 255, 0, 255},
    {u"Maroon", 128, 0, 0},
    {u"MediumAquamarine", 102, 205, 170},
    {u"MediumBlue", 0, 0, 205},
    {u"MediumOrchid", 186, 85, 211},
    {u"MediumPurple", 147, 112, 219},
    {u"MediumSeaGreen", 60, 179, 113},
    {u"MediumSlateBlue", 123, 104, 238},
    {u"MediumSpringGreen", 0, 250, 154},
    {u"MediumTurquoise", 72, 209, 204},
    {u"MediumVioletRed", 199, 21, 133},
    {u"MidnightBlue", 25, 25, 112},
    {u"MintCream", 245, 255, 250},
    {u"MistyRose", 255, 228, 225},
    {u"Moccasin", 255, 228, 181},
    {u"NavajoWhite", 255, 222, 173},
    {u"Navy", 0, 0, 128},
    {u"OldLace", 253, 245, 230},
    {u"Olive", 128, 128, 0},
    {u"OliveDrab", 107, 142, 35},
    {u"Orange", 255, 165, 0},
    {u"OrangeRed", 255, 69, 0},
    {u"Orchid", 218, 112, 214},
    {u"PaleGoldenrod", 238, 232, 170},
    {u"PaleGreen", 152, 251, 152},
    {u"PaleTurquoise", 175, 238, 238},
    {u"PaleVioletRed", 219, 112, 147},
    {u"PapayaWhip", 255, 239, 213},
    {u"PeachPuff", 255, 218, 185},
    {u"Peru", 205, 133, 63},
    {u"Pink", 255, 192, 203},
    {u"Plum", 221, 160, 221},
    {u"PowderBlue", 176, 224, 230},
    {u"Purple", 128, 0, 128},
    {u"Red", 255, 0, 0},
    {u"RosyBrown", 188, 143, 143},
    {u"RoyalBlue", 65, 105, 225},
    {u"SaddleBrown", 139, 69, 19},
    {u"Salmon", 250, 128, 114},
    {u"SandyBrown", 244, 164, 96},
    {u"SeaGreen", 46, 139, 87},
    {u"Seashell", 255, 245, 238},
    {u"Sienna", 160, 82, 45},
    {u"Silver", 192, 192, 192},
    {u"SkyBlue", 135, 206, 235},
    {u"SlateBlue", 106, 90, 205},
    {u"SlateGray", 112, 128, 144},
    {u"Snow", 255, 250, 250},
    {u"SpringGreen", 0, 255, 127},
    {u"SteelBlue", 70, 130, 180},
    {u"Tan", 210, 180, 140},
    {u"Teal", 0, 128, 128},
    {u"Thistle", 216, 191, 216},
    {u"Tomato", 255, 99, 71},
    {u"Turquoise", 64, 224, 208},
    {u"Violet", 238, 130, 238},
    {u"Wheat", 245, 222, 179},
    {u"White", 255, 255, 255},
    {u"WhiteSmoke", 245, 245, 245},
    {u"Yellow", 255, 255, 0},
    {u"YellowGreen", 154, 205, 50},
};
constexpr int kNamedColorCount = static_cast<int>(sizeof(kNamedColors) / sizeof(kNamedColors[0]));
// Callers address the table by index, so adding or dropping an entry stops the build here until
// the new count is accepted on purpose.
static_assert(kNamedColorCount == 140);

// The axis and cue colours: a default and a current value per role, set
// before any code runs (constant initialisation).
struct AccentColor {
  CColor defaultColor;
  CColor current;
};
AccentColor g_accentRed{CColor::kRed, CColor::kRed};
AccentColor g_accentGreen{CColor::kGreen, CColor::kGreen};
AccentColor g_accentBlue{CColor::kBlue, CColor::kBlue};
AccentColor g_accentMagenta{CColor::kMagenta, CColor::kMagenta};
AccentColor g_accentCyan{CColor::kCyan, CColor::kCyan};

CColor AccentFor(const AccentColor& accent, double factor) {
  CColor color = accent.current;
  // Works on a copy, so the stored accent keeps its brightness. A factor of 1 or more returns the
  // accent exactly as set, alpha included, while a smaller one goes through Fade, which makes the
  // result opaque.
  if (factor < 1.0) color.Fade(factor);
  return color;
}

// Handed out by ToFloat4 when the caller passes no buffer.
float g_sharedFloat4[4] = {};

// Largest and smallest of the three fractions, with the tolerance rules.
void MaxMin(double r, double g, double b, double& maximum, double& minimum) {
  maximum = r;
  if (IsGreater(g, r)) maximum = g;
  // Compared with the running maximum, not with red, so that blue has to beat the larger of the
  // other two.
  if (IsGreater(b, maximum)) maximum = b;
  minimum = r;
  if (IsLess(g, r)) minimum = g;
  if (IsLess(b, minimum)) minimum = b;
}

// Hue in degrees from the fractions; 0 when no channel matches the maximum.
double HueOf(double r, double g, double b, double maximum, double delta) {
  double h = 0.0;
  // delta must not be zero; both callers return early for grays. Red is tried first, and ties
  // agree: yellow (1, 1, 0) gives (1 - 0) / 1 = 1 here and 2 + (0 - 1) / 1 = 1 by the green
  // formula, 60 degrees either way.
  if (IsNearlyEqual(r, maximum)) {
    h = (g - b) / delta;
  } else if (IsNearlyEqual(g, maximum)) {
    // The offsets 2 and 4 place pure green at 120 degrees and pure blue at 240, once multiplied by
    // 60.
    h = 2.0 + (b - r) / delta;
  } else if (IsNearlyEqual(b, maximum)) {
    h = 4.0 + (r - g) / delta;
  }
  h *= 60.0;
  // Only the red case goes negative, when blue exceeds green: magenta (1, 0, 1) gives -1, so -60
  // degrees, which becomes 300.
  if (h <= -kColorTolerance) h += 360.0;
  return h;
}

unsigned char Byte(double x) { return static_cast<unsigned char>(CColor::ToByte(x)); }

}  // namespace

// IsNearlyEqual, IsLess and IsGreater split the range between them: for any difference that is a
// number exactly one is true, a difference of exactly the tolerance counting as less or greater.
// With NaN all three are false. Near equality does not chain: a near b and b near c does not make
// a near c.
bool IsNearlyEqual(double a, double b) { return std::fabs(a - b) < kColorTolerance; }
bool IsLess(double a, double b) { return a - b <= -kColorTolerance; }
bool IsGreater(double a, double b) { return a - b >= kColorTolerance; }
bool IsLessOrEqual(double a, double b) { return IsLess(a, b) || IsNearlyEqual(a, b); }

// The bounds are compared exactly, without the tolerance. A NaN value fails both tests and is
// returned unchanged.
double Clamp(double value, double lower, double upper) {
  if (value < lower) return lower;
  if (value > upper) return upper;
  return value;
}

// Reads four floats in red, green, blue, alpha order, so the pointer must not be null. The casts
// to double select the constructor that takes fractions.
CColor::CColor(const float* rgba) : CColor(static_cast<double>(rgba[0]), static_cast<double>(rgba[1]),
                                           static_cast<double>(rgba[2]), static_cast<double>(rgba[3])) {}

void CColor::SetRGBA(double red, double green, double blue, double alpha) {
  value_ = Pack(ToByte(red), ToByte(green), ToByte(blue), ToByte(alpha));
}

// Takes a byte, while the double overload below takes a fraction: the literal 1 means alpha byte
// 1, but 1.0 means the whole fraction.
void CColor::SetAlpha(int alpha) { value_ = Pack(GetRed(), GetGreen(), GetBlue(), alpha); }

void CColor::SetAlpha(double alpha) { SetAlpha(ToByte(alpha)); }

// Lightness comes before saturation here, whereas FromHsv takes saturation second. The previous
// alpha is dropped and the result is opaque.
bool CColor::FromHsl(double hue, double lightness, double saturation) {
  unsigned char r, g, b;
  HslToRgb(hue, lightness, saturation, r, g, b);
  SetRGBA(r, g, b, 255);
  return true;
}

bool CColor::FromHsv(double hue, double saturation, double value) {
  unsigned char r, g, b;
  HsvToRgb(hue, saturation, value, r, g, b);
  SetRGBA(r, g, b, 255);
  return true;
}

// Uses the same weights as Luminance without rec709, so pure red becomes a gray of fraction 0.299.
// The old alpha is replaced by 255.
void CColor::MakeGray() {
  const double g = 0.299 * GetRedF() + 0.587 * GetGreenF() + 0.114 * GetBlueF();
  const int byte = ToByte(g);
  SetRGBA(byte, byte, byte, 255);
}

void CColor::Random() {
  // Drawn in separate statements because the order in which function arguments are evaluated is
  // not fixed; this way the same random sequence gives the same colour. Alpha is random too.
  const double r = RandomDouble(0.0, 1.0);
  const double g = RandomDouble(0.0, 1.0);
  const double b = RandomDouble(0.0, 1.0);
  const double a = RandomDouble(0.0, 1.0);
  SetRGBA(r, g, b, a);
}

// The V of HSV without the rest of the conversion: the largest byte is picked by exact comparison
// and alpha plays no part.
float CColor::GetValueF() const {
  int m = GetRed();
  if (GetGreen() > m) m = GetGreen();
  if (GetBlue() > m) m = GetBlue();
  return ToFraction(m);
}

float* CColor::ToFloat4(float* out) const {
  // The next call with a null pointer overwrites the shared buffer, so the caller must copy the
  // values before then, or pass its own array of four floats.
  if (out == nullptr) out = g_sharedFloat4;
  out[0] = GetRedF();
  out[1] = GetGreenF();
  out[2] = GetBlueF();
  out[3] = GetAlphaF();
  return out;
}

// Each set of weights adds up to 1, so white gives 1 with either. They differ most visibly in
// green: pure green gives 0.7152 with rec709 and 0.587 without.
double CColor::Luminance(bool rec709) const {
  const double r = GetRedF(), g = GetGreenF(), b = GetBlueF();
  if (rec709) return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

bool CColor::ToHsl(double& hue, double& lightness, double& saturation) const {
  // A packed value of zero has no conversion: the three outputs stay untouched, so callers must
  // check the result or initialise them first, as Fade does for ToHsv.
  if (value_ == 0) return false;
  const double r = GetRedF(), g = GetGreenF(), b = GetBlueF();
  double maximum, minimum;
  MaxMin(r, g, b, maximum, minimum);
  const double l = (maximum + minimum) * 0.5;
  lightness = l;
  if (IsNearlyEqual(minimum, maximum)) {
    saturation = 0.0;
    // No hue exists for a gray; returning here also keeps a zero delta out of the divisions below.
    hue = -1.0;
    return true;
  }
  const double delta = maximum - minimum;
  // At lightness 0.5 the extremes add up to 1 and both formulas agree. Above it the divisor is
  // what is left up to white: extremes 1 and 0.6 give lightness 0.8 and saturation 0.4 / (2 - 1.6)
  // = 1.
  if (l - 0.5 <= -kColorTolerance || std::fabs(l - 0.5) < kColorTolerance) {
    saturation = delta / (maximum + minimum);
  } else {
    saturation = delta / (2.0 - maximum - minimum);
  }
  hue = HueOf(r, g, b, maximum, delta);
  return true;
}

bool CColor::ToHsv(double& hue, double& saturation, double& value) const {
  if (value_ == 0) return false;
  const double r = GetRedF(), g = GetGreenF(), b = GetBlueF();
  double maximum, minimum;
  MaxMin(r, g, b, maximum, minimum);
  value = maximum;
  const double delta = maximum - minimum;
  // Black has a maximum of 0, which must not become the divisor; it is reported with saturation 0
  // and so takes the gray return below.
  const double s = std::fabs(maximum) < kColorTolerance ? 0.0 : delta / maximum;
  saturation = s;
  if (std::fabs(s) < kColorTolerance) {
    hue = -1.0;
    return true;
  }
  hue = HueOf(r, g, b, maximum, delta);
  return true;
}

// t is the weight of this colour, not of the other: 1 keeps this one and 0 gives the other.
void CColor::Blend(CColor other, double t) { *this = Lerp(*this, other, t); }

// t weighs a and 1 - t weighs b, the reverse of the common convention in which t = 0 gives the
// first colour. Alpha is mixed in the same way.
CColor CColor::Lerp(CColor a, CColor b, double t) {
  const double u = 1.0 - t;
  return CColor(static_cast<double>(a.GetRedF()) * t + b.GetRedF() * u,
                static_cast<double>(a.GetGreenF()) * t + b.GetGreenF() * u,
                static_cast<double>(a.GetBlueF()) * t + b.GetBlueF() * u,
                static_cast<double>(a.GetAlphaF()) * t + b.GetAlphaF() * u);
}

void CColor::CompositeOver(CColor background) {
  const int alpha = GetAlpha();
  // The two ends of the alpha range skip the mix, so the bytes are taken over exactly, with no
  // trip through fractions.
  if (alpha == 0) {
    *this = background;
    return;
  }
  if (alpha == 255) return;
  const double keep = 1.0 - static_cast<double>(GetAlphaF());
  auto mix = [keep](float own, float back) {
    // Moves from the own value towards the background by the share the colour does not cover:
    // alpha 128 leaves about 0.498, so own red 1 over red 0 gives about 0.502.
    return static_cast<double>(own) + (static_cast<double>(back) - own) * keep;
  };
  SetRGBA(mix(GetRedF(), background.GetRedF()), mix(GetGreenF(), background.GetGreenF()),
          mix(GetBlueF(), background.GetBlueF()), mix(GetAlphaF(), background.GetAlphaF()));
}

void CColor::ScaleRGB(double factor) {
  const float f = static_cast<float>(factor);
  // Alpha is passed on as its byte and is not scaled.
  value_ = Pack(ToByte(GetRedF() * f), ToByte(GetGreenF() * f), ToByte(GetBlueF() * f), GetAlpha());
}

// Replaces the HSV value with the given one instead of multiplying by it, so a dark colour can get
// brighter: (0, 128, 0) with 0.7 goes from about 0.5 green to 0.7. Hue and saturation are kept and
// alpha becomes 255. A packed value of zero keeps the zeros set here and comes out as a gray of
// the given value.
void CColor::Fade(double value) {
  double hue = 0.0, saturation = 0.0, ignored = 0.0;
  if (value_ != 0) ToHsv(hue, saturation, ignored);
  unsigned char r, g, b;
  HsvToRgb(hue, saturation, value, r, g, b);
  SetRGBA(r, g, b, 255);
}

void CColor::HslToRgb(double hue, double lightness, double saturation, unsigned char& red,
                      unsigned char& green, unsigned char& blue) {
  // q is the upper and p the lower level a channel can reach, with the lightness halfway between.
  // Hue 0, lightness 0.5, saturation 1 gives q = 1 and p = 0; the channels then look up 120, 0 and
  // -120 degrees and get 1, 0 and 0, which is red.
  const double q = lightness - 0.5 <= -kColorTolerance ? lightness * (1.0 + saturation)
                                                       : lightness + saturation - lightness * saturation;
  if (std::fabs(saturation) < kColorTolerance) {
    red = green = blue = Byte(lightness);
    return;
  }
  const double p = 2.0 * lightness - q;
  red = Byte(HueToRgb(p, q, hue + 120.0));
  green = Byte(HueToRgb(p, q, hue));
  blue = Byte(HueToRgb(p, q, hue - 120.0));
}

double CColor::HueToRgb(double p, double q, double hue) {
  // Wraps once only, which is enough for a hue from 0 to 360 shifted by 120 either way.
  if (hue - 360.0 >= kColorTolerance) hue -= 360.0;
  if (hue <= -kColorTolerance) hue += 360.0;
  // One channel over the circle: it climbs from p to q up to 60 degrees, stays at q to 180, falls
  // back to p by 240 and stays there. At 30 degrees it is halfway between p and q.
  if (hue - 60.0 <= -kColorTolerance) return p + (q - p) * hue / 60.0;
  if (hue - 180.0 <= -kColorTolerance) return q;
  if (hue - 240.0 <= -kColorTolerance) return p + (q - p) * (240.0 - hue) / 60.0;
  return p;
}

void CColor::HsvToRgb(double hue, double saturation, double value, unsigned char& red,
                      unsigned char& green, unsigned char& blue) {
  if (std::fabs(saturation) < kColorTolerance) {
    red = green = blue = Byte(value);
    return;
  }
  // 360 is the same red as 0, but would otherwise land in sector 6, which no case below handles.
  double h = std::fabs(hue - 360.0) < kColorTolerance ? 0.0 : hue;
  h /= 60.0;
  // The sector stays a double: a huge or NaN hue must not reach an integer
  // conversion, it simply falls into the "any other sector" case.
  const double sector = std::trunc(h);
  const double f = h - sector;
  const double v = value;
  // p is the low channel, q falls and t rises across the sector. Hue 210 with saturation and value
  // 1 gives h = 3.5, so sector 3 and f = 0.5: p = 0, q = 0.5, and the colour is (0, 0.5, 1).
  const double p = v * (1.0 - saturation);
  const double q = v * (1.0 - saturation * f);
  const double t = v * (1.0 - saturation * (1.0 - f));
  // Stays as it is for a sector outside 0 to 5, so such a hue, 390 for one, yields a gray of the
  // given value.
  double r = v, g = v, b = v;
  if (sector == 0.0) {
    r = v, g = t, b = p;
  } else if (sector == 1.0) {
    r = q, g = v, b = p;
  } else if (sector == 2.0) {
    r = p, g = v, b = t;
  } else if (sector == 3.0) {
    r = p, g = q, b = v;
  } else if (sector == 4.0) {
    r = t, g = p, b = v;
  } else if (sector == 5.0) {
    r = v, g = p, b = q;
  }
  red = Byte(r);
  green = Byte(g);
  blue = Byte(b);
}

int CColor::GetNamedColorCount() { return kNamedColorCount; }

const char16_t* CColor::GetNamedColorName(int index) {
  // The valid indexes run from 0 to GetNamedColorCount() - 1; a null result marks any other.
  if (index < 0 || index >= kNamedColorCount) return nullptr;
  return kNamedColors[index].name;
}

const char16_t* CColor::NearestNamedColor() const {
  double best = 1e30;
  int bestIndex = -1;
  for (int i = 0; i < kNamedColorCount; ++i) {
    const double dr = GetRed() - kNamedColors[i].red;
    const double dg = GetGreen() - kNamedColors[i].green;
    const double db = GetBlue() - kNamedColors[i].blue;
    const double distance = dr * dr + dg * dg + db * db;
    // Strictly less, so of two entries with the same colour the earlier wins: Aqua is returned and
    // Cyan never is, likewise Fuchsia over Magenta. The largest possible distance is 3 * 255 * 255
    // = 195075, so the first entry always beats the starting value. Alpha is ignored.
    if (distance < best) {
      best = distance;
      bestIndex = i;
    }
  }
  return bestIndex < 0 ? u"Color" : kNamedColors[bestIndex].name;
}

bool CColor::ParseHex(const mirova_ustring& text, CColor& out) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == u'#') ++start;
  // The lengths below count UTF-8 bytes, not characters. Non-ASCII text may reach a length of 3 or
  // 6 but then fails the digit test.
  std::string digits = mirova_ustring(text.substr(start)).ToUtf8();
  // Short form, each digit doubled: "#f80" becomes "ff8800", that is 255, 136, 0.
  if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  if (digits.size() != 6) return false;
  int bytes[3] = {};
  for (int i = 0; i < 6; ++i) {
    const char c = digits[static_cast<std::size_t>(i)];
    int nibble;
    if (c >= '0' && c <= '9') {
      nibble = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      nibble = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      nibble = c - 'A' + 10;
    } else {
      return false;
    }
    bytes[i / 2] = bytes[i / 2] * 16 + nibble;
  }
  // Written only once all six digits have passed, so a failed parse leaves the caller's colour
  // alone.
  out = CColor(bytes[0], bytes[1], bytes[2], 255);
  return true;
}

bool CColor::FromString(const char16_t* text, CColor& out) {
  if (text == nullptr) return false;
  const mirova_ustring value(text);
  for (const NamedColor& named : kNamedColors) {
    // Only the spellings in the table match, in any case: "lightgrey" is found, but "LightGray" is
    // not, falls through to ParseHex and fails there.
    if (value.CompareNoCase(mirova_ustring(named.name)) == 0) {
      out = CColor(named.red, named.green, named.blue, 255);
      return true;
    }
  }
  return ParseHex(value, out);
}

CColor CColor::GetAccentRed(double factor) { return AccentFor(g_accentRed, factor); }
CColor CColor::GetAccentGreen(double factor) { return AccentFor(g_accentGreen, factor); }
CColor CColor::GetAccentBlue(double factor) { return AccentFor(g_accentBlue, factor); }
CColor CColor::GetAccentMagenta(double factor) { return AccentFor(g_accentMagenta, factor); }
CColor CColor::GetAccentCyan(double factor) { return AccentFor(g_accentCyan, factor); }
void CColor::SetAccentRed(CColor color) { g_accentRed.current = color; }
void CColor::SetAccentGreen(CColor color) { g_accentGreen.current = color; }
void CColor::SetAccentBlue(CColor color) { g_accentBlue.current = color; }
void CColor::SetAccentMagenta(CColor color) { g_accentMagenta.current = color; }
void CColor::SetAccentCyan(CColor color) { g_accentCyan.current = color; }

double CColor::GetAccentBrightness() {
  for (const AccentColor* accent : {&g_accentRed, &g_accentGreen, &g_accentBlue, &g_accentMagenta, &g_accentCyan}) {
    // One changed accent is enough to give full brightness for all five. Passed as the factor to
    // the getters above, 1.0 returns the colours as set, while 0.7 sends them through Fade. An
    // accent set back to its default colour counts as unchanged.
    if (accent->current != accent->defaultColor) return 1.0;
  }
  return 0.7;
}

}  // namespace mirova::utils

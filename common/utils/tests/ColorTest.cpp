/*
 * Pins down the byte-level behaviour of CColor: packing, rounding, blending, HSL and HSV
 * conversion, named colours, parsing and accents. Expected channels are written as plain ints in
 * Rgba and compared through ExpectRgba, while two tests take their reference values from a Python
 * run, so Python with Pillow is needed. Fractions are cut rather than rounded, which explains many
 * of the expected values, such as 127 for a half. The accent colours are state shared by the whole
 * process, so the test that changes them puts them back.
 */
#include "common/utils/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

struct Rgba {
  int r, g, b, a;
};

void ExpectRgba(CColor c, Rgba want) {
  EXPECT_EQ(c.GetRed(), want.r);
  EXPECT_EQ(c.GetGreen(), want.g);
  EXPECT_EQ(c.GetBlue(), want.b);
  EXPECT_EQ(c.GetAlpha(), want.a);
}

// Narrows each unit to one char, which is right only for ASCII text. The pointer must not be null,
// so the lookups that return null are compared directly instead.
std::string Ascii(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

TEST(ColorTest, PackingAndByteRules) {
  CColor c(0x11, 0x22, 0x33, 0x44);
  // Red sits in the lowest byte of the packed value, so on a little-endian machine it also comes
  // first in memory.
  EXPECT_EQ(c.GetPacked(), 0x44332211u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&c);
  EXPECT_EQ(bytes[0], 0x11);  // red first in memory
  EXPECT_EQ(bytes[3], 0x44);
  EXPECT_EQ(sizeof(CColor), 4u);

  // Doubles are clamped to 0..1, scaled by 255 and cut: 0.5 gives 127.5, hence 127.
  ExpectRgba(CColor(0.5, 1.2, -0.3, 1.0), {127, 255, 0, 255});
  // Ints keep their low eight bits instead of being clamped: 257 becomes 1 and -1 becomes 255.
  ExpectRgba(CColor(256, 257, -1, 255), {0, 1, 255, 255});
  // NaN becomes 0, and 0.999999 * 255 = 254.9997 is cut to 254.
  ExpectRgba(CColor(std::nan(""), 0.999999, 1e300, -1e300), {0, 254, 255, 0});
  const float f[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  ExpectRgba(CColor(f), {63, 127, 191, 255});

  CColor rgb(0x12345678u);
  rgb.SetRGB(0xFF8040);
  // The low byte 0x40 is red, and the former alpha of 0x12 is replaced by 0.
  ExpectRgba(rgb, {0x40, 0x80, 0xFF, 0});
  EXPECT_TRUE(rgb.EqualsRGB(0xFF8040));
  EXPECT_TRUE(rgb.DiffersRGB(0xFF8041));

  CColor alpha(10, 20, 30, 40);
  alpha.SetAlpha(0.5);
  ExpectRgba(alpha, {10, 20, 30, 127});
  alpha.SetAlpha(511);
  ExpectRgba(alpha, {10, 20, 30, 255});

  EXPECT_FLOAT_EQ(CColor(51, 0, 0, 0).GetRedF(), 0.2f);
  EXPECT_FLOAT_EQ(CColor(10, 200, 30, 0).GetValueF(), 200.0f / 255.0f);
  float* shared = CColor(255, 0, 0, 255).ToFloat4();
  EXPECT_EQ(shared, CColor(0, 0, 0, 0).ToFloat4());  // one shared array
  // The second ToFloat4 call has overwritten the first one's red, so a caller must copy the values
  // before anyone calls it again.
  EXPECT_EQ(shared[0], 0.0f);
}

TEST(ColorTest, PredefinedColors) {
  ExpectRgba(CColor::kOrange, {255, 128, 0, 255});
  ExpectRgba(CColor::kLightRed, {255, 127, 127, 255});
  ExpectRgba(CColor::kLightGreen, {127, 255, 127, 255});
  ExpectRgba(CColor::kLightBlue, {127, 127, 255, 255});
  ExpectRgba(CColor::kDarkGray, {64, 64, 64, 255});
}

TEST(ColorTest, Compositing) {
  struct Case {
    Rgba fore, back, want;
  };
  // Alpha is mixed with the same weights as the colours. In the first row the weight is 128 / 255
  // = 0.502: red is 200 * 0.502 + 255 * 0.498 = 227.4, and alpha is 128 * 0.502 + 255 * 0.498 =
  // 191.2, both cut.
  const Case cases[] = {
      {{200, 100, 50, 128}, {255, 255, 255, 255}, {227, 177, 152, 191}},
      {{200, 100, 50, 128}, {0, 0, 0, 255}, {100, 50, 25, 191}},
      {{200, 100, 50, 128}, {0, 0, 0, 0}, {100, 50, 25, 64}},
      {{200, 100, 50, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{200, 100, 50, 255}, {1, 2, 3, 4}, {200, 100, 50, 255}},
  };
  for (const Case& c : cases) {
    CColor color(c.fore.r, c.fore.g, c.fore.b, c.fore.a);
    color.CompositeOver(CColor(c.back.r, c.back.g, c.back.b, c.back.a));
    ExpectRgba(color, c.want);
  }
}

TEST(ColorTest, BlendLerpScaleGrayAndFade) {
  CColor a(255, 0, 0, 255), b(0, 0, 255, 0);
  // The factor is the share of the first colour: red keeps 0.25 * 255 = 63, and blue gets 0.75 *
  // 255 = 191.
  ExpectRgba(CColor::Lerp(a, b, 0.25), {63, 0, 191, 63});
  a.Blend(b, 1.0);
  ExpectRgba(a, {255, 0, 0, 255});

  CColor scaled(200, 100, 50, 77);
  scaled.ScaleRGB(0.5);
  ExpectRgba(scaled, {100, 50, 25, 77});
  scaled.ScaleRGB(10.0);
  // Channels stop at 255 on their own, so a large factor can change the hue: 25 reaches 250 while
  // the other two are capped.
  ExpectRgba(scaled, {255, 255, 250, 77});

  CColor gray(255, 0, 0, 10);
  gray.MakeGray();
  // Red weighs 0.299: 255 * 0.299 = 76.2, cut to 76. The alpha of 10 is replaced by 255.
  ExpectRgba(gray, {76, 76, 76, 255});
  EXPECT_TRUE(gray.IsGray());
  EXPECT_NEAR(CColor(255, 255, 255, 0).Luminance(true), 1.0, 1e-6);
  EXPECT_NEAR(CColor(0, 255, 0, 0).Luminance(false), 0.587, 1e-6);

  CColor red = CColor::kRed;
  red.Fade(0.5);
  ExpectRgba(red, {127, 0, 0, 255});
  CColor unset;
  unset.Fade(0.5);
  // A default-built colour fades as white would and comes out opaque.
  ExpectRgba(unset, {127, 127, 127, 255});
  CColor white = CColor::kWhite;
  white.Fade(0.2);
  ExpectRgba(white, {51, 51, 51, 255});
}

TEST(ColorTest, ModelConversionEdges) {
  double h = 7, l = 7, s = 7;
  EXPECT_TRUE(CColor::kRed.ToHsl(h, l, s));
  EXPECT_NEAR(h, 0.0, 1e-9);
  EXPECT_NEAR(l, 0.5, 1e-9);
  EXPECT_NEAR(s, 1.0, 1e-9);
  EXPECT_TRUE(CColor(128, 128, 128, 255).ToHsl(h, l, s));
  // A grey has no hue, which ToHsl reports as -1 with a saturation of 0.
  EXPECT_EQ(h, -1.0);
  EXPECT_EQ(s, 0.0);
  h = l = s = 7;
  EXPECT_FALSE(CColor().ToHsl(h, l, s));
  EXPECT_FALSE(CColor().ToHsv(h, l, s));
  // The refused conversions left all three values at 7.
  EXPECT_EQ(h + l + s, 21.0);

  CColor at0, at360;
  at0.FromHsl(0, 0.4, 0.8);
  at360.FromHsl(360, 0.4, 0.8);
  EXPECT_EQ(at0, at360);
  CColor nearlyGray;
  // So small a saturation has to count as none: channels of 153.05 and 152.95 would otherwise be
  // cut to 153 and 152, which is no grey.
  nearlyGray.FromHsl(200, 0.6, 0.0005);
  EXPECT_TRUE(nearlyGray.IsGray());

  unsigned char r, g, b;
  CColor::HsvToRgb(359.9995, 1.0, 1.0, r, g, b);  // snaps to 0: sector 0
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // The hue is not wrapped round: 361 gives a grey of the value alone, 0.6 * 255 = 153, and so do
  // a huge hue and NaN.
  CColor::HsvToRgb(361, 1.0, 0.6, r, g, b);  // past the last sector
  EXPECT_EQ(r, 153);
  EXPECT_EQ(g, 153);
  EXPECT_EQ(b, 153);
  CColor::HsvToRgb(1e300, 1.0, 0.6, r, g, b);
  EXPECT_EQ(r, 153);
  CColor::HsvToRgb(std::nan(""), 1.0, 0.6, r, g, b);
  EXPECT_EQ(g, 153);
}

// Compares both colour models with Python's colorsys over a grid of colours.
TEST(ColorTest, ModelConversionsMatchColorsys) {
  std::ostringstream input;
  std::vector<CColor> colors;
  for (int r = 0; r < 256; r += 51)
    for (int g = 5; g < 256; g += 50)
      for (int b = 255; b >= 0; b -= 37) {
        colors.emplace_back(r, g, b, 255);
        input << r << ' ' << g << ' ' << b << '\n';
      }
  // One Python run serves the whole grid. It prints one line per colour in input order, which lets
  // the loop below pair lines with colours. The hues from colorsys run from 0 to 1, hence the
  // factor of 360.
  const auto output = mirova::testing::RunPython(R"(
import colorsys, sys
for line in sys.stdin:
    r, g, b = (int(v) / 255 for v in line.split())
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    hv, sv, vv = colorsys.rgb_to_hsv(r, g, b)
    print(h * 360, l, s, hv * 360, sv, vv)
)", input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (CColor color : colors) {
    double ph, pl, ps, pvh, pvs, pvv;
    ASSERT_TRUE(lines >> ph >> pl >> ps >> pvh >> pvs >> pvv);
    SCOPED_TRACE(::testing::Message() << color.GetRed() << ',' << color.GetGreen() << ',' << color.GetBlue());
    double h, l, s;
    ASSERT_TRUE(color.ToHsl(h, l, s));
    EXPECT_NEAR(l, pl, 1e-6);
    EXPECT_NEAR(s, ps, 1e-6);
    // White is the grid's one grey. There colorsys says hue 0 where ToHsl says -1, so the hues
    // can't be compared.
    if (ps == 0) {
      EXPECT_EQ(h, -1.0);
    } else {
      EXPECT_NEAR(h, ph, 1e-4);
    }
    double vh, vs, vv;
    ASSERT_TRUE(color.ToHsv(vh, vs, vv));
    EXPECT_NEAR(vv, pvv, 1e-6);
    EXPECT_NEAR(vs, pvs, 1e-6);
    if (pvs != 0) {
      EXPECT_NEAR(vh, pvh, 1e-4);
    }

    // Back again: truncation may lose at most one step per channel.
    CColor fromHsl, fromHsv;
    fromHsl.FromHsl(h, l, s);
    fromHsv.FromHsv(vh, vs, vv);
    for (CColor back : {fromHsl, fromHsv}) {
      EXPECT_LE(std::abs(back.GetRed() - color.GetRed()), 1);
      EXPECT_LE(std::abs(back.GetGreen() - color.GetGreen()), 1);
      EXPECT_LE(std::abs(back.GetBlue() - color.GetBlue()), 1);
      EXPECT_EQ(back.GetAlpha(), 255);
    }
  }
}

// Our table against the CSS keywords that Pillow carries.
TEST(ColorTest, NamedColorsMatchCssKeywords) {
  const auto output = mirova::testing::RunPython(R"(
from PIL import ImageColor
for name, value in ImageColor.colormap.items():
    r, g, b = ImageColor.getrgb(value)[:3]
    print(name, r, g, b)
)");
  ASSERT_TRUE(output.has_value());
  std::map<std::string, Rgba> css;
  std::istringstream lines(*output);
  std::string name;
  Rgba v{};
  while (lines >> name >> v.r >> v.g >> v.b) css[name] = v;
  // Guards against output that was cut short or not understood, which would make the lookups below
  // misleading.
  ASSERT_GT(css.size(), 140u);

  ASSERT_EQ(CColor::GetNamedColorCount(), 140);
  std::map<std::string, int> ours;
  for (int i = 0; i < 140; ++i) {
    std::string n = Ascii(CColor::GetNamedColorName(i));
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ours[n] = i;
    auto it = css.find(n);
    ASSERT_NE(it, css.end()) << n;
    CColor exact(it->second.r, it->second.g, it->second.b, 255);
    // The earliest entry at distance 0 is this one, unless a duplicate precedes it.
    const std::string nearest = Ascii(exact.NearestNamedColor());
    // Two names can share one colour, and the search returns the earlier entry: cyan's 0, 255, 255
    // comes back as Aqua.
    if (nearest != Ascii(CColor::GetNamedColorName(i))) {
      EXPECT_TRUE((n == "cyan" && nearest == "Aqua") || (n == "magenta" && nearest == "Fuchsia")) << n;
    }
  }
  // Names equal but for case would have fallen together in the map, so a full count proves them
  // distinct.
  EXPECT_EQ(ours.size(), 140u);
  // Every keyword is present in one spelling of gray/grey (rebeccapurple
  // came later than the keyword set the table follows).
  for (const auto& [cssName, rgb] : css) {
    if (cssName == "rebeccapurple") continue;
    // The keywords hold both spellings while the table may hold one, so darkgrey is also looked up
    // as darkgray.
    std::string alt = cssName;
    auto pos = alt.find("grey");
    if (pos != std::string::npos) alt.replace(pos, 4, "gray");
    else if ((pos = alt.find("gray")) != std::string::npos) alt.replace(pos, 4, "grey");
    EXPECT_TRUE(ours.count(cssName) || ours.count(alt)) << cssName;
  }
  EXPECT_EQ(Ascii(CColor::GetNamedColorName(139)), "YellowGreen");
  EXPECT_EQ(CColor::GetNamedColorName(140), nullptr);
  EXPECT_EQ(CColor::GetNamedColorName(-1), nullptr);
}

TEST(ColorTest, NearestNamedColor) {
  struct Case {
    Rgba color;
    const char* want;
  };
  // Alpha plays no part in the distance, as the 9 and 0 show.
  const Case cases[] = {
      {{0, 255, 255, 9}, "Aqua"},
      {{1, 1, 1, 0}, "Black"},
      {{250, 128, 114, 255}, "Salmon"},
      {{250, 129, 113, 255}, "Salmon"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ascii(CColor(c.color.r, c.color.g, c.color.b, c.color.a).NearestNamedColor()), c.want);
  }
}

TEST(ColorTest, ParsingHexAndNames) {
  struct Case {
    const char16_t* text;
    bool hexOk;
    bool stringOk;
    Rgba want;
  };
  // Three digits are doubled, so f80 is ff 88 00 and Bad is bb aa dd. FromString takes hex as well
  // as names, ignoring a name's case; LightGray fails because only the grey spelling is listed.
  const Case cases[] = {
      {u"#FF8000", true, true, {255, 128, 0, 255}},
      {u"ff8000", true, true, {255, 128, 0, 255}},
      {u"##f80", true, true, {255, 136, 0, 255}},
      {u"#ff800", false, false, {}},
      {u"#gg0000", false, false, {}},
      {u"", false, false, {}},
      {u"#", false, false, {}},
      {u"#ff80001", false, false, {}},
      {u"#\u00e9ab", false, false, {}},  // 3 units, but not 3 bytes of digits
      {u"lightgrey", false, true, {211, 211, 211, 255}},
      {u"LIGHTGREY", false, true, {211, 211, 211, 255}},
      {u"LightGray", false, false, {}},
      {u"bag", false, false, {}},
      {u"Bad", true, true, {187, 170, 221, 255}},
      {u"add", true, true, {170, 221, 221, 255}},
      {u"aqua", false, true, {0, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.text).ToUtf8());
    // A failed parse must leave the output as it was, so both start from a colour that no row
    // expects.
    const CColor sentinel(1, 2, 3, 4);
    CColor hex = sentinel, named = sentinel;
    EXPECT_EQ(CColor::ParseHex(mirova_ustring(c.text), hex), c.hexOk);
    EXPECT_EQ(CColor::FromString(c.text, named), c.stringOk);
    if (c.hexOk) {
      ExpectRgba(hex, c.want);
    } else {
      EXPECT_EQ(hex, sentinel);
    }
    if (c.stringOk) {
      ExpectRgba(named, c.want);
    } else {
      EXPECT_EQ(named, sentinel);
    }
  }
  CColor untouched = CColor::kRed;
  EXPECT_FALSE(CColor::FromString(nullptr, untouched));
}

TEST(ColorTest, AccentColors) {
  // The brightness is 0.7 while the accents hold their built-in colours and 1.0 once one is
  // replaced, so a chosen colour is shown undimmed.
  EXPECT_EQ(CColor::GetAccentBrightness(), 0.7);
  ExpectRgba(CColor::GetAccentRed(0.7), {178, 0, 0, 255});
  EXPECT_EQ(CColor::GetAccentCyan(1.0), CColor::kCyan);

  const CColor chosen(10, 20, 30, 40);
  CColor::SetAccentRed(chosen);
  EXPECT_EQ(CColor::GetAccentBrightness(), 1.0);
  EXPECT_EQ(CColor::GetAccentRed(1.0), chosen);
  // Restoring the accents matters beyond this test, as they outlive it.
  CColor::SetAccentRed(CColor::kRed);
  CColor::SetAccentMagenta(CColor(255, 0, 255, 254));  // alpha counts too
  EXPECT_EQ(CColor::GetAccentBrightness(), 1.0);
  CColor::SetAccentMagenta(CColor::kMagenta);
  EXPECT_EQ(CColor::GetAccentBrightness(), 0.7);
}

}  // namespace
}  // namespace mirova::utils

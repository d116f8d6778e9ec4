// Dash patterns from definition texts and from bits, and what makes two equal.
#include "model/styles/line_stipple.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mirova::gl::LineStipplePattern;
using mirova::utils::mirova_ustring;

// The steps of a pattern as '1' (drawn) and '0'.
std::string Steps(const CLineStipple& stipple) {
  // An empty pattern gives an empty string here, which the table below uses to mark texts that
  // must not parse.
  const LineStipplePattern pattern = stipple.GetPatternKey();
  std::string steps;
  for (size_t i = 0; i < pattern.GetCount(); ++i) steps += pattern.GetBit(i) == 1 ? '1' : '0';
  return steps;
}

TEST(LineStippleTest, DefinitionTextsParseIntoLengthsArrayTextAndSteps) {
  struct Case {
    const char16_t* text;
    std::vector<float> lengths;
    const char* arrayText;
    std::string steps;
  };
  // The sign of a length picks drawn or undrawn steps and its size says how many. A zero still
  // takes one drawn step, so "3, -2, 0" becomes 111, 00, 1.
  const std::string dash12gap6 = std::string(12, '1') + std::string(6, '0');
  const Case cases[] = {
      {u"12.0, -6.0", {12, -6}, "[ 12 6 ] 0", dash12gap6},
      {u"12,,-6", {12, -6}, "[ 12 6 ] 0", dash12gap6},
      {u"[x],12,-6", {12, -6}, "[ 12 6 ] 0", dash12gap6},
      {u"A,12,-6", {12, -6}, "[ 12 6 ] 0", dash12gap6},
      {u"3, -2, 0", {3, -2, 0}, "[ 3 2 0 ] 0", "111001"},
      // A single number, whatever its value, is one drawn step and a dot.
      {u"5", {1, 0}, "[ 1 0 ] 0", "11"},
      {u"-4", {1, 0}, "[ 1 0 ] 0", "11"},
      // What does not parse, or draws nothing, leaves an empty stipple.
      {u"12, x", {}, "", ""},
      {u" ,3", {}, "", ""},
      {u"B,1", {}, "", ""},
      {u"-4, -2", {}, "", ""},
      {u"0.5, -0.5", {}, "", ""},
      {u"", {}, "", ""},
  };
  for (const Case& c : cases) {
    const mirova_ustring text(c.text);
    SCOPED_TRACE(text.ToUtf8());
    const CLineStipple stipple(text);
    // The lengths keep their signs, while the array text holds only their sizes.
    EXPECT_EQ(stipple.GetDashLengths(), c.lengths);
    EXPECT_EQ(stipple.GetDashArrayText().ToUtf8(), c.arrayText);
    EXPECT_EQ(Steps(stipple), c.steps);
    // A row with no steps stands for a rejected text, and a rejected text must not be kept as the
    // source text either.
    const bool parsed = !c.steps.empty();
    EXPECT_EQ(stipple.GetSourceText().ToUtf8(), parsed ? text.ToUtf8() : "");
    EXPECT_EQ(stipple.HasDefinition(), parsed);
    // An empty pattern is a pattern: only the default counts as none.
    EXPECT_TRUE(stipple.HasPattern());
  }
}

TEST(LineStippleTest, SpacingMakesStipplesDifferWithEqualPatterns) {
  const CLineStipple spaced(mirova_ustring(u"12.0, -6.0"));
  const CLineStipple tight(mirova_ustring(u"12.0,-6.0"));
  EXPECT_EQ(spaced.GetPatternKey(), tight.GetPatternKey());
  EXPECT_EQ(spaced.GetDashLengths(), tight.GetDashLengths());
  // Equality takes in the source text, so one space after the comma is enough to make these two
  // differ. Code that only cares about what is drawn has to compare pattern keys.
  EXPECT_FALSE(spaced == tight);
  EXPECT_TRUE(spaced != tight);

  // Copying and assigning must both carry the source text along, or these comparisons would fail
  // even with the same steps.
  CLineStipple copy(tight);
  EXPECT_TRUE(copy == tight);
  copy = spaced;
  EXPECT_TRUE(copy == spaced);
  // Letter case counts in the source text.
  const CLineStipple lower(mirova_ustring(u"1e1,-6"));
  // Both spellings of the exponent parse to 10, so only the stored text tells the two apart.
  const CLineStipple upper(mirova_ustring(u"1E1,-6"));
  EXPECT_EQ(lower.GetDashLengths(), (std::vector<float>{10, -6}));
  EXPECT_EQ(lower.GetPatternKey(), upper.GetPatternKey());
  EXPECT_FALSE(lower == upper);
}

TEST(LineStippleTest, BitsGiveTheirRunsAsText) {
  struct Case {
    uint16_t bits16;
    const char* text;
    std::vector<float> lengths;
    const char* arrayText;
  };
  // Runs are read from the lowest bit up, with set bits drawn. 0x00FF therefore starts with 8
  // drawn steps, and 0x1C47 splits from the low end into 111, 000, 1, 000, 111, 000.
  const Case cases[] = {
      {0x00FF, "8.0,-8.0", {8, -8}, "[ 8 8 ] 0"},
      {0xF0F0, "-4.0,4.0,-4.0,4.0", {-4, 4, -4, 4}, "[ 4 4 4 4 ] 0"},
      {0x1C47, "3.0,-3.0,1.0,-3.0,3.0,-3.0", {3, -3, 1, -3, 3, -3}, "[ 3 3 1 3 3 3 ] 0"},
      // One run reads back as a dot.
      {0xFFFF, "16.0", {1, 0}, "[ 1 0 ] 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CLineStipple stipple(c.bits16);
    EXPECT_EQ(stipple.GetPatternKey(), LineStipplePattern(c.bits16));
    EXPECT_EQ(stipple.GetSourceText().ToUtf8(), c.text);
    EXPECT_EQ(stipple.GetDashLengths(), c.lengths);
    EXPECT_EQ(stipple.GetDashArrayText().ToUtf8(), c.arrayText);
    // Building from the 16-bit value or from a pattern made of it must give the same source text,
    // since equality depends on it.
    EXPECT_TRUE(stipple == CLineStipple(LineStipplePattern(c.bits16)));
  }

  // Longer patterns keep their bytes.
  LineStipplePattern long24;
  // Within each byte the low bit comes first too: 4 drawn steps, then 4 + 8 + 4 = 16 undrawn
  // across the byte borders, then 4 drawn.
  const uint8_t bytes[] = {0x0F, 0x00, 0xF0};
  long24.SetBits(bytes, 24);
  const CLineStipple fromBytes(long24);
  EXPECT_EQ(fromBytes.GetPatternKey(), long24);
  EXPECT_EQ(fromBytes.GetSourceText().ToUtf8(), "4.0,-16.0,4.0");
}

TEST(LineStippleTest, DefaultAndZeroAreDifferentNothings) {
  const CLineStipple defaulted;
  EXPECT_EQ(defaulted.GetPatternKey(), CLineStipple::DefaultPattern());
  EXPECT_EQ(defaulted.GetPatternKey().GetCount(), 16u);
  EXPECT_FALSE(defaulted.HasPattern());
  EXPECT_FALSE(defaulted.HasDefinition());
  EXPECT_TRUE(defaulted.GetDashLengths().empty());
  EXPECT_TRUE(defaulted.GetDashArrayText().empty());

  // 0 as a value is no steps at all.
  const CLineStipple zero(uint16_t{0});
  // The constructor turns 0 into a pattern of length zero, not into 16 undrawn steps. That differs
  // from the default pattern, so HasPattern is true.
  EXPECT_EQ(zero.GetPatternKey().GetCount(), 0u);
  EXPECT_TRUE(zero.HasPattern());
  EXPECT_FALSE(zero.HasDefinition());
  EXPECT_TRUE(zero.GetSourceText().empty() && zero.GetDashArrayText().empty() && zero.GetDashLengths().empty());
  EXPECT_FALSE(zero == defaulted);

  CLineStipple stipple(uint16_t{0x3333});
  // Unlike the constructor, the setter ignores 0 and leaves the earlier pattern in place.
  stipple.SetPattern16(0);
  EXPECT_TRUE(stipple == CLineStipple(uint16_t{0x3333}));
  stipple.SetPattern16(0x00FF);
  EXPECT_EQ(stipple.GetSourceText().ToUtf8(), "8.0,-8.0");

  // The default pattern set explicitly gets its definition.
  stipple.SetPattern(CLineStipple::DefaultPattern());
  // The default pattern is one run of 16 undrawn steps, hence "-16.0". As a single number, that
  // text reads back as the dot lengths 1 and 0.
  EXPECT_EQ(stipple.GetSourceText().ToUtf8(), "-16.0");
  EXPECT_EQ(stipple.GetDashLengths(), (std::vector<float>{1, 0}));
  EXPECT_EQ(stipple.GetDashArrayText().ToUtf8(), "[ 1 0 ] 0");
  // HasPattern and HasDefinition are independent: the key still equals the default, yet a
  // definition text now exists.
  EXPECT_FALSE(stipple.HasPattern());
  EXPECT_TRUE(stipple.HasDefinition());
}

}  // namespace

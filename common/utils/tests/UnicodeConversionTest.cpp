/*
 * Runs tables of UTF-8, UTF-16 and UTF-32 text through the converters, the length functions and
 * mirova_ustring, and compares the results with ICU or with hand-written values. Two table
 * builders multiply their cases with padding, so that the same sequence is met at different
 * offsets. The converters take the source and target pointers by reference and leave them where
 * they stopped, so the tests read progress from the pointers. A length function answers with a
 * count, or with the negated result code when it refuses the text.
 */
#include "common/utils/unicode_conversion.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {
namespace {

// ICU is the independent counterpart: what it accepts we must convert the same
// way; what it refuses we refuse too, except encoded surrogates, which the
// lenient mode carries through as lone units.
std::u16string IcuFromUtf8(const std::string& bytes, UErrorCode& status) {
  status = U_ZERO_ERROR;
  int32_t length = 0;
  // The first call has no buffer and only measures: ICU sets length and, for text that is not
  // empty, reports U_BUFFER_OVERFLOW_ERROR. That code counts as a failure but is the expected
  // answer here, so only other failures end the function, with status left for the caller to test.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  status = U_ZERO_ERROR;
  std::u16string units(static_cast<size_t>(length), u'\0');
  u_strFromUTF8(units.data(), length + 1, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return units;
}

// ICU's conversion with a substitute for every ill-formed sequence; the part
// before the first substitute is the well-formed prefix.
std::u16string IcuWellFormedPrefix(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::vector<UChar> units(bytes.size() * 2 + 2);
  int32_t length = 0;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  std::u16string all(units.data(), static_cast<size_t>(length));
  // Without a substitute, find returns npos and the whole text is the prefix. A real U+FFFD in the
  // input would end the prefix too early, so a refused case must not contain one before its bad
  // sequence.
  return all.substr(0, all.find(u'\xFFFD'));
}

std::string IcuToUtf8(const std::u16string& units, UErrorCode& status) {
  status = U_ZERO_ERROR;
  // Three bytes per unit is the upper limit: a BMP unit takes at most three, and a surrogate pair
  // takes four for its two units.
  std::string bytes(units.size() * 3 + 1, '\0');
  int32_t length = 0;
  u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &length, units.data(),
              static_cast<int32_t>(units.size()), &status);
  bytes.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return bytes;
}

// What the converters are expected to make of a case. kTruncated compares the length announced by
// the lead byte with the bytes left, and wins over legality: FF followed by one byte is
// kTruncated, FF followed by six is kIllegal. A truncated case must therefore stay at the end of
// its text.
enum class Kind { kWellFormed, kIllegal, kTruncated, kSurrogate };

struct Utf8Case {
  const char* name;
  std::string bytes;
  Kind kind;
  std::u16string lenient;  // for encoded surrogates: the units the lenient mode gives
};

// The zero inside a string needs an explicit length, and some literals are split because a hex
// escape would swallow a following hex digit. Only the surrogate rows fill in the units: ED A0 BD
// gives 0xD000 + (0x20 << 6) + 0x3D = 0xD83D, and ED B8 80 gives 0xDE00, so the encoded pair
// becomes two units.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", Kind::kWellFormed, {}},
    {"ascii", "Plain text, 0-9 {}", Kind::kWellFormed, {}},
    {"long ascii", std::string(70, 'x') + "y", Kind::kWellFormed, {}},
    {"latin", "caf\xC3\xA9 \xC3\x9F", Kind::kWellFormed, {}},
    {"two-byte bounds", "\xC2\x80\xDF\xBF", Kind::kWellFormed, {}},
    {"cjk", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", Kind::kWellFormed, {}},
    {"three-byte bounds", "\xE0\xA0\x80\xEF\xBF\xBF\xEE\x80\x80", Kind::kWellFormed, {}},
    {"emoji", "a\xF0\x9F\x98\x80z", Kind::kWellFormed, {}},
    {"last code point", "\xF4\x8F\xBF\xBF", Kind::kWellFormed, {}},
    {"first supplementary", "\xF0\x90\x80\x80", Kind::kWellFormed, {}},
    {"embedded zero", std::string("a\0b", 3), Kind::kWellFormed, {}},
    {"mixed after ascii run", "0123456789abcdefghij\xE4\xB8\xAD" "0123456789abcdef\xF0\x9F\x98\x80", Kind::kWellFormed, {}},
    {"overlong slash", "\xC0\xAF", Kind::kIllegal, {}},
    {"overlong C1", "ab\xC1\xBF", Kind::kIllegal, {}},
    {"overlong three-byte", "\xE0\x80\xAF", Kind::kIllegal, {}},
    {"overlong four-byte", "\xF0\x80\x80\xAF", Kind::kIllegal, {}},
    {"lead F5", "\xF5\x80\x80\x80", Kind::kIllegal, {}},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", Kind::kIllegal, {}},
    {"five-byte form", "\xF8\x88\x80\x80\x80", Kind::kIllegal, {}},
    {"stray continuation", "abc\x80", Kind::kIllegal, {}},
    {"byte FF", "a\xFF" "bcdefg", Kind::kIllegal, {}},
    {"byte FF near the end", "a\xFF" "b", Kind::kTruncated, {}},
    {"missing continuation", "\xC3(x", Kind::kIllegal, {}},
    {"bad second continuation", "\xE4\xB8(", Kind::kIllegal, {}},
    {"illegal after long ascii", std::string(40, 'a') + "\xC0\x80" + std::string(40, 'b'), Kind::kIllegal, {}},
    {"ends after two-byte lead", "abc\xC3", Kind::kTruncated, {}},
    {"ends inside three bytes", "x\xE4\xB8", Kind::kTruncated, {}},
    {"ends inside four bytes", "\xF0\x9F\x98", Kind::kTruncated, {}},
    {"six-byte lead at end", "ab\xFC\x80", Kind::kTruncated, {}},
    {"illegal lead, too short", "\xF8\x80", Kind::kTruncated, {}},
    {"high surrogate", "\xED\xA0\x80", Kind::kSurrogate, {0xD800}},
    {"low surrogate", "a\xED\xBF\xBF", Kind::kSurrogate, {u'a', 0xDFFF}},
    {"encoded pair", "\xED\xA0\xBD\xED\xB8\x80", Kind::kSurrogate, {0xD83D, 0xDE00}},
};

// Runs one conversion on a whole string and turns the moved pointers into results: out is cut to
// the units written and consumed is the number of bytes read, also when the conversion stops
// early.
ConversionResult Convert(const std::string& bytes, ConversionMode mode, std::u16string& out, size_t& consumed) {
  // UTF-8 never yields more units than it has bytes, so the target cannot run full and
  // kTargetExhausted stays out of these results.
  out.assign(bytes.size() + 2, u'\0');
  const char* source = bytes.data();
  char16_t* target = out.data();
  const ConversionResult result = ConvertUtf8ToUtf16(source, bytes.data() + bytes.size(), target,
                                                     out.data() + out.size(), mode);
  out.resize(static_cast<size_t>(target - out.data()));
  consumed = static_cast<size_t>(source - bytes.data());
  return result;
}

// Each case also runs inside longer text, at several offsets, so that the
// block-wise paths for long input meet it too. Around 4 KiB long texts are
// converted slice by slice: there the padding is ASCII or CJK, so that a
// slice ends inside the case or inside a three-byte sequence before it.
std::vector<Utf8Case> WithPaddedVariants() {
  struct Padding {
    size_t count;
    std::string bytes;
    char16_t unit;
  };
  std::vector<Padding> paddings;
  for (size_t count : {5u, 13u, 16u, 30u}) paddings.push_back({count, "p", u'p'});
  // A four-byte sequence at the start of a case ends exactly at byte 4096 with 4092 in front, is
  // cut by it with 4093 to 4095, and lies behind it from 4096 on.
  for (size_t count = 4090; count <= 4097; ++count) paddings.push_back({count, "p", u'p'});
  // These give 4092, 4095 and 4098 bytes. In the last one the final padding character occupies
  // bytes 4095 to 4097 and so crosses the 4 KiB mark itself.
  for (size_t count : {1364u, 1365u, 1366u}) paddings.push_back({count, "\xE4\xB8\xAD", u'\u4E2D'});
  std::vector<Utf8Case> all;
  for (const Utf8Case& c : kUtf8Cases) {
    all.push_back(c);
    for (const Padding& before : paddings) {
      Utf8Case padded = c;
      padded.bytes.clear();
      for (size_t i = 0; i < before.count; ++i) padded.bytes += before.bytes;
      padded.bytes += c.bytes;
      // More bytes behind a truncated sequence would fill the missing places and turn the case
      // into an illegal one, so only the other kinds get a tail.
      if (c.kind != Kind::kTruncated) padded.bytes += std::string(20, 'q');
      // The other kinds take their expected units from ICU at run time, but ICU refuses encoded
      // surrogates, so the padding has to be added to the hand-written units here. One padding
      // entry is one unit, whether it has one byte or three.
      if (c.kind == Kind::kSurrogate) {
        padded.lenient = std::u16string(before.count, before.unit) + c.lenient + std::u16string(20, u'q');
      }
      all.push_back(padded);
    }
  }
  return all;
}

TEST(UnicodeConversionTest, Utf8ToUtf16AgreesWithIcu) {
  for (const Utf8Case& c : WithPaddedVariants()) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.bytes.size()) + " bytes");
    UErrorCode status;
    const std::u16string icu = IcuFromUtf8(c.bytes, status);
    const mirova_ustring ours(c.bytes.data(), c.bytes.size());
    // A string that held other text, with room for part of this one, ends up the same.
    mirova_ustring reused(std::string(c.bytes.size() / 2 + 1, 'r'));
    reused.AssignUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(static_cast<const std::u16string&>(reused), static_cast<const std::u16string&>(ours));
    const char* begin = c.bytes.data();
    const char* end = begin + c.bytes.size();
    std::u16string strictOut, lenientOut;
    size_t strictUsed = 0, lenientUsed = 0;
    const ConversionResult strict = Convert(c.bytes, kStrictConversion, strictOut, strictUsed);
    const ConversionResult lenient = Convert(c.bytes, kLenientConversion, lenientOut, lenientUsed);
    switch (c.kind) {
      case Kind::kWellFormed:
        // If ICU refused a row marked well-formed, icu would be no valid yardstick for the
        // comparisons below, so the test stops here.
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(static_cast<const std::u16string&>(ours), icu);
        EXPECT_EQ(strict, kConversionOk);
        EXPECT_EQ(strictOut, icu);
        EXPECT_EQ(lenientOut, icu);
        EXPECT_EQ(Utf8ToUtf16Length(begin, end, kStrictConversion), static_cast<int32_t>(icu.size()));
        EXPECT_EQ(Utf8ToUtf16Length(begin, end, kLenientConversion), static_cast<int32_t>(icu.size()));
        EXPECT_EQ(ours.ToUtf8(), c.bytes);
        EXPECT_EQ(IcuToUtf8(ours, status), c.bytes);
        break;
      case Kind::kIllegal:
      case Kind::kTruncated: {
        EXPECT_TRUE(U_FAILURE(status));
        EXPECT_TRUE(ours.empty()) << "never a partial conversion";
        const ConversionResult expected = c.kind == Kind::kIllegal ? kSourceIllegal : kSourceExhausted;
        EXPECT_EQ(strict, expected);
        EXPECT_EQ(lenient, expected);
        EXPECT_EQ(Utf8ToUtf16Length(begin, end, kStrictConversion), -static_cast<int32_t>(expected));
        EXPECT_EQ(Utf8ToUtf16Length(begin, end, kLenientConversion), -static_cast<int32_t>(expected));
        // The converter stops at the start of the offending sequence, after
        // writing exactly the well-formed prefix.
        EXPECT_EQ(lenientOut, IcuWellFormedPrefix(c.bytes));
        EXPECT_EQ(strictOut, lenientOut);
        // The prefix is well-formed, so encoding it again gives the number of bytes it came from.
        // For "ab" followed by C1 BF that is 2: the source pointer stays on C1 and not after it.
        EXPECT_EQ(lenientUsed, mirova_ustring(lenientOut).ToUtf8().size());
        break;
      }
      case Kind::kSurrogate:
        EXPECT_TRUE(U_FAILURE(status));
        // The string class takes the lenient way: encoded surrogates are kept as units instead of
        // emptying the string.
        EXPECT_EQ(static_cast<const std::u16string&>(ours), c.lenient);
        EXPECT_EQ(lenient, kConversionOk);
        EXPECT_EQ(lenientOut, c.lenient);
        EXPECT_EQ(strict, kSourceIllegal);
        EXPECT_EQ(Utf8ToUtf16Length(begin, end, kStrictConversion), -kSourceIllegal);
        EXPECT_EQ(Utf8ToUtf16Length(begin, end, kLenientConversion), static_cast<int32_t>(c.lenient.size()));
        break;
    }
  }
}

TEST(UnicodeConversionTest, LongMixedTextAndRandomDamageAgreeWithIcu) {
  // Valid text from a spread of code points, then copies with a few bytes
  // changed: whatever ICU accepts must convert the same, and what it refuses
  // (encoded surrogates aside) must give the empty string.
  std::mt19937 random(12345);
  // The values sit on the edges of the encoded lengths: U+07FF is the last two-byte and U+0800 the
  // first three-byte code point, U+10000 the first four-byte one, and U+D7FF and U+E000 enclose
  // the surrogates. None is a surrogate, so strict conversion must accept any mix.
  const char32_t points[] = {U'a', U' ', U'\u00E9', U'\u07FF', U'\u0800', U'\u0915', U'\u4E2D', U'\uD7FF',
                             U'\uE000', U'\uFFFD', U'\U00010000', U'\U0001F600', U'\U0010FFFF'};
  for (int round = 0; round < 200; ++round) {
    std::u32string values;
    const size_t length = random() % 80;
    for (size_t i = 0; i < length; ++i) values += points[random() % std::size(points)];
    std::string bytes(values.size() * 4, '\0');
    const char32_t* source = values.data();
    char* target = bytes.data();
    ASSERT_EQ(ConvertUtf32ToUtf8(source, values.data() + values.size(), target, bytes.data() + bytes.size(),
                                 kStrictConversion),
              kConversionOk);
    bytes.resize(static_cast<size_t>(target - bytes.data()));
    // Pass 0 leaves the text as it is; the others overwrite one to three randomly chosen places,
    // possibly the same one twice.
    for (int damage = 0; damage < 4; ++damage) {
      std::string text = bytes;
      // An empty text is skipped because its size would be the divisor. The fixed seed makes a run
      // repeatable, so adding or removing a draw changes the texts that come after it.
      for (int k = 0; k < damage && !text.empty(); ++k) text[random() % text.size()] = static_cast<char>(random());
      SCOPED_TRACE(::testing::PrintToString(text));
      UErrorCode status;
      const std::u16string icu = IcuFromUtf8(text, status);
      const mirova_ustring ours(text.data(), text.size());
      const int32_t measure = Utf8ToUtf16Length(text.data(), text.data() + text.size(), kLenientConversion);
      // Refused text that holds a byte ED is not judged: ED leads U+D000 to U+DFFF, so it may be
      // an encoded surrogate, which lenient mode keeps. This also lets go of damaged text with an
      // intact U+D7FF, encoded as ED 9F BF.
      if (U_SUCCESS(status)) {
        EXPECT_EQ(static_cast<const std::u16string&>(ours), icu);
        EXPECT_EQ(measure, static_cast<int32_t>(icu.size()));
        EXPECT_EQ(ours.ToUtf8(), text);
      } else if (text.find('\xED') == std::string::npos) {
        EXPECT_TRUE(ours.empty());
        EXPECT_LT(measure, 0);
      }
    }
  }
}

TEST(UnicodeConversionTest, ASequenceCutShortByALeadIsRefusedAtEveryPlaceInALongText) {
  // Long texts are measured sixteen bytes at a time before they are decoded;
  // a sequence cut short by the lead byte of the next one must be refused
  // wherever it falls against those blocks, or the decoder, which refuses
  // it, would be asked for more than it can give.
  struct Case {
    const char* name;
    std::string bytes;
  };
  // In each row a second lead stands where a continuation byte is due: C6 wants one and meets CB,
  // E4 B8 wants a third byte and meets E4. Counting lead bytes alone would give two units for C6
  // CB A9, while a decoder stops at C6.
  const Case cases[] = {
      {"two-byte lead before a two-byte sequence", "\xC6\xCB\xA9"},
      {"three-byte lead before a two-byte sequence", "\xE4\xC3\xA9"},
      {"three-byte lead and one before a three-byte sequence", "\xE4\xB8\xE4\xB8\xAD"},
      {"four-byte lead before a four-byte sequence", "\xF0\x9F\xF0\x9F\x98\x80"},
      {"two-byte lead before a four-byte sequence", "\xC3\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    // Forty-eight offsets start the sequence at every position of three successive sixteen-byte
    // blocks, so it also falls across their edges.
    for (size_t at = 0; at < 48; ++at) {
      const std::string text = std::string(at, 'a') + c.bytes + std::string(600, 'b');
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
      UErrorCode status;
      IcuFromUtf8(text, status);
      ASSERT_TRUE(U_FAILURE(status));
      EXPECT_LT(Utf8ToUtf16Length(text.data(), text.data() + text.size(), kLenientConversion), 0);
      EXPECT_TRUE(mirova_ustring(text.data(), text.size()).empty());
    }
  }
}

// A UTF-16 input with its expected results. Well-formed rows leave lenient empty, because ICU
// supplies their bytes; the other rows need it, as ICU refuses lone surrogates.
struct Utf16Case {
  const char* name;
  std::u16string units;
  bool wellFormed;
  std::string lenient;      // expected lenient bytes when not well formed
  ConversionResult strict;  // expected strict result
};

// A lone surrogate becomes three bytes, so the reversed pair takes six where a proper pair takes
// four. A high surrogate as the very last unit is reported as kConversionOk in strict mode too,
// while one followed by a letter is kSourceIllegal.
const Utf16Case kUtf16Cases[] = {
    {"ascii", u"hello, world; a longer run of text", true, {}, kConversionOk},
    {"bmp", u"\u00E9\u4E2D\uFFFF\u0800\u07FF", true, {}, kConversionOk},
    {"pair", u"x\U0001F600y\U0010FFFF", true, {}, kConversionOk},
    {"lone high at end", {u'a', 0xD800}, false, "a\xED\xA0\x80", kConversionOk},
    {"high then letter", {0xD83D, u'b'}, false, "\xED\xA0\xBD" "b", kSourceIllegal},
    {"lone low", {u'a', 0xDC00, u'b'}, false, "a\xED\xB0\x80" "b", kSourceIllegal},
    {"reversed pair", {0xDE00, 0xD83D}, false, "\xED\xB8\x80\xED\xA0\xBD", kSourceIllegal},
};

// Each case also runs after CJK text, placed so that it meets the ends of
// the blocks that long text is measured in (16 units, and multiples of it).
std::vector<Utf16Case> WithPaddedVariants16() {
  std::vector<Utf16Case> all;
  for (const Utf16Case& c : kUtf16Cases) {
    // With 30 units in front, the x of the pair row is unit 30 and the surrogates are units 31 and
    // 32, on both sides of a block edge; 62 does the same at 64.
    for (size_t before : {0u, 30u, 31u, 32u, 33u, 62u, 63u}) {
      Utf16Case padded = c;
      padded.units = std::u16string(before, u'\u4E2D') + c.units;
      padded.lenient.clear();
      for (size_t i = 0; i < before; ++i) padded.lenient += "\xE4\xB8\xAD";
      padded.lenient += c.lenient;
      all.push_back(padded);
    }
  }
  return all;
}

TEST(UnicodeConversionTest, Utf16ToUtf8AgreesWithIcuAndKeepsLoneSurrogates) {
  for (const Utf16Case& c : WithPaddedVariants16()) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.units.size()) + " units");
    const char16_t* begin = c.units.data();
    const char16_t* end = begin + c.units.size();
    UErrorCode status;
    const std::string icu = IcuToUtf8(c.units, status);
    const std::string expected = c.wellFormed ? icu : c.lenient;
    if (c.wellFormed) {
      ASSERT_TRUE(U_SUCCESS(status));
    }
    const mirova_ustring text(c.units);
    EXPECT_EQ(text.ToUtf8(), expected);
    EXPECT_EQ(text.Utf8Length(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Utf16ToUtf8Length(begin, end, kLenientConversion), static_cast<int32_t>(expected.size()));
    // Lenient conversion round-trips every unit sequence.
    EXPECT_EQ(static_cast<const std::u16string&>(mirova_ustring(text.ToUtf8())), c.units);

    // Four bytes per unit is more than the three a unit can need, so a strict conversion stops for
    // its input and not for lack of room.
    std::string out(c.units.size() * 4, '\0');
    const char16_t* source = begin;
    char* target = out.data();
    EXPECT_EQ(ConvertUtf16ToUtf8(source, end, target, out.data() + out.size(), kStrictConversion), c.strict);
    EXPECT_EQ(Utf16ToUtf8Length(begin, end, kStrictConversion),
              c.strict == kConversionOk ? static_cast<int32_t>(expected.size()) : -kSourceIllegal);
  }
}

// A converter writes a whole code point or nothing of it. When the target is too small, both
// pointers stay at the edge between two code points, so a caller can go on from there with a new
// buffer. Here a and b fill two of three slots, and source stops at byte 2.
TEST(UnicodeConversionTest, FullOutputStopsAtTheSequenceThatDoesNotFit) {
  // A supplementary code point needs two units; one free slot is not enough.
  const std::string bytes = "ab\xF0\x9F\x98\x80";
  char16_t out[3] = {};
  const char* source = bytes.data();
  char16_t* target = out;
  EXPECT_EQ(ConvertUtf8ToUtf16(source, bytes.data() + bytes.size(), target, out + 3, kLenientConversion),
            kTargetExhausted);
  EXPECT_EQ(source, bytes.data() + 2);
  EXPECT_EQ(target, out + 2);

  // The same in the other direction: three bytes free, four needed.
  const std::u16string units = u"a\U0001F600";
  char bytesOut[4] = {};
  const char16_t* unitSource = units.data();
  char* byteTarget = bytesOut;
  EXPECT_EQ(ConvertUtf16ToUtf8(unitSource, units.data() + units.size(), byteTarget, bytesOut + 4,
                               kLenientConversion),
            kTargetExhausted);
  EXPECT_EQ(unitSource, units.data() + 1);
  EXPECT_EQ(byteTarget, bytesOut + 1);
}

TEST(UnicodeConversionTest, Utf32Conversions) {
  struct Case {
    const char* name;
    std::u32string values;
    ConversionMode mode;
    std::u16string units;
    ConversionResult result;
    int32_t length;
  };
  // A surrogate ends a strict conversion on the spot, so the b after it is not written. A value
  // above U+10FFFF does not: lenient mode writes U+FFFD for it, while strict mode leaves it out,
  // goes on to b and still returns kSourceIllegal.
  const Case cases[] = {
      {"plain", U"a\u00E9\U0001F600", kStrictConversion, u"a\u00E9\U0001F600", kConversionOk, 4},
      {"surrogate strict", {u'a', 0xD800, u'b'}, kStrictConversion, u"a", kSourceIllegal, -3},
      {"surrogate lenient", {u'a', 0xD800}, kLenientConversion, {u'a', 0xD800}, kConversionOk, 2},
      {"too large lenient", {0x110000, u'b'}, kLenientConversion, u"\uFFFDb", kConversionOk, 2},
      {"too large strict skips", {0x110000, u'b'}, kStrictConversion, u"b", kSourceIllegal, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string out(8, u'\0');
    const char32_t* source = c.values.data();
    char16_t* target = out.data();
    EXPECT_EQ(ConvertUtf32ToUtf16(source, c.values.data() + c.values.size(), target, out.data() + out.size(), c.mode),
              c.result);
    out.resize(static_cast<size_t>(target - out.data()));
    EXPECT_EQ(out, c.units);
    EXPECT_EQ(Utf32ToUtf16Length(c.values.data(), c.values.data() + c.values.size(), c.mode), c.length);
  }

  // UTF-8 to UTF-32 keeps encoded surrogates; UTF-32 to UTF-8 and UTF-16 to
  // UTF-32 refuse them in strict mode.
  const std::string bytes = "a\xED\xA0\x80\xF0\x9F\x98\x80";
  char32_t values[4] = {};
  const char* byteSource = bytes.data();
  char32_t* valueTarget = values;
  // This conversion takes no mode. valueTarget ends up behind the third value and serves as the
  // source end for the calls below.
  EXPECT_EQ(ConvertUtf8ToUtf32(byteSource, bytes.data() + bytes.size(), valueTarget, values + 4), kConversionOk);
  EXPECT_EQ(std::u32string(values, valueTarget), (std::u32string{u'a', 0xD800, 0x1F600}));

  char encoded[16] = {};
  const char32_t* valueSource = values;
  char* byteTarget = encoded;
  EXPECT_EQ(ConvertUtf32ToUtf8(valueSource, valueTarget, byteTarget, encoded + 16, kStrictConversion), kSourceIllegal);
  EXPECT_EQ(valueSource, values + 1);
  // Rewinding both pointers makes the lenient call convert the whole sequence by itself; going on
  // from the old ones would leave the a to the strict call.
  valueSource = values;
  byteTarget = encoded;
  EXPECT_EQ(ConvertUtf32ToUtf8(valueSource, valueTarget, byteTarget, encoded + 16, kLenientConversion), kConversionOk);
  EXPECT_EQ(std::string(encoded, byteTarget), bytes);

  // The first two units form a pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The third is a low
  // surrogate with no high one before it, so the source stops at unit 2.
  const std::u16string units = {0xD83D, 0xDE00, 0xDC00};
  const char16_t* unitSource = units.data();
  valueTarget = values;
  EXPECT_EQ(ConvertUtf16ToUtf32(unitSource, units.data() + 3, valueTarget, values + 4, kStrictConversion),
            kSourceIllegal);
  EXPECT_EQ(std::u32string(values, valueTarget), std::u32string(U"\U0001F600"));
  EXPECT_EQ(unitSource, units.data() + 2);
}

TEST(UnicodeConversionTest, LegalityTests) {
  struct Case {
    std::string bytes;
    bool legal;
  };
  // Encoded surrogates count as legal here; refusing them is left to strict conversion. Among the
  // refused rows are overlong forms: C1 BF would be U+007F, E0 9F BF U+07FF and F0 8F BF BF
  // U+FFFF, which have shorter encodings. F4 90 80 80 would be U+110000, one past the last code
  // point.
  const Case cases[] = {
      {"A", true},        {"\xC3\xA9", true},  {"\xED\xA0\x80", true},     {"\xF4\x8F\xBF\xBF", true},
      {"\x80", false},    {"\xC1\xBF", false}, {"\xE0\x9F\xBF", false},    {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},             {"\xF5\x80\x80\x80", false}, {"\xC3(", false},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(IsLegalUtf8(p, static_cast<int>(c.bytes.size())), c.legal) << c.bytes;
    EXPECT_EQ(IsLegalUtf8Sequence(p, p + c.bytes.size()), c.legal) << c.bytes;
  }
  const auto* truncated = reinterpret_cast<const unsigned char*>("\xE4\xB8");
  // E4 announces three bytes but the end pointer allows two, so the sequence is refused.
  EXPECT_FALSE(IsLegalUtf8Sequence(truncated, truncated + 2));
  EXPECT_FALSE(IsLegalUtf8(reinterpret_cast<const unsigned char*>("\xF8\x88\x80\x80\x80"), 5));
}

TEST(UnicodeConversionTest, WideBufferNeedsRoomForTheNul) {
  char16_t buffer[4];
  std::fill(std::begin(buffer), std::end(buffer), u'?');
  EXPECT_EQ(std::u16string(Utf8ToWideBuffer("abc", buffer, 4)), u"abc");
  // Four units and the NUL need five slots. Instead of a shortened text the whole buffer is
  // zeroed.
  Utf8ToWideBuffer("abcd", buffer, 4);
  EXPECT_EQ(std::u16string(buffer, 4), std::u16string(4, u'\0'));
  // The buffer is zero already, so this shows that the a in front of the incomplete sequence is
  // not left in it.
  Utf8ToWideBuffer("a\xC0", buffer, 4);
  EXPECT_EQ(std::u16string(buffer, 4), std::u16string(4, u'\0'));
}

}  // namespace
}  // namespace mirova::utils

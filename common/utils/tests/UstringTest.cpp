/*
 * Checks mirova_ustring, a UTF-16 string that can be built from UTF-8, both as a container and as
 * a tool for comparing, slicing, splitting, trimming and reading numbers. The container operations
 * report a bad position or size by exception, whereas helpers such as Left and Mid clamp their
 * arguments. Ordinal comparison looks at zero units like any others, while the case-insensitive
 * and natural ones stop at them. Results are wrapped in U so that they are compared as plain
 * std::u16string.
 */
#include "common/utils/ustring.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <unordered_set>

namespace mirova::utils {
namespace {

using U = std::u16string;

// Gives the what() text of the exception that f throws, or "no error", so that a missing exception
// shows up as a failed text comparison.
template <class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(UstringTest, ConstructionFromUtf8) {
  EXPECT_TRUE(mirova_ustring(static_cast<const char*>(nullptr)).empty());
  EXPECT_EQ(U(mirova_ustring("gr\xC3\xBC\xC3\x9F" "e")), U(u"grüße"));
  EXPECT_TRUE(mirova_ustring("ok\xC3").empty());
  // A byte string stops at its first zero byte; a byte range keeps it.
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(U(mirova_ustring(withZero)), U(u"a"));
  EXPECT_EQ(U(mirova_ustring(withZero.data(), withZero.size())), U(u"a\0b", 3));
  EXPECT_TRUE(mirova_ustring(static_cast<const char16_t*>(nullptr)).empty());
  EXPECT_EQ(U(mirova_ustring(3, u'z')), U(u"zzz"));

  mirova_ustring s("keep");
  // Assigning a null pointer leaves the text alone, while constructing from one gives an empty
  // string.
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(U(s), U(u"keep"));
  s = "\xE0\x80\xAF";
  EXPECT_TRUE(s.empty());
  s = std::string("x\0y", 3);
  EXPECT_EQ(U(s), U(u"x"));
  s.AssignUtf8("abc", 0);
  EXPECT_TRUE(s.empty());
}

TEST(UstringTest, MoveLeavesTheSourceEmptyAndInline) {
  mirova_ustring a(u"a text long enough to live on the heap");
  mirova_ustring b(std::move(a));
  EXPECT_TRUE(a.empty());
  // Seven is the capacity of a string without heap memory, as the default-constructed one in the
  // last check shows, so a no longer holds the buffer that went to b.
  EXPECT_EQ(a.capacity(), 7u);
  mirova_ustring c(u"another heap-sized text for the target");
  c = std::move(b);
  EXPECT_EQ(U(c), U(u"a text long enough to live on the heap"));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.capacity(), 7u);
  // The reference makes c both source and target; a move that emptied its source without looking
  // would lose the text.
  mirova_ustring& same = c;
  c = std::move(same);
  EXPECT_EQ(U(c), U(u"a text long enough to live on the heap"));
  mirova_ustring d;
  d.TakeContents(c);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(d.size(), 38u);
  EXPECT_EQ(mirova_ustring().capacity(), 7u);
}

TEST(UstringTest, Utf8OutputAndBuffers) {
  const mirova_ustring text(u"\u00E9t\u00E9");
  EXPECT_EQ(text.ToUtf8(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(text.Utf8Length(), 5);
  EXPECT_EQ(mirova_ustring().Utf8Length(), 0);
  char buffer[6];
  EXPECT_EQ(text.CopyUtf8To(buffer, 6), 5);
  EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
  // The text needs five bytes and its NUL a sixth. With room for only five, the answer is the
  // negated byte count, without the NUL.
  EXPECT_EQ(text.CopyUtf8To(buffer, 5), -5);
  EXPECT_TRUE(text == "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(text != "ete");
  // A lone surrogate survives the trip through UTF-8.
  const mirova_ustring lone(U{u'x', 0xDBFF});
  EXPECT_EQ(U(mirova_ustring(lone.ToUtf8())), U(lone));
}

TEST(UstringTest, MultiByteIsOneUnitPerByte) {
  mirova_ustring s;
  // The byte E9 alone would be ill-formed UTF-8; here it becomes the unit 0x00E9. On the way back
  // a unit above 0xFF, such as U+0100, has no byte and empties the whole result.
  s.AssignMultiByte("a\xE9");
  EXPECT_EQ(U(s), (U{u'a', 0xE9}));
  EXPECT_EQ(s.ToMultiByte(), "a\xE9");
  EXPECT_EQ(mirova_ustring(u"a\u0100").ToMultiByte(), "");
}

TEST(UstringTest, ContainerErrorsCarryTheirTexts) {
  mirova_ustring s(u"abc");
  const std::string position = "invalid string position";
  EXPECT_EQ(ErrorText([&] { s.at(3); }), position);
  EXPECT_EQ(ErrorText([&] { s.insert(4, 1, u'x'); }), position);
  EXPECT_EQ(ErrorText([&] { s.erase(4); }), position);
  EXPECT_EQ(ErrorText([&] { s.replace(4, 1, u"x", 1); }), position);
  EXPECT_EQ(ErrorText([&] { s.substr(4); }), position);
  EXPECT_EQ(ErrorText([&] { s.compare(4, 1, mirova_ustring(u"x")); }), position);
  const std::string length = "string too long";
  EXPECT_EQ(ErrorText([&] { s.append(s.max_size(), u'x'); }), length);
  EXPECT_EQ(ErrorText([&] { s.resize(s.max_size() + 1); }), length);
  EXPECT_EQ(ErrorText([&] { s.insert(0, s.max_size() - 2, u'x'); }), length);
  EXPECT_EQ(U(s), U(u"abc")) << "a failed operation leaves the string as it was";

  // For substr a position equal to the size is valid and gives an empty result; only one beyond it
  // throws. A count that reaches too far is cut.
  EXPECT_EQ(U(s.substr(3)), U());
  EXPECT_EQ(U(s.substr(1, 99)), U(u"bc"));
  s.erase(1, 99);
  EXPECT_EQ(U(s), U(u"a"));
}

TEST(UstringTest, ContainerOperationsOnOwnUnits) {
  mirova_ustring s(u"abcdef");
  // The source lies inside the string itself, and growing from 6 to 9 units exceeds the inline
  // seven, so the units must be copied before the old buffer goes.
  s.append(s.data() + 1, 3);
  EXPECT_EQ(U(s), U(u"abcdefbcd"));
  // Replacing two units by three shifts the tail, and the source "bcd" is part of that tail; it
  // has to count as it was before the shift.
  s.replace(0, 2, s.data() + 6, 3);
  EXPECT_EQ(U(s), U(u"bcdcdefbcd"));
  s.assign(s.data() + 4, 3);
  EXPECT_EQ(U(s), U(u"def"));
  EXPECT_EQ(s.compare(1, 2, u"ef", 2), 0);
  EXPECT_EQ(s.compare(0, 3, u"dez", 3), -1);
  EXPECT_EQ(s.compare(0, 3, u"de", 2), 1);
  // An empty needle is found at the size itself, 3 here, but not beyond it; rfind pulls a start of
  // 99 back to the size.
  EXPECT_EQ(s.find(mirova_ustring(), 3), 3u);
  EXPECT_EQ(s.find(mirova_ustring(), 4), mirova_ustring::npos);
  EXPECT_EQ(s.rfind(mirova_ustring(), 99), 3u);
  char16_t buffer[8] = {};
  EXPECT_EQ(s.CopyTo(buffer, 8, 2), 2u);
  EXPECT_EQ(U(buffer), U(u"de"));
}

TEST(UstringTest, OrdinalComparisonAndHash) {
  struct Case {
    U a, b;
    int expected;
  };
  // Units are compared as unsigned numbers, so 0xFFFF follows z, and the zero unit does not end
  // the comparison.
  const Case cases[] = {
      {u"", u"", 0},       {u"a", u"b", -1},    {u"ab", u"a", 1},
      {u"abc", u"abd", -1}, {U{0xFFFF}, u"z", 1}, {U(u"a\0b", 3), U(u"a\0c", 3), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mirova_ustring(c.a).Compare(c.b), c.expected);
    EXPECT_EQ(mirova_ustring(c.b).Compare(c.a), -c.expected);
    EXPECT_EQ(mirova_ustring(c.a) == mirova_ustring(c.b), c.expected == 0);
    EXPECT_EQ(mirova_ustring(c.a) < mirova_ustring(c.b), c.expected < 0);
  }
  EXPECT_EQ(mirova_ustring().Hash(), 0xcbf29ce484222325ull);
  // FNV-1a over the bytes 'a', 0: two rounds from the offset basis.
  uint64_t expected = 0xcbf29ce484222325ull;
  // The unit 0x0061 goes in low byte first, 0x61 and then 0x00.
  for (unsigned byte : {0x61u, 0x00u}) expected = (expected ^ byte) * 0x100000001b3ull;
  EXPECT_EQ(mirova_ustring(u"a").Hash(), expected);
  EXPECT_NE(mirova_ustring(u"ab").Hash(), mirova_ustring(u"ba").Hash());

  std::unordered_set<mirova_ustring> set = {mirova_ustring(u"x"), mirova_ustring("x"), mirova_ustring(u"y")};
  EXPECT_EQ(set.size(), 2u);
  std::map<mirova_ustring, int> ordered = {{mirova_ustring(u"b"), 2}, {mirova_ustring(u"a"), 1}};
  EXPECT_EQ(U(ordered.begin()->first), U(u"a"));
}

TEST(UstringTest, Concatenation) {
  const mirova_ustring a(u"ab");
  EXPECT_EQ(U(a + mirova_ustring(u"cd")), U(u"abcd"));
  EXPECT_EQ(U(a + "\xC3\xA9"), U(u"ab\u00E9"));
  EXPECT_EQ(U("\xC3\xA9" + a), U(u"\u00E9ab"));
  EXPECT_EQ(U(mirova_ustring(u"x") + a + u"!"), U(u"xab!"));
  EXPECT_EQ(U(mirova_ustring(u"x") + a + "\xC3\xA9"), U(u"xab\u00E9"));
  EXPECT_EQ((a + u'c').ToUtf8(), "abc");
}

TEST(UstringTest, CaseInsensitiveAndNaturalComparison) {
  struct Case {
    U a, b;
    int noCase, natural;
  };
  // For file2 against file10 the plain comparison sees 2 against 1 and gives 1; the natural one
  // reads 2 against 10 and gives -1. Leading zeros do not count there, so file01 equals file1.
  // Digit runs may be longer than 64 bits can hold, as the twenty nines are.
  const Case cases[] = {
      {u"File2", u"file2", 0, 0},
      {u"file2", u"file10", 1, -1},
      {u"file01", u"file1", -1, 0},
      {u"a01x", u"a1y", -1, -1},
      {u"a1", u"ab", -1, -1},  // digits order before letters
      {u"abc", u"abcd", -1, -1},
      {u"x", u"x9", -1, -1},
      {u"[", u"a", 1, 1},  // compared upper-cased: '[' follows 'A'
      {u"\u00E9", u"\u00C9", 1, 1},  // only ASCII letters fold
      {u"99999999999999999999a", u"99999999999999999999b", -1, -1},
      {U(u"a\0x", 3), U(u"a\0y", 3), 0, 0},  // the walk ends at a NUL unit
      {U{u'a', 0xDC01}, U{u'a', 0xDC00}, 1, 1},
      {U{u'a', 0xD800}, U{u'a', u'z'}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.a).ToUtf8() + " / " + mirova_ustring(c.b).ToUtf8());
    EXPECT_EQ(mirova_ustring(c.a).CompareNoCase(c.b), c.noCase);
    EXPECT_EQ(mirova_ustring(c.a).CompareNatural(c.b), c.natural);
    EXPECT_EQ(mirova_ustring(c.b).CompareNatural(c.a), -c.natural);
  }
}

TEST(UstringTest, Slicing) {
  const mirova_ustring s(u"abcdef");
  struct Case {
    const char* what;
    mirova_ustring result;
    U expected;
  };
  // Counts below zero give an empty string and counts past the end are clamped. A negative start
  // is taken as 0 without shortening the count: Mid(-2, 3) gives "abc", not "a". A start past the
  // end gives an empty string instead of the exception that substr throws.
  const Case cases[] = {
      {"Left 2", s.Left(2), u"ab"},        {"Left -1", s.Left(-1), u""},      {"Left 99", s.Left(99), u"abcdef"},
      {"Right 2", s.Right(2), u"ef"},      {"Right 99", s.Right(99), u"abcdef"}, {"Right -3", s.Right(-3), u""},
      {"Mid 2", s.Mid(2), u"cdef"},        {"Mid -5", s.Mid(-5), u"abcdef"},  {"Mid 6", s.Mid(6), u""},
      {"Mid 9", s.Mid(9), u""},            {"Mid 1 2", s.Mid(1, 2), u"bc"},   {"Mid 4 9", s.Mid(4, 9), u"ef"},
      {"Mid -2 3", s.Mid(-2, 3), u"abc"},  {"Mid 2 -1", s.Mid(2, -1), u""},
      {"SpanExcluding", s.SpanExcluding(u"dx"), u"abc"}, {"SpanExcluding none", s.SpanExcluding(u"xyz"), u"abcdef"},
      {"SpanIncluding", s.SpanIncluding(u"bca"), u"abc"}, {"SpanIncluding all", s.SpanIncluding(u"fedcba"), u"abcdef"},
      {"SpanIncluding first out", s.SpanIncluding(u"b"), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(c.result), c.expected) << c.what;
}

TEST(UstringTest, TokenizeAndSplit) {
  const mirova_ustring s(u",,a,bb;;c,");
  int position = 0;
  // Units 0 and 1 are delimiters and are skipped, a is unit 2, and the delimiter at 3 is consumed,
  // which leaves position 4. Runs of delimiters give no empty tokens, so with a non-empty set an
  // empty result means that nothing is left.
  EXPECT_EQ(U(s.Tokenize(u",;", position)), U(u"a"));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(U(s.Tokenize(u",;", position)), U(u"bb"));
  EXPECT_EQ(U(s.Tokenize(u",;", position)), U(u"c"));
  EXPECT_EQ(position, 10);
  EXPECT_EQ(U(s.Tokenize(u",;", position)), U());
  EXPECT_EQ(position, 10) << "a position at the end stays";
  position = 9;
  EXPECT_EQ(U(s.Tokenize(u",", position)), U());
  EXPECT_EQ(position, 10) << "only delimiters left: the position moves to the end";
  position = -1;
  EXPECT_EQ(U(s.Tokenize(u",", position)), U());
  EXPECT_EQ(position, -1);
  position = 2;
  // The position does not move, so a loop that waits for an empty token would not end with an
  // empty set; Split gives a single part for it.
  EXPECT_EQ(U(s.Tokenize(u"", position)), U(u"a,bb;;c,")) << "an empty set gives the remainder";
  EXPECT_EQ(position, 2);

  const std::vector<mirova_ustring> parts = s.Split(u",;");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(U(parts[0]), U(u"a"));
  EXPECT_EQ(U(parts[1]), U(u"bb"));
  EXPECT_EQ(U(parts[2]), U(u"c"));
  EXPECT_TRUE(mirova_ustring(u",,").Split(u",").empty());
  EXPECT_EQ(mirova_ustring(u"ab").Split(u"").size(), 1u);
}

TEST(UstringTest, TrimReplaceAndCase) {
  mirova_ustring s(u" \t x y \r\n");
  EXPECT_EQ(U(s.Trimmed()), U(u"x y"));
  EXPECT_EQ(U(s.TrimmedLeft()), U(u"x y \r\n"));
  EXPECT_EQ(U(s.TrimmedRight()), U(u" \t x y"));
  EXPECT_EQ(U(s), U(u" \t x y \r\n"));
  EXPECT_EQ(U(s.Trim()), U(u"x y"));
  EXPECT_EQ(U(mirova_ustring(u"\u00A0x").Trimmed()), U(u"\u00A0x")) << "classic white space only";
  mirova_ustring set(u"xxabcyx");
  set.TrimLeft(u"x");
  EXPECT_EQ(U(set), U(u"abcyx"));
  // The argument is a set of units and not a suffix: x and y both go, in whatever order they
  // stand.
  set.TrimRight(u"xy");
  EXPECT_EQ(U(set), U(u"abc"));
  set.TrimRight(u"abc");
  EXPECT_TRUE(set.empty());

  mirova_ustring r(u"aaaa-aa");
  // Matches are taken left to right without overlap: aaaa holds two, not three, and the aa behind
  // the dash is the third.
  EXPECT_EQ(r.Replace(u"aa", u"b"), 3u);
  EXPECT_EQ(U(r), U(u"bb-b"));
  // Replacing a text by itself counts as nothing done, although b occurs three times.
  EXPECT_EQ(r.Replace(u"b", u"b"), 0u);
  EXPECT_EQ(r.Replace(u"zz", u"y"), 0u);
  EXPECT_EQ(r.Replace(u"-", u""), 1u);
  EXPECT_EQ(U(r), U(u"bbb"));

  mirova_ustring c(U{u'a', u'\u00E9', 0xD83D, 0xDE00, u'Z'});
  c.ToUpper();
  EXPECT_EQ(U(c), (U{u'A', u'\u00E9', 0xD83D, 0xDE00, u'Z'}));
  c.ToLower();
  EXPECT_EQ(U(c), (U{u'a', u'\u00E9', 0xD83D, 0xDE00, u'z'}));
}

TEST(UstringTest, NumericTestsAndConversions) {
  struct Case {
    U text;
    bool isDouble, isInteger, isUnsigned;
    double asDouble;
    int32_t asInt;
  };
  // The tests ask whether the whole text is a number, while the conversions read the number at its
  // start: "12 " fails the tests but converts to 12, and ToInt reads 1 from "1e3". Leading spaces
  // and a minus pass even for IsUnsigned, and so does empty text. IsInteger does not look at the
  // range, and ToInt clamps 99999999999 to INT32_MAX.
  const Case cases[] = {
      {u"", true, true, true, 0, 0},
      {u"42", true, true, true, 42, 42},
      {u"  -7", true, true, true, -7, -7},
      {u"3.5", true, false, false, 3.5, 3},
      {u"1e3", true, false, false, 1000, 1},
      {u"12 ", false, false, false, 12, 12},
      {u"12abc", false, false, false, 12, 12},
      {u"abc", false, false, false, 0, 0},
      {u"\uFF11", false, false, false, 0, 0},  // full-width digit one
      {u"99999999999", true, true, true, 99999999999.0, INT32_MAX},
  };
  for (const Case& c : cases) {
    const mirova_ustring s(c.text);
    SCOPED_TRACE(s.ToUtf8());
    EXPECT_EQ(s.IsDouble(), c.isDouble);
    EXPECT_EQ(s.IsInteger(), c.isInteger);
    EXPECT_EQ(s.IsUnsigned(), c.isUnsigned);
    EXPECT_DOUBLE_EQ(s.ToDouble(), c.asDouble);
    EXPECT_EQ(s.ToInt(), c.asInt);
  }
  // A negative number wraps to the unsigned 32-bit range instead of being clamped to 0.
  EXPECT_EQ(mirova_ustring(u"-1").ToLong(), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(mirova_ustring(u"0.1").ToFloat(), 0.1f);
  EXPECT_EQ(mirova_ustring::ParseDigits(u"01234", 5), 1234u);
  EXPECT_EQ(mirova_ustring::ParseDigits(u"18446744073709551616", 20), 0u) << "wraps modulo 2^64";
}

TEST(UstringTest, AbbreviateMiddle) {
  struct Case {
    U text;
    uint32_t keep;
    U expected;
  };
  // Three units at each end and the dots make nine, so eight units stay as they are, and nine are
  // rewritten although the result is no shorter. Keeping 0 units leaves the text alone instead of
  // reducing it to dots.
  const Case cases[] = {
      {u"abcdefgh", 3, u"abcdefgh"},
      {u"abcdefghi", 3, u"abc...ghi"},
      {u"abcdefghijklmnop", 3, u"abc...nop"},
      {u"abcdefghijklmnop", 0, u"abcdefghijklmnop"},
  };
  for (const Case& c : cases) {
    mirova_ustring s(c.text);
    s.AbbreviateMiddle(c.keep);
    EXPECT_EQ(U(s), c.expected);
  }
}

}  // namespace
}  // namespace mirova::utils

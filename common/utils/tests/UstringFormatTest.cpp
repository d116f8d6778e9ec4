/*
 * Checks the printf-style formatting of mirova_ustring: first the functions that rewrite format
 * strings, then Format and FormatV, which put arguments into them. Both accept message
 * placeholders such as %1 as well as numbered conversions such as %1$s. Format knows the types of
 * its arguments and refuses one that does not fit, while FormatV has to derive the types from the
 * format alone. A refused format leaves an empty string.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <string>

#include "common/utils/ustring.h"

namespace mirova::utils {
namespace {

using UstringFormatU = std::u16string;

TEST(UstringFormatTest, MessagePlaceholdersBecomeNumberedConversions) {
  struct Case {
    UstringFormatU input, output;
  };
  // A number followed by text between exclamation marks takes that text as its conversion, and a
  // bare number gets s. %1.5 stays as it is, unlike %1 before a full stop, and so do %10 and %0.
  const Case cases[] = {
      {u"%1!d!x", u"%1$dx"},         {u"%1 of %2", u"%1$s of %2$s"}, {u"Saved to %1.", u"Saved to %1$s."},
      {u"%1.5", u"%1.5"},            {u"%1!.2f! m", u"%1$.2f m"},    {u"%1$s", u"%1$s"},
      {u"100%% %1", u"100%% %1$s"}, {u"%10", u"%10"},               {u"%0 %d", u"%0 %d"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UstringFormatU(mirova_ustring::ConvertPositionalFormat(c.input)), c.output) << mirova_ustring(c.input).ToUtf8();
  }
}

TEST(UstringFormatTest, StripAndSwapRewriteOnlyPlaceholders) {
  struct Case {
    UstringFormatU input, stripped, swapped;
  };
  // Stripping drops the numbers but does not reorder: "%2$d of %1$S" becomes "%d of %S", which
  // takes its arguments in text order. Swapping passes over conversions with a width, such as
  // %-5s, and over the s after %%.
  const Case cases[] = {
      {u"%1$s", u"%s", u"%1$S"},
      {u"%2$d of %1$S", u"%d of %S", u"%2$d of %1$s"},
      {u"at 50%2", u"at 50%2", u"at 50%2"},
      {u"%s and %S", u"%s and %S", u"%S and %s"},
      {u"%-5s %%s %1x", u"%-5s %%s %1x", u"%-5s %%s %1x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UstringFormatU(mirova_ustring::StripPositionalFormat(c.input)), c.stripped);
    EXPECT_EQ(UstringFormatU(mirova_ustring::SwapStringConversions(c.input)), c.swapped);
  }
}

TEST(UstringFormatTest, FormatsArgumentsOfEveryKind) {
  mirova_ustring s;
  s.Format(u"%1 of %2", u"3", mirova_ustring(u"7"));
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"3 of 7"));
  s.Format(u"%2 before %1", u"a", u"b");
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"b before a"));
  s.Format(u"%1!d! items, %2!.2f! m", 5, 2.5);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"5 items, 2.50 m"));
  s.Format(u"%d|%s|%S|%hs|%c|%u", -42, u"w\u00E9de", "n\xC3\xA9", std::string("std"), u'\u4E2D', 7u);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"-42|w\u00E9de|n\u00E9|std|\u4E2D|7"));
  s.Format(u"%5.2f|%-4d|%04x|%X|%+d|%e|%g", 3.14159, 7, 255, 0xABCu, 3, 1500.0, 0.0001);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u" 3.14|7   |00ff|ABC|+3|1.500000e+03|0.0001"));
  // Each star takes an argument ahead of the value: 5 is the width for 42, 3 the width for 1, and
  // the precision 2 cuts abc to ab.
  s.Format(u"[%*d][%-*d][%.*s]", 5, 42, 3, 1, 2, u"abc");
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"[   42][1  ][ab]"));
  s.Format(u"[%6s][%-6s][%.3S]", u"ab", u"cd", "efgh");
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"[    ab][cd    ][efg]"));
  // The h and hh lengths narrow the value: 70000 - 65536 = 4464 and 300 - 256 = 44.
  s.Format(u"%lld %llu %hd %hhu", -9000000000LL, 18000000000ULL, 70000, 300);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"-9000000000 18000000000 4464 44"));
  s.Format("UTF-8 format: %s=%d", u"x", 1);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"UTF-8 format: x=1"));
  s.Format(u"%s", static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"(null)"));
}

TEST(UstringFormatTest, EdgeCases) {
  mirova_ustring s(u"unchanged");
  s.Format(u"");
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"unchanged"));
  s.Format(u"100%% sure");
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"100% sure"));
  s.Format(u"a%cb", 0);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"a")) << "a NUL unit ends the text";
  // Formats the formatter refuses give the empty string, never a crash.
  for (const char16_t* refused : {u"%1$d %d", u"%d %d", u"%2$d", u"%q", u"%", u"%s"}) {
    // The string is filled first, so an empty result must come from the refusal. The single int is
    // too few for "%d %d" and the wrong type for "%s".
    s = u"x";
    s.Format(refused, 1);
    EXPECT_TRUE(s.empty()) << mirova_ustring(refused).ToUtf8();
  }
  int untouched = 5;
  s.Format(u"ab%n", &untouched);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"ab"));
  EXPECT_EQ(untouched, 5) << "%n never writes";
}

void CallFormatV(mirova_ustring& target, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  target.FormatV(format, args);
  va_end(args);
}

TEST(UstringFormatTest, ArgumentListsFollowTheFormat) {
  mirova_ustring s;
  // 0.25 lies exactly between 0.2 and 0.3 and is rounded to the even digit.
  CallFormatV(s, u"%1!d! %2!s! %3!S! %4!.1f! %5!c!", 12, u"wide", "narrow", 0.25, int{u'Z'});
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"12 wide narrow 0.2 Z"));
  // A va_list can only be read front to back, so the long long has to be fetched before the key,
  // although the text shows the key first.
  CallFormatV(s, u"%2$s=%1$lld (%3$ld)", 1234567890123LL, u"key", -5L);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"key=1234567890123 (-5)"));
  CallFormatV(s, u"%2$*1$d|%s", 4, 9);
  EXPECT_TRUE(s.empty()) << "mixed numbered and plain conversions are refused";
  CallFormatV(s, u"%2$*1$d|", 4, 9);
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"   9|"));
  // The format says nothing about the types of arguments 1 and 2, and va_arg cannot step over an
  // argument of unknown type.
  CallFormatV(s, u"%3$d", 1, 2, 3);
  EXPECT_TRUE(s.empty()) << "a skipped argument cannot be fetched";
}

TEST(UstringFormatTest, NumbersUseTheClassicLocaleWhateverTheProcessUses) {
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no German locale";
  mirova_ustring s;
  s.Format(u"%.2f", 1.5);
  const double parsed = mirova_ustring(u"2.5").ToDouble();
  const bool isDouble = mirova_ustring(u"2.5").IsDouble();
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(UstringFormatU(s), UstringFormatU(u"1.50"));
  EXPECT_EQ(parsed, 2.5);
  EXPECT_TRUE(isDouble);
}

}  // namespace
}  // namespace mirova::utils

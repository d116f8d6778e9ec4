/*
 * Checks how DatFileBase turns the bytes of a key=value file into entries that can be looked up in
 * any letter case. The tests write bytes into a temporary folder, pass the path to Read and then
 * query the same object, so what one Read leaves behind is visible to the next. Encode produces
 * one text in four encodings, which lets a single table of expected values serve them all. The
 * last test covers StripEnclosingQuotes without a file.
 */
#include "common/internet/dat_file_base.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::internet {
namespace {

// The same text in each encoding the reader takes.
std::string Encode(const std::string& utf8, const std::string& encoding) {
  if (encoding == "utf-8") return utf8;
  if (encoding == "utf-8 mark") return "\xEF\xBB\xBF" + utf8;
  const std::u16string units = mirova_ustring(utf8);
  // A name that matches none of the three tested strings ends up as little-endian with a mark.
  const bool big = encoding == "utf-16be";
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    // The unit 0x00E9 becomes E9 00 in little-endian order and 00 E9 in big-endian order.
    bytes += big ? high : low;
    bytes += big ? low : high;
  }
  return bytes;
}

class DatFileBaseTest : public ::testing::Test {
 protected:
  mirova_ustring Write(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    // ASSERT_TRUE cannot be used here because it returns without a value, so a failed write is
    // reported and the test goes on.
    EXPECT_TRUE(testing::WriteFile(path, bytes));
    return mirova_ustring(path.string());
  }

  testing::TempDir dir_;
};

TEST_F(DatFileBaseTest, ReadsEveryLineFormInEveryEncoding) {
  // Compared whole below, this shows that a very long line is not cut.
  const std::string longValue(10000, 'u');
  const std::string text =
      "// comment=1\r\n"
      "[Section=2]\n"
      "  server_url = \"a;b\";\n"
      "Key=a=b\n"
      "Empty=\n"
      "A=1\n"
      "a=2\n"
      "#hash=3\n"
      "no equals sign\n"
      "   \n"
      "Spaced=x ;\n"
      "Quoted=\"q\" ;\n"
      "\"QuotedKey\"=v\n"
      "=no key\n"
      "Number= 42abc\n"
      "Real=2.5e1\n"
      "Caf\xC3\xA9=\xE6\x97\xA5\n"
      "Long=" + longValue + "\n"
      "Last=end";
  struct Expect {
    const char* key;
    std::string value;
  };
  // One closing semicolon goes first, then a quote at either end. So "Spaced=x ;" keeps its blank
  // as "x ", and in "Quoted" the blank left after the second quote shields it, giving q" with a
  // blank. Of "A=1" and "a=2" the later wins.
  const Expect expected[] = {
      {"SERVER_URL", "a;b"}, {"key", "a=b"},  {"EMPTY", ""},         {"a", "2"},       {"#HASH", "3"},
      {"spaced", "x "},      {"QUOTED", "q\" "}, {"QUOTEDKEY", "v"}, {"NUMBER", "42abc"}, {"caf\xC3\xA9", "\xE6\x97\xA5"},
      {"Long", longValue},   {"LAST", "end"},
  };
  for (const char* encoding : {"utf-8", "utf-8 mark", "utf-16le", "utf-16be"}) {
    SCOPED_TRACE(encoding);
    DatFileBase file;
    ASSERT_TRUE(file.Read(Write("data.dat", Encode(text, encoding))));
    for (const Expect& e : expected) {
      EXPECT_TRUE(file.HasKey(mirova_ustring(e.key))) << e.key;
      EXPECT_EQ(file.GetString(mirova_ustring(e.key), u"default").ToUtf8(), e.value) << e.key;
    }
    // Comments, section lines, lines without an equals sign and lines with nothing before it make
    // no entry, although two of them contain "=".
    for (const char* absent : {"// COMMENT", "[SECTION", "NO EQUALS SIGN", "", "uuuu"}) {
      EXPECT_FALSE(file.HasKey(mirova_ustring(absent))) << absent;
    }
    // Leading digits are enough for a number, so "42abc" gives 42. An empty value gives the
    // default, but a value without digits, "a=b", gives 0.
    EXPECT_EQ(file.GetInt(u"number", -1), 42);
    EXPECT_EQ(file.GetInt(u"empty", -1), -1);
    EXPECT_EQ(file.GetInt(u"key", -1), 0);
    EXPECT_EQ(file.GetInt(u"missing", 7), 7);
    EXPECT_DOUBLE_EQ(file.GetDouble(u"real", 0.0), 25.0);
    EXPECT_DOUBLE_EQ(file.GetDouble(u"empty", 1.5), 1.5);
  }
}

TEST_F(DatFileBaseTest, ASecondFileMergesWithLaterValuesWinning) {
  DatFileBase file;
  EXPECT_FALSE(file.HasKey(u"A"));
  ASSERT_TRUE(file.Read(Write("first.dat", "A=1\nB=2\n")));
  // The key "b" replaces "B" from the first file, while "A" stays.
  ASSERT_TRUE(file.Read(Write("second.dat", "b=3\nC=4\n")));
  EXPECT_EQ(file.GetString(u"A", u"").ToUtf8(), "1");
  EXPECT_EQ(file.GetString(u"B", u"").ToUtf8(), "3");
  EXPECT_EQ(file.GetString(u"C", u"").ToUtf8(), "4");
}

TEST_F(DatFileBaseTest, MissingAndEmptyFilesChangeNothing) {
  DatFileBase file;
  // An empty file counts as not read, the same result as a missing one.
  EXPECT_FALSE(file.Read(Write("empty.dat", "")));
  EXPECT_FALSE(file.Read(mirova_ustring((dir_ / "missing.dat").string())));
  EXPECT_FALSE(file.HasKey(u"A"));
  EXPECT_EQ(file.GetString(u"A", u"d").ToUtf8(), "d");

  ASSERT_TRUE(file.Read(Write("one.dat", "A=1\n")));
  // A failed Read must leave the entries of earlier files in place.
  EXPECT_FALSE(file.Read(Write("empty.dat", "")));
  EXPECT_TRUE(file.HasKey(u"a"));
  EXPECT_EQ(file.GetInt(u"A", 0), 1);
}

TEST(StripEnclosingQuotesTest, RemovesOneQuoteAtEachEnd) {
  struct Case {
    const char16_t* text;
    const char16_t* result;
  };
  // The ends are handled separately, so an unpaired quote goes too. A lone quote is both first and
  // last character and must be removed just once.
  const Case cases[] = {
      {u"\"a\"", u"a"}, {u"\"a", u"a"}, {u"a\"", u"a"}, {u"\"\"a\"\"", u"\"a\""}, {u"\"", u""}, {u"", u""}, {u"a", u"a"},
  };
  for (const Case& c : cases) {
    mirova_ustring text = c.text;
    StripEnclosingQuotes(text);
    EXPECT_EQ(text, mirova_ustring(c.result));
  }
}

}  // namespace
}  // namespace mirova::internet

/*
 * Writes small files byte by byte into a scratch folder and reads them back through CTextFile.
 * Open picks the encoding from the first bytes, and ReadLine then hands out lines, or pieces of
 * overlong ones, until it returns false. ReadAll runs that loop for the tests, and Utf16 builds
 * input in either byte order. Further tests cover refused files, file positions and reuse after
 * Close.
 */
#include "common/utils/text_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

using mirova::testing::TempDir;

mirova_ustring PathOf(const TempDir& dir, const std::string& name) { return mirova_ustring((dir / name).string()); }

// Every piece ReadLine gives until it reports the end.
std::vector<mirova_ustring> ReadAll(CTextFile& file) {
  std::vector<mirova_ustring> lines;
  // If there are no lines at all, this text must still be there after the failing call; otherwise
  // the last line must be.
  mirova_ustring line(u"sentinel");
  while (file.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(line, lines.empty() ? mirova_ustring(u"sentinel") : lines.back());  // end leaves it alone
  return lines;
}

std::string Utf16(const std::u16string& text, bool bigEndian) {
  // The mark comes first, then each unit split by shifting, so the result does not depend on the
  // byte order of the machine: A is 41 00 in little-endian and 00 41 in big-endian.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(TextFileTest, OpenRefusesWhatIsNotAText) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The literal is split because a hex escape takes in all hex digits that follow, and a, b and c
  // are hex digits.
  const Case cases[] = {{"empty", ""}, {"one", "x"}, {"ffff", "\xFF\xFF" "abc"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(mirova::testing::WriteFile(dir / c.name, c.bytes));
    CTextFile file;
    EXPECT_FALSE(file.Open(PathOf(dir, c.name))) << c.name;
    EXPECT_FALSE(file.IsOpen());
  }
  CTextFile missing;
  // After a failed Open the object still accepts calls: reading and rewinding return false,
  // position and time are 0.
  EXPECT_FALSE(missing.Open(PathOf(dir, "missing")));
  mirova_ustring line;
  EXPECT_FALSE(missing.ReadLine(line));
  EXPECT_FALSE(missing.Rewind());
  EXPECT_EQ(missing.Tell(), 0);
  EXPECT_EQ(missing.GetModificationTime(), 0);
}

TEST(TextFileTest, EncodingsAndLineEnds) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    CTextFile::Encoding encoding;
    std::vector<std::u16string> lines;
  };
  // Plain text turns CR LF into LF, while UTF-16 and marked UTF-8 keep both characters. In UTF-16,
  // U+2028 also ends a line and arrives as LF. A lone CR ends nothing, and an odd last byte is
  // dropped. A line that is not valid UTF-8 arrives empty but reading goes on, so an empty string
  // does not mean the end; the return value does.
  const Case cases[] = {
      {"le", Utf16(u"A\r\nB", false), CTextFile::kUtf16, {u"A\r\n", u"B"}},
      {"be", Utf16(u"A\r\nB", true), CTextFile::kUtf16, {u"A\r\n", u"B"}},
      {"sep", Utf16(u"A\u2028B\u00e9\n", false), CTextFile::kUtf16, {u"A\n", u"B\u00e9\n"}},
      {"odd", Utf16(u"A", false) + "\x42", CTextFile::kUtf16, {u"A"}},
      {"plain", "x\r\ny", CTextFile::kPlain, {u"x\n", u"y"}},
      {"lonecr", "a\rb\r\n\r\n", CTextFile::kPlain, {u"a\rb\n", u"\n"}},
      {"crlast", "a\r", CTextFile::kPlain, {u"a\r"}},
      {"bom8", "\xEF\xBB\xBFx\r\n\xC3\xA9", CTextFile::kUtf8WithMark, {u"x\r\n", u"\u00e9"}},
      {"notbom", "\xEF\xBB" "A\nok\n", CTextFile::kPlain, {u"", u"ok\n"}},
      {"badutf8", "\xE9\nnext", CTextFile::kPlain, {u"", u"next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mirova::testing::WriteFile(dir / c.name, c.bytes));
    CTextFile file;
    ASSERT_TRUE(file.Open(PathOf(dir, c.name)));
    EXPECT_EQ(file.GetEncoding(), c.encoding);
    const std::vector<mirova_ustring> lines = ReadAll(file);
    // Stops here on a mismatch, because the loop below indexes both lists with one counter.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], mirova_ustring(c.lines[i])) << i;
  }
}

// Long lines come in pieces; a piece never ends inside a character, so each
// piece converts and together they give the line back.
TEST(TextFileTest, LongLinesAreCutAtCharacterBoundaries) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string prefix;  // bytes before the first multi-byte character
    std::string character;
    std::size_t firstPieceBytes;
  };
  // A piece holds at most 4095 bytes. After 4094 letters a two-byte character would end at 4096,
  // so the piece stops at 4094; after 4091 letters a four-byte one ends exactly at 4095 and still
  // fits.
  const Case cases[] = {
      {"ascii", std::string(5000, 'a'), "", 4095},
      {"two", std::string(4094, 'a'), "\xC3\xA9", 4094},
      {"three", std::string(4093, 'a'), "\xE2\x82\xAC", 4093},
      {"threeSplitLate", std::string(4094, 'a'), "\xE2\x82\xAC", 4094},
      {"four", std::string(4092, 'a'), "\xF0\x9F\x98\x80", 4092},
      {"fourFits", std::string(4091, 'a'), "\xF0\x9F\x98\x80", 4095},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Padded with two-byte characters to at least 5000 bytes, so that the line cannot fit into one
    // piece and later cuts meet multi-byte characters too.
    std::string line = c.prefix + c.character;
    while (line.size() < 5000) line += "\xC3\xA9";
    line += "\n";
    ASSERT_TRUE(mirova::testing::WriteFile(dir / c.name, line + "tail"));
    // The expected size is the same with a mark, so its three bytes do not count towards the first
    // piece.
    for (bool withMark : {false, true}) {
      if (withMark) {
        ASSERT_TRUE(mirova::testing::WriteFile(dir / c.name, "\xEF\xBB\xBF" + line + "tail"));
      }
      CTextFile file;
      ASSERT_TRUE(file.Open(PathOf(dir, c.name)));
      const std::vector<mirova_ustring> pieces = ReadAll(file);
      // At least two pieces for the long line and one for the tail.
      ASSERT_GE(pieces.size(), 3u);
      EXPECT_EQ(pieces[0].ToUtf8().size(), c.firstPieceBytes);
      std::string joined;
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_FALSE(pieces[i].empty()) << i;
        joined += pieces[i].ToUtf8();
      }
      EXPECT_EQ(joined, line);
      EXPECT_EQ(pieces.back(), mirova_ustring(u"tail"));
    }
  }

  // UTF-16: 4095 units per piece, surrogate pairs kept together.
  std::u16string wide(4094, u'w');
  // The pair would fill units 4095 and 4096, one past the limit, so it moves as a whole to the
  // second piece.
  wide += u"\U0001F600";
  wide += u"end";
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "wide", Utf16(wide, false)));
  CTextFile file;
  ASSERT_TRUE(file.Open(PathOf(dir, "wide")));
  const std::vector<mirova_ustring> pieces = ReadAll(file);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 4094u);
  EXPECT_EQ(pieces[1], mirova_ustring(u"\U0001F600end"));
}

TEST(TextFileTest, PositionsAndTimes) {
  TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "bom8", "\xEF\xBB\xBFone\ntwo\n"));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "le", Utf16(u"one\ntwo\n", false)));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "plain", "one\ntwo\n"));
  struct Case {
    const char* name;
    std::int32_t start;
  };
  // The text starts behind the mark, which takes 3 bytes in UTF-8 and 2 in UTF-16. Rewind has to
  // return there and not to byte 0, or the mark would be read as part of the first line.
  const Case cases[] = {{"bom8", 3}, {"le", 2}, {"plain", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextFile file;
    ASSERT_TRUE(file.Open(PathOf(dir, c.name)));
    mirova_ustring line;
    ASSERT_TRUE(file.ReadLine(line));
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_TRUE(file.Rewind());
    EXPECT_EQ(file.Tell(), c.start);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, mirova_ustring(u"one\n"));
    EXPECT_TRUE(file.Seek(c.start));
    // Times are in seconds since the epoch; five seconds allow for the delay between writing the
    // file and asking.
    const std::int64_t now = std::time(nullptr);
    EXPECT_LE(std::abs(file.GetModificationTime() - now), 5);
    EXPECT_LE(std::abs(file.GetCreationTime() - now), 5);
    file.Close();
    EXPECT_FALSE(file.Seek(0));
    EXPECT_TRUE(file.Open(PathOf(dir, c.name)));  // a closed object opens again
  }
}

}  // namespace
}  // namespace mirova::utils

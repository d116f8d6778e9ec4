#include "common/utils/string_table.h"

#include <gtest/gtest.h>

#include "platform/dynamic_library.h"
#include "testsupport/TestSupport.h"

// A host program's export; only libraries loaded into a program ask it.
extern "C" __attribute__((visibility("default"))) bool ZRMainStringTableLookUp(
    const mirova::utils::mirova_ustring&, mirova::utils::mirova_ustring& text) {
  text = u"from the host";
  return true;
}

namespace mirova::utils {
namespace {

std::string StringTableUtf8(const mirova_ustring& text) { return text.ToUtf8(); }

mirova_ustring Path(const std::filesystem::path& path) { return mirova_ustring(path.string()); }

// "key" -> text, or nothing when the table does not know the key.
std::optional<std::string> Find(const StringTable& table, const char* key) {
  mirova_ustring text;
  if (!table.Lookup(mirova_ustring(key), text)) {
    EXPECT_EQ(StringTableUtf8(text), key) << "an unknown key reads as itself";
    return std::nullopt;
  }
  return StringTableUtf8(text);
}

TEST(StringTableTest, ReadsTheLineGrammar) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "table.txt",
                                 "\"plain\" = \"Text\"\n"
                                 "\"spaced\"    \"no equals sign\" trailing \"junk\"\r\n"
                                 "\"escaped \\\"key\\\"\" = \"say \\\"hi\\\"\\tnow\\r\\nend\"\n"
                                 "\"key only\"\n"
                                 "\"never closed = \"text\n"
                                 "\"unclosed key\n"
                                 "# \"commented\" = \"out\"\n"
                                 " \"indented\" = \"ignored\"\n"
                                 "\"dup\" = \"first\"\n"
                                 "\"dup\" = \"second\"\n"
                                 "\"\" = \"empty key\"\n"
                                 "\"path\" = \"c:\\dir\\new\\\\n\"\n"
                                 "\"left open\" = \"runs to the end\n"
                                 "\"caf\xC3\xA9\" = \"\xE2\x82\xAC\"\n"));
  StringTable table;
  ASSERT_TRUE(table.LoadFile(Path(dir / "table.txt")));

  struct Case {
    const char* key;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"plain", "Text"},
      {"spaced", "no equals sign"},
      {"escaped \"key\"", "say \"hi\"\tnow\r\nend"},
      {"key only", ""},
      // The key runs to the next unescaped quotation mark, and no mark opens a text.
      {"never closed = ", ""},
      {"unclosed key", std::nullopt},
      {"commented", std::nullopt},
      {"indented", std::nullopt},
      {"dup", "first"},
      {"path", "c:\\dir\new\\\n"},
      {"left open", "runs to the end"},
      {"caf\xC3\xA9", "\xE2\x82\xAC"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(table, c.key), c.text) << c.key;
  // The empty key is stored, though no look-up ever reaches it.
  EXPECT_EQ(table.Size(), 10u);
}

TEST(StringTableTest, FirstTextWinsAcrossFilesAndEncodings) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "a.txt", "\"one\" = \"first\"\n"));
  // UTF-16 little endian with its mark.
  std::string wide("\xFF\xFE", 2);
  for (char c : std::string("\"one\" = \"second\"\n\"two\" = \"zwei\"\n")) wide += std::string{c, '\0'};
  ASSERT_TRUE(testing::WriteFile(dir / "b.txt", wide));

  StringTable table;
  ASSERT_TRUE(table.LoadFile(Path(dir / "a.txt")));
  ASSERT_TRUE(table.LoadFile(Path(dir / "b.txt")));
  EXPECT_EQ(Find(table, "one"), "first");
  EXPECT_EQ(Find(table, "two"), "zwei");

  EXPECT_FALSE(table.LoadFile(Path(dir / "missing.txt")));
  EXPECT_EQ(table.Size(), 2u);
}

TEST(StringTableTest, GetStringFallsBackToTheKeyOrTheDefault) {
  // Nothing is loaded yet in this process, and the test program exports no
  // host look-up: every key reads as itself.
  ASSERT_EQ(StringTable::Instance().Size(), 0u);
  EXPECT_EQ(StringTableUtf8(GetString("Open Model")), "Open Model");
  EXPECT_EQ(StringTableUtf8(GetString("Abbreviation for inch", "in")), "in");
  EXPECT_EQ(StringTableUtf8(GetString("Key", nullptr)), "Key");
  EXPECT_EQ(StringTableUtf8(GetString("Key", "broken \xC3")), "") << "a malformed default gives the empty text";
  // A key that is not UTF-8 is read byte by byte instead.
  EXPECT_EQ(GetString("caf\xE9"), mirova_ustring(u"caf\u00E9"));
  // The program itself exports a look-up, but code inside the program never
  // asks its own export.
  ASSERT_NE(platform::MainProgramSymbol(kHostStringLookupName), nullptr);
  mirova_ustring text;
  EXPECT_FALSE(LookupStringInHost(u"Key", text));
  EXPECT_EQ(StringTableUtf8(text), "Key");

  testing::TempDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "strings.txt", "\"Open Model\" = \"Modell \xC3\xB6" "ffnen\"\n"));
  ASSERT_TRUE(LoadStringTable(Path(dir / "strings.txt")));
  EXPECT_EQ(StringTableUtf8(GetString("Open Model")), "Modell \xC3\xB6" "ffnen");
  EXPECT_EQ(StringTableUtf8(GetString("Open Model", "fallback")), "Modell \xC3\xB6" "ffnen");
  EXPECT_EQ(StringTableUtf8(GetString("Close", "fallback")), "fallback");
  EXPECT_TRUE(LookupString("Open Model", text));
  EXPECT_FALSE(LookupString("Close", text));
  EXPECT_EQ(StringTableUtf8(text), "Close");
}

}  // namespace
}  // namespace mirova::utils

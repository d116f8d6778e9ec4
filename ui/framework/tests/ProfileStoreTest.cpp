#include "ui/framework/profile_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {
namespace {

using utils::mirova_ustring;

TEST(ProfileStoreTest, RoundTripIsReadBackByConfigParser) {
  testing::TempDir temp;
  ProfileStore store;
  ASSERT_TRUE(store.SetLocation(temp.path().string(), u"Vellomar\\Viewer 3", u"Viewer"));
  const std::string path = (temp / "Vellomar/Viewer 3/Viewer.ini").string();
  EXPECT_EQ(store.Path(), path);
  EXPECT_TRUE(store.WriteInt(u"Settings", u"Width", -1234));
  EXPECT_TRUE(store.WriteInt(u"Settings", u"Max", 2147483647));
  EXPECT_TRUE(store.WriteString(u"Settings", u"Name", u"Größe = 3; ½ ☃"));
  EXPECT_TRUE(store.WriteString(u"Recent File List", u"File1", u"/tmp/a;b=c.qdx"));
  EXPECT_TRUE(store.WriteString(u"Recent File List", u"File2", u""));

  const std::optional<std::string> out = testing::RunPython(
      "import configparser, sys\n"
      "p = configparser.ConfigParser(interpolation=None)\n"
      "p.optionxform = str\n"
      "p.read(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(), encoding='utf-8')\n"
      "for s in p.sections():\n"
      "    for k, v in p.items(s):\n"
      "        sys.stdout.write(s + '|' + k + '|' + v + '\\n')\n",
      path + "\n");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "Settings|Width|-1234\nSettings|Max|2147483647\nSettings|Name|Größe = 3; ½ ☃\n"
            "Recent File List|File1|/tmp/a;b=c.qdx\nRecent File List|File2|\n");

  ProfileStore reread;
  ASSERT_TRUE(reread.SetLocation(temp.path().string(), u"Vellomar/Viewer 3", u"Viewer"));
  EXPECT_EQ(reread.GetInt(u"Settings", u"Width", 0), -1234);
  EXPECT_EQ(reread.GetInt(u"Settings", u"Max", 0), 2147483647);
  EXPECT_EQ(reread.GetString(u"Settings", u"Name", u""), u"Größe = 3; ½ ☃");
  EXPECT_EQ(reread.GetString(u"Settings", u"Missing", u"dflt"), u"dflt");
  // Nothing but the file itself is left in the folder: the temporary one was renamed.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp / "Vellomar/Viewer 3")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(ProfileStoreTest, NonIntegerValuesReadAsTheDefault) {
  ProfileStore store;
  ASSERT_TRUE(store.LoadFromData("[S]\na=12\nb=12abc\nc=\nd= 7 \ne=99999999999\nf=0x10\ng=-0\nh=+5\ni=1.5\n"));
  struct Case {
    const char16_t* entry;
    int expected;
  };
  const Case cases[] = {{u"a", 12}, {u"b", -1}, {u"c", -1}, {u"d", 7},  {u"e", -1},
                        {u"f", -1}, {u"g", 0},  {u"h", 5},  {u"i", -1}, {u"zz", -1}};
  for (const Case& c : cases) EXPECT_EQ(store.GetInt(u"S", c.entry, -1), c.expected) << mirova_ustring(c.entry).ToUtf8();
}

TEST(ProfileStoreTest, KeysAndNamesThatWouldLeaveTheConfigFolderAreRefused) {
  const std::string home = "/home/u/.config";
  struct Case {
    const char16_t* key;
    const char16_t* profile;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {u"Vellomar", u"Viewer", "/home/u/.config/Vellomar/Viewer.ini"},
      {u"", u"Viewer", "/home/u/.config/Viewer.ini"},
      {u"A\\B/C", u"Viewer", "/home/u/.config/A/B/C/Viewer.ini"},
      {u"..", u"Viewer", nullptr},
      {u"A\\..\\..\\etc", u"Viewer", nullptr},
      {u"A/./B", u"Viewer", nullptr},
      {u"A//B", u"Viewer", nullptr},
      {u"A\\", u"Viewer", nullptr},
      {u"/etc", u"Viewer", nullptr},
      {u"\\\\server\\share", u"Viewer", nullptr},
      {u"C:\\Users", u"Viewer", nullptr},
      {u"Vellomar", u"..", nullptr},
      {u"Vellomar", u"../../.bashrc", nullptr},
      {u"Vellomar", u"/tmp/x", nullptr},
      {u"Vellomar", u"", nullptr},
      {u"Vellomar", u".", nullptr},
      {u"..hidden", u"a..b", "/home/u/.config/..hidden/a..b.ini"},
  };
  for (const Case& c : cases) {
    const auto path = ProfileStore::ProfilePath(home, c.key, c.profile);
    if (c.path == nullptr) EXPECT_FALSE(path.has_value()) << mirova_ustring(c.key).ToUtf8() << " " << mirova_ustring(c.profile).ToUtf8();
    else EXPECT_EQ(path.value_or("refused"), c.path);
  }
  EXPECT_FALSE(ProfileStore::ProfilePath(home, mirova_ustring(u"A\0B", 3), u"P").has_value());

  // Refused: the values stay in memory and every write answers false.
  testing::TempDir temp;
  testing::ScopedEnvironment config("XDG_CONFIG_HOME", (temp / "config").c_str());
  RecordingBackend backend;
  CWinApp app(u"Viewer");
  EXPECT_FALSE(app.SetRegistryKey(u"..\\..\\outside"));
  EXPECT_FALSE(app.WriteProfileInt(u"S", u"n", 5));
  EXPECT_FALSE(app.WriteProfileString(u"S", u"t", u"x"));
  EXPECT_EQ(app.GetProfileInt(u"S", u"n", 0), 5);
  EXPECT_EQ(app.GetProfileString(u"S", u"t"), u"x");
  EXPECT_FALSE(std::filesystem::exists(temp / "config"));
  EXPECT_FALSE(std::filesystem::exists(temp / "outside.ini"));
  EXPECT_FALSE(std::filesystem::exists(temp.path().parent_path() / "outside"));
}

TEST(ProfileStoreTest, NamesTheFileCannotHoldAreRefusedWithoutChange) {
  ProfileStore store;
  EXPECT_FALSE(store.WriteInt(u"S", u"a=b", 1));
  EXPECT_FALSE(store.WriteInt(u"S]", u"a", 1));
  EXPECT_FALSE(store.WriteInt(u"", u"a", 1));
  EXPECT_FALSE(store.WriteString(u"S", u"line\nbreak", u"v"));
  EXPECT_EQ(store.ToData().find('='), std::string::npos);
  // A value with a line break survives as one value.
  store.WriteString(u"S", u"multi", u"one\ntwo\\three");
  ProfileStore copy;
  ASSERT_TRUE(copy.LoadFromData(store.ToData()));
  EXPECT_EQ(copy.GetString(u"S", u"multi", u""), u"one\ntwo\\three");
}

TEST(ProfileStoreTest, UnwritableFolderAnswersFalseAndKeepsTheValues) {
  // A file where the key's folder should be: no folder can be made there, for root neither.
  testing::TempDir temp;
  ASSERT_TRUE(testing::WriteFile(temp / "Key", "not a folder"));
  ProfileStore store;
  ASSERT_TRUE(store.SetLocation(temp.path().string(), u"Key", u"Profile"));
  EXPECT_FALSE(store.WriteInt(u"S", u"n", 42));
  EXPECT_FALSE(store.WriteString(u"S", u"t", u"kept"));
  EXPECT_FALSE(store.WriteInt(u"S", u"n", 42));  // unchanged, but still not in the file
  EXPECT_EQ(store.GetInt(u"S", u"n", 0), 42);
  EXPECT_EQ(store.GetString(u"S", u"t", u""), u"kept");
  std::filesystem::remove(temp / "Key");
  EXPECT_TRUE(store.WriteInt(u"S", u"n", 43));  // the next write saves everything
  ProfileStore reread;
  ASSERT_TRUE(reread.SetLocation(temp.path().string(), u"Key", u"Profile"));
  EXPECT_EQ(reread.GetString(u"S", u"t", u""), u"kept");
  EXPECT_EQ(reread.GetInt(u"S", u"n", 0), 43);
}

TEST(ProfileStoreTest, WritingWhatTheFileHoldsLeavesTheFileAlone) {
  testing::TempDir temp;
  ASSERT_TRUE(testing::WriteFile(temp / "Viewer.ini", "[S]\nn=7\nt=a b\n"));
  ProfileStore store;
  ASSERT_TRUE(store.SetLocation(temp.path().string(), u"", u"Viewer"));
  // Every save renames a new file over the old one.
  const auto inode = [&] {
    struct stat status {};
    return ::stat((temp / "Viewer.ini").c_str(), &status) == 0 ? status.st_ino : ino_t{0};
  };
  const auto before = inode();
  EXPECT_TRUE(store.WriteInt(u"S", u"n", 7));
  EXPECT_TRUE(store.WriteString(u"S", u"t", u"a b"));
  EXPECT_EQ(inode(), before);
  EXPECT_TRUE(store.WriteString(u"S", u"t", u"a  b"));
  const auto changed = inode();
  EXPECT_NE(changed, before);
  EXPECT_TRUE(store.WriteInt(u"S", u"n", 7));
  EXPECT_EQ(inode(), changed);
  EXPECT_TRUE(store.WriteInt(u"S", u"m", 0));  // a new entry is a change
  EXPECT_NE(inode(), changed);
  // Values taken from elsewhere are not the file's.
  ASSERT_TRUE(store.LoadFromData("[S]\nn=7\n"));
  const auto loaded = inode();
  EXPECT_TRUE(store.WriteInt(u"S", u"n", 7));
  EXPECT_NE(inode(), loaded);
  ProfileStore reread;
  ASSERT_TRUE(reread.SetLocation(temp.path().string(), u"", u"Viewer"));
  EXPECT_EQ(reread.ToData(), store.ToData());
}

}  // namespace
}  // namespace mirova::mfc

/*
 * Tests the store that keeps program settings in an INI file: where the file lies, how values are
 * read and written, and what happens when the file or a value is bad. Most tests set a location in
 * a temporary folder, write through one store and read the file back with a second one, so that
 * values kept in memory can't hide a failed save. SetLocation has to come before the writes that
 * should reach a file. Numeric reads are also checked against the range table of the preferences,
 * whose error log and list of unranged reads are shared by the whole process.
 */
#include "ui/framework/profile_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/prefs/preferences.h"
#include "common/prefs/setting_ranges.h"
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
  // The value holds characters that mean something in an INI file, the equals sign and the
  // semicolon, and some outside ASCII. They must come back unchanged.
  EXPECT_TRUE(store.WriteString(u"Settings", u"Name", u"Größe = 3; ½ ☃"));
  EXPECT_TRUE(store.WriteString(u"Recent File List", u"File1", u"/tmp/a;b=c.qdx"));
  EXPECT_TRUE(store.WriteString(u"Recent File List", u"File2", u""));

  // A second parser reads the file, so a mistake made alike in the store's writing and reading
  // would still show. Interpolation is off to leave percent signs alone, and optionxform keeps the
  // case of the names. The path is passed with a line end because the script takes it with
  // readline when it has no argument.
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
  // The key is written with a slash here and with a backslash above; both lead to the same folder.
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
  // The default is -1 so that it can't be mistaken for a stored 0. Surrounding blanks and a sign
  // are accepted, as in " 7 " and "+5". Trailing letters, hexadecimal, fractions and numbers too
  // large for an int are not read in part but give the default.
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
  // Slash and backslash both divide the key into folders, while the profile must be a single name.
  // A part that is empty, "." or ".." refuses the whole path instead of being simplified. Dots
  // inside a longer name are fine, so "..hidden" passes.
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
  // The length is given so that the NUL stays inside the string; without it the key would end
  // after "A" and be a valid one.
  EXPECT_FALSE(ProfileStore::ProfilePath(home, mirova_ustring(u"A\0B", 3), u"P").has_value());

  // Refused: the values stay in memory and every write answers false.
  testing::TempDir temp;
  // The configuration folder has to point into the scratch folder before the key is set, so that a
  // path wrongly let through would end up where the checks below look.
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
  // If the key were followed, config/../../outside would lead out of the scratch folder to its
  // parent, hence the look there as well.
  EXPECT_FALSE(std::filesystem::exists(temp.path().parent_path() / "outside"));
}

TEST(ProfileStoreTest, NamesTheFileCannotHoldAreRefusedWithoutChange) {
  ProfileStore store;
  // An equals sign would end the entry's name early and a bracket would end the section's name, so
  // such names could not be read back as written.
  EXPECT_FALSE(store.WriteInt(u"S", u"a=b", 1));
  EXPECT_FALSE(store.WriteInt(u"S]", u"a", 1));
  EXPECT_FALSE(store.WriteInt(u"", u"a", 1));
  EXPECT_FALSE(store.WriteString(u"S", u"line\nbreak", u"v"));
  // Each entry is written as name=value, so text without an equals sign shows that none of the
  // refused writes left anything in memory.
  EXPECT_EQ(store.ToData().find('='), std::string::npos);
  // A value with a line break survives as one value.
  store.WriteString(u"S", u"multi", u"one\ntwo\\three");
  ProfileStore copy;
  ASSERT_TRUE(copy.LoadFromData(store.ToData()));
  // The value also has a backslash followed by "t". It must come back as these two characters and
  // not as a tab, so backslashes have to survive the encoding of line breaks too.
  EXPECT_EQ(copy.GetString(u"S", u"multi", u""), u"one\ntwo\\three");
}

TEST(ProfileStoreTest, UnwritableFolderAnswersFalseAndKeepsTheValues) {
  // A file where the key's folder should be: no folder can be made there, for root neither.
  testing::TempDir temp;
  ASSERT_TRUE(testing::WriteFile(temp / "Key", "not a folder"));
  ProfileStore store;
  // The location is accepted although its folder can't be made; the failure shows at the first
  // write.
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
    // A changed inode number shows that the file was replaced, even when two saves fall within the
    // same clock tick. A failed stat gives 0.
    struct stat status {};
    return ::stat((temp / "Viewer.ini").c_str(), &status) == 0 ? status.st_ino : ino_t{0};
  };
  const auto before = inode();
  EXPECT_TRUE(store.WriteInt(u"S", u"n", 7));
  EXPECT_TRUE(store.WriteString(u"S", u"t", u"a b"));
  EXPECT_EQ(inode(), before);
  // The new text differs by one blank, which is enough to count as a change.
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
  // The file must hold exactly what the store holds now, with nothing left over from its earlier
  // contents.
  EXPECT_EQ(reread.ToData(), store.ToData());
}


// The preferences' error log in a scratch folder for the test's life.
class ProfileLog {
 public:
  // The log path is a setting of the whole process. The folder is a member, so it exists before
  // this runs, and it is removed only after the destructor has reset the path.
  ProfileLog() { prefs::SetPaths(u"", u"", mirova_ustring((dir_ / "PreferencesErrors.txt").string())); }
  ~ProfileLog() { prefs::SetPaths(u"", u"", u""); }
  // A log that was never written reads as empty text, so Lines gives 0 and not an error.
  std::string Text() const { return testing::ReadFile(dir_ / "PreferencesErrors.txt").value_or(""); }
  int Lines() const {
    const std::string text = Text();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

 private:
  testing::TempDir dir_;
};

// Every numeric key of the range table, at the numbers a damaged or hostile
// Viewer.ini holds: read as itself only inside its range, else as the
// default, and each refused key logged once.
TEST(ProfileStoreTest, EveryRangedKeyTakesOnlyNumbersInItsRange) {
  ProfileLog log;
  for (const char* text : {"0", "-1", "2147483647", "4294967295", "1e308"}) {
    SCOPED_TRACE(text);
    testing::TempDir temp;
    std::string ini;
    for (const prefs::SettingRange& range : prefs::SettingRanges()) {
      std::string section = mirova_ustring(range.section).ToUtf8();
      std::replace(section.begin(), section.end(), '*', 'X');
      ini += "[" + section + "]\n" + mirova_ustring(range.key).ToUtf8() + "=" + text + "\n";
    }
    ASSERT_TRUE(testing::WriteFile(temp / "Viewer.ini", ini));
    ProfileStore store;
    ASSERT_TRUE(store.SetLocation(temp.path().string(), u"", u"Viewer"));
    // The log keeps growing over all the numbers tried, so the lines are counted from here for
    // each of them.
    const int before = log.Lines();
    int refused = 0;
    // The number is read as a double so that 4294967295 and 1e308 can be compared without
    // overflow. Both are beyond an int and must be refused whatever the range says.
    const double value = std::stod(text);
    const bool isInt = value >= INT32_MIN && value <= INT32_MAX;
    for (const prefs::SettingRange& range : prefs::SettingRanges()) {
      std::string section = mirova_ustring(range.section).ToUtf8();
      std::replace(section.begin(), section.end(), '*', 'X');
      SCOPED_TRACE(section + " / " + mirova_ustring(range.key).ToUtf8());
      const int fallback = static_cast<int>(range.lowest);
      const bool taken = isInt && value >= range.lowest && value <= range.highest;
      // A number equal to the fallback is not counted, since falling back then gives the same
      // result as reading it.
      if (!taken && value != fallback) ++refused;
      // The second pass must give the same value again without adding a line to the log; otherwise
      // the count below would be too high.
      for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(store.GetInt(mirova_ustring(section), range.key, fallback), taken ? static_cast<int>(value) : fallback);
    }
    EXPECT_EQ(log.Lines() - before, refused) << log.Text();
  }
}

// Viewer.ini's numeric keys are named when read without a range, as the
// preference files' are.
TEST(ProfileStoreTest, ANumericKeyReadWithoutARangeIsNamed) {
  // The list belongs to the process, so it is emptied first to drop reads by other tests, and
  // again at the end.
  prefs::ForgetUnrangedNumericReads();
  ProfileStore store;
  ASSERT_TRUE(store.LoadFromData("[Probe]\nStored=3\n[MainFrame]\nwp.left=10\n"));
  EXPECT_EQ(store.GetInt(u"Probe", u"Stored", 0), 3);
  EXPECT_EQ(store.GetInt(u"Probe", u"Absent", 0), 0);
  EXPECT_EQ(store.GetInt(u"MainFrame", u"wp.left", 0), 10);
  store.GetString(u"Probe", u"Text", u"");
  // The absent entry is listed too, since what counts is the read and not the value found. The key
  // wp.left has a range and stays out, and so does the text read.
  EXPECT_EQ(prefs::UnrangedNumericReads(), (std::vector<std::string>{"Probe / Stored", "Probe / Absent"}));
  prefs::ForgetUnrangedNumericReads();
}

// A tray place of two thousand million pixels reads as no place at all.
TEST(ProfileStoreTest, PlacesBeyondAnyScreenReadAsTheDefault) {
  ProfileLog log;
  ProfileStore store;
  ASSERT_TRUE(store.LoadFromData("[Trays-104]\nFloatLeft=-2000000000\nFloatRight=2000000000\nFloatTop=10\n"
                                 "[MainFrame]\nwp.left=-32768\nwp.right=32767\n"));
  EXPECT_EQ(store.GetInt(u"Trays-104", u"FloatLeft", 0), 0);
  EXPECT_EQ(store.GetInt(u"Trays-104", u"FloatRight", 0), 0);
  EXPECT_EQ(store.GetInt(u"Trays-104", u"FloatTop", 0), 10);
  EXPECT_EQ(store.GetInt(u"MainFrame", u"wp.left", 0), -32768);
  EXPECT_EQ(store.GetInt(u"MainFrame", u"wp.right", 0), 32767);
  // A rectangle is taken whole or not at all: one refused side leaves no
  // mixture of stored and default sides.
  CRect rect{1, 2, 3, 4};
  // The left and right sides are out of range. The top side, 10, is valid but is not taken either,
  // so the rectangle keeps all four of its old numbers.
  EXPECT_FALSE(store.GetRect(u"Trays-104", {u"FloatLeft", u"FloatTop", u"FloatRight", u"FloatBottom"}, rect));
  EXPECT_EQ(rect, (CRect{1, 2, 3, 4}));
  EXPECT_TRUE(store.GetRect(u"MainFrame", {u"wp.left", u"wp.top", u"wp.right", u"wp.bottom"}, rect));
  // The file has no top or bottom, so 2 and 4 stay. The two stored sides are the very ends of the
  // range, which belong to it.
  EXPECT_EQ(rect, (CRect{-32768, 2, 32767, 4})) << "a missing side keeps its value";
  EXPECT_NE(log.Text().find("holds -2000000000 for \"FloatLeft\" in \"Trays-104\", which takes -32768 to 32767"),
            std::string::npos)
      << log.Text();
}

TEST(ProfileStoreTest, ADamagedOrHugeFileIsKeptAsBadAndTheDefaultsUsed) {
  ProfileLog log;
  struct Case {
    const char* what;
    std::string bytes;
    const char* told;
  };
  std::string huge = "[S]\nn=7\n";
  // One byte over the limit is enough. The text starts with a valid n=7, so the default read below
  // comes from the size of the file and not from a missing entry.
  huge.resize(prefs::kLargestSettingsFile + 1, '#');
  const Case cases[] = {
      {"not a key file", "[S\nn=7\n\xff\xfe", "is damaged"},
      {"larger than any settings file", huge, "is larger than any settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir temp;
    ASSERT_TRUE(testing::WriteFile(temp / "Viewer.ini", c.bytes));
    ProfileStore store;
    ASSERT_TRUE(store.SetLocation(temp.path().string(), u"", u"Viewer"));
    EXPECT_EQ(store.GetInt(u"S", u"n", -1), -1);
    // The set-aside copy must match byte for byte, so that nothing of the user's file is lost when
    // the next write makes a new one.
    EXPECT_EQ(testing::ReadFile(temp / "Viewer.ini.bad"), c.bytes);
    EXPECT_NE(log.Text().find(c.told), std::string::npos) << log.Text();
    EXPECT_TRUE(store.WriteInt(u"S", u"n", 8));
    ProfileStore reread;
    ASSERT_TRUE(reread.SetLocation(temp.path().string(), u"", u"Viewer"));
    EXPECT_EQ(reread.GetInt(u"S", u"n", -1), 8);
  }
}

TEST(ProfileStoreTest, AFileTheUserMarkedReadOnlyIsNeverReplaced) {
  ProfileLog log;
  testing::TempDir temp;
  const std::string original = "[S]\nn=7\n";
  ASSERT_TRUE(testing::WriteFile(temp / "Viewer.ini", original));
  // Replacing a file by renaming needs write permission for the folder, not for the file. The
  // read-only mode would not stop that by itself, so the store has to look at it.
  ASSERT_EQ(::chmod((temp / "Viewer.ini").c_str(), 0444), 0);
  ProfileStore store;
  ASSERT_TRUE(store.SetLocation(temp.path().string(), u"", u"Viewer"));
  EXPECT_FALSE(store.WriteInt(u"S", u"n", 8));
  EXPECT_FALSE(store.WriteInt(u"S", u"m", 9));
  EXPECT_EQ(store.GetInt(u"S", u"n", -1), 8) << "the session keeps its values";
  EXPECT_EQ(testing::ReadFile(temp / "Viewer.ini"), original);
  // Two writes were refused, but the reason is logged once.
  EXPECT_EQ(log.Lines(), 1) << log.Text();
  EXPECT_NE(log.Text().find("is marked read-only"), std::string::npos) << log.Text();
}

}  // namespace
}  // namespace mirova::mfc

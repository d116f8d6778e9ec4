/*
 * Checks the preference store from outside: a test puts bytes in a scratch file, reads or changes
 * values through the one object Get answers, ends it with Destroy, and looks at the files, the
 * error log and what the next object reads. The store has two levels, shared by default and
 * private while a ShareLevelOverride lives, each with its own file. Paths, save flags and the list
 * of unranged reads belong to the process and not to a test, so the fixture sets the first two
 * anew around every test. Paths take effect only for an object made after they are set, hence
 * Destroy or Discard before a reload.
 */
#include "common/prefs/preferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/prefs/setting_ranges.h"
#include "testsupport/TestSupport.h"

namespace mirova::prefs {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

mirova_ustring P(const fs::path& path) { return mirova_ustring(path.string()); }

const mirova_ustring kGraphics = u"Preferences\\Graphics";

// Every test starts without an object, with both files in a scratch folder
// and both save flags on, and leaves nothing behind for the next one.
class PreferencesTest : public ::testing::Test {
 protected:
  // Discard comes first because an object left alive would go on using the paths it was made with.
  // No object is made here, so a test can still write its files or choose other paths before its
  // first Get.
  void SetUp() override {
    Discard();
    UsePaths(dir_ / "Private.json", dir_ / "Shared.json");
  }
  // The object is dropped with saving off, so the end of a test writes nothing, and the empty
  // paths keep a later object from reaching into this test's folder.
  void TearDown() override {
    Discard();
    SetPaths(u"", u"", u"");
  }
  // Ends the object without writing anything.
  static void Discard() {
    // Destroy saves changed values, so both flags must be off before it runs and on again after
    // it, or later tests would find that their own changes are not written.
    SetSavePrefsFlag(false, false);
    Destroy();
    SetSavePrefsFlag(true, true);
  }
  // Remembers the paths for the test's own checks as well as handing them to the store. While an
  // object is alive, sharedFile_ and privateFile_ can thus name other files than the ones it uses.
  void UsePaths(const fs::path& privateFile, const fs::path& sharedFile) {
    privateFile_ = privateFile;
    sharedFile_ = sharedFile;
    SetPaths(P(privateFile), P(sharedFile), P(log_));
  }
  // A log that was never made reads as empty text, so tests can expect 0 lines without first
  // asking whether the file exists.
  std::string Log() const { return ReadFile(log_).value_or(""); }
  // Counts line ends, so a message counts only once its newline is written.
  int LogLines() const {
    const std::string log = Log();
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  // Must stay declared before log_, whose initialiser uses it: members are initialised in the
  // order of their declaration.
  testing::TempDir dir_;
  fs::path log_ = dir_ / "PreferencesErrors.txt";
  fs::path privateFile_;
  fs::path sharedFile_;
};

TEST_F(PreferencesTest, ReadsAnswerTheDefaultUnlessTheStoredTypeMatches) {
  ASSERT_TRUE(WriteFile(sharedFile_, R"({
    "Preferences\\Graphics": {"int": 7, "big": 3000000000, "double": 2.5, "whole": 3.0,
                              "string": "text \u00e9", "true": true, "false": false,
                              "null": null, "list": [1], "object": {"int": 1}, "": 11},
    "Flat": 5
  })"));
  IPreferences& prefs = Get();

  // An empty optional means that the getter of that type must answer the caller's default. The key
  // \"big\" shows the split: 3000000000 is above 2147483647, so GetInt gives -99 while GetDouble
  // gives 3e9.
  struct Case {
    mirova_ustring section;
    mirova_ustring key;
    std::optional<int32_t> asInt;
    std::optional<double> asDouble;
    std::optional<mirova_ustring> asString;
    std::optional<bool> asBool;
  };
  const Case cases[] = {
      {u"Missing", u"int", {}, {}, {}, {}},
      {kGraphics, u"missing", {}, {}, {}, {}},
      {kGraphics, u"int", 7, 7.0, {}, {}},
      {kGraphics, u"big", {}, 3e9, {}, {}},  // an integer beyond 32 bits is not an int
      {kGraphics, u"double", {}, 2.5, {}, {}},
      {kGraphics, u"whole", {}, 3.0, {}, {}},  // written with a point: a double, not an int
      {kGraphics, u"string", {}, {}, mirova_ustring(u"text \u00e9"), {}},
      {kGraphics, u"true", {}, {}, {}, true},
      {kGraphics, u"false", {}, {}, {}, false},
      {kGraphics, u"null", {}, {}, {}, {}},
      {kGraphics, u"list", {}, {}, {}, {}},
      {kGraphics, u"object", {}, {}, {}, {}},
      {kGraphics, u"", 11, 11.0, {}, {}},
      {u"Preferences", u"int", {}, {}, {}, {}},  // the backslash is part of the name, not a nesting
      {u"Flat", u"", {}, {}, {}, {}},            // a section that is not an object holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section.ToUtf8() + " / " + c.key.ToUtf8());
    // The defaults -99 and -0.5 equal no stored number, so a default cannot be mistaken for a
    // value that was read.
    EXPECT_EQ(prefs.GetInt(c.section, c.key, -99), c.asInt.value_or(-99));
    EXPECT_EQ(prefs.GetDouble(c.section, c.key, -0.5), c.asDouble.value_or(-0.5));
    EXPECT_EQ(prefs.GetString(c.section, c.key, u"default"), c.asString.value_or(u"default"));
    // A truth value has only two answers, so one call could match by chance. Asked with both
    // defaults, a stored value must win twice and a missing one must give back each default in
    // turn.
    EXPECT_EQ(prefs.GetBool(c.section, c.key, false), c.asBool.value_or(false));
    EXPECT_EQ(prefs.GetBool(c.section, c.key, true), c.asBool.value_or(true));
  }
  EXPECT_TRUE(prefs.SectionExists(kGraphics));
  EXPECT_FALSE(prefs.SectionExists(u"Preferences"));
  EXPECT_FALSE(prefs.SectionExists(u"Flat"));
  EXPECT_FALSE(prefs.SectionExists(u"Missing"));
  // Values of another type are the caller's business; a section that is not
  // an object is damage, told and kept aside.
  EXPECT_EQ(LogLines(), 2) << Log();
  EXPECT_NE(Log().find("a section that is not a JSON object"), std::string::npos) << Log();
  EXPECT_TRUE(fs::exists(sharedFile_.string() + ".bad"));

  // Writing replaces whatever was stored; clearing removes the section.
  prefs.SetString(kGraphics, u"int", u"now text");
  prefs.SetInt(u"Flat", u"k", 4);
  // The key held 7 before the text replaced it. A key has one value of one type, so the int getter
  // now falls back to its default.
  EXPECT_EQ(prefs.GetInt(kGraphics, u"int", -1), -1);
  EXPECT_EQ(prefs.GetString(kGraphics, u"int", u""), mirova_ustring(u"now text"));
  EXPECT_EQ(prefs.GetInt(u"Flat", u"k", 0), 4);
  prefs.ClearSection(kGraphics);
  EXPECT_FALSE(prefs.SectionExists(kGraphics));
  // The empty key held 11 in the file; -1 shows that clearing also hides what was loaded, not just
  // what this session set.
  EXPECT_EQ(prefs.GetInt(kGraphics, u"", -1), -1);
  prefs.SetBool(kGraphics, u"again", true);
  EXPECT_TRUE(prefs.SectionExists(kGraphics));
  EXPECT_EQ(prefs.GetInt(kGraphics, u"", -1), -1) << "a cleared section starts empty";
}

TEST_F(PreferencesTest, ValuesOfEveryKindRoundTripAtBothLevelsInTheAgreedLayout) {
  const mirova_ustring trays = u"Workspace\\Trays\\Tray 1";
  // Holds what a writer must escape or encode with care: two letters beyond ASCII, quotes, a
  // backslash, and U+1F600, which takes two UTF-16 units. Less 0x10000 it is 0xF600, giving 0xD83D
  // and 0xDE00, the pair Python prints below.
  const mirova_ustring text = u"gr\u00FC\u00DF \"q\" \\ \U0001F600";
  {
    // The reference stays in this block because Destroy below ends the object it names; the second
    // half calls Get again.
    IPreferences& prefs = Get();
    prefs.SetInt(kGraphics, u"int", -5);
    prefs.SetDouble(kGraphics, u"double", 0.1);
    prefs.SetString(kGraphics, u"string", text);
    prefs.SetBool(kGraphics, u"bool", true);
    // Stays in force until the block ends, so Save runs at the private level. Both files must
    // exist afterwards: Save writes both levels, whichever is in force.
    ShareLevelOverride tray(kPrivate);
    prefs.SetInt(trays, u"int", INT32_MIN);
    prefs.SetDouble(trays, u"double", 1e-300);
    prefs.SetString(trays, u"string", u"");
    prefs.SetBool(trays, u"bool", false);
    prefs.Save();
  }
  const std::optional<std::string> savedShared = ReadFile(sharedFile_);
  const std::optional<std::string> savedPrivate = ReadFile(privateFile_);
  ASSERT_TRUE(savedShared && savedPrivate);
  Destroy();
  EXPECT_EQ(ReadFile(sharedFile_), savedShared) << "nothing changed after Save: nothing written";

  IPreferences& prefs = Get();
  EXPECT_EQ(prefs.GetInt(kGraphics, u"int", 0), -5);
  // Compared exactly, so the writer has to store enough digits for the same double to come back.
  EXPECT_EQ(prefs.GetDouble(kGraphics, u"double", 0), 0.1);
  EXPECT_EQ(prefs.GetString(kGraphics, u"string", u""), text);
  EXPECT_TRUE(prefs.GetBool(kGraphics, u"bool", false));
  EXPECT_FALSE(prefs.SectionExists(trays)) << "the private values are not in the shared file";
  {
    ShareLevelOverride tray(kPrivate);
    EXPECT_EQ(prefs.GetInt(trays, u"int", 0), INT32_MIN);
    EXPECT_EQ(prefs.GetDouble(trays, u"double", 0), 1e-300);
    // The default differs from the stored empty text, and the next line's default from the stored
    // false. With equal ones a lost key would pass unnoticed.
    EXPECT_EQ(prefs.GetString(trays, u"string", u"x"), mirova_ustring());
    EXPECT_FALSE(prefs.GetBool(trays, u"bool", true));
    EXPECT_FALSE(prefs.SectionExists(kGraphics));
  }

  // Python's reader sees one flat object per file, sections named verbatim,
  // and the four JSON types.
  const std::string script = R"PY(
import json, sys
for path in sys.stdin.read().split("\n"):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    for section, keys in document.items():
        for key, value in keys.items():
            print(section, key, type(value).__name__, json.dumps(value), sep="|")
)PY";
  // The script splits its input at newlines, so the list has none at its end: an empty last path
  // would make open fail. The shared file goes first, which sets the order of the lines expected
  // below.
  const auto python = testing::RunPython(script, sharedFile_.string() + "\n" + privateFile_.string());
  ASSERT_TRUE(python.has_value());
  // The keys are expected in the order they were set, not sorted, and the type names tell int,
  // float and bool apart. A writer that sorts keys or stores true as 1 fails here.
  EXPECT_EQ(*python,
            "Preferences\\Graphics|int|int|-5\n"
            "Preferences\\Graphics|double|float|0.1\n"
            "Preferences\\Graphics|string|str|\"gr\\u00fc\\u00df \\\"q\\\" \\\\ \\ud83d\\ude00\"\n"
            "Preferences\\Graphics|bool|bool|true\n"
            "Workspace\\Trays\\Tray 1|int|int|-2147483648\n"
            "Workspace\\Trays\\Tray 1|double|float|1e-300\n"
            "Workspace\\Trays\\Tray 1|string|str|\"\"\n"
            "Workspace\\Trays\\Tray 1|bool|bool|false\n");
}

TEST_F(PreferencesTest, AFileIsWrittenOnlyWhenItsContentChanged) {
  // Hand-written: another layout than ours, and a byte-order mark.
  const std::string handWritten = "\xEF\xBB\xBF{\"A\":{\"n\":1,\"s\":\"x\"}}";
  ASSERT_TRUE(WriteFile(sharedFile_, handWritten));
  // Setting the value a key already has must not count as a change. The differing layout makes a
  // needless rewrite visible, since the file would come back without its mark and spaced
  // otherwise.
  Get().SetInt(u"A", u"n", 1);
  Get().SetString(u"A", u"s", u"x");
  Get().Save();
  Destroy();
  EXPECT_EQ(ReadFile(sharedFile_), handWritten);
  EXPECT_FALSE(fs::exists(privateFile_)) << "an empty level makes no file";

  Get().SetInt(u"A", u"n", 2);
  Destroy();
  EXPECT_NE(ReadFile(sharedFile_), handWritten);
  EXPECT_EQ(Get().GetInt(u"A", u"n", 0), 2);
  EXPECT_EQ(Get().GetString(u"A", u"s", u""), mirova_ustring(u"x"));
  // The byte-order mark is accepted as part of a sound file; treated as damage it would have put
  // lines in the log.
  EXPECT_EQ(LogLines(), 0);
}

TEST_F(PreferencesTest, DestroyEndsTheObjectAndTheNextGetReadsThePathsSetSince) {
  ASSERT_TRUE(WriteFile(privateFile_, R"({"S": {"k": 1}})"));
  ASSERT_TRUE(WriteFile(sharedFile_, R"({"S": {"k": 2}})"));
  const fs::path otherPrivate = dir_ / "other" / "Private.json";
  const fs::path otherShared = dir_ / "other" / "Shared.json";
  fs::create_directories(dir_ / "other");
  ASSERT_TRUE(WriteFile(otherPrivate, R"({"S": {"k": 3}})"));
  ASSERT_TRUE(WriteFile(otherShared, R"({"S": {"k": 4}})"));

  // The four files hold 1 to 4, so the number read tells which file and level answered: 2 is the
  // first shared file, 4 the second, 3 the second private one.
  EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 2);
  UsePaths(otherPrivate, otherShared);
  EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 2) << "new paths wait for the next object";
  Destroy();
  EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 4);
  {
    ShareLevelOverride tray(kPrivate);
    EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 3);
    Get().SetInt(u"S", u"k", 30);
  }
  Get().SetInt(u"S", u"k", 40);

  // As when the licence agreement is refused: only the shared file is written.
  const std::optional<std::string> privateBefore = ReadFile(otherPrivate);
  // The first flag is for the private file, the second for the shared one. The private change to
  // 30 is therefore lost and 3 is read again, while 40 reaches its file. The flags stay this way
  // until TearDown.
  SetSavePrefsFlag(false, true);
  Destroy();
  EXPECT_EQ(ReadFile(otherPrivate), privateBefore);
  EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 40);
  ShareLevelOverride tray(kPrivate);
  EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 3);
}

TEST_F(PreferencesTest, OverridesNestAndRestoreTheLevel) {
  IPreferences& prefs = Get();
  prefs.SetInt(u"S", u"level", 1);
  {
    ShareLevelOverride outer(kPrivate);
    prefs.SetInt(u"S", u"level", 0);
    {
      // An override may name the level opposite to the one around it. When it ends, the level of
      // the outer override returns, not the shared default: the same key reads 1 here and 0 after
      // the block.
      ShareLevelOverride inner(kShared);
      EXPECT_EQ(prefs.GetInt(u"S", u"level", -1), 1);
      prefs.SetInt(u"S", u"inner shared", 1);
    }
    EXPECT_EQ(prefs.GetInt(u"S", u"level", -1), 0);
    {
      ShareLevelOverride inner(kPrivate);
      prefs.SetInt(u"S", u"inner private", 0);
    }
    EXPECT_EQ(prefs.GetInt(u"S", u"inner private", -1), 0);
  }
  EXPECT_EQ(prefs.GetInt(u"S", u"level", -1), 1);
  EXPECT_EQ(prefs.GetInt(u"S", u"inner private", -1), -1);
  EXPECT_EQ(prefs.GetInt(u"S", u"inner shared", -1), 1);
  prefs.Save();

  const std::string privateText = ReadFile(privateFile_).value_or("");
  const std::string sharedText = ReadFile(sharedFile_).value_or("");
  // The text searched for includes the space after the colon, so this also depends on the writer's
  // layout and not only on the values.
  EXPECT_NE(privateText.find("\"inner private\": 0"), std::string::npos) << privateText;
  EXPECT_EQ(privateText.find("inner shared"), std::string::npos) << privateText;
  EXPECT_NE(sharedText.find("\"inner shared\": 1"), std::string::npos) << sharedText;
  EXPECT_EQ(sharedText.find("inner private"), std::string::npos) << sharedText;
}

// Damage is told and kept before anything else runs (the copy exists as soon
// as the file is read), the whole sections before it are kept, and the next
// start reads what this one saved.
TEST_F(PreferencesTest, ADamagedFileKeepsItsWholeSectionsIsLoggedAndCopiedAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    int kept;  // S.k as read, -1 when S is lost
  };
  // What decides is whether S was closed before the damage: cut inside T, S keeps its 1; cut
  // inside S, it is lost. Strings with a NUL are given their length, as they would otherwise end
  // at it. In the UTF-8 case, 0xC3 must be followed by a byte from 0x80 to 0xBF, and \"(\" is
  // 0x28. The 600 brackets are all closed, so only their depth is at fault.
  const Case cases[] = {
      {"truncated", R"({"S": {"k": 1}, "T": {"k)", 1},
      {"truncated in the first section", R"({"S": {"k": 1, "t)", -1},
      {"array root", R"([{"S": {"k": 1}}])", -1},
      {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), -1},
      {"empty", "", -1},
      {"not UTF-8", "{\"S\": {\"k\": 1, \"t\": \"\xC3(\"}}", -1},
      {"trailing bytes after a NUL", std::string("{\"S\": {\"k\": 1}}\0{\"x\"", 21), 1},
      {"a NUL inside", std::string("{\"S\": {\"k\": 1}, \"T\": {\"\0\": 2}}", 30), 1},
      {"a number out of range", R"({"S": {"k": 1}, "T": {"x": 1e400}})", 1},
      {"nesting too deep", R"({"S": {"k": 1}, "T": {"x": )" + std::string(600, '[') + std::string(600, ']') + "}}", 1},
      {"a section that is no object", R"({"S": {"k": 1}, "Common": 5, "T": [1]})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Discard();
    // Each round counts log lines from zero and must see its own copy, so the last round's log and
    // \".bad\" file go first, after Discard has ended the object that used them.
    fs::remove(log_);
    fs::remove(fs::path(sharedFile_.string() + ".bad"));
    ASSERT_TRUE(WriteFile(sharedFile_, c.bytes));

    // This first Get makes the object and reads the file. The copy is checked right after it,
    // before any change or save could have made one.
    EXPECT_EQ(Get().GetInt(u"S", u"k", -1), c.kept);
    EXPECT_EQ(ReadFile(sharedFile_.string() + ".bad"), c.bytes) << "copied as soon as read";
    EXPECT_EQ(LogLines(), 2) << Log();
    EXPECT_NE(Log().find(sharedFile_.string() + "\" is damaged"), std::string::npos) << Log();
    EXPECT_NE(Log().find(sharedFile_.string() + ".bad"), std::string::npos) << Log();
    EXPECT_FALSE(Get().SectionExists(u"T"));
    EXPECT_FALSE(Get().SectionExists(u"Common"));

    Get().SetInt(u"U", u"k", 5);
    Destroy();
    // The save replaces the damaged file, so from here on the copy is the only place that still
    // has the original bytes.
    EXPECT_EQ(ReadFile(sharedFile_.string() + ".bad"), c.bytes);
    EXPECT_EQ(Get().GetInt(u"U", u"k", -1), 5) << "the next start reads what was saved";
    EXPECT_EQ(Get().GetInt(u"S", u"k", -1), c.kept);
    // The count is still the 2 of the first start, the damage and its copy, so the file just
    // written was read without complaint.
    EXPECT_EQ(LogLines(), 2) << "and finds nothing wrong";
  }
}

TEST_F(PreferencesTest, AFailedWriteKeepsTheOldFileAndTheValuesAndIsLogged) {
  const fs::path folder = dir_ / "profile";
  fs::create_directories(folder);
  // Works without Destroy because no object exists yet; the first Get below picks up the new path.
  // The shared file needs a folder of its own, as the log must stay writable when that folder is
  // moved away.
  UsePaths(privateFile_, folder / "Shared.json");
  const std::string original = R"({"S": {"k": 1}})";
  ASSERT_TRUE(WriteFile(sharedFile_, original));
  IPreferences& prefs = Get();
  prefs.SetInt(u"S", u"k", 2);

  // The folder turns into a file while the object lives: nothing can be written there.
  fs::rename(folder, dir_ / "moved");
  // With a plain file where the folder was, no path below it can be opened or created, whatever
  // rights the test runs with. Permission bits alone would not stop root.
  ASSERT_TRUE(WriteFile(folder, "in the way"));
  prefs.Save();
  EXPECT_EQ(LogLines(), 1);
  EXPECT_NE(Log().find("could not be written"), std::string::npos) << Log();
  // A failed save must leave the value in memory and still marked as unsaved, since the Destroy
  // further down has to write it once the folder is back.
  EXPECT_EQ(prefs.GetInt(u"S", u"k", 0), 2);
  fs::remove(folder);
  fs::rename(dir_ / "moved", folder);
  EXPECT_EQ(ReadFile(sharedFile_), original);

  // The next save tries again.
  Destroy();
  EXPECT_EQ(Get().GetInt(u"S", u"k", 0), 2);
  EXPECT_EQ(LogLines(), 1);
}

TEST_F(PreferencesTest, AFolderInPlaceOfTheFileIsToldOnceAndNeverReplaced) {
  fs::create_directories(sharedFile_ / "inside");
  EXPECT_EQ(Get().GetInt(u"S", u"k", -1), -1);
  // One line and not the two of a damaged file: a folder is not copied aside, as the missing
  // \".bad\" below confirms.
  EXPECT_EQ(LogLines(), 1);
  EXPECT_NE(Log().find("is a folder"), std::string::npos) << Log();
  Get().SetInt(u"S", u"k", 1);
  EXPECT_EQ(Get().GetInt(u"S", u"k", -1), 1) << "the session keeps its values";
  // The changed value makes this Destroy try to save. The folder and its content must survive
  // that, and the log gets no second line.
  Destroy();
  EXPECT_TRUE(fs::is_directory(sharedFile_ / "inside"));
  EXPECT_FALSE(fs::exists(sharedFile_.string() + ".bad"));
  EXPECT_EQ(LogLines(), 1);
}

TEST_F(PreferencesTest, ExistenceBitsAnswerForTheFilesSetLast) {
  // The argument is a mask: bit 1 stands for the private file and bit 2 for the shared one. With
  // both present 127 gives 1 + 2 = 3, and asking for 2 alone gives 2. No object is made in this
  // test, so the answers do not depend on one.
  EXPECT_EQ(PreferencesExist(127), 0u);
  ASSERT_TRUE(WriteFile(privateFile_, "{}"));
  EXPECT_EQ(PreferencesExist(127), 1u);
  ASSERT_TRUE(WriteFile(sharedFile_, "{}"));
  EXPECT_EQ(PreferencesExist(127), 3u);
  EXPECT_EQ(PreferencesExist(2), 2u);
  EXPECT_EQ(PreferencesExist(4), 0u) << "there is no registry store";
  SetPath(u"Software\\Vellomar\\Viewer\\");
  EXPECT_EQ(PreferencesExist(127), 3u);
  SetPaths(u"", u"", u"");
  EXPECT_EQ(PreferencesExist(127), 0u);
}

TEST_F(PreferencesTest, WithoutPathsTheValuesLiveInMemoryOnly) {
  // Set before the first Get, or the object would already have the scratch paths.
  SetPaths(u"", u"", u"");
  Get().SetDouble(u"S", u"d", 1.5);
  EXPECT_EQ(Get().GetDouble(u"S", u"d", 0), 1.5);
  Get().Save();
  Destroy();
  EXPECT_EQ(Get().GetDouble(u"S", u"d", 0), 0.0);
  // The log would lie in this folder too, so an empty folder also shows that saving without paths
  // is not reported there.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(PreferencesTest, ClearingATreeTakesTheSectionAndThoseBelowItOnly) {
  // The names probe where a match must end. \"Workspace\\TraysOld\" begins with the same
  // characters but has no backslash after \"Trays\", and the one under \"Other\" has the cleared
  // path only in its middle; both must stay.
  for (const char16_t* section : {u"Workspace\\Trays", u"Workspace\\Trays\\Tray-0",
                                        u"Workspace\\Trays\\Tray-0\\Pane-1", u"Workspace\\TraysOld",
                                        u"Workspace", u"Other\\Workspace\\Trays\\Tray-0"})
    Get().SetInt(section, u"k", 1);
  {
    ShareLevelOverride level(kPrivate);
    Get().SetInt(u"Workspace\\Trays\\Tray-1", u"k", 1);
  }
  Get().ClearSectionTree(u"Workspace\\Trays");
  EXPECT_FALSE(Get().SectionExists(u"Workspace\\Trays"));
  EXPECT_FALSE(Get().SectionExists(u"Workspace\\Trays\\Tray-0"));
  EXPECT_FALSE(Get().SectionExists(u"Workspace\\Trays\\Tray-0\\Pane-1"));
  EXPECT_TRUE(Get().SectionExists(u"Workspace\\TraysOld"));
  EXPECT_TRUE(Get().SectionExists(u"Workspace"));
  EXPECT_TRUE(Get().SectionExists(u"Other\\Workspace\\Trays\\Tray-0"));
  ShareLevelOverride level(kPrivate);
  EXPECT_TRUE(Get().SectionExists(u"Workspace\\Trays\\Tray-1")) << "only the level in force is cleared";
}


// The section a table entry's pattern names in a file: any run is "X".
std::string SectionOf(const SettingRange& range) {
  std::string section = mirova_ustring(range.section).ToUtf8();
  // The result is a plain name that the pattern matches: \"Workspace\\Trays\\Tray-*\\Pane-*\"
  // becomes \"Workspace\\Trays\\Tray-X\\Pane-X\", and \"*\" becomes \"X\".
  std::replace(section.begin(), section.end(), '*', 'X');
  return section;
}

// Every numeric key the program reads, stored at the numbers a damaged or
// hostile file holds: each reads as itself only inside its range, else as the
// caller's default, and each refused key is logged once however often read.
TEST_F(PreferencesTest, EveryRangedKeyTakesOnlyNumbersInItsRange) {
  // The text goes into the file as it stands, and value is the number it must read as.
  struct Hostile {
    const char* text;
    double value;
    bool isInt;  // fits 32 bits
  };
  // 0 and -1 try the lower bounds, 2147483647 is the highest an int key can take, 4294967295 would
  // turn into -1 if cut to 32 bits, and 1e308 is still a finite double.
  const Hostile hostile[] = {{"0", 0, true},
                             {"-1", -1, true},
                             {"2147483647", 2147483647.0, true},
                             {"4294967295", 4294967295.0, false},
                             {"1e308", 1e308, false}};
  ASSERT_FALSE(SettingRanges().empty());
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.text);
    Discard();
    fs::remove(log_);
    // Gathers the keys by section, since table entries of one section need not be neighbours and
    // all \"*\" entries share the name \"X\". Written one by one, they would repeat a section name
    // within the JSON object.
    std::map<std::string, std::string> sections;
    for (const SettingRange& range : SettingRanges()) {
      std::string name;
      // Doubles each backslash, because the name is put into JSON text by hand; the reader turns
      // the pair back into one.
      for (char c : SectionOf(range)) name += c == '\\' ? std::string("\\\\") : std::string(1, c);
      std::string& members = sections[name];
      members += (members.empty() ? "" : ", ") + ("\"" + mirova_ustring(range.key).ToUtf8() + "\": ") + h.text;
    }
    std::string json = "{";
    // Only the opening brace is there at first, so a size above 1 means that a section precedes
    // and a comma is due.
    for (const auto& [name, members] : sections)
      json += (json.size() > 1 ? ", \"" : "\"") + name + "\": {" + members + "}";
    ASSERT_TRUE(WriteFile(sharedFile_, json + "}"));

    int refused = 0;
    for (const SettingRange& range : SettingRanges()) {
      const mirova_ustring section(SectionOf(range));
      SCOPED_TRACE(SectionOf(range) + " / " + mirova_ustring(range.key).ToUtf8());
      // Compares addresses, not contents: the search stops at the first match, so a broader
      // pattern placed earlier in the table would hide this entry and its bounds.
      ASSERT_EQ(FindSettingRange(section, range.key), &range) << "each entry is the first to match its own key";
      const bool inRange = h.value >= range.lowest && h.value <= range.highest;
      // A default inside the range, as the program's own are.
      const double fallback = range.lowest;
      if (!inRange && h.value != fallback) ++refused;
      // Two passes with two getters make four reads of a refused key, yet it may add only one log
      // line. For 0 the refused keys are those whose lowest is above 0, such as Id with 104.
      for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Get().GetDouble(section, range.key, fallback), inRange ? h.value : fallback);
        // The cast can leave the range: the lowest of DpiScaleFactor, 0.5, becomes 0. A default is
        // answered as given, without being held to the range itself.
        EXPECT_EQ(Get().GetInt(section, range.key, static_cast<int32_t>(fallback)),
                  inRange && h.isInt ? static_cast<int32_t>(h.value) : static_cast<int32_t>(fallback));
      }
    }
    EXPECT_EQ(LogLines(), refused) << Log();
    if (refused > 0) {
      EXPECT_NE(Log().find("the default is used"), std::string::npos) << Log();
    }
  }
  // The keys the issue of a black window and a hidden model came from.
  EXPECT_EQ(FindSettingRange(u"HighDpiDebug", u"DpiScaleFactor")->highest, 4);
  EXPECT_EQ(FindSettingRange(u"HighDpiDebug", u"DpiScaleFactor")->lowest, 0.5);
  EXPECT_LE(FindSettingRange(u"Preferences", u"MinFeatureCullingSizeInPixels")->highest, 64);
  EXPECT_EQ(FindSettingRange(u"Preferences", u"NoSuchKey"), nullptr);
  // No entry names MainFrame; the section \"*\" matches it.
  EXPECT_EQ(FindSettingRange(u"MainFrame", u"wp.left")->lowest, kLowestCoordinate);
  // In \"*-ToolBar-*\" the first star takes \"Viewer\" and the second \"303\". The name on the
  // next line has no hyphen after \"ToolBar\", so the pattern cannot match it.
  EXPECT_NE(FindSettingRange(u"Viewer-ToolBar-303", u"Visible"), nullptr);
  EXPECT_EQ(FindSettingRange(u"Viewer-ToolBar", u"Visible"), nullptr);
}

// A numeric key read without a range is named, whether a value is stored
// or not; ranged keys, text and truth values are not. The walks of the
// program fail on such a name.
TEST_F(PreferencesTest, ANumericKeyReadWithoutARangeIsNamed) {
  // The list lasts as long as the process and earlier tests read unranged keys such as \"S / k\",
  // so it has to be emptied before counting.
  ForgetUnrangedNumericReads();
  ASSERT_TRUE(WriteFile(sharedFile_, R"({"Probe": {"Stored": 3}, "HighDpiDebug": {"DpiScaleFactor": 2}})"));
  EXPECT_EQ(Get().GetInt(u"Probe", u"Stored", 0), 3);
  EXPECT_EQ(Get().GetDouble(u"Probe", u"Absent", 1.5), 1.5);
  // Read a second time on purpose: the list below must still name the key once, at the place of
  // its first read.
  EXPECT_EQ(Get().GetInt(u"Probe", u"Stored", 0), 3);
  EXPECT_EQ(Get().GetDouble(u"HighDpiDebug", u"DpiScaleFactor", 0), 2);
  Get().GetString(u"Probe", u"Text", u"");
  Get().GetBool(u"Probe", u"Flag", false);
  EXPECT_EQ(UnrangedNumericReads(), (std::vector<std::string>{"Probe / Stored", "Probe / Absent"}));
  ForgetUnrangedNumericReads();
  EXPECT_EQ(UnrangedNumericReads(), std::vector<std::string>{});
  // A key is either ranged or left unranged for a reason, never both.
  for (const UnrangedSetting& unranged : DeliberatelyUnrangedSettings()) {
    // The list is empty for now, so this body first runs when an entry is added to kUnranged.
    EXPECT_EQ(FindSettingRange(unranged.section, unranged.key), nullptr) << mirova_ustring(unranged.key).ToUtf8();
    EXPECT_NE(std::string(unranged.reason), "");
  }
}

TEST_F(PreferencesTest, AFileLargerThanAnySettingsFileIsDamagedAndNotRead) {
  // Sound text padded past the bound: it would read, but no file of ours is so large.
  std::string bytes = R"({"S": {"k": 1}})";
  // The bound is 4 << 20 = 4194304 bytes, and this makes 4194305. Spaces after the closing brace
  // are valid JSON, so the size is the only thing wrong.
  bytes.resize(kLargestSettingsFile + 1, ' ');
  ASSERT_TRUE(WriteFile(sharedFile_, bytes));
  EXPECT_EQ(Get().GetInt(u"S", u"k", -1), -1);
  EXPECT_NE(Log().find("is larger than any settings file"), std::string::npos) << Log();
  // The copy has the full size, though the content was never parsed.
  EXPECT_EQ(fs::file_size(sharedFile_.string() + ".bad"), bytes.size());
  Get().SetInt(u"S", u"k", 2);
  Destroy();
  EXPECT_EQ(Get().GetInt(u"S", u"k", -1), 2) << "the defaults and the session's changes are written in its place";

  // Just within the bound it is read.
  Discard();
  // Takes one space off, which lands exactly on the bound: a file of 4194304 bytes is still read.
  bytes.resize(kLargestSettingsFile, ' ');
  ASSERT_TRUE(WriteFile(sharedFile_, bytes));
  EXPECT_EQ(Get().GetInt(u"S", u"k", -1), 1);
}

TEST_F(PreferencesTest, AFileTheUserMarkedReadOnlyIsNeverReplaced) {
  const std::string original = R"({"S": {"k": 1}})";
  ASSERT_TRUE(WriteFile(sharedFile_, original));
  // On POSIX a rename may replace a read-only file if its folder is writable, so the mode alone
  // does not protect it; the store has to heed the mark.
  ASSERT_EQ(::chmod(sharedFile_.c_str(), 0444), 0);
  Get().SetInt(u"S", u"k", 2);
  Get().Save();
  EXPECT_EQ(Get().GetInt(u"S", u"k", -1), 2) << "the session keeps its values";
  Destroy();
  EXPECT_EQ(ReadFile(sharedFile_), original);
  // A new file put in its place could hold the same bytes but would hardly keep mode 0444, so the
  // mode is checked as well as the content.
  EXPECT_EQ(fs::status(sharedFile_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(LogLines(), 1) << "told once for two saves: " << Log();
  EXPECT_NE(Log().find(sharedFile_.string() + "\" is marked read-only"), std::string::npos) << Log();
  // The program tells the user of the first such file once.
  mirova_ustring file;
  // Asked after Destroy, so the failure is remembered outside the object. Taking it also clears
  // it, and the second call answers false.
  EXPECT_TRUE(TakeWriteFailure(file));
  EXPECT_FALSE(file.empty());
  EXPECT_FALSE(TakeWriteFailure(file));
  ::chmod(sharedFile_.c_str(), 0644);
}

}  // namespace
}  // namespace mirova::prefs

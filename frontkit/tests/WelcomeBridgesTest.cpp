/*
 * Checks the four welcome page bridges (files, login, updates and addresses) by calling them as a
 * page would, with an action or data name and a list of variants. CallAction's return value tells
 * whether the bridge took the action, and the outcome comes back through the result pointer.
 * Recording subclasses override the verbs, so a test sees which one ran and with what text, while
 * other tests use the plain classes to pin down their defaults. The file tests work in temporary
 * folders, and the preference test shuts down the shared objects it has set up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/internet/online_check.h"
#include "common/prefs/preferences.h"
#include "common/utils/path_utils.h"
#include "frontkit/welcome_bridges.h"
#include "testsupport/RecordingLauncher.h"
#include "testsupport/TestSupport.h"

namespace {

using Grentova::FileInfo;
using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using Args = std::vector<Variant>;

std::vector<std::string> NamesUtf8(const std::vector<mirova_ustring>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) out.push_back(name.ToUtf8());
  return out;
}

// Records each verb and its text arguments.
class RecordingFiles : public Grentova::IWelcomeFiles {
 public:
  Variant GetFileInfo(const mirova_ustring& p) override { return Log("getFileInfo", p); }
  Variant OpenFile(const mirova_ustring& p) override { return Log("openFile", p); }
  Variant OpenRecoveredFile(const mirova_ustring& a, const mirova_ustring& b) override {
    return Log("openRecoveredFile", a.ToUtf8() + "|" + b.ToUtf8());
  }
  Variant NewFromTemplate(const mirova_ustring& p) override { return Log("newFromTemplate", p); }
  // Returns whatever the test has put in `recent` and is not recorded as a call.
  Variant GetRecentFiles() override { return recent; }
  // Only the path is filled in, which is all the folder listing test reads back.
  void PopulateTemplateInfo(const mirova_ustring& path, const mirova_ustring&, const mirova_ustring&,
                            FileInfo& info) override {
    info[u"path"] = Variant(path);
  }

  Variant recent;
  std::vector<std::string> calls;

 private:
  Variant Log(const char* verb, const mirova_ustring& text) { return Log(verb, text.ToUtf8()); }
  Variant Log(const char* verb, const std::string& text) {
    calls.push_back(std::string(verb) + "(" + text + ")");
    // The fixed 7 lets a test see that CallAction hands the verb's own return value to the caller.
    return Variant(std::int32_t{7});
  }
};

TEST(WelcomeFilesTest, ArgumentRulesDecideWhetherAVerbRuns) {
  struct Case {
    const char* action;
    Args args;
    bool accepted;
    const char* call;  // nullptr: no verb called
  };
  // The rules differ by verb. openFile and openRecoveredFile insist on text, so the integer 5 as
  // second argument is refused, while a surplus third argument is ignored. getFileInfo needs an
  // argument but takes any type, and the number 2.0 reaches it as empty text. newFromTemplate can
  // do without an argument. Names are case-sensitive, so "OpenFile" is unknown.
  const Case cases[] = {
      {"openRecoveredFile", {Variant(u"a"), Variant(std::int32_t{5})}, false, nullptr},
      {"openRecoveredFile", {Variant(u"a"), Variant(u"b"), Variant(true)}, true, "openRecoveredFile(a|b)"},
      {"openFile", {}, false, nullptr},
      {"openFile", {Variant(2.0)}, false, nullptr},
      {"getFileInfo", {Variant(2.0)}, true, "getFileInfo()"},
      {"getFileInfo", {}, false, nullptr},
      {"newFromTemplate", {}, true, "newFromTemplate()"},
      {"newFromTemplate", {Variant(u"t.vlm")}, true, "newFromTemplate(t.vlm)"},
      {"OpenFile", {Variant(u"a")}, false, nullptr},
  };
  for (const Case& c : cases) {
    RecordingFiles files;
    // The starting value shows that a refused call leaves the caller's result alone.
    Variant result(u"untouched");
    EXPECT_EQ(files.CallAction(mirova_ustring(c.action), c.args, &result), c.accepted) << c.action;
    if (c.call) {
      EXPECT_EQ(files.calls, std::vector<std::string>{c.call});
      EXPECT_EQ(result.AsInt32(), 7);
    } else {
      EXPECT_TRUE(files.calls.empty()) << c.action;
      EXPECT_EQ(result.GetString(), u"untouched") << c.action;
    }
  }
  RecordingFiles files;
  // The arguments are valid here; the missing result pointer alone gets the call refused, before
  // the verb runs.
  EXPECT_FALSE(files.CallAction(u"openFile", {Variant(u"a")}, nullptr));
  EXPECT_TRUE(files.calls.empty());
}

TEST(WelcomeBridgesTest, ActionNamesAreAppendedInOrderAndDataNamesAreWhole) {
  Grentova::IWelcomeUpdate update;
  Grentova::IWelcomeFiles files;
  Grentova::IWelcomeLogin login;
  Grentova::IWelcomeUrls urls;
  // The list starts with an entry of the host's own, to show that the bridges append and do not
  // clear it.
  std::vector<mirova_ustring> names{u"host"};
  update.GetActionNames(names);
  files.GetActionNames(names);
  login.GetActionNames(names);
  urls.GetActionNames(names);
  // The order is part of the check: the names of the update bridge come first, then files, login
  // and addresses, as in the calls above.
  EXPECT_EQ(NamesUtf8(names),
            (std::vector<std::string>{"host", "downloadUpdate", "installUpdate", "skipVersion", "remindMeLater",
                                      "cancelDownload", "checkForUpdate", "openFile", "openRecoveredFile",
                                      "openUntitledRecoveredFile", "removeFile", "showOpenFileDialog",
                                      "setDefaultTemplate", "newFromTemplate", "getStandardTemplates",
                                      "getUserTemplates", "getFileInfo", "login", "logout", "manageUserAccount",
                                      "showLearn", "closeWelcomeWindow", "openUrl", "fetchUrl", "onlineTestUrl",
                                      "openDatFileUrl", "startTutorial", "setMarketingNotificationSeen"}));

  Variant result;
  // With no host overrides, each data name still answers with a value of its usual type, such as
  // an empty-handed vector or dictionary.
  EXPECT_TRUE(files.GetData(u"client://recentTemplates", &result));
  EXPECT_EQ(result.GetType(), Variant::kVector);
  EXPECT_TRUE(files.GetData(u"client://standardTemplates", &result));
  EXPECT_EQ(result.GetType(), Variant::kDictionary);
  EXPECT_TRUE(urls.GetData(u"client://marketingNotificationUrl", &result));
  EXPECT_EQ(result.GetType(), Variant::kString);
  EXPECT_TRUE(login.GetData(u"client://loginStatus", &result));
  EXPECT_EQ(result.GetType(), Variant::kInt32);
  EXPECT_TRUE(update.GetData(u"client://availableUpdate", &result));
  // An empty variant is a valid answer: GetData returns true because it knows the name, even when
  // there is no update to describe.
  EXPECT_EQ(result.GetType(), Variant::kEmpty);
  // A data name must match in full: a missing scheme, another letter case, a trailing slash and an
  // empty name all fail.
  for (const char16_t* partial : {u"recentFiles", u"client://recentfiles", u"client://recentFiles/", u""})
    EXPECT_FALSE(files.GetData(partial, &result));
  // Known names are refused as well when there is nowhere to put the answer.
  EXPECT_FALSE(update.GetData(u"client://availableUpdate", nullptr));
  EXPECT_FALSE(files.GetData(u"client://recentFiles", nullptr));
  EXPECT_FALSE(login.GetData(u"client://loginStatus", nullptr));
  EXPECT_FALSE(urls.GetData(u"client://marketingNotificationUrl", nullptr));

  // Default verbs through CallAction.
  EXPECT_TRUE(login.CallAction(u"logout", {Variant(1.0)}, &result));
  EXPECT_EQ(result.GetType(), Variant::kInt32);
  EXPECT_TRUE(update.CallAction(u"checkForUpdate", {}, &result));
  EXPECT_EQ(result.GetType(), Variant::kEmpty);
  EXPECT_FALSE(update.CallAction(u"checkForUpdate", {}, nullptr));
  // The action exists, but on the address bridge; the login bridge turns down names that are not
  // its own.
  EXPECT_FALSE(login.CallAction(u"openUrl", {}, &result));
}

// Stands in for a host that knows one key, and keeps the opened addresses in a list instead of
// passing them to the desktop.
class RecordingUrls : public Grentova::IWelcomeUrls {
 public:
  mirova_ustring FetchUrl(const mirova_ustring& key) override {
    return key == "known" ? mirova_ustring(u"https://example.com/known") : mirova_ustring();
  }
  void OpenUrl(const mirova_ustring& url) override { opened.push_back(url.ToUtf8()); }
  std::vector<std::string> opened;
};

TEST(WelcomeUrlsTest, OneArgumentActionsNeedExactlyOne) {
  RecordingUrls urls;
  Variant result(u"untouched");
  EXPECT_FALSE(urls.CallAction(u"openUrl", {}, &result));
  // Two arguments are as wrong as none; the surplus is not ignored here, unlike in
  // openRecoveredFile.
  EXPECT_FALSE(urls.CallAction(u"openUrl", {Variant(u"a"), Variant(u"b")}, &result));
  EXPECT_FALSE(urls.CallAction(u"fetchUrl", {}, &result));
  EXPECT_EQ(result.GetString(), u"untouched");
  EXPECT_TRUE(urls.opened.empty());

  EXPECT_TRUE(urls.CallAction(u"openUrl", {Variant(u"https://a.example/")}, &result));
  EXPECT_EQ(result.GetType(), Variant::kInt32);
  // OpenUrl returns nothing, so CallAction reports the integer 1 for it.
  EXPECT_EQ(result.AsInt32(), 1);
  EXPECT_TRUE(urls.CallAction(u"fetchUrl", {Variant(u"known")}, &result));
  EXPECT_EQ(result.GetString(), u"https://example.com/known");
  // The host's FetchUrl decides; an unknown key opens nothing.
  EXPECT_TRUE(urls.CallAction(u"openDatFileUrl", {Variant(u"unknown")}, &result));
  // The key is looked up with FetchUrl and the address found is passed to OpenUrl. Both calls are
  // accepted, yet only "known" adds an entry to the list.
  EXPECT_TRUE(urls.CallAction(u"openDatFileUrl", {Variant(u"known")}, &result));
  EXPECT_EQ(urls.opened, (std::vector<std::string>{"https://a.example/", "https://example.com/known"}));
}

TEST(WelcomeUrlsTest, PageAddressesReachTheDesktopOnlyThroughTheAllowList) {
  mirova::testing::RecordingLauncher launcher;
  Grentova::IWelcomeUrls urls;
  Variant result;
  // CallAction is true for these too: it says that the action was handled, not that anything was
  // opened.
  for (const char16_t* refused : {u"file:///etc/passwd", u"/usr/bin/xterm", u"javascript:alert(1)"})
    EXPECT_TRUE(urls.CallAction(u"openUrl", {Variant(refused)}, &result));
  EXPECT_TRUE(urls.CallAction(u"openUrl", {Variant(u"https://example.com/help")}, &result));
  // The launcher's record holds one run, for the https address, so the three refused ones started
  // nothing.
  EXPECT_EQ(launcher.Runs(1), std::multiset<std::string>{"https://example.com/help\n"});
}

TEST(WelcomeUrlsTest, OnlineTestAddressPrefersThePreference) {
  mirova::testing::TempDir folder;
  // Puts the preference files in the temporary folder, so the test starts with no stored address.
  mirova::prefs::SetPaths(mirova_ustring((folder / "private.json").string().c_str()),
                          mirova_ustring((folder / "shared.json").string().c_str()), mirova_ustring());
  mirova::internet::OnlineCheck::Instance()->SetUrl(u"https://online.example/ping");
  Grentova::IWelcomeUrls urls;
  Variant result;
  EXPECT_TRUE(urls.CallAction(u"onlineTestUrl", {}, &result));
  // With no preference set, the address given to OnlineCheck is the answer.
  EXPECT_EQ(result.GetString(), u"https://online.example/ping");
  mirova::prefs::Get().SetString(u"Preferences", u"OnlineTestURL", u"https://pref.example/");
  // Once the preference exists it wins, although OnlineCheck still has its own address.
  EXPECT_EQ(urls.GetOnlineTestUrl(), u"https://pref.example/");
  // Preferences and OnlineCheck are shared by the whole process; without this, later tests would
  // see the values set here.
  mirova::prefs::Destroy();
  mirova::internet::OnlineCheck::Shutdown();
}

TEST(WelcomeFilesTest, ShortPathIsAPlainPrefixTest) {
  struct Case {
    const char16_t* path;
    const char* expected;
  };
  // The file name is dropped and then the base is cut off the folder: "C:/T/A/B/f.x" leaves "A/B".
  // A file directly in the base gives the base's own last name, "T". No separator is required
  // after the base, so "C:/TX" leaves "X". A folder that does not begin with the base is returned
  // whole, and backslashes in the path count as slashes.
  const Case cases[] = {
      {u"C:/T/A/f.x", "A"},     {u"C:/T/f.x", "T"},         {u"C:/T/A/B/f.x", "A/B"},
      {u"C:/TX/f.x", "X"},      {u"D:/Other/f.x", "D:/Other"}, {u"C:\\T\\A\\f.x", "A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Grentova::IWelcomeFiles::CalculateShortPath(u"C:/T", c.path).ToUtf8(), c.expected)
        << mirova_ustring(c.path).ToUtf8();
  // Backslashes in the base are not converted, so this base matches nothing and the whole folder
  // comes back.
  EXPECT_EQ(Grentova::IWelcomeFiles::CalculateShortPath(u"C:\\T", u"C:/T/A/f.x").ToUtf8(), "C:/T/A");
}

TEST(WelcomeFilesTest, DateModifiedReadsTheKeyOfTheFileKind) {
  Grentova::IWelcomeFiles files;
  // `recoveredFile` holds text, which marks a recovered file: `recoveredModified` (5.5) is read
  // and `lastModified` (1.0) is passed over.
  FileInfo recovered{{u"recoveredFile", Variant(u"/r.vlm")}, {u"recoveredModified", Variant(5.5)},
                     {u"lastModified", Variant(1.0)}};
  EXPECT_EQ(files.GetDateModified(recovered), 5.5);
  // A `recoveredFile` that is not text does not count, so `lastModified` is read; its 64-bit
  // integer 9 is returned as 9.0.
  FileInfo plain{{u"recoveredFile", Variant(std::int32_t{3})}, {u"lastModified", Variant(std::int64_t{9})}};
  EXPECT_EQ(files.GetDateModified(plain), 9.0);
  FileInfo empty;
  EXPECT_EQ(files.GetDateModified(empty), 0.0);
  // The lookup inserts the keys it misses, so asking for the date changes the caller's map: it
  // grows from no entries to two.
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_TRUE(empty.count(u"recoveredFile") && empty.count(u"lastModified"));

  std::vector<Variant> out{Variant(u"first")};
  // The vector may already have entries; the new one lands behind "first".
  files.AddFileInfoToSortedVector(recovered, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].GetType(), Variant::kDictionary);
}

// Makes the parent folders as well, so that a name such as "sub/c.vlt" can be used.
void Touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(WelcomeFilesTest, TemplatesOfAFolderAreFilteredAndSorted) {
  mirova::testing::TempDir dir;
  for (const char* name : {"b.vlt", "a.vlt", "sub/c.vlt", "skip.vlt", "other.txt", "old_backup.vlt"})
    Touch(dir / name);
  const auto path = [&](const char* name) { return mirova_ustring((dir / name).string().c_str()); };
  RecordingFiles files;
  std::vector<Variant> out;
  bool defaultFound = false;
  // The arguments are the folder, the default template, a path to leave out, the extension and a
  // piece of text that rules a name out. "other.txt" fails on its extension, "skip.vlt" on its
  // path and "old_backup.vlt" on the text, which leaves three files, subfolders included.
  files.GetTemplatesForFolder(path(""), path("sub/c.vlt"), path("skip.vlt"), u"vlt", u"backup", out,
                              defaultFound);
  std::vector<std::string> listed;
  // Cuts the temporary folder off the front, since its name differs between runs.
  for (const Variant& info : out) listed.push_back(info.GetDictionary().at(u"path").GetString().ToUtf8().substr(dir.path().string().size()));
  EXPECT_EQ(listed, (std::vector<std::string>{"/a.vlt", "/b.vlt", "/sub/c.vlt"}));
  EXPECT_TRUE(defaultFound);

  defaultFound = false;
  out.clear();
  files.GetTemplatesForFolder(path(""), path("elsewhere.vlt"), u"", u"vlt", u"", out, defaultFound);
  // With no exclusions all five .vlt files are listed, and the default is not found because it is
  // not among them.
  EXPECT_EQ(out.size(), 5u);
  EXPECT_FALSE(defaultFound);
  defaultFound = true;
  // An empty folder name adds nothing, and the vector keeps the five entries from the call before.
  files.GetTemplatesForFolder(u"", path("a.vlt"), u"", u"vlt", u"", out, defaultFound);
  EXPECT_EQ(out.size(), 5u);
  EXPECT_TRUE(defaultFound) << "never cleared";
}

TEST(WelcomeFilesTest, RemoveFileDeletesOnlyAListedWritableFile) {
  mirova::testing::TempDir dir;
  for (const char* name : {"listed.vlm", "unlisted.vlm", "locked.vlm"}) Touch(dir / name);
  // Leaves the owner read permission only, so the file is listed but not writable.
  std::filesystem::permissions(dir / "locked.vlm", std::filesystem::perms::owner_read);
  const auto path = [&](const char* name) { return mirova_ustring((dir / name).string().c_str()); };
  RecordingFiles files;
  FileInfo entry{{u"path", Variant(path("listed.vlm"))}};
  // The recent list holds both forms of entry here: a dictionary with a `path` and a bare path as
  // text.
  files.recent = Variant(mirova::utils::VariantVector{Variant(entry), Variant(path("locked.vlm"))});
  Variant result;
  for (const char* name : {"listed.vlm", "unlisted.vlm", "locked.vlm"}) {
    ASSERT_TRUE(files.CallAction(u"removeFile", {Variant(path(name))}, &result));
    // The result is 0 for all three files, so it does not tell whether one was deleted; the checks
    // below look at the disk.
    EXPECT_EQ(result.AsInt32(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "listed.vlm"));
  EXPECT_TRUE(std::filesystem::exists(dir / "unlisted.vlm"));
  EXPECT_TRUE(std::filesystem::exists(dir / "locked.vlm"));
  // The file was not made writable along the way either.
  EXPECT_EQ(std::filesystem::status(dir / "locked.vlm").permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
}

}  // namespace

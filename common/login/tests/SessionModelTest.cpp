/*
 * Tests how a session travels between its values, a scrambled file and the engine's cookies,
 * checking the file's text and the cookie store from outside the model. Saving gathers the
 * persistent sign-in cookies into one value and writes JSON text; loading replaces the values and
 * puts the cookies back. Destroying a model saves as well, so inner blocks mark where a write
 * happens, and a model left at the end of a test may still write. Python serves as an independent
 * reader of the JSON and of the scrambled bytes.
 */
#include "common/login/session_model.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "common/login/login_notifications.h"
#include "common/login/sign_in_domains.h"
#include "common/login/tests/SessionTestSupport.h"

namespace mirova::login {
namespace {

namespace fs = std::filesystem;
using internet::Cookie;
using internet::CookieJar;
using testing::MakeCookie;
using testing::NotificationRecorder;
using testing::SessionTest;

// Python lists the members of the JSON object with their value kinds.
std::string DescribeJson(const std::string& json) {
  // Prints one line per member, such as `uid str u1`. The value of `cookies` is text holding a
  // second JSON document, so it is parsed again and shown as cookie names only. Without a result
  // from Python, the text returned matches no expectation.
  const auto described = mirova::testing::RunPython(
      "import json, sys\n"
      "doc = json.loads(sys.stdin.read())\n"
      "for k, v in doc.items():\n"
      "    print(k, type(v).__name__, v if k != 'cookies' else [c['name_'] for c in json.loads(v)['cookies']])\n",
      json);
  return described.value_or("python failed");
}

TEST(SessionScramblingTest, XorWithTheRepeatingKeyIsItsOwnInverse) {
  const std::string key = ObfuscatedFilePersister::BuildSessionKey();
  ASSERT_EQ(key.size(), 40u);
  // 41 bytes: byte 40 takes key byte 0 again.
  const mirova_ustring text = u"{\"uid\":\"0123456789abc\",\"email\":\"\u00e9@b.ex\"}";
  // The accented letter takes two bytes in UTF-8, so 40 characters make 41 bytes, one more than
  // the key.
  ASSERT_EQ(text.ToUtf8().size(), 41u);
  const std::string scrambled = ObfuscatedFilePersister::ScrambleSessionText(text);
  EXPECT_EQ(ObfuscatedFilePersister::UnscrambleSessionBytes(scrambled), text);
  EXPECT_EQ(ObfuscatedFilePersister::ScrambleSessionText(ObfuscatedFilePersister::UnscrambleSessionBytes(scrambled)),
            scrambled);

  // Python redoes the XOR. Its input is split at the first line break only, so the key must hold
  // none; the result comes back as hex because it is raw bytes.
  const auto python = mirova::testing::RunPython(
      "import sys\n"
      "key, text = sys.stdin.buffer.read().split(b'\\n', 1)\n"
      "print(bytes(b ^ key[i % len(key)] for i, b in enumerate(text)).hex())\n",
      key + "\n" + text.ToUtf8());
  ASSERT_TRUE(python.has_value());
  EXPECT_EQ(mirova::testing::HexLines(python), std::vector<std::string>{scrambled});
  // Bytes that unscramble to no UTF-8 give no text.
  EXPECT_TRUE(ObfuscatedFilePersister::UnscrambleSessionBytes(ObfuscatedFilePersister::ScrambleSessionText(u"x") +
                                                               std::string(1, '\xFF' ^ key[1]))
                  .empty());
}

TEST_F(SessionTest, SaveCapturesOnlyPersistentCookiesOfTheSignInDomains) {
  const CookieJar jar;
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"keep", u"1", kProductCookieDomain)));
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"id", u"2", u"login.vellomar-id.example")));
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"session", u"3", kProductCookieDomain, false)));
  // Foreign domains, also one that merely ends with the same letters.
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"foreign", u"4", u"notvellomar.example")));
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"other", u"5", u".other.example")));

  {
    SessionModel model(Persister());
    EXPECT_TRUE(model.Save());
    EXPECT_EQ(DescribeJson(*FileText()), "cookies str ['keep', 'id']\n");
    // Not saved by hand, so only the destructor can bring it into the file.
    model.Set(kSessionUid, u"u1");
  }
  // Destruction saves.
  EXPECT_EQ(DescribeJson(*FileText()), "cookies str ['keep', 'id']\nuid str u1\n");

  // Only the owner may read the file.
  struct stat status {};
  ASSERT_EQ(stat((dir_ / "login_session.dat").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // A failed write (the size limit stands in for a full disk) keeps the
  // old file whole.
  const auto before = FileText();
  SessionModel big(Persister());
  big.Set(u"big", mirova_ustring(std::string(1 << 16, 'b')));
  {
    mirova::testing::ScopedFileSizeLimit limit(1024);
    ASSERT_TRUE(limit.applied());
    EXPECT_FALSE(big.Save());
  }
  EXPECT_EQ(FileText(), before);
  // The size limit is gone by now and the destructor saves again; emptying the value keeps the
  // long text out of the file.
  big.Set(u"big", u"");
}

TEST_F(SessionTest, ModelWithoutPersisterWritesNothing) {
  {
    SessionModel model(nullptr);
    model.Set(kSessionUid, u"u1");
    EXPECT_TRUE(model.Save());
    EXPECT_TRUE(model.Load());
    EXPECT_EQ(model.Get(kSessionUid), u"u1");
    EXPECT_EQ(model.Get(kSessionCookies), u"");  // no cookies captured either
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// The file comes with a sign-in: an empty session, saved and destroyed as
// at every exit, leaves no file; a sign-out empties the one there.
TEST_F(SessionTest, NoFileUntilASessionHoldsSomething) {
  {
    SessionModel model(Persister());
    EXPECT_FALSE(model.Load());
    EXPECT_TRUE(model.HoldsNothing());
    EXPECT_TRUE(model.Save());
    // A key with an empty value still counts as nothing, so the save after it writes no file
    // either.
    model.Set(kSessionDisplayName, u"");
    EXPECT_TRUE(model.Save());
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));

  {
    SessionModel model(Persister());
    model.Set(kSessionUid, u"u1");
    EXPECT_FALSE(model.HoldsNothing());
  }
  EXPECT_EQ(DescribeJson(FileText().value_or("{}")), "cookies str []\nuid str u1\n");
  {
    SessionModel model(Persister());
    ASSERT_TRUE(model.Load());
    // The emptied session holds nothing, yet it is written because a file is already there;
    // skipping the write would leave the signed-out user's id on disk.
    EXPECT_TRUE(model.Clear());
  }
  EXPECT_EQ(DescribeJson(FileText().value_or("none")), "cookies str []\n");
}

TEST_F(SessionTest, LoadKeepsStringMembersAndTheFirstOfAName) {
  ASSERT_TRUE(WriteSessionText(
      "{\"uid\":\"first\",\"n\":1,\"o\":{\"uid\":\"x\"},\"uid\":\"second\",\"email\":\"a@b.example\"}"));
  SessionModel model(Persister());
  ASSERT_TRUE(model.Load());
  // The number and the object are skipped, the `uid` inside the object is not lifted out, and of
  // the two at the top level the first wins.
  EXPECT_EQ(model.GetValues(), (SessionModel::Values{{u"email", u"a@b.example"}, {u"uid", u"first"}}));
  EXPECT_TRUE(model.HasSignedInUser());

  // Text that is no JSON object fails the load and changes nothing.
  for (const char* text : {"[\"uid\",\"u2\"]", "\"uid\"", "{\"uid\":", ""}) {
    ASSERT_TRUE(WriteSessionText(text));
    EXPECT_FALSE(model.Load()) << text;
    EXPECT_EQ(model.Get(kSessionUid), u"first");
  }
  // Nor is a folder or a pipe in the file's place read.
  fs::remove(dir_ / "login_session.dat");
  ASSERT_EQ(mkfifo((dir_ / "login_session.dat").c_str(), 0600), 0);
  // Opening a pipe for reading in the plain way waits for a writer, so a load that did not refuse
  // it would hang the test here.
  EXPECT_FALSE(model.Load());
  EXPECT_EQ(model.Get(kSessionUid), u"first");
  // Removed before `model` is destroyed, since its destructor saves to this path.
  fs::remove(dir_ / "login_session.dat");
  model.Set(kSessionUid, u"");
}

TEST_F(SessionTest, LoadPutsTheSavedSignInCookiesBackQuoted) {
  const CookieJar jar;
  // Sits on a sign-in domain but is not in the saved list, so loading must remove it; `elsewhere`
  // belongs to another site and must stay.
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"stale", u"old", kProductCookieDomain, false)));
  ASSERT_TRUE(jar.SetCookie(MakeCookie(u"elsewhere", u"e", u".other.example")));
  // The first three cover quoting: `abc` comes back as `"abc"`, `"q"` is not quoted twice, and an
  // empty value stays empty.
  std::vector<Cookie> saved = {
      MakeCookie(u"SID", u"abc", kProductCookieDomain), MakeCookie(u"DSID", u"\"q\"", kProductCookieDomain),
      MakeCookie(u"SSID", u"", kProductCookieDomain), MakeCookie(u"idp", u"i", kIdentityCookieDomain),
      // A file cannot plant cookies of other sites.
      MakeCookie(u"planted", u"p", u".bank.example")};
  saved[0].security_level_ = 2;
  saved[0].http_only_ = true;
  mirova_ustring cookies;
  ASSERT_TRUE(CookieJar::CookiesToJson(saved, &cookies));
  SessionModel writer(nullptr);
  writer.Set(kSessionCookies, cookies);
  writer.Set(kSessionUid, u"u1");
  ASSERT_TRUE(WriteSessionText(writer.ToJson().ToUtf8()));

  SessionModel model(Persister());
  ASSERT_TRUE(model.Load());
  Cookie sid;
  ASSERT_TRUE(jar.GetCookie(u"SID", kProductCookieDomain, &sid));
  EXPECT_EQ(sid.value_, u"\"abc\"");
  EXPECT_TRUE(sid.http_only_);
  EXPECT_EQ(sid.security_level_, 2);
  Cookie other;
  ASSERT_TRUE(jar.GetCookie(u"DSID", kProductCookieDomain, &other));
  EXPECT_EQ(other.value_, u"\"q\"");
  ASSERT_TRUE(jar.GetCookie(u"SSID", kProductCookieDomain, &other));
  EXPECT_EQ(other.value_, u"");
  EXPECT_TRUE(jar.GetCookie(u"idp", kIdentityCookieDomain, nullptr));
  EXPECT_FALSE(jar.GetCookie(u"stale", kProductCookieDomain, nullptr));
  EXPECT_FALSE(jar.GetCookie(u"planted", u".bank.example", nullptr));
  EXPECT_TRUE(jar.GetCookie(u"elsewhere", u".other.example", nullptr));

  // An unreadable cookie list touches no cookie; the other values load.
  ASSERT_TRUE(WriteSessionText("{\"uid\":\"u2\",\"cookies\":\"not json\"}"));
  ASSERT_TRUE(model.Load());
  EXPECT_EQ(model.Get(kSessionUid), u"u2");
  // The old cookies must not be cleared before the new list has been parsed, or a bad list would
  // cost the engine its sign-in.
  EXPECT_TRUE(jar.GetCookie(u"idp", kIdentityCookieDomain, nullptr));
}

TEST_F(SessionTest, SavedCookiesWaitForTheEngineStoreThatIsInstalledLater) {
  mirova_ustring cookies;
  ASSERT_TRUE(CookieJar::CookiesToJson({MakeCookie(u"SID", u"abc", kProductCookieDomain)}, &cookies));
  SessionModel writer(nullptr);
  writer.Set(kSessionCookies, cookies);
  ASSERT_TRUE(WriteSessionText(writer.ToJson().ToUtf8()));

  // Kept to be put back at the end, where the missing SID shows that the cookies went into the
  // engine's store and not into this one.
  const auto plain = internet::GetCookieStore();
  auto engines = std::make_shared<internet::SoupCookieStore>();
  bool installed = false;
  internet::SetCookieStoreNeeded([&] {
    installed = true;
    internet::SetCookieStore(engines);
  });
  SessionModel model(Persister());
  ASSERT_TRUE(model.Load());
  EXPECT_FALSE(installed);  // loading the session starts no engine
  // The first to ask for cookies gets the engine's store, with the session's.
  Cookie sid;
  ASSERT_TRUE(CookieJar().GetCookie(u"SID", kProductCookieDomain, &sid));
  EXPECT_TRUE(installed);
  EXPECT_EQ(sid.value_, u"\"abc\"");
  internet::SetCookieStore(plain);
  EXPECT_FALSE(CookieJar().GetCookie(u"SID", kProductCookieDomain, nullptr));
}

TEST_F(SessionTest, ChangeOnDiskIsSeenAndReloaded) {
  ObfuscatedFilePersister persister(SessionPath());
  EXPECT_FALSE(persister.ChangedOnDisk());
  SessionModel::Values values{{u"x", u"y"}};
  // Even a failed load empties the map it is given, so a caller that wants to keep its values must
  // pass a separate one.
  EXPECT_FALSE(persister.Load(values));
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(persister.ChangedOnDisk());

  // Modification times are set, not waited for.
  const auto setTime = [&](time_t seconds) {
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(utime((dir_ / "login_session.dat").c_str(), &times), 0);
  };
  ASSERT_TRUE(WriteSessionText("{\"uid\":\"u1\"}"));
  setTime(1000000000);
  EXPECT_TRUE(persister.ChangedOnDisk());
  EXPECT_TRUE(persister.Load(values));
  EXPECT_FALSE(persister.ChangedOnDisk());

  // Has a persister of its own, with its own memory of what was last loaded; the load through
  // `persister` above does not count for it.
  SessionModel model(Persister());
  ASSERT_TRUE(model.Load());
  NotificationRecorder recorder({kUserInfoUpdatedNotification});
  EXPECT_TRUE(model.HasSignedInUser());
  EXPECT_TRUE(recorder.posted.empty());  // nothing new since the load
  ASSERT_TRUE(WriteSessionText("{\"uid\":\"\"}"));
  setTime(2000000000);
  // The question itself reloads the file and posts the notification. `uid` is present but empty,
  // which counts as nobody signed in.
  EXPECT_FALSE(model.HasSignedInUser());
  EXPECT_EQ(recorder.Count(kUserInfoUpdatedNotification), 1);
}

}  // namespace
}  // namespace mirova::login

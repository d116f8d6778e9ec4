/*
 * Checks CookieJar, which gives direct results on top of a cookie store that answers through
 * callbacks. The parameterized tests run each operation against a store that answers at once and
 * one that answers on a later main loop turn, so both ways of waiting are covered. Stores are
 * installed process-wide by ScopedCookieStore, and AddDirectly fills them without going through
 * the jar. The remaining tests cover the URL made for a cookie, the JSON form, the deadline for a
 * store that stays silent, and calls from another thread.
 */
#include "common/internet/cookie_jar.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova::internet {
namespace {

using namespace std::chrono_literals;

// A SoupCookieStore that answers on the next turn of the main loop, as the
// web engine's store does.
class DeferredCookieStore final : public ICookieStore {
 public:
  void GetCookies(const std::string& url, CookiesCallback done) override {
    // url and done are copied because the caller's arguments may be gone by the next turn. The
    // store itself is held by a bare pointer, so queued work has to run before the store is
    // destroyed.
    Later([this, url, done] { inner_.GetCookies(url, done); });
  }
  void GetAllCookies(CookiesCallback done) override {
    Later([this, done] { inner_.GetAllCookies(done); });
  }
  void AddCookie(CookiePtr cookie, DoneCallback done) override {
    // std::function wants a target it can copy, so the cookie sits behind a shared_ptr and is
    // moved out when the work runs.
    auto shared = std::make_shared<CookiePtr>(std::move(cookie));
    Later([this, shared, done] { inner_.AddCookie(std::move(*shared), done); });
  }
  void DeleteCookie(CookiePtr cookie, DoneCallback done) override {
    auto shared = std::make_shared<CookiePtr>(std::move(cookie));
    Later([this, shared, done] { inner_.DeleteCookie(std::move(*shared), done); });
  }

 private:
  static void Later(std::function<void()> work) {
    // GLib owns the heap-allocated function from here on. It runs once, since G_SOURCE_REMOVE
    // drops the source, and the destroy callback then deletes it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  SoupCookieStore inner_;
};

// Keeps every question and never answers unless told to.
class SilentCookieStore final : public ICookieStore {
 public:
  void GetCookies(const std::string&, CookiesCallback done) override { pending.push_back(std::move(done)); }
  void GetAllCookies(CookiesCallback done) override { pending.push_back(std::move(done)); }
  void AddCookie(CookiePtr, DoneCallback) override {}
  void DeleteCookie(CookiePtr, DoneCallback) override {}

  // In the order of asking, so a test can answer a chosen question late by its index.
  std::vector<CookiesCallback> pending;
};

// Installs a store for one test and puts a fresh one back afterwards.
class ScopedCookieStore {
 public:
  explicit ScopedCookieStore(std::shared_ptr<ICookieStore> store) { SetCookieStore(std::move(store)); }
  ~ScopedCookieStore() { SetCookieStore(nullptr); }
};

// persistent decides between a cookie with an expiry date and a session cookie, which the
// persistentOnly filter leaves out.
Cookie MakeJarCookie(const char16_t* name, const char16_t* domain, bool persistent = true, const char16_t* value = u"v") {
  Cookie cookie;
  cookie.name_ = name;
  cookie.value_ = value;
  cookie.domain_ = domain;
  cookie.path_ = u"/";
  cookie.has_expires_ = persistent;
  cookie.expires_ = persistent ? 4102444800 : 0;  // 2100-01-01
  return cookie;
}

// A multiset ignores the order in which the store lists cookies but still counts two cookies of
// the same domain.
std::multiset<std::string> Domains(const std::vector<Cookie>& cookies) {
  std::multiset<std::string> domains;
  for (const Cookie& cookie : cookies) domains.insert(cookie.domain_.ToUtf8());
  return domains;
}

// Puts the cookie straight into the store, past SetCookie's URL check.
void AddDirectly(const Cookie& cookie) {
  // Asks for the installed store, the same one the jar under test works on. The loop below then
  // runs whatever is ready, so the cookie is in place when this returns.
  GetCookieStore()->AddCookie(CookieToSoup(cookie), nullptr);
  // A deferred store answers on the next turn.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Every operation, once with a store that answers at once and once with one
// that answers on a later turn of the main loop.
class CookieJarTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the store: true for the deferred one, false for the immediate one.
  void SetUp() override {
    if (GetParam()) {
      store_ = std::make_unique<ScopedCookieStore>(std::make_shared<DeferredCookieStore>());
    } else {
      store_ = std::make_unique<ScopedCookieStore>(std::make_shared<SoupCookieStore>());
    }
  }
  void TearDown() override { store_.reset(); }

  // Built before SetUp installs the store, so the tests rely on the jar looking the store up when
  // it is called.
  CookieJar jar_;
  std::unique_ptr<ScopedCookieStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Stores, CookieJarTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Deferred" : "Immediate"; });

TEST_P(CookieJarTest, DomainFilterStopsAtALabelBoundary) {
  for (const char16_t* domain : {u".b.c", u"a.b.c", u"b.c", u"ab.c", u"x.y"}) AddDirectly(MakeJarCookie(u"n", domain));
  // A session cookie on a domain that already has a persistent one: it shows up only where
  // persistentOnly is false, as a second ".b.c".
  AddDirectly(MakeJarCookie(u"s", u".b.c", false));

  struct Case {
    const char16_t* filter;
    bool persistentOnly;
    std::multiset<std::string> domains;
  };
  // A domain matches if it equals the filter or ends with it at a dot. "b.c" takes "a.b.c" but not
  // "ab.c", where an "a" stands before the match. ".b.c" does not take the shorter "b.c", "c"
  // takes the four domains ending in ".c", and "b" matches nothing because it is no ending. The
  // empty filter takes all.
  const Case cases[] = {
      {u".b.c", true, {".b.c", "a.b.c"}},
      {u"b.c", true, {"b.c", ".b.c", "a.b.c"}},
      {u"ab.c", true, {"ab.c"}},
      {u".b.c", false, {".b.c", ".b.c", "a.b.c"}},
      {u"", true, {".b.c", "a.b.c", "b.c", "ab.c", "x.y"}},
      {u"c", true, {".b.c", "a.b.c", "b.c", "ab.c"}},
      {u"b", true, {}},
  };
  for (const Case& c : cases) {
    std::vector<Cookie> found;
    // Finding nothing still counts as success, as the case with filter "b" shows.
    EXPECT_TRUE(jar_.GetDomainCookies(c.filter, c.persistentOnly, &found));
    EXPECT_EQ(Domains(found), c.domains) << mirova_ustring(c.filter).ToUtf8() << " " << c.persistentOnly;
  }

  // Appending: the second call adds the same cookies again.
  std::vector<Cookie> twice;
  jar_.GetDomainCookies(u".b.c", true, &twice);
  jar_.GetDomainCookies(u".b.c", true, &twice);
  // Two matches, ".b.c" and "a.b.c", from each of the two calls.
  EXPECT_EQ(twice.size(), 4u);

  Cookie found;
  // The domain works as a filter here too, so "b.c" finds the cookie of ".b.c", and session
  // cookies are not left out.
  EXPECT_TRUE(jar_.GetCookie(u"s", u"b.c", &found));
  EXPECT_EQ(found.domain_, u".b.c");
  EXPECT_FALSE(found.has_expires_);
  // A null result pointer is allowed and asks only whether the cookie exists.
  EXPECT_FALSE(jar_.GetCookie(u"n", u"b", nullptr));
  EXPECT_FALSE(jar_.GetCookie(u"N", u"b.c", nullptr));  // names are case-sensitive
  // An empty domain asks for a cookie without one, not for any cookie.
  EXPECT_FALSE(jar_.GetCookie(u"n", u"", nullptr));
}

TEST_P(CookieJarTest, DeletesByNameDomainAndUrlHost) {
  for (const char16_t* domain : {u".b.c", u"a.b.c", u".a.b.c", u"b.c", u"ab.c"}) {
    AddDirectly(MakeJarCookie(u"n", domain));
  }
  AddDirectly(MakeJarCookie(u"m", u"b.c"));

  EXPECT_TRUE(jar_.DeleteCookie(u"m", u"b.c"));
  // The first call removed the only match, so the second has nothing to delete and says so.
  EXPECT_FALSE(jar_.DeleteCookie(u"m", u"b.c"));
  // The host's cookies go, whatever the path; those of the domain above stay.
  EXPECT_TRUE(jar_.DeleteUrlCookies(u"https://a.b.c/some/page"));
  EXPECT_FALSE(jar_.DeleteUrlCookies(u"no address"));
  std::vector<Cookie> left;
  jar_.GetDomainCookies(u"", false, &left);
  // Of six cookies "m" went first, then those of "a.b.c" and ".a.b.c", which leaves three.
  EXPECT_EQ(Domains(left), (std::multiset<std::string>{".b.c", "b.c", "ab.c"}));

  // Takes "b.c" and ".b.c" but not "ab.c", by the same label rule as the filter above.
  EXPECT_TRUE(jar_.DeleteDomainCookies(u"b.c"));
  left.clear();
  jar_.GetDomainCookies(u"", false, &left);
  EXPECT_EQ(Domains(left), (std::multiset<std::string>{"ab.c"}));

  // An empty URL stands for every cookie, unlike the unreadable one above, which deletes nothing.
  EXPECT_TRUE(jar_.DeleteUrlCookies(u""));
  left.clear();
  EXPECT_TRUE(jar_.GetDomainCookies(u"", false, &left));
  EXPECT_TRUE(left.empty());
}

TEST_P(CookieJarTest, WrittenCookieKeepsItsFlags) {
  Cookie cookie = MakeJarCookie(u"SID", u".b.c", true, u"secret");
  cookie.security_level_ = 2;
  cookie.http_only_ = true;
  cookie.same_site_ = 3;
  ASSERT_TRUE(jar_.SetCookie(cookie));
  Cookie back;
  ASSERT_TRUE(jar_.GetCookie(u"SID", u".b.c", &back));
  EXPECT_EQ(back.value_, u"secret");
  EXPECT_EQ(back.security_level_, 2);
  EXPECT_TRUE(back.http_only_);  // a secure cookie stays out of page scripts' reach
  EXPECT_EQ(back.expires_, 4102444800);
  EXPECT_EQ(back.same_site_, 3);

  // Level 1 alone is HTTP-only; a same-site value out of range leaves the
  // store's default.
  Cookie plain = MakeJarCookie(u"h", u"b.c");
  plain.security_level_ = 1;
  plain.same_site_ = 5;
  ASSERT_TRUE(jar_.SetCookie(plain));
  // back still holds the first cookie, whose level was 2, so the 1 checked below must come from
  // this call.
  ASSERT_TRUE(jar_.GetCookie(u"h", u"b.c", &back));
  EXPECT_EQ(back.security_level_, 1);
  EXPECT_TRUE(back.http_only_);
  EXPECT_EQ(back.same_site_, 1);

  // A URL may set cookies of its own host and the domains above it only.
  EXPECT_FALSE(jar_.SetCookieForUrl(u"https://other.c/", MakeJarCookie(u"x", u".b.c")));
  EXPECT_FALSE(jar_.SetCookieForUrl(u"not a url", MakeJarCookie(u"x", u".b.c")));
  // With domain and path left empty the URL fills them in: the host as it stands, and "/docs/page"
  // cut back to its directory "/docs".
  Cookie hostless = MakeJarCookie(u"y", u"");
  hostless.path_ = u"";
  ASSERT_TRUE(jar_.SetCookieForUrl(u"http://a.b.c/docs/page", hostless));
  ASSERT_TRUE(jar_.GetCookie(u"y", u"a.b.c", &back));
  EXPECT_EQ(back.domain_, u"a.b.c");
  EXPECT_EQ(back.path_, u"/docs");
}

TEST(CookieJarUrlTest, SchemeFollowsTheSecurityLevel) {
  struct Case {
    int32_t level;
    const char16_t* domain;
    const char16_t* path;
    const char16_t* url;
  };
  // Only level 1 gives http; 0 and 2 give https. The domain loses its leading dot, and a path of
  // "/" adds nothing to the URL.
  const Case cases[] = {
      {0, u".b.c", u"/", u"https://b.c"},
      {1, u".b.c", u"/", u"http://b.c"},
      {2, u".b.c", u"/", u"https://b.c"},
      {2, u"b.c", u"/docs", u"https://b.c/docs"},
  };
  for (const Case& c : cases) {
    Cookie cookie = MakeJarCookie(u"n", c.domain);
    cookie.security_level_ = c.level;
    cookie.path_ = c.path;
    EXPECT_EQ(CookieJar::UrlForCookie(cookie), c.url) << c.level;
  }
}

TEST(CookieJarJsonTest, WritesMembersInOrderWithTheirTypes) {
  // The quote and the non-ASCII letter show that the text is escaped and encoded properly; the
  // numbers below go negative and past 32 bits.
  Cookie cookie = MakeJarCookie(u"n", u".b.c", true, u"q\"\u00e9");
  cookie.security_level_ = 2;
  cookie.creation_ = -5;
  cookie.last_access_ = 1LL << 40;
  cookie.priority_ = -1;
  cookie.same_site_ = 2;
  cookie.http_only_ = true;
  mirova_ustring json;
  // The second cookie is left at its defaults to show that unset members are written as well.
  ASSERT_TRUE(CookieJar::CookiesToJson({cookie, Cookie()}, &json));
  EXPECT_FALSE(CookieJar::CookiesToJson({}, nullptr));

  // Python's json reads the members back in order, with their JSON types.
  const auto described = mirova::testing::RunPython(
      "import json, sys\n"
      "doc = json.loads(sys.stdin.read())\n"
      "assert list(doc) == ['cookies']\n"
      "for c in doc['cookies']:\n"
      "    print(' '.join('%s:%s' % (k, type(v).__name__) for k, v in c.items()))\n"
      "c = doc['cookies'][0]\n"
      "print(c['value_'], c['last_access_'], c['creation_'])\n",
      json.ToUtf8());
  ASSERT_TRUE(described.has_value());
  const std::string members =
      "name_:str value_:str domain_:str path_:str security_level_:int has_expires_:bool creation_:int "
      "last_access_:int expires_:int priority_:int same_site_:int http_only_:bool\n";
  // One block of members for each of the two cookies, then the values of the first; 1099511627776
  // is 1 << 40.
  EXPECT_EQ(*described, members + members + "q\"\xC3\xA9 1099511627776 -5\n");

  // Starts with one cookie, so the two that are read land at indexes 1 and 2.
  std::vector<Cookie> back{Cookie()};
  ASSERT_TRUE(CookieJar::CookiesFromJson(json, &back));
  ASSERT_EQ(back.size(), 3u);  // appended to what was there
  EXPECT_EQ(back[1].value_, cookie.value_);
  EXPECT_EQ(back[1].security_level_, 2);
  EXPECT_EQ(back[1].last_access_, 1LL << 40);
  EXPECT_EQ(back[1].priority_, -1);
  EXPECT_EQ(back[1].same_site_, 2);
  EXPECT_TRUE(back[1].http_only_);
}

TEST(CookieJarJsonTest, ReadsWhatItCanAndRefusesWhatIsNoCookieList) {
  // Wrong types keep the defaults; text written before "http_only_" existed
  // reads it as false; a number too large for 32 bits is no level.
  std::vector<Cookie> read;
  // Three entries give three cookies, even the bare 7, which becomes a default one. In the first,
  // 4294967296 is 2 to the power of 32, 1 is no boolean, 2.5 no integer and "7" a string, so those
  // members keep their defaults. The valid priority_ is still read, and the unknown "extra" is
  // passed over.
  ASSERT_TRUE(CookieJar::CookiesFromJson(
      u"{\"cookies\":[{\"name_\":1,\"value_\":\"v\",\"security_level_\":4294967296,\"has_expires_\":1,"
      u"\"expires_\":2.5,\"creation_\":\"7\",\"priority_\":1,\"extra\":[]},7,{\"http_only_\":true}]}",
      &read));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name_, u"");
  EXPECT_EQ(read[0].value_, u"v");
  EXPECT_EQ(read[0].security_level_, 0);
  EXPECT_FALSE(read[0].has_expires_);
  EXPECT_EQ(read[0].expires_, 0);
  EXPECT_EQ(read[0].creation_, 0);
  EXPECT_EQ(read[0].priority_, 1);
  EXPECT_FALSE(read[1].http_only_);
  EXPECT_TRUE(read[2].http_only_);

  // The last text breaks off after an element; kept must be unchanged even then, with nothing half
  // read added to it.
  for (const char16_t* text : {u"", u"{", u"[]", u"{\"cookies\":{}}", u"{\"other\":[]}", u"{\"cookies\":[1,}"}) {
    std::vector<Cookie> kept{MakeJarCookie(u"k", u"b.c")};
    EXPECT_FALSE(CookieJar::CookiesFromJson(text, &kept)) << mirova_ustring(text).ToUtf8();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name_, u"k");
  }
  EXPECT_FALSE(CookieJar::CookiesFromJson(u"{\"cookies\":[]}", nullptr));
  std::vector<Cookie> none;
  EXPECT_TRUE(CookieJar::CookiesFromJson(u"{\"cookies\":[]}", &none));
  EXPECT_TRUE(none.empty());
}

TEST(CookieJarWaitTest, StoreThatNeverAnswersEndsAtTheDeadline) {
  auto silent = std::make_shared<SilentCookieStore>();
  ScopedCookieStore installed(silent);
  // Each look at the clock moves it on by three seconds.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  // The jar takes its time from this function, so the deadline passes after a few looks and the
  // test need not wait in real time.
  CookieJar jar([now] { return *now += 3s; });

  std::vector<Cookie> out{MakeJarCookie(u"k", u"b.c")};
  EXPECT_FALSE(jar.GetDomainCookies(u"", false, &out));
  EXPECT_EQ(out.size(), 1u);
  Cookie cookie = MakeJarCookie(u"k", u"b.c");
  EXPECT_FALSE(jar.GetCookie(u"k", u"b.c", &cookie));
  EXPECT_EQ(cookie.name_, u"k");
  // One question from each call above; giving up does not take them back.
  EXPECT_EQ(silent->pending.size(), 2u);

  // A late answer finds storage of its own, not the caller's.
  CookieList late;
  late.push_back(CookieToSoup(MakeJarCookie(u"late", u"b.c")));
  // Index 1 is the question from GetCookie, answered here after that call has returned.
  silent->pending[1](std::move(late));
  silent->pending[0]({});
  EXPECT_EQ(cookie.name_, u"k");
  EXPECT_EQ(out.size(), 1u);
}

TEST(CookieJarWaitTest, CallFromAnotherThreadRunsOnTheMainContext) {
  ScopedCookieStore installed(std::make_shared<SoupCookieStore>());
  AddDirectly(MakeJarCookie(u"n", u".b.c"));
  std::atomic<bool> finished = false;
  // A plain bool is enough: the worker writes it, and it is read only after join.
  bool found = false;
  std::thread worker([&] {
    found = CookieJar().GetCookie(u"n", u".b.c", nullptr);
    finished = true;
  });
  // The main thread has to turn its loop while the worker waits, because the worker's call is
  // served there. The limit of 20 seconds keeps a failure from spinning forever.
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!finished && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  worker.join();
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace mirova::internet

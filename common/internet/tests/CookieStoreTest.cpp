/*
 * Checks SoupCookieStore and the functions that manage the process-wide store. The first tests
 * cover which cookies a URL gets, replacing and deleting. The others follow the shared store
 * through its states: installed, reset to a fresh one, or put off until the main thread first asks
 * for it, with work queued until that is settled. The installed store outlives a test, so the
 * order of the Set and Get calls matters.
 */
#include "common/internet/cookie_store.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mirova::internet {
namespace {

CookiePtr MakeCookie(const char* name, const char* value, const char* domain, const char* path,
                     bool secure = false) {
  // A maximum age of -1 makes a session cookie, so no test depends on the date.
  CookiePtr cookie(soup_cookie_new(name, value, domain, path, -1));
  soup_cookie_set_secure(cookie.get(), secure);
  return cookie;
}

std::set<std::string> Names(const CookieList& cookies) {
  std::set<std::string> names;
  for (const CookiePtr& cookie : cookies) {
    names.insert(soup_cookie_get_name(cookie.get()));
  }
  return names;
}

// The callback writes to locals by reference, which works only for a store that answers before
// GetCookies returns; answered checks that it did.
std::set<std::string> NamesFor(ICookieStore& store, const std::string& url) {
  std::set<std::string> names;
  bool answered = false;
  store.GetCookies(url, [&](CookieList cookies) {
    names = Names(cookies);
    answered = true;
  });
  EXPECT_TRUE(answered);
  return names;
}

TEST(SoupCookieStoreTest, AnswersByDomainPathAndSecurity) {
  SoupCookieStore store;
  bool added = false;
  store.AddCookie(MakeCookie("a", "1", "example.test", "/"), [&](bool ok) { added = ok; });
  EXPECT_TRUE(added);
  store.AddCookie(MakeCookie("b", "2", "example.test", "/docs"), nullptr);
  store.AddCookie(MakeCookie("s", "3", "example.test", "/", true), nullptr);
  store.AddCookie(MakeCookie("o", "4", "other.test", "/"), nullptr);

  struct Case {
    const char* url;
    std::set<std::string> names;
  };
  // "b" needs a path at or below "/docs", and "s" is secure and so needs https. A text that is no
  // URL still gets an answer, an empty one.
  const Case cases[] = {
      {"http://example.test/", {"a"}},
      {"http://example.test/docs/page", {"a", "b"}},
      {"https://example.test/docs", {"a", "b", "s"}},
      {"http://other.test/", {"o"}},
      {"not a url", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesFor(store, c.url), c.names) << c.url;
  }

  std::set<std::string> all;
  store.GetAllCookies([&](CookieList cookies) { all = Names(cookies); });
  EXPECT_EQ(all, (std::set<std::string>{"a", "b", "s", "o"}));
}

TEST(SoupCookieStoreTest, AddReplacesAndDeleteRemovesTheSameCookie) {
  SoupCookieStore store;
  store.AddCookie(MakeCookie("a", "1", "example.test", "/"), nullptr);
  store.AddCookie(MakeCookie("a", "2", "example.test", "/"), nullptr);
  std::string value;
  store.GetCookies("http://example.test/", [&](CookieList cookies) {
    // Leaves only the lambda when it fails; value then stays empty and the check below fails too.
    ASSERT_EQ(cookies.size(), 1u);
    value = soup_cookie_get_value(cookies[0].get());
  });
  EXPECT_EQ(value, "2");

  // Only name, domain and path identify the cookie to delete.
  store.DeleteCookie(MakeCookie("a", "other", "example.test", "/"), nullptr);
  EXPECT_TRUE(NamesFor(store, "http://example.test/").empty());

  // Starts as true so that the false below proves the callback ran.
  bool result = true;
  store.AddCookie(nullptr, [&](bool ok) { result = ok; });
  EXPECT_FALSE(result);
}

TEST(CookieStoreTest, InstalledStoreIsSharedUntilReplaced) {
  auto mine = std::make_shared<SoupCookieStore>();
  SetCookieStore(mine);
  EXPECT_EQ(GetCookieStore(), mine);
  SetCookieStore(nullptr);
  std::shared_ptr<ICookieStore> fallback = GetCookieStore();
  ASSERT_NE(fallback, nullptr);
  EXPECT_NE(fallback, mine);
  EXPECT_EQ(GetCookieStore(), fallback);
}

TEST(CookieStoreTest, TheFirstAskOnTheMainThreadInstallsTheStoreThatWasPutOff) {
  auto engines = std::make_shared<SoupCookieStore>();
  int installs = 0;
  SetCookieStoreNeeded([&] {
    ++installs;
    SetCookieStore(engines);
  });
  // Another thread gets the plain store and leaves the install to the main one.
  std::shared_ptr<ICookieStore> elsewhere;
  // Joined at once, so elsewhere can be read without a lock.
  std::thread([&] { elsewhere = GetCookieStore(); }).join();
  EXPECT_NE(elsewhere, engines);
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(GetCookieStore(), engines);
  // Asked a second time to show that the install runs once and is then done with.
  EXPECT_EQ(GetCookieStore(), engines);
  EXPECT_EQ(installs, 1);

  // A store installed first makes the install unneeded.
  SetCookieStoreNeeded([&] { ++installs; });
  // Even null counts as installing a store, so the pending install is dropped and installs stays
  // at 1.
  SetCookieStore(nullptr);
  GetCookieStore();
  EXPECT_EQ(installs, 1);
}

TEST(CookieStoreTest, WorkForTheStoreWaitsForTheInstallOrItsCallingOff) {
  std::vector<std::string> done;
  WhenCookieStoreReady([&] { done.push_back("at once"); });
  EXPECT_EQ(done, std::vector<std::string>{"at once"});

  auto engines = std::make_shared<SoupCookieStore>();
  SetCookieStoreNeeded([&] { SetCookieStore(engines); });
  // Records which store the work sees, so the check below proves that it ran after the install,
  // not merely late.
  WhenCookieStoreReady([&] { done.push_back(GetCookieStore() == engines ? "on the engine's" : "elsewhere"); });
  EXPECT_EQ(done.size(), 1u);
  // This ask triggers the install, and the waiting work runs before it returns.
  GetCookieStore();
  EXPECT_EQ(done, (std::vector<std::string>{"at once", "on the engine's"}));

  // Called off: the work runs on the plain store, and nothing is installed.
  int installs = 0;
  SetCookieStoreNeeded([&] { ++installs; });
  WhenCookieStoreReady([&] { done.push_back("called off"); });
  // Null calls the install off and releases the waiting work at once; the ask that follows must
  // not bring the install back.
  SetCookieStoreNeeded(nullptr);
  EXPECT_EQ(done.back(), "called off");
  GetCookieStore();
  EXPECT_EQ(installs, 0);
  // Leaves no store of this test behind for the next one.
  SetCookieStore(nullptr);
}

}  // namespace
}  // namespace mirova::internet

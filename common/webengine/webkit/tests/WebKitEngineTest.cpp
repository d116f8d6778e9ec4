// The engine on WebKitGTK, started once for the program as the viewer starts
// it, on a configuration folder of its own.
#include "common/webengine/webkit/webkit_engine.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/internet/cookie_jar.h"
#include "common/internet/cookie_store.h"
#include "common/utils/file_utils.h"
#include "common/webengine/engine_host_entry.h"
#include "common/webengine/testing/page_processes.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/webkit/webkit_cookie_store.h"
#include "testsupport/TestSupport.h"

namespace mirova::webengine {
namespace {

namespace fs = std::filesystem;
using mirova::internet::CookieList;
using mirova::internet::CookiePtr;
using mirova::internet::GetCookieStore;

// Holds what outlives the single tests: the temporary folder, the two environment variables and
// the running engine. The tests share one engine, so whatever a test installs in it, such as a
// scheme handler, stays for the next test unless it is taken out again.
class WebKitEnvironment : public ::testing::Environment {
 public:
  // The order matters: the folder must exist before XDG_CONFIG_HOME can name it, and both
  // variables must be set before InitializeWebEngine, so that the engine starts with them in
  // place.
  void SetUp() override {
    config_ = std::make_unique<mirova::testing::TempDir>();
    configHome_ = std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CONFIG_HOME", config_->path().c_str());
    disableGpu_ = std::make_unique<mirova::testing::ScopedEnvironment>("ZR_CEF_DISABLE_GPU", "1");
    // gtk_init_check returns false without a display where gtk_init would end the program. The
    // context and cookie tests can therefore still run, and only the tests that show a page skip.
    hasDisplay = gtk_init_check(nullptr, nullptr);
    InitializeWebEngine(u"", false);
  }
  void TearDown() override {
    // The engine goes down first, while its folder and both variables still stand. The members are
    // then released in the reverse order of SetUp, the folder last because the variable names it.
    ShutdownWebEngine();
    // The engine's cookie store must no longer be the one handed out after the shutdown. The cast
    // also gives null for an empty pointer, so having no store at all passes too.
    EXPECT_EQ(dynamic_cast<WebKitCookieStore*>(GetCookieStore().get()), nullptr);
    disableGpu_.reset();
    configHome_.reset();
    config_.reset();
  }

  // Static, so that a test can read it without reaching the environment object, which gtest holds.
  static inline bool hasDisplay = false;

 private:
  std::unique_ptr<mirova::testing::TempDir> config_;
  std::unique_ptr<mirova::testing::ScopedEnvironment> configHome_;
  std::unique_ptr<mirova::testing::ScopedEnvironment> disableGpu_;
};

// Runs during static initialization, before the tests start. gtest takes ownership of the object
// and calls its SetUp and TearDown around the whole run; the constant is only there to make the
// registration happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WebKitEnvironment);

// Valid only between SetUp and TearDown. The cast result is dereferenced unchecked, so the running
// engine must be a WebKitEngine.
WebKitEngine& Engine() { return *dynamic_cast<WebKitEngine*>(GetWebEngine().GetEngine()); }

// Runs the default main context until the condition holds; false after
// twenty seconds without it.
bool IterateUntil(const std::function<bool()>& condition) {
  // Monotonic time in microseconds, so a change of the system clock neither shortens nor stretches
  // the wait.
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  // The condition is tested before the first iteration: one that already holds returns true
  // without running any event.
  while (!condition()) {
    if (g_get_monotonic_time() > end) return false;
    // FALSE keeps the iteration from blocking. With a blocking one, a main context without events
    // would never get back to the time check; the sleep of one millisecond keeps the loop from
    // spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Loads the page in a view of its own and gives the title its script sets;
// empty when none comes.
std::string TitleOfLoadedPage(const char* uri) {
  GtkWidget* view = webkit_web_view_new_with_context(Engine().GetWebContext());
  // A new widget carries a floating reference. Sinking it makes it ours, so the view stays valid
  // through gtk_widget_destroy until the unref below.
  g_object_ref_sink(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  const auto title = [&] {
    // The string belongs to the view and is null before a title is known, hence the copy and the
    // empty fallback.
    const char* text = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    return std::string(text != nullptr ? text : "");
  };
  EXPECT_TRUE(IterateUntil([&] { return !title().empty(); })) << "no title";
  // Copied out before the view is destroyed, since the title can't be asked for afterwards.
  std::string result = title();
  gtk_widget_destroy(view);
  g_object_unref(view);
  return result;
}

// Turns a callback answer into a return value by running the main context until it arrives. The
// optional tells an empty list that was answered from no answer yet; a timeout is reported as a
// failure and gives an empty list.
CookieList Wait(const std::function<void(mirova::internet::ICookieStore::CookiesCallback)>& call) {
  std::optional<CookieList> answer;
  call([&](CookieList cookies) { answer = std::move(cookies); });
  EXPECT_TRUE(IterateUntil([&] { return answer.has_value(); }));
  return answer ? std::move(*answer) : CookieList();
}

// The same for calls that answer with a flag. An answer of false ends the wait and is returned as
// it is, while a missing answer also fails the expectation here.
bool WaitDone(const std::function<void(mirova::internet::ICookieStore::DoneCallback)>& call) {
  std::optional<bool> answer;
  call([&](bool ok) { answer = ok; });
  EXPECT_TRUE(IterateUntil([&] { return answer.has_value(); }));
  return answer.value_or(false);
}

// Name and value must match in the same cookie. Domain and path are not compared, so tests that
// keep two cookies of one name tell them apart by value, as with "abc123" and "kept".
bool Contains(const CookieList& cookies, const char* name, const char* value) {
  for (const CookiePtr& cookie : cookies) {
    if (g_strcmp0(soup_cookie_get_name(cookie.get()), name) == 0 &&
        g_strcmp0(soup_cookie_get_value(cookie.get()), value) == 0) {
      return true;
    }
  }
  return false;
}

TEST(WebKitEngineTest, ContextKeepsItsDataInTheLockedWebCacheFolder) {
  ASSERT_TRUE(GetWebEngine().IsInitialized());
  WebKitWebContext* context = Engine().GetWebContext();
  ASSERT_NE(context, nullptr);
  // An ephemeral context would keep nothing on disk, and the folder checks below would have no
  // meaning.
  EXPECT_FALSE(webkit_web_context_is_ephemeral(context));
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  const std::string folder = GetWebCacheFolder().ToUtf8();
  EXPECT_STREQ(webkit_website_data_manager_get_base_data_directory(data), folder.c_str());
  EXPECT_STREQ(webkit_website_data_manager_get_base_cache_directory(data), folder.c_str());

  // A second viewer finds the folder taken.
  EXPECT_TRUE(Engine().HoldsCacheLock());
  // Asked from the process that runs the engine: the check has to report the lock even to its
  // holder.
  EXPECT_TRUE(mirova::utils::IsFileLockedByOtherProcess(GetWebCacheFolder() + u"/LOCK"));
  // The expected value follows the machine: with bubblewrap installed the sandbox must be on,
  // without it off.
  EXPECT_TRUE(webkit_web_context_get_sandbox_enabled(context) == IsBubblewrapInstalled());

  // "ZR_CEF_DISABLE_GPU" turns the GPU off for every web view.
  EXPECT_TRUE(Engine().IsGpuDisabled());
  // Fresh settings that no view has touched, so the policy read below can only come from the
  // library's default or from ApplyToWebViewSettings.
  WebKitSettings* settings = webkit_settings_new();
  Engine().ApplyToWebViewSettings(settings);
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_object_unref(settings);
}

TEST(WebKitEngineTest, CookieAddedThroughTheStoreIsReadBackThenDeleted) {
  std::shared_ptr<mirova::internet::ICookieStore> store = GetCookieStore();
  ASSERT_NE(dynamic_cast<WebKitCookieStore*>(store.get()), nullptr);

  // The last argument is a lifetime in seconds. With one hour the cookie is a persistent one and
  // doesn't expire during the test.
  SoupCookie* cookie = soup_cookie_new("session", "abc123", "example.test", "/", 3600);
  // CookiePtr takes the cookie over, so the raw pointer must not be freed or used after this call.
  EXPECT_TRUE(WaitDone([&](auto done) { store->AddCookie(CookiePtr(cookie), std::move(done)); }));

  EXPECT_TRUE(Contains(Wait([&](auto done) { store->GetCookies("http://example.test/page", std::move(done)); }),
                       "session", "abc123"));
  EXPECT_FALSE(Contains(Wait([&](auto done) { store->GetCookies("http://other.test/", std::move(done)); }),
                        "session", "abc123"));
  // A string that is no URL must still be answered, with an empty list; a callback that never came
  // would fail inside Wait.
  EXPECT_TRUE(Wait([&](auto done) { store->GetCookies("not a url", std::move(done)); }).empty());
  EXPECT_TRUE(Contains(Wait([&](auto done) { store->GetAllCookies(std::move(done)); }), "session", "abc123"));

  // Same name and domain but another path, which makes it a second cookie and not a replacement of
  // the first.
  SoupCookie* otherPath = soup_cookie_new("session", "kept", "example.test", "/other", 3600);
  EXPECT_TRUE(WaitDone([&](auto done) { store->AddCookie(CookiePtr(otherPath), std::move(done)); }));

  // Named by name, domain and path: the value plays no part.
  SoupCookie* named = soup_cookie_new("session", "", "example.test", "/", 3600);
  EXPECT_TRUE(WaitDone([&](auto done) { store->DeleteCookie(CookiePtr(named), std::move(done)); }));
  // Both checks below use one reading of the store: the cookie at "/" is gone and the one at
  // "/other" remains.
  const CookieList left = Wait([&](auto done) { store->GetAllCookies(std::move(done)); });
  EXPECT_FALSE(Contains(left, "session", "abc123"));
  EXPECT_TRUE(Contains(left, "session", "kept"));
  EXPECT_TRUE(fs::exists(fs::path(GetWebCacheFolder().ToUtf8()) / "Cookies.sqlite"));
}

TEST(WebKitEngineTest, CookieJarKeepsFlagsAndFiltersDomainsOverTheEngine) {
  using mirova::internet::Cookie;
  using mirova::internet::CookieJar;
  // The jar answers by return value, so unlike the store tests this one needs no wait of its own.
  const CookieJar jar;
  const auto make = [](const char16_t* name, const char16_t* domain) {
    Cookie cookie;
    cookie.name_ = name;
    cookie.value_ = u"v";
    cookie.domain_ = domain;
    cookie.path_ = u"/";
    cookie.has_expires_ = true;
    cookie.expires_ = 4102444800;  // 2100-01-01
    return cookie;
  };
  Cookie sid = make(u"SID", u".jar.example");
  sid.security_level_ = 2;
  sid.http_only_ = true;
  ASSERT_TRUE(jar.SetCookie(sid));
  // "notjar.example" ends in the letters "jar.example" without being a subdomain of it. A plain
  // comparison of endings would wrongly count this cookie below.
  ASSERT_TRUE(jar.SetCookie(make(u"near", u"notjar.example")));
  ASSERT_TRUE(jar.SetCookie(make(u"host", u"a.jar.example")));

  Cookie back;
  ASSERT_TRUE(jar.GetCookie(u"SID", u".jar.example", &back));
  EXPECT_EQ(back.security_level_, 2);
  EXPECT_TRUE(back.http_only_);
  // The value is above 2147483647, so it would not survive a detour through a signed 32-bit
  // number.
  EXPECT_EQ(back.expires_, 4102444800);
  std::vector<Cookie> found;
  // Finds the cookies of ".jar.example" and "a.jar.example", the domain itself and a subdomain.
  EXPECT_TRUE(jar.GetDomainCookies(u"jar.example", true, &found));
  EXPECT_EQ(found.size(), 2u);  // not the cookie of "notjar.example"

  EXPECT_TRUE(jar.DeleteDomainCookies(u"jar.example"));
  // With a null target the call only tells whether the cookie exists.
  EXPECT_FALSE(jar.GetCookie(u"SID", u".jar.example", nullptr));
  EXPECT_TRUE(jar.GetCookie(u"near", u"notjar.example", nullptr));
  EXPECT_TRUE(jar.DeleteUrlCookies(u"https://notjar.example/"));
  EXPECT_FALSE(jar.GetCookie(u"near", u"notjar.example", nullptr));
}

TEST(WebKitEngineTest, PageReadsTheAnswerOfAClientSchemeHandler) {
  if (!WebKitEnvironment::hasDisplay) GTEST_SKIP() << "no display";
  if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> requested;
  // The handler captures a local vector by reference, so it has to be removed before the test
  // returns; the last line does that.
  Engine().SetSchemeHandler("client", [&](const std::string& url) {
    requested.push_back(url);
    SchemeResponse response;
    if (url == "client://test/page.html") {
      response = {true, "text/html",
                  "<html><body><script>"
                  "var r = new XMLHttpRequest();"
                  "r.onload = () => { document.title = 'answer:' + r.responseText; };"
                  "r.onerror = () => { document.title = 'failed'; };"
                  "r.open('GET', 'client://test/answer.txt'); r.send();"
                  "</script></body></html>",
                  {}};
    } else if (url == "client://test/answer.txt") {
      // A page of a local scheme has an origin of its own: its requests
      // are cross-origin ones.
      response = {true, "text/plain", "42", {{"Access-Control-Allow-Origin", "client://test"}}};
    }
    return response;
  });

  // The page is served first, its script requests answer.txt, and the body "42" goes into the
  // title as "answer:42". A failed request would give "failed" instead.
  EXPECT_EQ(TitleOfLoadedPage("client://test/page.html"), "answer:42");
  // The exact list also fails on a repeated or additional request through the handler.
  EXPECT_EQ(requested, (std::vector<std::string>{"client://test/page.html", "client://test/answer.txt"}));
  Engine().SetSchemeHandler("client", {});
}

// A library's handler behind the program's table: the page, and data it
// lets the requesting page read.
bool LibraryPages(void* data, const char* url, const char* origin, VellomarSchemeReply reply, void* replyData) {
  // The data pointer is the vector given at registration. The page itself is requested with an
  // empty origin, which leaves its entry ending in "from ".
  static_cast<std::vector<std::string>*>(data)->push_back(std::string(url) + " from " + origin);
  std::string body;
  if (std::string(url) == "client://test/page.html") {
    body = "<html><body><script>"
           "fetch('client://test/count').then(r => r.json()).then(j => { document.title = 'count:' + j.count; })"
           ".catch(() => { document.title = 'failed'; });"
           "</script></body></html>";
    // No origin is passed for the page, which no other page has to read.
    reply(replyData, "text/html", body.data(), body.size(), nullptr);
  } else {
    body = "{\"count\":3}";
    // Handing the requester's origin back is what lets the page's fetch read the JSON. The body is
    // a local string and so only lives until this function returns.
    reply(replyData, "application/json", body.data(), body.size(), origin);
  }
  return true;
}

TEST(WebKitEngineTest, TheProgramsTableHandsItsOwnSchemesToALibrary) {
  if (!WebKitEnvironment::hasDisplay) GTEST_SKIP() << "no display";
  if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
  const VellomarWebEngineHost* host = GetProgramWebEngineHost();
  ASSERT_NE(host, nullptr);
  // The size in the table must match the structure this test was compiled with.
  EXPECT_EQ(host->size, sizeof(VellomarWebEngineHost));
  EXPECT_EQ(host->context, Engine().GetWebContext());
  std::vector<std::string> requested;
  // A scheme the program doesn't own is refused, and the handler is not taken.
  EXPECT_FALSE(host->setSchemeHandler("other", LibraryPages, &requested)) << "not a scheme of the program";
  ASSERT_TRUE(host->setSchemeHandler("client", LibraryPages, &requested));

  EXPECT_EQ(TitleOfLoadedPage("client://test/page.html"), "count:3");
  EXPECT_EQ(requested, (std::vector<std::string>{"client://test/page.html from ",
                                                 "client://test/count from client://test"}));
  // Removed through the engine, because the registered data pointer is a local vector of this
  // test.
  Engine().SetSchemeHandler("client", {});
}

// Relies on the "client" handler being empty, which the tests that set one restore at their end.
TEST(WebKitEngineTest, RequestWithoutHandlerFails) {
  if (!WebKitEnvironment::hasDisplay) GTEST_SKIP() << "no display";
  if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
  GtkWidget* view = webkit_web_view_new_with_context(Engine().GetWebContext());
  g_object_ref_sink(view);
  bool failed = false;
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
                     *static_cast<bool*>(data) = true;
                     // TRUE marks the failure as handled, so WebKit doesn't load its own error
                     // page.
                     return TRUE;
                   }),
                   &failed);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "client://test/nothing.html");
  EXPECT_TRUE(IterateUntil([&] { return failed; }));
  // The signal writes to a local flag, so the view goes before the flag does.
  gtk_widget_destroy(view);
  g_object_unref(view);
}

}  // namespace
}  // namespace mirova::webengine

/*
 * Checks what ClientHandler decides about navigations, popups, quotas, load events, downloads,
 * context menus, titles and console messages. The NavigationTest fixture supplies a handler with
 * one browser already attached, an ActionLog as its view and a trust check on the page's URL.
 * Tests call the engine's callbacks directly and read the outcome from return values, the
 * recording callbacks, the FakeBrowser, a recording program or the log files. Several tests change
 * the browser's URL or the handler's observers midway, so the order of the steps inside a test
 * matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/action_router.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/testing/fake_browser.h"
#include "common/webengine/web_view_callbacks.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestSupport.h"
#include "common/utils/shell_open.h"

namespace mirova::webengine::internal {
namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using testing::FakeBrowser;

// Records each run as "name|argument". Actions started from an address carry request id 0 and
// exactly one argument, which is empty when the address has no text.
class ActionLog final : public ActionRunner {
 public:
  bool RunAction(int32_t requestId, const mirova_ustring& name, const std::vector<Variant>& arguments) override {
    EXPECT_EQ(requestId, 0);
    EXPECT_EQ(arguments.size(), 1u);
    // EXPECT does not stop the method, so the check for an empty list keeps arguments[0] from
    // being read when the count above is wrong.
    runs.push_back(name.ToUtf8() + "|" + (arguments.empty() ? "?" : arguments[0].GetString().ToUtf8()));
    return true;
  }
  std::vector<std::string> runs;
};

class LoadLog final : public LoadingStateCallback {
 public:
  void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) override {
    states.push_back({isLoading, canGoBack, canGoForward});
  }
  void OnLoadError(const mirova_ustring& failedUrl, const mirova_ustring& errorText) override {
    errors.push_back(failedUrl.ToUtf8() + "|" + errorText.ToUtf8());
  }
  std::vector<std::vector<bool>> states;
  std::vector<std::string> errors;
};

class NavigationTest : public ::testing::Test {
 protected:
  // The body runs after all members below are built, so the handler gets pointers to live objects.
  // This browser is the first one the handler sees and thus becomes its main browser.
  NavigationTest() {
    handler_->SetWebView(&actions_);
    handler_->OnAfterCreated(browser_);
    handler_->SetTrustCheck([](const std::string& url) { return url.rfind("client:", 0) == 0; });
  }
  std::shared_ptr<testing::ManualTaskRunner> ui_ = std::make_shared<testing::ManualTaskRunner>();
  std::shared_ptr<ClientHandler> handler_ = std::make_shared<ClientHandler>(ui_, nullptr);
  std::shared_ptr<FakeBrowser> browser_ = std::make_shared<FakeBrowser>(1);
  ActionLog actions_;
};

// The browser keeps its starting URL, which has to pass the trust check for any of these actions
// to run.
TEST_F(NavigationTest, ActionAddresses) {
  struct Case {
    const char* url;
    bool cancelled;
    const char* run;  // empty: nothing runs
  };
  // The name ends at the first @, so "a@b@c" gives "a" and "b@c". The text is percent-decoded: %2B
  // becomes +, a plain + stays as it is and the invalid %zz is left alone. The scheme is matched
  // in lower case and only at the start of the URL.
  const Case cases[] = {
      {"qdx:open@a%20b", true, "open|a b"},
      {"qdx:open", true, "open|"},
      {"qdx:open@", true, "open|"},
      {"qdx:@t", true, "|t"},
      {"qdx:a@b@c", true, "a|b@c"},
      {"qdx:a@%2B+%zz", true, "a|++%zz"},
      {"QDX:open", false, ""},
      {"https://example.com/qdx:open", false, ""},
  };
  for (const Case& c : cases) {
    // The log belongs to the fixture and is shared by all cases, so each one starts by emptying
    // it.
    actions_.runs.clear();
    EXPECT_EQ(handler_->OnBeforeBrowse(*browser_, c.url), c.cancelled) << c.url;
    EXPECT_EQ(actions_.runs, c.run[0] ? std::vector<std::string>{c.run} : std::vector<std::string>{}) << c.url;
  }
}

TEST_F(NavigationTest, ActionAddressesFromUntrustedPagesOrDetachedViews) {
  // An untrusted page's action address is cancelled and runs nothing.
  browser_->url = "http://127.0.0.1:8080/";
  EXPECT_TRUE(handler_->OnBeforeBrowse(*browser_, "qdx:open@x"));
  EXPECT_TRUE(actions_.runs.empty());
  // So are its script calls.
  handler_->RegisterActionName("open");
  // The message counts as handled although no call is started. The name was registered just
  // before, so the page's URL is what stops it, not an unknown action.
  EXPECT_TRUE(handler_->OnProcessMessageReceived(browser_, ProcessId::renderer,
                                                 {"ActionRouter.CallMessage", {0, 0, 1, 1, false, u"open"}}));
  EXPECT_EQ(handler_->GetActionRouter()->GetPendingCallCount(), 0u);

  // A detached view lets the navigation go to the engine.
  browser_->url = "client://page/";
  // The page passes the trust check again, so the missing view alone makes the difference.
  handler_->SetWebView(nullptr);
  EXPECT_FALSE(handler_->OnBeforeBrowse(*browser_, "qdx:open@x"));
}

// Every popup is cancelled with true, whether or not its URL is opened outside. The windowless
// case has both a gesture and an https URL, so that setting alone keeps it from the desktop.
TEST_F(NavigationTest, PopupsReachTheDesktopOnlyFromAGestureAndAnAllowedScheme) {
  mirova::testing::RecordingProgram opener;
  mirova::utils::SetShellLauncher(mirova_ustring(opener.program().string().c_str()));
  EXPECT_TRUE(handler_->OnBeforePopup(*browser_, "https://no-gesture.example/", false));
  EXPECT_TRUE(handler_->OnBeforePopup(*browser_, "file:///etc/passwd", true));
  browser_->windowless = true;
  EXPECT_TRUE(handler_->OnBeforePopup(*browser_, "https://windowless.example/", true));
  browser_->windowless = false;
  EXPECT_TRUE(handler_->OnBeforePopup(*browser_, "https://a.example/", true));
  // The refused popups come first and the runs are compared as a whole, so a recorded launch of
  // one of them would show up beside the expected URL.
  EXPECT_EQ(opener.Runs(1), std::multiset<std::string>{"https://a.example/\n"});
  // The launcher is set by a free function and not on the handler, so without this line later
  // tests would still point at this test's recorder.
  mirova::utils::SetShellLauncher(u"xdg-open");
}

TEST_F(NavigationTest, QuotaLimit) {
  // The limit itself is still granted: 20 * 1024 * 1024 = 20971520. One more is refused, and a
  // negative amount passes because it lies below the limit.
  EXPECT_TRUE(ClientHandler::IsQuotaGranted(20971520));
  EXPECT_FALSE(ClientHandler::IsQuotaGranted(20971521));
  EXPECT_TRUE(ClientHandler::IsQuotaGranted(-1));
}

TEST_F(NavigationTest, LoadStatesAndErrors) {
  LoadLog log;
  handler_->SetLoadingObserver(&log);
  handler_->OnLoadingStateChange(true, false, true);
  handler_->OnLoadError(*browser_, -3, "aborted", "https://a/");
  handler_->OnLoadError(*browser_, -105, "no such host", "https://b/");
  browser_->url = "spotify:track:1";
  // The page and the failed URL share a scheme here and the error is dropped. The same code for
  // foo:x on a client page is reported.
  handler_->OnLoadError(*browser_, -302, "unknown scheme", "spotify:x");
  browser_->url = "client://page/";
  handler_->OnLoadError(*browser_, -302, "unknown scheme", "foo:x");
  EXPECT_EQ(log.states, (std::vector<std::vector<bool>>{{true, false, true}}));
  EXPECT_EQ(log.errors, (std::vector<std::string>{"https://b/|no such host", "foo:x|unknown scheme"}));
  // While an observer is set, it gets the errors and the page's console stays untouched.
  EXPECT_TRUE(browser_->scripts.empty());

  // Without an observer the page's console gets one line; the URL and the
  // text stay string literals whatever they hold.
  handler_->SetLoadingObserver(nullptr);
  // An unescaped quote would end the literal and let alert(1) run as script. The last three bytes
  // are U+2028 in UTF-8, a line separator that JavaScript before ES2019 does not accept inside a
  // string literal, so it has to come out as an escape sequence.
  handler_->OnLoadError(*browser_, -2, "bad \"text\"\n", "https://x/\");alert(1);//\n\xE2\x80\xA8");
  // ASSERT rather than EXPECT, because the next check indexes the list.
  ASSERT_EQ(browser_->scripts.size(), 1u);
  EXPECT_EQ(browser_->scripts[0],
            "console.log(\"Failed to load URL \" + \"https://x/\\\");alert(1);//\\n\\u2028\" + \" with error \" + "
            "\"bad \\\"text\\\"\\n\" + \" (-2).\")");
}

// Answers with a path under /dl/ and no dialog, so both values differ from what the handler
// chooses without a callback.
class DownloadLog final : public DownloadCallback {
 public:
  mirova_ustring GetSuggestedPath(const mirova_ustring& suggestedName) override { return u"/dl/" + suggestedName; }
  bool ShowSaveDialog() override { return false; }
  void OnDownloadComplete(const mirova_ustring& fullPath) override { completed.push_back(fullPath.ToUtf8()); }
  std::vector<std::string> completed;
};

TEST_F(NavigationTest, Downloads) {
  const auto [defaultPath, defaultDialog] = handler_->OnBeforeDownload(u"a.txt");
  EXPECT_TRUE(defaultDialog);
  // The default folder depends on the machine, so only the file name and the absence of
  // backslashes are checked.
  EXPECT_EQ(std::filesystem::path(defaultPath.ToUtf8()).filename(), "a.txt");
  EXPECT_EQ(defaultPath.find(u'\\'), mirova_ustring::npos);

  DownloadLog log;
  handler_->SetDownloadCallback(&log);
  const auto [path, dialog] = handler_->OnBeforeDownload(u"a.txt");
  EXPECT_EQ(path, u"/dl/a.txt");
  EXPECT_FALSE(dialog);
  // An update with false is progress only; just the one with true may reach OnDownloadComplete, so
  // the list ends with a single entry.
  handler_->OnDownloadUpdated(false, u"/dl/a.txt");
  handler_->OnDownloadUpdated(true, u"/dl/a.txt");
  EXPECT_EQ(log.completed, std::vector<std::string>{"/dl/a.txt"});
}

TEST_F(NavigationTest, ContextMenu) {
  using Item = ClientHandler::MenuItem;
  auto ids = [](const std::vector<Item>& model) {
    std::vector<int> result;
    for (const Item& item : model) result.push_back(item.commandId);
    return result;
  };
  struct Case {
    int typeFlags;
    int existingItems;
    bool resources;
    std::vector<int> expected;
  };
  const int sep = ClientHandler::kSeparator;
  // A separator goes in front of the added items only if the menu already had entries, so the
  // empty model starts straight with 26500. Without resources the developer items are left out:
  // one existing entry still gets its separator, while an empty menu stays empty.
  const Case cases[] = {
      {1, 1, true, {100, sep, 26500, 26501, sep, 26502}},
      {2, 0, true, {26500, 26501, sep, 26502}},
      {1, 1, false, {100, sep}},
      {1, 0, false, {}},
      {4, 1, true, {100}},  // a link alone: left as the engine built it
  };
  for (const Case& c : cases) {
    std::vector<Item> model;
    // Stands for an entry that the engine had put into the menu before the handler was asked.
    if (c.existingItems) model.push_back({100, "Back"});
    handler_->OnBeforeContextMenu(c.typeFlags, model, c.resources);
    EXPECT_EQ(ids(model), c.expected) << c.typeFlags << " " << c.resources;
  }
  std::vector<Item> model;
  handler_->OnBeforeContextMenu(1, model, true);
  // The model started empty, so there is no leading separator: 0 and 1 are the two DevTools items,
  // 2 is the separator and 3 is the inspect item.
  EXPECT_EQ(model[0].label, "&Show DevTools");
  EXPECT_EQ(model[1].label, "Close DevTools");
  EXPECT_EQ(model[3].label, "Inspect Element");

  // False leaves showing the menu to the engine; true tells it that the menu has been dealt with,
  // which is how a disabled menu stays hidden.
  EXPECT_FALSE(handler_->RunContextMenu());
  handler_->SetContextMenuEnabled(false);
  EXPECT_TRUE(handler_->RunContextMenu());

  EXPECT_TRUE(handler_->OnContextMenuCommand(*browser_, 26500, 5, 6));
  EXPECT_TRUE(handler_->OnContextMenuCommand(*browser_, 26501, 5, 6));
  EXPECT_TRUE(handler_->OnContextMenuCommand(*browser_, 26502, 5, 6));
  EXPECT_FALSE(handler_->OnContextMenuCommand(*browser_, 26503, 5, 6));
  // One pair for each handled command, in order: showing ignores the click point and gives 0, 0,
  // closing is recorded as -1, -1, and inspecting passes on the point 5, 6. The unknown id 26503
  // leaves no entry.
  EXPECT_EQ(browser_->devTools, (std::vector<std::vector<int>>{{0, 0}, {-1, -1}, {5, 6}}));
}

TEST_F(NavigationTest, TitlesGoToTheHostingWindowUnlessKept) {
  // This popup is never announced through OnAfterCreated, so its title has to be handled without
  // an entry in the handler's popup list.
  auto popup = std::make_shared<FakeBrowser>(2, true);
  handler_->OnTitleChange(*browser_, "Main");
  handler_->OnTitleChange(*popup, "Popup");
  handler_->SetKeepWindowTitle(true);
  handler_->OnTitleChange(*browser_, "Kept");
  // The flag beside each title is true for the main browser and false for the popup. "Kept" is
  // missing because keeping the title drops the change altogether.
  EXPECT_EQ(browser_->titles, (std::vector<std::pair<std::string, bool>>{{"Main", true}}));
  EXPECT_EQ(popup->titles, (std::vector<std::pair<std::string, bool>>{{"Popup", false}}));
}

TEST_F(NavigationTest, ConsoleLogIsCappedWithOneOlderCopy) {
  EXPECT_EQ(ClientHandler::ConsoleRecord("hi", "client://page/", 7),
            "Message: hi\r\nSource: client://page/\r\nLine: 7\r\n-----------------------\r\n");
  mirova::testing::TempDir data;
  // Sends the log into the temporary folder. That folder is declared first and therefore destroyed
  // after this variable.
  mirova::testing::ScopedEnvironment dataHome("XDG_DATA_HOME", data.path().c_str());
  const std::filesystem::path log = data.path() / "Vellomar" / "Vellomar 2021" / "console.log";
  const std::string big(300 * 1024, 'x');
  // Three records hold 3 * 307200 = 921600 characters plus a few short lines, which is under 1 MiB
  // (1048576); a fourth would make 1228800. False leaves the message to the engine's own console
  // output as well.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(handler_->OnConsoleMessage(big, "s", i));
  EXPECT_GT(std::filesystem::file_size(log), 800u * 1024);
  // The fourth would pass 1 MiB: the log moves to the older copy first.
  handler_->OnConsoleMessage(big, "s", 3);
  EXPECT_LT(std::filesystem::file_size(log), 500u * 1024);
  EXPECT_GT(std::filesystem::file_size(log.string() + ".1"), 800u * 1024);
  // Records 3, 4 and 5 fill the new log to about 921600 bytes, so the message after them forces a
  // second move. It must replace the older copy and not create a ".2" file.
  for (int i = 4; i < 6; ++i) handler_->OnConsoleMessage(big, "s", i);
  // Pages' messages come the same way from their process.
  EXPECT_TRUE(handler_->OnProcessMessageReceived(browser_, ProcessId::renderer,
                                                 {"ClientRenderer.ConsoleMessage", {mirova_ustring(big.c_str()), u"s", 6}}));
  EXPECT_LE(std::filesystem::file_size(log), ClientHandler::kConsoleLogLimit);
  EXPECT_LE(std::filesystem::file_size(log.string() + ".1"), ClientHandler::kConsoleLogLimit);
  EXPECT_FALSE(std::filesystem::exists(log.string() + ".2"));
}

}  // namespace
}  // namespace mirova::webengine::internal

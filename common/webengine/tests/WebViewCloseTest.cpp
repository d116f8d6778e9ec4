/*
 * Follows a web view through its closing protocol with a fake browser and a task runner that runs
 * nothing until it is drained. A test creates the browser through the client handler, calls Close,
 * plays the engine's part by calling DoClose, and checks what the view returned and which
 * callbacks ran. Close returns true when the owner may go on and false when it has to wait. The
 * later tests cover work around that life cycle: positions, load events, the temporary page and
 * registered actions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/webengine/action_callback.h"
#include "common/webengine/action_router.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/testing/fake_browser.h"
#include "common/webengine/web_view_callbacks.h"
#include "common/webengine/web_view_impl.h"
#include "testsupport/TestSupport.h"

namespace mirova::webengine {
namespace {

using mirova::utils::mirova_ustring;
using testing::FakeBrowser;
using testing::ManualTaskRunner;

// Shared notebook of the recording callbacks, which hold a reference to it and so must not outlive
// it.
struct CloseRecord {
  bool allow = true;
  int asked = 0;
  int closed = 0;
  std::vector<std::string> loadEvents;
};

class RecordingClose final : public OnCloseCallback {
 public:
  explicit RecordingClose(CloseRecord& record) : record_(record) {}
  bool CanClose() override {
    ++record_.asked;
    return record_.allow;
  }
  void OnClosed() override { ++record_.closed; }

 private:
  CloseRecord& record_;
};

class RecordingLoads final : public LoadingStateCallback {
 public:
  explicit RecordingLoads(CloseRecord& record) : record_(record) {}
  // Both kinds of event go into one list as text, so a test can check their order as well as their
  // number.
  void OnLoadingStateChange(bool isLoading, bool, bool) override {
    record_.loadEvents.push_back(isLoading ? "loading" : "loaded");
  }
  void OnLoadError(const mirova_ustring& failedUrl, const mirova_ustring&) override {
    record_.loadEvents.push_back("error " + failedUrl.ToUtf8());
  }

 private:
  CloseRecord& record_;
};

// Runs `during` inside a dispatch.
class DuringDispatch final : public ActionCallback {
 public:
  explicit DuringDispatch(std::function<void()> during) : during_(std::move(during)) {}
  void Execute(const mirova_ustring&, const mirova_ustring&) override { during_(); }

 private:
  std::function<void()> during_;
};

class WebViewCloseTest : public ::testing::Test {
 protected:
  WebViewCloseTest() { view_->SetOnCloseCallback(new RecordingClose(record_)); }
  // Creation finishes through queued tasks, so the queue is drained before the browser can be
  // used.
  void CreateBrowser() {
    view_->clientHandler->OnAfterCreated(browser_);
    ui_->Drain();
  }
  // What the engine does after CloseBrowser: DoClose, then the window's
  // close request reaches the owner, which closes again.
  void EngineClosesTheBrowser() {
    view_->clientHandler->DoClose(browser_);
    view_->clientHandler->OnBeforeClose(browser_);
  }

  // Declared first and so destroyed last: the view may still reach its callbacks while it is being
  // destroyed, and they write here.
  CloseRecord record_;
  std::shared_ptr<ManualTaskRunner> ui_ = std::make_shared<ManualTaskRunner>();
  std::unique_ptr<WebViewImpl> view_ = std::make_unique<WebViewImpl>(ui_, nullptr);
  std::shared_ptr<FakeBrowser> browser_ = std::make_shared<FakeBrowser>(1);
};

TEST_F(WebViewCloseTest, AViewWithoutABrowserClosesAtOnce) {
  // With no browser there is no engine to wait for, so OnClosed runs during the first call. The
  // second call returns true again but must not report the close twice.
  EXPECT_TRUE(view_->Close());
  EXPECT_TRUE(view_->Close());
  EXPECT_EQ(record_.closed, 1);
}

TEST_F(WebViewCloseTest, ARefusedCloseChangesNothing) {
  CreateBrowser();
  // The callback's refusal has to come before any state changes, so that a later Close can ask
  // again from the start.
  record_.allow = false;
  EXPECT_FALSE(view_->Close());
  EXPECT_FALSE(view_->IsCloseStarted());
  EXPECT_TRUE(browser_->closeCalls.empty());
}

TEST_F(WebViewCloseTest, ThePlainCloseWaitsForTheEngine) {
  CreateBrowser();
  // False tells the owner to keep the window, because the engine has been asked to close but has
  // not answered.
  EXPECT_FALSE(view_->Close());
  EXPECT_EQ(browser_->closeCalls, std::vector<bool>{false});
  // Asked again while the engine is still closing: nothing more happens.
  EXPECT_FALSE(view_->Close());
  EXPECT_EQ(browser_->closeCalls.size(), 1u);
  EXPECT_EQ(record_.asked, 1);
  // DoClose is the engine's consent. The next Close completes the protocol and calls OnClosed;
  // further calls return true without a second report.
  view_->clientHandler->DoClose(browser_);
  EXPECT_TRUE(view_->Close());
  EXPECT_EQ(record_.closed, 1);
  EXPECT_TRUE(view_->Close());
  EXPECT_EQ(record_.closed, 1);
}

TEST_F(WebViewCloseTest, TheHelperTakesTheBrowserAndFinishesOnItsOwn) {
  view_->useCloseHelper = true;
  CreateBrowser();
  // In helper mode the owner need not wait. The rest of the protocol moves into a function handed
  // to the browser, and repeating Close must not post it again.
  EXPECT_TRUE(view_->Close());
  ASSERT_TRUE(browser_->helperClose);
  EXPECT_EQ(browser_->helperClosePosts, 1);
  EXPECT_TRUE(view_->clientHandler->IsCloseRequested());
  EXPECT_TRUE(view_->Close());
  EXPECT_EQ(browser_->helperClosePosts, 1);
  // The posted close reaches the helper: the engine is asked to close.
  EXPECT_FALSE(browser_->helperClose());
  EXPECT_EQ(browser_->closeCalls, std::vector<bool>{false});
  // Its own close request after DoClose finishes the protocol.
  view_->clientHandler->DoClose(browser_);
  // The function returns false while the engine is still closing and true when all is done, the
  // same convention as Close.
  EXPECT_TRUE(browser_->helperClose());
  EXPECT_EQ(record_.closed, 1);
}

TEST_F(WebViewCloseTest, TheHelperOutlivesADeletedView) {
  view_->useCloseHelper = true;
  CreateBrowser();
  EXPECT_TRUE(view_->Close());
  // The copy is called after the view is gone, so it must notice that and not touch the view. It
  // then reports that it is finished, and OnClosed is not called.
  std::function<bool()> helperClose = browser_->helperClose;
  view_.reset();
  EXPECT_TRUE(helperClose());
  EXPECT_EQ(record_.closed, 0);
}

TEST_F(WebViewCloseTest, ACloseDuringADispatchResumesAfterIt) {
  CreateBrowser();
  // Starting with true makes the later false proof that the action ran and that Close refused
  // while its own dispatch was active.
  bool result = true;
  view_->RegisterActionCallback(u"close", new DuringDispatch([&] { result = view_->Close(); }));
  view_->RunAction(0, u"close", {});
  ui_->Drain();
  EXPECT_FALSE(result);
  // The dispatch closed again as it ended.
  EXPECT_EQ(browser_->closeCalls, std::vector<bool>{false});

  // The same close in helper mode, on a second view. The result is still false from the first
  // part, so true below must come from this dispatch, and one post shows that the close was not
  // repeated afterward.
  auto other = std::make_unique<WebViewImpl>(ui_, nullptr);
  other->useCloseHelper = true;
  auto otherBrowser = std::make_shared<FakeBrowser>(2);
  other->clientHandler->OnAfterCreated(otherBrowser);
  ui_->Drain();
  other->RegisterActionCallback(u"close", new DuringDispatch([&] { result = other->Close(); }));
  other->RunAction(0, u"close", {});
  ui_->Drain();
  EXPECT_TRUE(result);
  EXPECT_TRUE(otherBrowser->helperClose);
  EXPECT_EQ(otherBrowser->helperClosePosts, 1);
}

TEST_F(WebViewCloseTest, PositionsWaitForTheBrowserAndRelaysStopOnceClosing) {
  view_->SetPosition(1, 2, 3, 4);
  // Before the browser exists just the latest position is kept, so creation applies 5, 6, 7, 8 and
  // 1, 2, 3, 4 is lost. Once the browser exists, a position is applied at once.
  view_->SetPosition(5, 6, 7, 8);
  view_->clientHandler->SetStartupUrl("client://start/");
  view_->SetLoadingStateCallback(new RecordingLoads(record_));
  CreateBrowser();
  EXPECT_EQ(browser_->bounds, (std::vector<std::vector<int>>{{5, 6, 7, 8}}));
  EXPECT_EQ(browser_->loads, std::vector<std::string>{"client://start/"});
  view_->SetPosition(9, 9, 9, 9);
  EXPECT_EQ(browser_->bounds.size(), 2u);

  // Load events are relayed through the task queue, so the callback sees nothing until the drain
  // and then gets them in the order they came.
  view_->clientHandler->OnLoadingStateChange(true, false, false);
  view_->clientHandler->OnLoadError(*browser_, -105, "gone", "https://x/");
  EXPECT_TRUE(record_.loadEvents.empty());
  ui_->Drain();
  EXPECT_EQ(record_.loadEvents, (std::vector<std::string>{"loading", "error https://x/"}));

  view_->Close();
  // An event that arrives after the close has begun is dropped, and the count stays at 2 even
  // after a drain.
  view_->clientHandler->OnLoadingStateChange(false, false, false);
  ui_->Drain();
  EXPECT_EQ(record_.loadEvents.size(), 2u);
}

TEST_F(WebViewCloseTest, TheTemporaryPageIsTrustedAndDeletedWithTheView) {
  mirova::testing::TempDir dir;
  const std::filesystem::path page = dir / "page.html";
  mirova::testing::WriteFile(page, "<p>");
  view_->tempPagePath = mirova_ustring(page.string().c_str());
  // Just the page itself is accepted, not its folder: the neighbouring file in the same directory
  // is refused.
  EXPECT_TRUE(view_->IsTrustedPage("file://" + page.string()));
  EXPECT_FALSE(view_->IsTrustedPage("file://" + (dir / "other.html").string()));
  EXPECT_TRUE(view_->IsTrustedPage("client://welcome/index.html"));
  EXPECT_FALSE(view_->IsTrustedPage("https://example.com/"));
  // Destroying the view deletes the page from disk, so the path must name a file the view may
  // remove.
  view_.reset();
  EXPECT_FALSE(std::filesystem::exists(page));
}

TEST_F(WebViewCloseTest, AnActionRegisteredLateIsMissingFromTheRouter) {
  CreateBrowser();
  // The router does not pick up names added once the browser exists, so actions have to be
  // registered before that. The other name checked below is there although this test did not
  // register it.
  view_->RegisterActionCallback(u"late", new DuringDispatch([] {}));
  EXPECT_EQ(view_->clientHandler->GetActionRouter()->GetActionNames().count("late"), 0u);
  EXPECT_EQ(view_->clientHandler->GetActionRouter()->GetActionNames().count("openExternalUrl"), 1u);
}

}  // namespace
}  // namespace mirova::webengine

// Web views on the fake engine: browsers appear when the test says so and
// tasks run when it drains them.
#include "frontkit/web_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/file_logger.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/testing/fake_browser.h"
#include "common/webengine/web_view_impl.h"
#include "frontkit/custom_scheme_handler.h"
#include "frontkit/tests/FakeWebEngine.h"

namespace {

using mirova::utils::mirova_ustring;
using mirova::webengine::WebView;
using mirova::webengine::internal::ClientHandler;
using FakeEngineBrowser = mirova::webengine::testing::FakeBrowser;
using mirova::webengine::testing::ManualTaskRunner;

// Opened in binary mode so that bytes come back unchanged. A path that cannot be opened gives an
// empty string, just as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new fake engine. The references name the engine's own fields, so a test that
// sets `accept` or `onLoopTurn` changes how the engine behaves from then on.
class WebViewTest : public ::testing::Test {
 protected:
  WebView* Make(const mirova_ustring& url = u"client://start/") {
    return WebView::Create(nullptr, url, 1, 2, 300, 200, false);
  }
  void Appear() { engine.Appear(); }

  frontkit::testing::FakeWebEngine engine;
  std::shared_ptr<ManualTaskRunner>& runner = engine.runner;
  std::shared_ptr<FakeEngineBrowser>& browser = engine.browser;
  std::vector<std::shared_ptr<ClientHandler>>& handlers = engine.handlers;
  std::vector<std::vector<int>>& rects = engine.rects;
  std::vector<std::shared_ptr<mirova::webengine::CustomSchemeHandlerFactory>>& schemes = engine.schemes;
  std::function<void()>& onLoopTurn = engine.onLoopTurn;
  bool& accept = engine.accept;
};

TEST_F(WebViewTest, AddressesWaitForTheBrowserAndLoadOnce) {
  WebView* view = Make();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(rects, (std::vector<std::vector<int>>{{1, 2, 300, 200}}));
  EXPECT_TRUE(WebView::IsLiveWebView(view));
  view->LoadUrl(u"client://later/");
  // There is no page to run this yet, and scripts are dropped rather than queued: the list is
  // still empty after the browser has appeared.
  view->ExecuteJavaScript(u"ignored()");
  EXPECT_EQ(view->GetCurrentUrl().ToUtf8(), "client://later/");
  EXPECT_EQ(view->GetElementValueById("field"), "");
  EXPECT_FALSE(view->CanGoBack());

  Appear();
  EXPECT_EQ(browser->loads, std::vector<std::string>{"client://later/"});
  EXPECT_TRUE(browser->scripts.empty());
  EXPECT_TRUE(browser->channel.sent.empty());
  view->LoadFile(u"/tmp/page.html");
  EXPECT_EQ(browser->loads.back(), "file:///tmp/page.html");
  EXPECT_EQ(view->GetCurrentUrl().ToUtf8(), browser->url);

  // The history follows the last loading state the engine reported.
  view->Impl().OnLoadingStateChange(false, true, false);
  // The view's history flags are read only after the queued tasks have run.
  runner->Drain();
  EXPECT_TRUE(view->CanGoBack());
  view->GoForward();
  view->GoBack();
  // Forward was reported as false, so GoForward runs no script and only the step back is recorded.
  EXPECT_EQ(browser->scripts, std::vector<std::string>{"history.back()"});
  delete view;
  // The check only compares the address with the list of live views, so it can be asked about a
  // deleted one.
  EXPECT_FALSE(WebView::IsLiveWebView(view));
}

TEST_F(WebViewTest, ARefusedBrowserGivesNoView) {
  // The refused view is destroyed inside Create and never joins the live list.
  accept = false;
  EXPECT_EQ(Make(), nullptr);
  mirova::webengine::SetWebViewEngine({});
  // Without the host's engine nothing can be made.
  EXPECT_EQ(Make(), nullptr);
}

TEST_F(WebViewTest, HtmlGoesThroughOneTemporaryPage) {
  WebView* view = Make();
  Appear();
  view->SetHtml(u"<p>first</p>");
  const std::string first = view->Impl().tempPagePath.ToUtf8();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.find("zrwebviewtmp"), std::string::npos);
  view->SetHtml(u"<p>second \u00E9</p>");
  const std::string second = view->Impl().tempPagePath.ToUtf8();
  // The first page is deleted before the second is written, so the same name can be used again.
  EXPECT_EQ(second, first);
  // The text is written as UTF-8: the single character U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(ReadFile(second), "<p>second \xC3\xA9</p>");
  EXPECT_EQ(browser->loads, (std::vector<std::string>{"client://start/", "file://" + first, "file://" + first}));
  delete view;
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(WebViewTest, ElementAttributesComeFromThePageWithinTheWait) {
  WebView* view = Make();
  Appear();
  // The view runs this hook while it waits for the reply, so the answer arrives in the middle of
  // GetElementValueById, as it would from a running loop.
  onLoopTurn = [&] {
    handlers.back()->OnProcessMessageReceived(browser, mirova::webengine::ProcessId::renderer,
                                              {mirova::webengine::kReplyDomParsingMessage, {mirova_ustring(u"typed")}});
  };
  EXPECT_EQ(view->GetElementValueById("field"), "typed");
  ASSERT_EQ(browser->channel.sent.size(), 1u);
  // The request carries the element's id first and the attribute's name second.
  EXPECT_EQ(browser->channel.sent[0].message.arguments[0].GetString().ToUtf8(), "field");
  EXPECT_EQ(browser->channel.sent[0].message.arguments[1].GetString().ToUtf8(), "value");

  // A page that never answers does not hold the caller for ever.
  onLoopTurn = nullptr;
  EXPECT_EQ(view->GetElementNameById("field"), "");
  EXPECT_EQ(browser->channel.sent.back().message.arguments[1].GetString().ToUtf8(), "name");
  delete view;
}

TEST_F(WebViewTest, TheViewGoesWhenItsBrowserHasClosed) {
  auto& log = *mirova::utils::CFileLogger::GetInstance();
  log.Open(u"webviewtest");
  WebView* closing = Make();
  Appear();
  // DoClose marks the handler as closing, which keeps the destructor from logging. OnBeforeClose
  // then only posts the deletion, so the view is still live until the queue is drained.
  handlers.back()->DoClose(browser);
  handlers.back()->OnBeforeClose(browser);
  EXPECT_TRUE(WebView::IsLiveWebView(closing));
  runner->Drain();
  EXPECT_FALSE(WebView::IsLiveWebView(closing));
  EXPECT_EQ(ReadFile(log.GetPath().ToUtf8()), "");

  // A view deleted while its browser is open says so in the log.
  delete Make();
  // This line is the whole log, because the view that closed in order wrote nothing. The warning
  // depends on DoClose not having run; this view's browser never even appeared.
  EXPECT_EQ(ReadFile(log.GetPath().ToUtf8()), "Deleting WebView before DoClose.\n");
  log.DeleteLog();
}

TEST_F(WebViewTest, SchemeHandlersGoToTheEngine) {
  class Files : public mirova::webengine::CustomSchemeHandler {
   public:
    Files() { schemeName = u"client"; }
    mirova::utils::Variant HandleRequest(const mirova_ustring&) override { return mirova::utils::Variant(3); }
  };
  WebView* view = Make();
  view->RegisterCustomSchemeHandler(new Files);
  // A null handler is ignored, so one scheme is registered and not two.
  view->RegisterCustomSchemeHandler(nullptr);
  ASSERT_EQ(schemes.size(), 1u);
  // The handler's integer 3 reaches the page as the text "3".
  EXPECT_EQ(schemes[0]->Create("client", "client://recentFiles", "").body, "3");
  delete view;
}

}  // namespace

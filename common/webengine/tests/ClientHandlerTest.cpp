/*
 * Checks how ClientHandler follows browsers from creation to close, how page calls reach the
 * action runner and how reports travel back. A call enters through OnProcessMessageReceived and
 * gets a request id; result, progress and completion are reported under that id and leave as
 * messages on the browser's channel. The fixture's ManualTaskRunner holds posted tasks until
 * Drain, which separates what happens at once from what waits for the user interface thread.
 * Browsers must be announced with OnAfterCreated first, and closing the last one ends the router.
 */
#include "common/webengine/client_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/webengine/action_callback.h"
#include "common/webengine/action_router.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/client_app.h"
#include "common/webengine/testing/fake_browser.h"
#include "common/webengine/web_view_callbacks.h"

namespace mirova::webengine::internal {
namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using testing::FakeBrowser;
using testing::ManualTaskRunner;

// Accepts each action but never completes it, so the call stays open and the test decides when to
// report on it. The ids are kept for that purpose.
class CountingRunner final : public ActionRunner {
 public:
  bool RunAction(int32_t requestId, const mirova_ustring&, const std::vector<Variant>&) override {
    requests.push_back(requestId);
    return true;
  }
  std::vector<int32_t> requests;
};

class CreatedCounter final : public OnAfterBrowserCreatedCallback {
 public:
  void OnAfterBrowserCreated() override { ++calls; }
  int calls = 0;
};

class ClientHandlerTest : public ::testing::Test {
 protected:
  ClientHandlerTest() {
    // All three are set before any browser exists, so even the first creation is counted.
    handler_->SetWebView(&runner_);
    handler_->SetAfterCreatedCallback(&created_);
    handler_->SetOnCloseCallback([this] { ++closedCalls_; });
  }
  // A call from the page of `browser` for "echo"; the id of its request.
  int32_t CallEcho(const std::shared_ptr<FakeBrowser>& browser, bool progress) {
    // The fifth message argument says whether the page wants progress, the sixth names the action.
    // The name has to be registered before the call arrives.
    handler_->RegisterActionName("echo");
    EXPECT_TRUE(handler_->OnProcessMessageReceived(browser, ProcessId::renderer,
                                                   {kCallMessage, {0, 0, 1, 2, progress, u"echo"}}));
    // Relies on the action being run inside OnProcessMessageReceived and not posted: the id is
    // there without a Drain.
    return runner_.requests.back();
  }

  std::shared_ptr<ManualTaskRunner> ui_ = std::make_shared<ManualTaskRunner>();
  std::shared_ptr<ClientHandler> handler_ = std::make_shared<ClientHandler>(ui_, nullptr);
  CountingRunner runner_;
  CreatedCounter created_;
  int closedCalls_ = 0;
  std::shared_ptr<FakeBrowser> main_ = std::make_shared<FakeBrowser>(1);
};

TEST_F(ClientHandlerTest, TheFirstBrowserIsTheMainOneAndALaterOneOnlyCounts) {
  EXPECT_EQ(handler_->GetBrowser(), nullptr);
  handler_->OnAfterCreated(main_);
  auto second = std::make_shared<FakeBrowser>(2);
  handler_->OnAfterCreated(second);
  EXPECT_EQ(handler_->GetBrowser(), main_);
  EXPECT_EQ(handler_->GetBrowserId(), 1);
  EXPECT_EQ(handler_->GetBrowserCount(), 2);
  EXPECT_TRUE(handler_->GetPopupBrowsers().empty());
  // Both are ordinary browsers, so each creation is reported, although only the first became the
  // main one.
  EXPECT_EQ(created_.calls, 2);

  handler_->OnBeforeClose(second);
  EXPECT_EQ(handler_->GetBrowser(), main_);
  EXPECT_FALSE(handler_->IsBrowserClosed());
  EXPECT_EQ(handler_->GetBrowserCount(), 1);
  // Closing a browser that is not the main one must not look like the end of the view, so the
  // close callback stays silent.
  EXPECT_EQ(closedCalls_, 0);
}

TEST_F(ClientHandlerTest, PopupsAreListedFocusedLaterAndOutliveTheMainBrowser) {
  handler_->OnAfterCreated(main_);
  auto popup = std::make_shared<FakeBrowser>(2, true);
  auto otherPopup = std::make_shared<FakeBrowser>(3, true);
  handler_->OnAfterCreated(popup);
  handler_->OnAfterCreated(otherPopup);
  // Only the main browser was reported; popups do not trigger the callback.
  EXPECT_EQ(created_.calls, 1);
  // The focus call is posted and not made inside OnAfterCreated, so it appears only after the
  // Drain.
  EXPECT_TRUE(popup->focusCalls.empty());
  ui_->Drain();
  EXPECT_EQ(popup->focusCalls, std::vector<bool>{true});

  // A popup's close request is not the main browser's.
  handler_->DoClose(popup);
  EXPECT_FALSE(handler_->IsClosing());
  handler_->OnBeforeClose(popup);
  // ASSERT, because front() on an empty list would be undefined.
  ASSERT_EQ(handler_->GetPopupBrowsers().size(), 1u);
  EXPECT_EQ(handler_->GetPopupBrowsers().front(), otherPopup);

  // False lets the close go ahead. The request only marks the handler as closing; the browser
  // counts as closed after OnBeforeClose.
  EXPECT_FALSE(handler_->DoClose(main_));
  EXPECT_TRUE(handler_->IsClosing());
  handler_->OnBeforeClose(main_);
  EXPECT_TRUE(handler_->IsBrowserClosed());
  // The remaining popup does not move up to be the main browser.
  EXPECT_EQ(handler_->GetBrowser(), nullptr);
  EXPECT_EQ(closedCalls_, 1);
  // The router stays while the popup lives.
  EXPECT_NE(handler_->GetActionRouter(), nullptr);
  // This was the last browser of any kind, so the router goes with it.
  handler_->OnBeforeClose(otherPopup);
  EXPECT_EQ(handler_->GetActionRouter(), nullptr);
}

TEST_F(ClientHandlerTest, ActionReportsFromAWorkerRunLaterOnTheUserInterfaceThread) {
  handler_->OnAfterCreated(main_);
  // Progress has to be requested here, or the report of 30 below would have no one to go to.
  const int32_t requestId = CallEcho(main_, true);
  std::thread worker([&] {
    handler_->SetActionResult(requestId, u"done");
    handler_->ReportActionProgress(requestId, 30);
    handler_->CompleteAction(requestId);
  });
  // Joined before anything is read, so all three reports have been posted and the worker no longer
  // touches shared state.
  worker.join();
  EXPECT_TRUE(main_->channel.sent.empty());
  // Three tasks but only two messages: setting the result sends nothing by itself. The value is
  // kept and travels as the third argument of the completion message.
  EXPECT_EQ(ui_->Drain(), 3);
  const auto& sent = main_->channel.sent;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].message.name, kProgressMessage);
  EXPECT_EQ(sent[1].message.name, kCompletedMessage);
  EXPECT_TRUE(testing::SameValue(sent[1].message.arguments[2], Variant(u"done")));
}

TEST_F(ClientHandlerTest, ActionReportsAfterTheLastBrowserDoNothing) {
  handler_->OnAfterCreated(main_);
  const int32_t requestId = CallEcho(main_, true);
  handler_->OnBeforeClose(main_);
  // No browser: progress is not even posted.
  std::thread worker([&] {
    handler_->ReportActionProgress(requestId, 30);
    handler_->CompleteAction(requestId);
  });
  worker.join();
  // The one task is the completion. It was posted all the same and has to cope with the browser
  // being gone when it runs.
  EXPECT_EQ(ui_->Pending(), 1u);
  ui_->Drain();
  // The same holds on the test's own thread, where a late report must also leave the channel
  // empty.
  handler_->CompleteAction(requestId);
  handler_->SetActionResult(requestId, 1);
  EXPECT_TRUE(main_->channel.sent.empty());
}

TEST_F(ClientHandlerTest, InspectionMessages) {
  handler_->OnAfterCreated(main_);
  // Accepted as a known message, but nothing is sent back.
  EXPECT_TRUE(handler_->OnProcessMessageReceived(main_, ProcessId::renderer, {kFocusedNodeChangedMessage, {true}}));
  EXPECT_TRUE(main_->channel.sent.empty());

  mirova_ustring text;
  EXPECT_FALSE(handler_->GetDomReply(text));
  // A reply nobody asked for is kept all the same.
  EXPECT_TRUE(handler_->OnProcessMessageReceived(main_, ProcessId::renderer, {kReplyDomParsingMessage, {u"early"}}));
  EXPECT_TRUE(handler_->GetDomReply(text));
  EXPECT_EQ(text, u"early");

  const ClientHandler::DomQuery query{u"login", u"value"};
  // The query is passed by address and lives until the end of the test, so it is still valid when
  // the Drain runs the posted request.
  std::thread([&] { handler_->RequestDomParsing(&query); }).join();
  EXPECT_TRUE(main_->channel.sent.empty());
  ui_->Drain();
  // Sending a request discards the earlier reply, so "early" cannot be mistaken for the answer to
  // this query.
  EXPECT_FALSE(handler_->GetDomReply(text));
  ASSERT_EQ(main_->channel.sent.size(), 1u);
  // No frame is named for this message, unlike one aimed at a particular frame.
  EXPECT_FALSE(main_->channel.sent[0].frameId.has_value());
  EXPECT_EQ(main_->channel.sent[0].message.name, kRequestDomParsingMessage);
  EXPECT_TRUE(testing::SameValues(main_->channel.sent[0].message.arguments, (std::vector<Variant>{u"login", u"value"})));
  handler_->OnProcessMessageReceived(main_, ProcessId::renderer, {kReplyDomParsingMessage, {u"ann"}});
  EXPECT_TRUE(handler_->GetDomReply(text));
  EXPECT_EQ(text, u"ann");

  // False for a name the handler does not know leaves the message unclaimed.
  EXPECT_FALSE(handler_->OnProcessMessageReceived(main_, ProcessId::renderer, {"Other.Message", {}}));
}

TEST_F(ClientHandlerTest, ADetachedViewRunsNothingAndTheCursorRuleFollowsTheSwitches) {
  handler_->OnAfterCreated(main_);
  handler_->SetWebView(nullptr);
  handler_->RegisterActionName("echo");
  handler_->OnProcessMessageReceived(main_, ProcessId::renderer, {kCallMessage, {0, 0, 1, 2, false, u"echo"}});
  // The name is registered, so the missing view is what keeps the action from running.
  EXPECT_TRUE(runner_.requests.empty());

  EXPECT_FALSE(handler_->IsMouseCursorChangeDisabled());
  ClientApp app;
  app.AddCommandLineSwitch("mouse-cursor-change-disabled");
  // The fixture's handler has no app and answers false; this one finds the switch in the app it
  // was given. The app is declared first and outlives the temporary handler.
  EXPECT_TRUE(ClientHandler(ui_, &app).IsMouseCursorChangeDisabled());
}

}  // namespace
}  // namespace mirova::webengine::internal

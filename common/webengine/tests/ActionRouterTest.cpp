/*
 * Exercises the action router from both ends without an engine. The tests hand it messages as a
 * renderer would send them, a recording runner notes the actions it starts, and the tests then
 * play the action's part by setting results and sending progress or completion under the request
 * id. What reaches the page is read from the fake browser's channel. The last test needs no router
 * and checks the value conversion alone.
 */
#include "common/webengine/action_router.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/utils/time.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/testing/fake_browser.h"

namespace mirova::webengine {
namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using mirova::utils::VariantDictionary;
using mirova::utils::VariantKeyValuePairs;
using mirova::utils::VariantVector;
using testing::FakeBrowser;

// Notes the call and does nothing else, so a request stays open until the test completes it.
class RecordingRunner final : public ActionRunner {
 public:
  bool RunAction(int32_t requestId, const mirova_ustring& name, const std::vector<Variant>& arguments) override {
    runs.emplace_back(requestId, name, arguments);
    return true;
  }
  std::vector<std::tuple<int32_t, mirova_ustring, std::vector<Variant>>> runs;
};

// Arguments in wire order: the two halves of the frame id, the script context, the page's call id,
// the progress flag, then `rest`, whose first entry is the action name.
ProcessMessage Call(int32_t low, int32_t high, int32_t contextId, int32_t callId, bool progress,
                    std::vector<Variant> rest) {
  ProcessMessage message{kCallMessage, {low, high, contextId, callId, progress}};
  for (Variant& value : rest) message.arguments.push_back(std::move(value));
  return message;
}

class ActionRouterTest : public ::testing::Test {
 protected:
  ActionRouterTest() {
    router_->AddActionName("echo");
    // The repeated name must not show up twice: SetupAndCancelMessages expects "echo" once in the
    // list.
    router_->AddActionName("echo");
  }
  // Declared before router_, which is given its address: members are built in this order and
  // destroyed in reverse, so the runner outlives the fixture's hold on the router.
  RecordingRunner runner_;
  std::shared_ptr<ActionRouter> router_ = ActionRouter::Create(&runner_);
  std::shared_ptr<FakeBrowser> browser_ = std::make_shared<FakeBrowser>(1);
};

TEST_F(ActionRouterTest, CallRunsTheActionAndItsResultGoesBackToTheCallingFrame) {
  // Frame id halves: low 0xFFFFFFFE as an int, high −2.
  ASSERT_TRUE(router_->OnBrowserMessage(browser_, ProcessId::renderer,
                                        Call(-2, -2, 5, 9, true, {u"echo", 1, u"a", Variant(1.5)})));
  ASSERT_EQ(runner_.runs.size(), 1u);
  const auto& [requestId, name, arguments] = runner_.runs[0];
  EXPECT_EQ(requestId, 1);
  EXPECT_EQ(name, u"echo");
  // The name has been taken off the front; only what follows it reaches the action.
  EXPECT_TRUE(testing::SameValues(arguments, {1, u"a", 1.5}));

  router_->SendProgress(browser_.get(), requestId, 40);
  router_->SetResult(requestId, u"done");
  router_->SendCompleted(browser_.get(), requestId);
  // A reference, so the size check at the end sees anything sent later.
  const auto& sent = browser_->channel.sent;
  ASSERT_EQ(sent.size(), 2u);
  // The low half must be joined as unsigned. Sign-extended to 64 bits, its −2 would overwrite the
  // high half when or-ed in, giving 0xFFFFFFFFFFFFFFFE.
  const int64_t frameId = static_cast<int64_t>(0xFFFFFFFEFFFFFFFEull);
  EXPECT_EQ(sent[0].frameId, frameId);
  EXPECT_EQ(sent[0].target, ProcessId::renderer);
  EXPECT_EQ(sent[0].message.name, kProgressMessage);
  // The page gets back its own context and call ids, 5 and 9, not the router's request id.
  EXPECT_TRUE(testing::SameValues(sent[0].message.arguments, (std::vector<Variant>{5, 9, 40})));
  EXPECT_EQ(sent[1].frameId, frameId);
  EXPECT_EQ(sent[1].message.name, kCompletedMessage);
  EXPECT_TRUE(testing::SameValues(sent[1].message.arguments, (std::vector<Variant>{5, 9, u"done"})));

  // The call is forgotten once completed: nothing more goes out for it.
  EXPECT_EQ(router_->GetPendingCallCount(), 0u);
  router_->SetResult(requestId, u"again");
  router_->SendProgress(browser_.get(), requestId, 50);
  router_->SendCompleted(browser_.get(), requestId);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ActionRouterTest, CallsWithTooFewEntriesOrNothingToRunAreNotKept) {
  // Four entries lack the progress flag and the message is rejected. The calls below return true
  // although no action runs: the result tells that the message was dealt with, not that something
  // was started.
  EXPECT_FALSE(router_->HandleCall(browser_, {kCallMessage, {0, 0, 1, 2}}));
  // Five entries: the name reads as empty, which no page was given.
  EXPECT_TRUE(router_->HandleCall(browser_, {kCallMessage, {0, 0, 1, 2, false}}));
  EXPECT_TRUE(router_->HandleCall(browser_, Call(0, 0, 1, 2, false, {u"unknown"})));
  EXPECT_TRUE(runner_.runs.empty());
  EXPECT_EQ(router_->GetPendingCallCount(), 0u);

  router_->SetRunner(nullptr);
  EXPECT_TRUE(router_->HandleCall(browser_, Call(0, 0, 1, 2, false, {u"echo"})));
  EXPECT_EQ(router_->GetPendingCallCount(), 0u);
}

TEST_F(ActionRouterTest, ProgressGoesOnlyToCallsThatAskedForIt) {
  // The first call of a fresh router has request id 1, the second below id 2; the literals in this
  // test rely on that.
  router_->HandleCall(browser_, Call(1, 0, 1, 2, false, {u"echo"}));
  router_->SendProgress(browser_.get(), 1, 10);
  EXPECT_TRUE(browser_->channel.sent.empty());
  // Without a browser, or with its process gone, nothing is sent.
  router_->SendCompleted(nullptr, 1);
  // This call does ask for progress, so only the missing channel can hold the message back.
  router_->HandleCall(browser_, Call(1, 0, 1, 3, true, {u"echo"}));
  browser_->Disconnect();
  router_->SendProgress(browser_.get(), 2, 10);
  router_->SendCompleted(browser_.get(), 2);
  EXPECT_TRUE(browser_->channel.sent.empty());
  // Both calls are forgotten although neither completion could be delivered.
  EXPECT_EQ(router_->GetPendingCallCount(), 0u);
}

TEST_F(ActionRouterTest, SetupAndCancelMessages) {
  router_->AddActionName("openExternalUrl");
  // Two script contexts ask twice and get the whole list twice.
  EXPECT_TRUE(router_->OnBrowserMessage(browser_, ProcessId::renderer, {kSetupActionsMessage, {}}));
  EXPECT_TRUE(router_->OnBrowserMessage(browser_, ProcessId::renderer, {kSetupActionsMessage, {}}));
  const auto& sent = browser_->channel.sent;
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& message : sent) {
    EXPECT_FALSE(message.frameId.has_value());  // the main frame
    EXPECT_EQ(message.message.name, kAddMessage);
    std::vector<mirova_ustring> names;
    for (const Variant& name : message.message.arguments) names.push_back(name.GetString());
    // The order of the names is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<mirova_ustring>{u"echo", u"openExternalUrl"}));
  }

  router_->HandleCall(browser_, Call(0, 0, 1, 2, false, {u"echo"}));
  EXPECT_TRUE(router_->OnBrowserMessage(browser_, ProcessId::renderer, {kCancelMessage, {1}}));
  // Cancelling did not forget the call: its completion still goes out, even with no result set.
  router_->SendCompleted(browser_.get(), 1);
  EXPECT_EQ(sent.back().message.name, kCompletedMessage);
  // False leaves a message that is not the router's own to others.
  EXPECT_FALSE(router_->OnBrowserMessage(browser_, ProcessId::renderer, {kReplyDomParsingMessage, {u"x"}}));
}

TEST_F(ActionRouterTest, RequestIdsSkipZero) {
  // The id after −1 would be 0, so 1 is given instead.
  router_->SetLastRequestId(-1);
  EXPECT_EQ(router_->NextId(), 1);
  EXPECT_EQ(router_->NextId(), 2);
  router_->SetLastRequestId(2147483647);
  // After the largest int the ids go on from the smallest. It is written as a difference because
  // 2147483648 does not fit a 32-bit int literal.
  EXPECT_EQ(router_->NextId(), -2147483647 - 1);
}

// Lists and dictionaries go out as JSON text, simple values as they are. A kind the engine lacks,
// such as a 64-bit integer or a float, becomes empty on its own and null inside a container.
TEST_F(ActionRouterTest, ResultsReachThePageAsPlainValuesOrJsonText) {
  VariantDictionary dictionary;
  // Inserted before "a", yet the expected text has "a" first: the keys come out sorted.
  dictionary[u"b"] = VariantVector{true, Variant()};
  dictionary[u"a"] = u"x\"y";
  struct Case {
    Variant result;
    Variant sent;
  };
  const Case cases[] = {
      {VariantVector{1, 2}, u"[1,2]"},
      {dictionary, u"{\"a\":\"x\\\"y\",\"b\":[true,null]}"},
      {VariantVector{Variant(int64_t{7}), Variant(1.5f)}, u"[null,null]"},
      {true, true},
      {7, 7},
      {2.5, 2.5},
      {u"text", u"text"},
      {Variant(), Variant()},
      {Variant(int64_t{7}), Variant()},
  };
  // Doubles as the number of messages expected so far, since each case sends exactly one
  // completion.
  int32_t callId = 0;
  for (const Case& c : cases) {
    router_->HandleCall(browser_, Call(0, 0, 1, ++callId, false, {u"echo"}));
    const int32_t requestId = std::get<0>(runner_.runs.back());
    router_->SetResult(requestId, c.result);
    router_->SendCompleted(browser_.get(), requestId);
    ASSERT_EQ(browser_->channel.sent.size(), static_cast<size_t>(callId));
    // The result is the third argument, after the context and call ids.
    EXPECT_TRUE(testing::SameValue(browser_->channel.sent.back().message.arguments[2], c.sent)) << callId;
  }
}

// Values that cannot be carried become empty in place: a list keeps its length and a dictionary
// its keys. Key-value pairs are dropped whole rather than turned into a dictionary. Both
// conversion functions must agree on every case.
TEST(ActionRouterValueTest, OnlyTheEngineKindsSurviveConversion) {
  VariantKeyValuePairs pairs{{u"k", 1}};
  struct Case {
    Variant value;
    Variant converted;
  };
  const Case cases[] = {
      {Variant(), Variant()},
      {true, true},
      {Variant(int8_t{1}), Variant()},
      {Variant(int16_t{1}), Variant()},
      {-5, -5},
      {Variant(int64_t{1}), Variant()},
      {Variant(1.5f), Variant()},
      {0.5, 0.5},
      {u"s", u"s"},
      {Variant(mirova::utils::Time()), Variant()},
      {VariantVector{1, Variant(int64_t{2}), VariantVector{u"x"}}, VariantVector{1, Variant(), VariantVector{u"x"}}},
      {VariantDictionary{{u"k", Variant(int16_t{3})}, {u"j", 4}}, VariantDictionary{{u"k", Variant()}, {u"j", 4}}},
      {pairs, Variant()},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(testing::SameValue(ToEngineValue(c.value), c.converted)) << c.value.GetType();
    EXPECT_TRUE(testing::SameValue(ToVariant(c.value), c.converted)) << c.value.GetType();
  }
}

}  // namespace
}  // namespace mirova::webengine

/*
 * Checks how a web view carries requests to the callbacks registered for a name, and how results
 * go back to the page. The fixture sets a WebViewImpl over a hand-driven task runner and a fake
 * browser: requests come in through RunAction or as a page message from PageCall, wait in the
 * runner, and are dispatched by ui_->Drain(). Callbacks write to a shared Journal, and what the
 * page would receive is read from browser_->channel.sent. A test therefore queues, drains, and
 * then compares these records.
 */
#include "common/webengine/web_view_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/utils/notification_center.h"
#include "common/utils/shell_open.h"
#include "common/webengine/action_router.h"
#include "common/webengine/bridge_messages.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/testing/fake_browser.h"
#include "testsupport/RecordingProgram.h"

namespace mirova::webengine {
namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using testing::FakeBrowser;
using testing::ManualTaskRunner;

// What the callbacks of one test did, in order, from any thread.
struct Journal {
  // Callbacks may write from a worker thread, so additions take the lock. The tests read entries
  // without it, which requires that no worker is still running.
  void Add(std::string entry) {
    std::lock_guard<std::mutex> guard(mutex);
    entries.push_back(std::move(entry));
  }
  std::mutex mutex;
  std::vector<std::string> entries;
};

// Plays a native action and notes which entry point ran: Execute leaves "a:act@p",
// ExecuteWithResult leaves "a:echo(0)" with the number of arguments. onRun and reportProgress let
// a test act from the middle of a run.
class RecordingCallback : public ActionCallback {
 public:
  RecordingCallback(Journal& journal, std::string label, bool worker = false, Variant result = {})
      : journal_(journal), label_(std::move(label)), worker_(worker), result_(std::move(result)) {}
  void Execute(const mirova_ustring& name, const mirova_ustring& parameter) override {
    journal_.Add(label_ + ":" + name.ToUtf8() + "@" + parameter.ToUtf8());
    // Runs after the entry is written, so whatever onRun journals or triggers comes after this
    // callback's own entry.
    if (onRun) onRun();
  }
  Variant ExecuteWithResult(const mirova_ustring& name, const std::vector<Variant>& arguments,
                            std::function<void(int)> progress) override {
    // Set only in this form; after Execute alone it still holds the default id, which belongs to
    // no running thread.
    thread = std::this_thread::get_id();
    journal_.Add(label_ + ":" + name.ToUtf8() + "(" + std::to_string(arguments.size()) + ")");
    if (onRun) onRun();
    // Called before the return, so the progress has to reach the page ahead of the completion.
    if (reportProgress) progress(50);
    return result_;
  }
  bool CanRunOnWorkerThread() override { return worker_; }

  std::function<void()> onRun;
  bool reportProgress = false;
  std::thread::id thread;

 private:
  Journal& journal_;
  std::string label_;
  bool worker_;
  Variant result_;
};

// The address order of two callbacks: first the lower.
std::pair<RecordingCallback*, RecordingCallback*> Ordered(RecordingCallback* a, RecordingCallback* b) {
  // std::less orders any two pointers, while a plain < between separately allocated objects has an
  // unspecified result.
  return std::less<RecordingCallback*>()(a, b) ? std::make_pair(a, b) : std::make_pair(b, a);
}

class WebViewImplTest : public ::testing::Test {
 protected:
  WebViewImplTest() {
    view_->clientHandler->OnAfterCreated(browser_);
  }
  // Registers the names with the router and makes a page call for `name`;
  // the request id.
  int32_t PageCall(const std::string& name, bool progress = false) {
    // Drains only while the view has no browser yet. Later calls leave the queue alone, so a test
    // can check what is still waiting.
    if (!view_->IsBrowserCreated()) ui_->Drain();
    // The 3 and the call id come back as the first two arguments of the completion, followed by
    // the result. Nothing follows the name, so the callbacks get an empty argument list.
    view_->clientHandler->OnProcessMessageReceived(
        browser_, ProcessId::renderer, {kCallMessage, {0, 0, 3, ++callId_, progress, mirova_ustring(name.c_str())}});
    return callId_;
  }
  std::vector<std::string> SentNames() const {
    std::vector<std::string> names;
    for (const auto& sent : browser_->channel.sent) names.push_back(sent.message.name);
    return names;
  }

  // Declaration order matters: the journal is built first and destroyed last, so it outlives the
  // view whose callbacks refer to it, and ui_ must exist before view_ is built from it.
  Journal journal_;
  std::shared_ptr<ManualTaskRunner> ui_ = std::make_shared<ManualTaskRunner>();
  std::unique_ptr<WebViewImpl> view_ = std::make_unique<WebViewImpl>(ui_, nullptr);
  std::shared_ptr<FakeBrowser> browser_ = std::make_shared<FakeBrowser>(1);
  int32_t callId_ = 0;
};

TEST_F(WebViewImplTest, ACallbackWithTheDefaultRuleRunsInPlaceInsideTheDispatch) {
  auto* callback = new RecordingCallback(journal_, "a", false, 42);
  view_->RegisterActionCallback(u"echo", callback);
  PageCall("echo");
  // Receiving the message only queues the work; no callback runs until the runner is drained.
  EXPECT_TRUE(journal_.entries.empty());
  ui_->Drain();
  EXPECT_EQ(journal_.entries, std::vector<std::string>{"a:echo(0)"});
  EXPECT_EQ(callback->thread, std::this_thread::get_id());
  ASSERT_EQ(SentNames(), std::vector<std::string>{kCompletedMessage});
  // 3 is echoed from the call, 1 is the first call id (callId_ goes from 0 to 1), and 42 is the
  // callback's result.
  EXPECT_TRUE(testing::SameValues(browser_->channel.sent[0].message.arguments, (std::vector<Variant>{3, 1, 42})));
}

// One callback that refuses a worker keeps the whole request on this thread, including the one
// that would accept it. The order follows addresses, not registration, so the expected labels are
// worked out at run time: if refusing has the lower address, x runs first and the page gets "from
// y".
TEST_F(WebViewImplTest, CallbacksRunInAddressOrderAndThePageGetsTheLastResult) {
  auto* refusing = new RecordingCallback(journal_, "x", false, u"from x");
  auto* willing = new RecordingCallback(journal_, "y", true, u"from y");
  view_->RegisterActionCallback(u"echo", refusing);
  view_->RegisterActionCallback(u"echo", willing);
  // A second registration of the same callback must not make it run twice; the journal below has
  // one entry for each.
  view_->RegisterActionCallback(u"echo", willing);
  PageCall("echo");
  ui_->Drain();
  const auto [first, second] = Ordered(refusing, willing);
  const std::string firstLabel = first == refusing ? "x" : "y";
  const std::string secondLabel = first == refusing ? "y" : "x";
  EXPECT_EQ(journal_.entries, (std::vector<std::string>{firstLabel + ":echo(0)", secondLabel + ":echo(0)"}));
  EXPECT_EQ(refusing->thread, std::this_thread::get_id());
  EXPECT_EQ(willing->thread, std::this_thread::get_id());
  ASSERT_EQ(SentNames(), std::vector<std::string>{kCompletedMessage});
  EXPECT_TRUE(testing::SameValue(browser_->channel.sent[0].message.arguments[2], Variant(mirova_ustring(u"from ") + mirova_ustring(secondLabel.c_str()))));
  (void)second;
}

TEST_F(WebViewImplTest, CallbacksThatAllAllowItRunOnAWorkerAndReportInOrder) {
  std::vector<std::thread> workers;
  // Keeps the thread so that the test can join it; destroying a std::thread that is still joinable
  // would end the program.
  view_->SetWorkerStarter([&](std::function<void()> task) { workers.emplace_back(std::move(task)); });
  auto* a = new RecordingCallback(journal_, "a", true, 1);
  auto* b = new RecordingCallback(journal_, "b", true, 2);
  a->reportProgress = b->reportProgress = true;
  view_->RegisterActionCallback(u"echo", a);
  view_->RegisterActionCallback(u"echo", b);
  PageCall("echo", true);
  ui_->Drain();
  ASSERT_EQ(workers.size(), 1u);
  // The join makes the worker's writes to the callbacks' thread fields visible to the checks that
  // follow.
  workers[0].join();
  EXPECT_NE(a->thread, std::this_thread::get_id());
  EXPECT_EQ(a->thread, b->thread);
  // Nothing reached the router off the user-interface thread.
  EXPECT_TRUE(browser_->channel.sent.empty());
  // The second drain delivers what the worker posted back: progress from both callbacks, then a
  // single completion.
  ui_->Drain();
  EXPECT_EQ(SentNames(), (std::vector<std::string>{kProgressMessage, kProgressMessage, kCompletedMessage}));
  // a returns 1 and b returns 2; the one at the higher address runs last, so its value is what the
  // page gets.
  const int higher = Ordered(a, b).second == a ? 1 : 2;
  EXPECT_TRUE(testing::SameValue(browser_->channel.sent[2].message.arguments[2], Variant(higher)));
}

TEST_F(WebViewImplTest, AThreadThatCannotStartRunsTheTaskInPlace) {
  // Throws what the std::thread constructor throws when the system has no thread to give. The
  // request must still complete, on the draining thread.
  view_->SetWorkerStarter([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  auto* callback = new RecordingCallback(journal_, "a", true, u"ok");
  view_->RegisterActionCallback(u"echo", callback);
  PageCall("echo");
  ui_->Drain();
  EXPECT_EQ(callback->thread, std::this_thread::get_id());
  EXPECT_EQ(SentNames(), std::vector<std::string>{kCompletedMessage});
}

TEST_F(WebViewImplTest, ARequestQueuedDuringTheDispatchRunsFromTheRepost) {
  auto* first = new RecordingCallback(journal_, "first");
  auto* later = new RecordingCallback(journal_, "later");
  view_->RegisterActionCallback(u"one", first);
  view_->RegisterActionCallback(u"two", later);
  // "two" has to wait until this callback has returned, so "first done" comes before
  // "later:two@p". The single drain below must therefore also reach the reposted dispatch.
  first->onRun = [&] {
    view_->RunAction(0, u"two", {u"p"});
    // A nested loop would dispatch again: it must not start a second dispatch.
    view_->DispatchActions();
    journal_.Add("first done");
  };
  view_->RunAction(0, u"one", {});
  ui_->Drain();
  EXPECT_EQ(journal_.entries, (std::vector<std::string>{"first:one@", "first done", "later:two@p"}));
}

TEST_F(WebViewImplTest, UnknownNamesAndVanishedBrowsersSendNothing) {
  auto* a = new RecordingCallback(journal_, "a");
  auto* b = new RecordingCallback(journal_, "b");
  // The closing has to happen in the callback that runs first, so the pair is sorted before onRun
  // is set. The other one must then be skipped, which leaves one journal entry and no completion.
  const auto [first, second] = Ordered(a, b);
  // The browser closes while the first callback runs.
  first->onRun = [&] { view_->clientHandler->OnBeforeClose(browser_); };
  view_->RegisterActionCallback(u"echo", a);
  view_->RegisterActionCallback(u"echo", b);

  // No callback is registered for this name, so the request must be dropped without an answer,
  // although it carries a non-zero id.
  view_->RunAction(5, u"nope", {});
  ui_->Drain();
  EXPECT_TRUE(browser_->channel.sent.empty());

  PageCall("echo");
  ui_->Drain();
  EXPECT_EQ(journal_.entries.size(), 1u);
  EXPECT_TRUE(browser_->channel.sent.empty());
  (void)second;
}

TEST_F(WebViewImplTest, AddressFormParameters) {
  auto* callback = new RecordingCallback(journal_, "a");
  view_->RegisterActionCallback(u"act", callback);
  // With 0 as the request id the callback runs through Execute, which takes one string: no
  // arguments and a number both give an empty one, and of several strings the first is passed on
  // with its %20 still encoded.
  view_->RunAction(0, u"act", {});
  view_->RunAction(0, u"act", {7});
  view_->RunAction(0, u"act", {u"a%20b", u"ignored"});
  ui_->Drain();
  EXPECT_EQ(journal_.entries, (std::vector<std::string>{"a:act@", "a:act@", "a:act@a%20b"}));
}

TEST_F(WebViewImplTest, NothingReachesADestroyedView) {
  auto* callback = new RecordingCallback(journal_, "a");
  view_->RegisterActionCallback(u"act", callback);
  view_->RunAction(0, u"act", {});
  // Taken before the reset, because the test reaches the handler through the view.
  std::shared_ptr<internal::ClientHandler> handler = view_->clientHandler;
  view_.reset();
  ui_->Drain();
  EXPECT_TRUE(journal_.entries.empty());
  // The handler outlives the view and runs nothing for it.
  handler->RegisterActionName("act");
  EXPECT_TRUE(handler->OnProcessMessageReceived(browser_, ProcessId::renderer,
                                                {kCallMessage, {0, 0, 1, 1, false, u"act"}}));
  // The handler still claims the message by returning true, yet queues nothing: the drain has no
  // task to run.
  EXPECT_EQ(ui_->Drain(), 0);
}

// The desktop's opener replaced by a recording program while it lives.
class RecordingOpener : public mirova::testing::RecordingProgram {
 public:
  // The base class is built first, so program() already names the recorder here.
  RecordingOpener() { mirova::utils::SetShellLauncher(mirova_ustring(program().string().c_str())); }
  // The launcher setting outlives this object, so it is put back before the base class, and the
  // recorder with it, goes away.
  ~RecordingOpener() { mirova::utils::SetShellLauncher(u"xdg-open"); }
};

TEST_F(WebViewImplTest, OpenExternalUrlOpensOnlyWebAndMailAddresses) {
  RecordingOpener opener;
  // The script form has no effect and completes empty.
  PageCall("openExternalUrl");
  // A non-zero id marks the script form, which must not open even a web address.
  view_->RunAction(7, u"openExternalUrl", {u"https://script.example"});
  for (const char16_t* refused : {u"file:///etc/passwd", u"javascript:alert(1)", u"smb://host/share", u"/usr/bin/xterm"}) {
    view_->RunAction(0, u"openExternalUrl", {refused});
  }
  view_->RunAction(0, u"openExternalUrl", {});
  view_->RunAction(0, u"openExternalUrl", {u"https://a.example/x?y=1"});
  view_->RunAction(0, u"openExternalUrl", {u"mailto:a@b.example"});
  ui_->Drain();
  ASSERT_EQ(SentNames(), std::vector<std::string>{kCompletedMessage});
  EXPECT_TRUE(testing::SameValue(browser_->channel.sent[0].message.arguments[2], Variant()));
  // Of the seven requests with id 0, two open something. The launched programs may finish in
  // either order, hence the multiset.
  EXPECT_EQ(opener.Runs(2), (std::multiset<std::string>{"https://a.example/x?y=1\n", "mailto:a@b.example\n"}));
}

class NotificationCounter final : public IObserver {
 public:
  void OnNotification(const char* name, void* data) override {
    // Copied into a std::string, so the sender's name buffer need not last.
    names.push_back(name);
    payloads.push_back(data);
  }
  std::vector<std::string> names;
  std::vector<void*> payloads;
};

TEST_F(WebViewImplTest, SignInAndOutPagesTellTheirDialogsToClose) {
  NotificationCounter counter;
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver("CloseLoginDialogNotification", &counter);
  center.AddObserver("CloseLogoutDialogNotification", &counter);
  view_->RunAction(0, u"LoginSuccess", {});
  view_->RunAction(0, u"LogoutSuccess", {u"x"});
  ui_->Drain();
  // The center is a singleton and counter a local, so the observer has to leave before the test
  // returns.
  center.RemoveObserver(&counter);
  EXPECT_EQ(counter.names, (std::vector<std::string>{"CloseLoginDialogNotification", "CloseLogoutDialogNotification"}));
  // The "x" given to LogoutSuccess is not passed on as a payload.
  EXPECT_EQ(counter.payloads, (std::vector<void*>{nullptr, nullptr}));
}

}  // namespace
}  // namespace mirova::webengine

/*
 * Checks the life of a RequestManager: configuring it, sending it, the hooks and notifications at
 * its end, and reuse after Reset. Requests go to a fake transport that keeps each transfer, and a
 * test ends a transfer by its index with Answer or CancelledEnd, or sets autoAnswer so that the
 * main context does it while SendAndWait pumps. SendAsync reports its end through a notification,
 * whereas the waiting calls return the status and post nothing. Several tests destroy or move a
 * request while its transfer is open, because the transport still holds the sink then.
 */
#include "common/internet/request_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/internet/activation_ping.h"
#include "common/internet/tests/FakeHttpTransport.h"
#include "testsupport/TestSupport.h"

namespace mirova::internet {
namespace {

using httptest::DrainMainContext;
using httptest::FakeAnswer;
using httptest::RecordingObserver;
using httptest::ScopedFakeTransport;

constexpr const char* kDone = "TestRequestDone";
constexpr const char* kFailedName = "TestRequestFailed";

// Counts the hooks and answers validation as told.
class HookedRequest : public RequestManager {
 public:
  // The verdict is part of the final status: a 200 whose body is refused here ends as failed.
  bool IsResponseValid(const mirova_ustring& body) override {
    validated.push_back(body.ToUtf8());
    return valid;
  }
  void OnResponse(const mirova_ustring& body) override { responses.push_back(body.ToUtf8()); }

  bool valid = true;
  std::vector<std::string> validated;
  std::vector<std::string> responses;
};

class RecordingProgress final : public IRequestProgress {
 public:
  // Tests set the flag and the request asks for it when progress arrives; nothing is interrupted
  // before that.
  bool IsCancelled() override { return cancel; }
  void SetText(const char16_t* text) override { texts.push_back(mirova_ustring(text).ToUtf8()); }
  void SetProgress(std::int64_t current, std::int64_t total) override { steps.emplace_back(current, total); }

  bool cancel = false;
  std::vector<std::string> texts;
  std::vector<std::pair<std::int64_t, std::int64_t>> steps;
};

class RequestManagerTest : public ::testing::Test {
 protected:
  // Queued automatic answers hold a plain pointer to the fake transport, so they must run while it
  // still exists.
  void TearDown() override { DrainMainContext(); }

  ScopedFakeTransport transport_;
  // Declared after the transport, so it is destroyed first and does not record the cancelled ends
  // that the transport's destructor delivers.
  RecordingObserver observer_{{kDone, kFailedName}};
};

TEST_F(RequestManagerTest, BodyTurnsMethodsIntoPostExceptPut) {
  struct Case {
    const char* method;
    bool withData;
    const char* after;
  };
  // The comparison minds letter case: "PUT" keeps its method with a body, while "put" is turned
  // into POST like the others. A null body of length 0 leaves the method alone.
  const Case cases[] = {
      {"GET", true, "POST"},  {"HEAD", true, "POST"}, {"DELETE", true, "POST"}, {"PUT", true, "PUT"},
      {"put", true, "POST"},  {"GET", false, "GET"},  {"DELETE", false, "DELETE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.withData ? " with data" : " without data"));
    RequestManager request;
    request.SetMethod(mirova_ustring(c.method));
    request.SetBody(c.withData ? "x" : nullptr, c.withData ? 1 : 0);
    EXPECT_EQ(request.GetMethod().ToUtf8(), c.after);
  }
  RequestManager request;
  request.SetMethod(HttpMethod::kDelete);
  // A value outside the enumeration is ignored and the earlier DELETE stays.
  request.SetMethod(static_cast<HttpMethod>(7));
  EXPECT_EQ(request.GetMethod().ToUtf8(), "DELETE");
  // Naming an upload file does not change the method in the way a body does.
  request.SetUploadFile(u"/nonexistent");
  EXPECT_EQ(request.GetMethod().ToUtf8(), "DELETE");
}

TEST_F(RequestManagerTest, SendsWhatWasConfigured) {
  RequestManager request;
  // A new request starts with flags 8; setting 0 below replaces that value instead of adding to
  // it.
  EXPECT_EQ(request.GetFlags(), 8);
  request.SetUrl(u"https://a.b/x?y=1");
  request.SetRequestHeaders({{u"Content-Type", u"application/json"}, {u"X-Id", u"7"}});
  // The method was never set, so the body alone makes the request a POST.
  request.SetBody("{}", 2);
  request.SetFlags(0);
  request.SendAsync();
  ASSERT_EQ(transport_->transfers.size(), 1u);
  const HttpRequestData& sent = transport_->transfers[0].request;
  EXPECT_EQ(sent.url, "https://a.b/x?y=1");
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.flags, 0);
  EXPECT_EQ(sent.body, "{}");
  EXPECT_EQ(sent.headers, (HttpHeaderList{{"Content-Type", "application/json"}, {"X-Id", "7"}}));
  const HeaderMap headers = request.GetRequestHeaders();
  // The header was stored as "Content-Type"; the map finds it in any letter case.
  EXPECT_EQ(headers.at(u"content-type").ToUtf8(), "application/json");
  // The fake has not answered, so the request stays pending after SendAsync returns.
  EXPECT_EQ(request.GetStatus(), RequestStatus::kPending);
}

TEST_F(RequestManagerTest, StatusFollowsTheAnswerAndTheHooks) {
  struct Case {
    HttpEnd end;
    int httpStatus;
    bool valid;
    RequestStatus status;
    bool responseHook;
  };
  // Success needs a completed transfer, a status from 200 to 299 and an accepted body. The rows
  // 199 and 300 sit just outside that range, and -1 and the unknown end value 9 must count as
  // failures too. Only a cancelled transfer skips the response hook.
  const Case cases[] = {
      {HttpEnd::kSuccess, 200, true, RequestStatus::kSuccess, true},
      {HttpEnd::kSuccess, 299, true, RequestStatus::kSuccess, true},
      {HttpEnd::kSuccess, 204, true, RequestStatus::kSuccess, true},
      {HttpEnd::kSuccess, 199, true, RequestStatus::kFailed, true},
      {HttpEnd::kSuccess, 300, true, RequestStatus::kFailed, true},
      {HttpEnd::kSuccess, 404, true, RequestStatus::kFailed, true},
      {HttpEnd::kSuccess, -1, true, RequestStatus::kFailed, true},
      {HttpEnd::kSuccess, 200, false, RequestStatus::kFailed, true},
      {HttpEnd::kFailed, 0, true, RequestStatus::kFailed, true},
      {static_cast<HttpEnd>(9), 0, true, RequestStatus::kFailed, true},
      {HttpEnd::kCanceled, 0, true, RequestStatus::kCanceled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.httpStatus);
    observer_.posts.clear();
    // Each case starts with an empty list, so its transfer is at index 0.
    transport_->transfers.clear();
    HookedRequest request;
    request.valid = c.valid;
    request.SetSuccessNotification(kDone);
    request.SetFailureNotification(kFailedName);
    request.SendAsync();
    FakeAnswer answer;
    answer.end = c.end;
    answer.httpStatus = c.httpStatus;
    // The fake passes the body on before it reports the end, so a failed transfer has a body for
    // the hook as well.
    answer.body = "the body";
    answer.errorCode = c.end == HttpEnd::kSuccess ? 0 : -2;
    transport_->Answer(0, answer);

    EXPECT_EQ(request.GetStatus(), c.status);
    EXPECT_EQ(request.responses.size(), c.responseHook ? 1u : 0u);
    // Validation is asked only of a successful transfer.
    EXPECT_EQ(request.validated.size(), c.end == HttpEnd::kSuccess && c.httpStatus != 0 ? 1u : 0u);
    // A cancelled request gives no HTTP status or text, and there is no response to look at
    // because the hook did not run.
    if (c.status == RequestStatus::kCanceled) {
      EXPECT_EQ(request.GetHttpStatus(), 0);
      EXPECT_TRUE(request.GetStatusText().empty());
    } else {
      EXPECT_EQ(request.responses[0], "the body");
    }
    ASSERT_EQ(observer_.posts.size(), 1u);
    // There is no separate name for cancelling: it is posted under the failure name.
    EXPECT_EQ(observer_.posts[0].first, c.status == RequestStatus::kSuccess ? kDone : kFailedName);
    // The notification carries the request itself, which lets one observer tell several requests
    // apart.
    EXPECT_EQ(observer_.posts[0].second, &request);
  }
}

TEST_F(RequestManagerTest, WaitingRequestsPostNothing) {
  transport_->autoAnswer = FakeAnswer{404, "missing", {}};
  HookedRequest request;
  request.SetSuccessNotification(kDone);
  request.SetFailureNotification(kFailedName);
  // A null limit means waiting without a time limit; the wait runs the main context, which
  // delivers the queued answer.
  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kFailed);
  EXPECT_EQ(request.GetHttpStatus(), 404);
  EXPECT_EQ(request.GetResponseText().ToUtf8(), "missing");
  // The hook still runs for a waiting request; only the notification is left out.
  EXPECT_EQ(request.responses, std::vector<std::string>{"missing"});
  EXPECT_TRUE(observer_.posts.empty());

  transport_->autoAnswer = FakeAnswer{200, "", {}};
  // The same request is sent again without Reset, so the body "missing" from the first answer must
  // be gone. With no bytes received the data pointer is null.
  EXPECT_TRUE(DownloadWithProgress(nullptr, request));
  EXPECT_EQ(request.GetResponseData(), nullptr);
  EXPECT_EQ(request.GetResponseSize(), 0u);
  EXPECT_TRUE(request.GetResponseText().empty());
  EXPECT_TRUE(observer_.posts.empty());
}

TEST_F(RequestManagerTest, ResponseHeadersKeepTheFirstValueOfAName) {
  RequestManager request;
  request.SendAsync();
  transport_->Answer(0, FakeAnswer{200, "", {{"Content-Type", "text/plain"}, {"content-type", "text/html"}, {"X-A", "1"}}});
  const HeaderMap headers = request.GetResponseHeaders();
  // The two spellings of Content-Type are one name, so three received headers give two entries and
  // the second value, "text/html", is dropped.
  EXPECT_EQ(headers.size(), 2u);
  EXPECT_EQ(request.GetResponseHeader(u"CONTENT-TYPE").ToUtf8(), "text/plain");
  EXPECT_EQ(request.GetResponseHeader(u"x-a").ToUtf8(), "1");
  EXPECT_TRUE(request.GetResponseHeader(u"missing").empty());
}

TEST_F(RequestManagerTest, ATransferThatCannotStartFailsAtOnce) {
  transport_->refuse = true;
  RequestManager request;
  request.SetFailureNotification(kFailedName);
  // The fake returns no call object, so the request ends inside SendAsync and the main context
  // need not run.
  request.SendAsync();
  EXPECT_EQ(request.GetStatus(), RequestStatus::kFailed);
  EXPECT_EQ(request.GetErrorCode(), kHttpErrorFailed);
  ASSERT_EQ(observer_.posts.size(), 1u);
  EXPECT_EQ(observer_.posts[0].first, kFailedName);

  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kFailed);
  // Still the one post from SendAsync, as the waiting call reports its failure through the return
  // value.
  EXPECT_EQ(observer_.posts.size(), 1u);
}

TEST_F(RequestManagerTest, DestroyingAPendingRequestRunsNoHookAndPostsNothing) {
  auto request = std::make_unique<HookedRequest>();
  request->SetSuccessNotification(kDone);
  request->SetFailureNotification(kFailedName);
  request->SendAsync();
  request.reset();
  ASSERT_EQ(transport_->transfers.size(), 1u);
  // The destructor cancels the call, but the transfer remains open in the transport until its end
  // is delivered.
  EXPECT_EQ(transport_->transfers[0].call->cancels, 1);
  // The sink outlives the request, so this late end must not reach the destroyed object.
  transport_->CancelledEnd(0);
  EXPECT_TRUE(observer_.posts.empty());

  // Also when the end comes as a success.
  request = std::make_unique<HookedRequest>();
  request->SetSuccessNotification(kDone);
  request->SendAsync();
  request.reset();
  // The first transfer is still in the list, so the second has index 1. Its data arrives late too,
  // not just its end.
  transport_->Answer(1, FakeAnswer{200, "late", {}});
  EXPECT_TRUE(observer_.posts.empty());
}

TEST_F(RequestManagerTest, AnObserverMayDestroyTheRequest) {
  auto* request = new HookedRequest();
  request->SetSuccessNotification(kDone);
  // The request is gone when the post returns, so the completion may not touch it afterwards.
  observer_.onPost = [](const char*, void* data) { delete static_cast<HookedRequest*>(data); };
  request->SendAsync();
  transport_->Answer(0, FakeAnswer{200, "body", {}});
  EXPECT_EQ(observer_.posts.size(), 1u);

  // And a hook that destroys its own request ends the completion quietly.
  class SelfDeleting : public RequestManager {
   public:
    // The hook runs before the success notification would be posted. After it there is no object
    // left to post for, so nothing may follow.
    void OnResponse(const mirova_ustring&) override { delete this; }
  };
  // The earlier handler would delete whatever it is given and has to be removed first.
  observer_.onPost = nullptr;
  observer_.posts.clear();
  auto* selfDeleting = new SelfDeleting();
  selfDeleting->SetSuccessNotification(kDone);
  selfDeleting->SendAsync();
  transport_->Answer(1, FakeAnswer{200, "body", {}});
  EXPECT_TRUE(observer_.posts.empty());
}

TEST_F(RequestManagerTest, ResetKeepsNamesAndClearsTheRest) {
  RequestManager request;
  request.SetSuccessNotification(kDone);
  // The values set here and below differ from the defaults, so the checks after Reset show that
  // each was put back.
  request.SetTag(42);
  request.SetMethod(HttpMethod::kPut);
  request.SetFlags(1);
  request.SetRequestHeaders({{u"X", u"1"}});
  request.SendAsync();
  transport_->Answer(0, FakeAnswer{200, "body", {{"A", "1"}}});
  ASSERT_EQ(request.GetStatus(), RequestStatus::kSuccess);

  request.Reset();
  EXPECT_EQ(request.GetStatus(), RequestStatus::kUnknown);
  EXPECT_EQ(request.GetHttpStatus(), 0);
  EXPECT_TRUE(request.GetStatusText().empty());
  EXPECT_TRUE(request.GetResponseHeaders().empty());
  EXPECT_EQ(request.GetResponseSize(), 0u);
  EXPECT_EQ(request.GetTag(), 0u);
  // Reset restores the starting values, GET and flags 8, rather than leaving the settings blank.
  EXPECT_EQ(request.GetMethod().ToUtf8(), "GET");
  EXPECT_EQ(request.GetFlags(), 8);
  EXPECT_TRUE(request.GetRequestHeaders().empty());

  observer_.posts.clear();
  request.SendAsync();
  transport_->Answer(1, FakeAnswer{200, "", {}});
  ASSERT_EQ(observer_.posts.size(), 1u);
  // The success name was set once, before Reset, and still applies to the second send.
  EXPECT_EQ(observer_.posts[0].first, kDone);
}

TEST_F(RequestManagerTest, ProgressListenersSeeBytesAndMayCancel) {
  RecordingProgress progress;
  RequestManager request;
  request.SetDownloadProgress(&progress);
  // The insert %1!d! is replaced by the byte count, here 5 for the body "12345".
  request.SetDownloadProgressText(u"Downloaded %1!d! bytes");
  request.SendAsync();
  // The fake reports progress once, after the data, with the body's size as both current and
  // total.
  transport_->Answer(0, FakeAnswer{200, "12345", {}});
  EXPECT_EQ(progress.steps, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 5}}));
  EXPECT_EQ(progress.texts, std::vector<std::string>{"Downloaded 5 bytes"});

  progress.cancel = true;
  progress.steps.clear();
  request.Reset();
  request.SetDownloadProgress(&progress);
  request.SendAsync();
  // Progress is reported straight to the sink, without an answer, so the transfer is still open
  // when the listener asks to cancel. The flag is checked before the step is passed on, which is
  // why steps stays empty.
  transport_->transfers[1].sink->OnDownloadProgress(1, 10);
  EXPECT_EQ(transport_->transfers[1].call->cancels, 1);
  EXPECT_TRUE(progress.steps.empty());
  // The fake does not end a transfer when it is cancelled, so the end has to be delivered before
  // the final status is read.
  transport_->CancelledEnd(1);
  EXPECT_EQ(request.GetStatus(), RequestStatus::kCanceled);
}

TEST_F(RequestManagerTest, DownloadFileTakesTheBytes) {
  testing::TempDir dir;
  const mirova_ustring path((dir / "download.bin").string());
  RequestManager request;
  request.SetDownloadFile(path);
  EXPECT_EQ(request.GetDownloadFile(), path);
  request.SendAsync();
  // The explicit length keeps the zero byte, at which a plain literal would stop; the file must
  // hold all three bytes.
  transport_->Answer(0, FakeAnswer{200, std::string("a\0b", 3), {}});
  EXPECT_EQ(testing::ReadFile(dir / "download.bin"), std::string("a\0b", 3));
  // Bytes written to the file are not kept in memory as well.
  EXPECT_EQ(request.GetResponseSize(), 0u);

  // Without SetDownloadFile again the next answer goes to the body, and a
  // file that cannot be made leaves the bytes there too.
  request.Reset();
  // The parent folders do not exist, so the file cannot be created.
  request.SetDownloadFile(mirova_ustring((dir / "no" / "such" / "folder").string()));
  request.SendAsync();
  transport_->Answer(1, FakeAnswer{200, "kept", {}});
  EXPECT_EQ(request.GetResponseText().ToUtf8(), "kept");
}

TEST_F(RequestManagerTest, AFailedDownloadWriteIsAFailure) {
  testing::TempDir dir;
  RequestManager request;
  {
    // The limit holds until the end of this block, so it has to enclose the answer, whose 64 KiB
    // go far beyond 2 bytes.
    testing::ScopedFileSizeLimit limit(2);
    request.SetDownloadFile(mirova_ustring((dir / "full.bin").string()));
    request.SendAsync();
    transport_->Answer(0, FakeAnswer{200, std::string(64 * 1024, 'x'), {}});
  }
  // The server's 200 remains readable, but a download that could not be stored whole must not pass
  // as a success.
  EXPECT_EQ(request.GetStatus(), RequestStatus::kFailed);
  EXPECT_EQ(request.GetHttpStatus(), 200);
}

TEST_F(RequestManagerTest, TimeLimitCancelsOnTheClock) {
  std::int64_t now = 1000;
  // Each tick of the main context moves the clock on by a second.
  const guint ticker = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        ++*static_cast<std::int64_t*>(data);
        return G_SOURCE_CONTINUE;
      },
      &now);
  HookedRequest request;
  request.SetClock([&now] { return now; });
  request.SetFailureNotification(kFailedName);
  const std::int64_t limit = 8;
  // The request starts at 1000. At 1008 exactly 8 seconds have passed, which is still within the
  // limit; at 1009 it is exceeded and the transfer is cancelled.
  EXPECT_EQ(request.SendAndWait(&limit), RequestStatus::kCanceled);
  // The ticker is stopped before now is compared, and before that local variable goes out of
  // scope.
  g_source_remove(ticker);
  EXPECT_EQ(now, 1009);
  ASSERT_EQ(transport_->transfers.size(), 1u);
  EXPECT_EQ(transport_->transfers[0].call->cancels, 1);
  // The end arrives after SendAndWait has returned. It must neither change the status nor run the
  // response hook.
  transport_->CancelledEnd(0);
  EXPECT_EQ(request.GetStatus(), RequestStatus::kCanceled);
  EXPECT_TRUE(request.responses.empty());
  EXPECT_TRUE(observer_.posts.empty());
}

TEST_F(RequestManagerTest, WaitingOnAnotherThreadLeavesTheTransferToTheMainContext) {
  transport_->autoAnswer = FakeAnswer{200, "from main", {}};
  // The main context is busy here, so the worker cannot take it over.
  GMainContext* context = g_main_context_default();
  // Only the owner of a main context can run it, so holding it here forces the worker to wait
  // while this thread delivers the answer.
  ASSERT_TRUE(g_main_context_acquire(context));
  std::atomic<bool> finished = false;
  RequestStatus status = RequestStatus::kUnknown;
  std::string text;
  std::thread worker([&] {
    RequestManager request;
    status = request.SendAndWait(nullptr);
    text = request.GetResponseText().ToUtf8();
    // Set before the wake-up: the loop below may be blocked in an iteration and looks at this flag
    // only after it returns.
    finished = true;
    g_main_context_wakeup(nullptr);
  });
  while (!finished) g_main_context_iteration(context, TRUE);
  // The status and text are not atomic, so they are read only after the worker has ended.
  worker.join();
  g_main_context_release(context);
  EXPECT_EQ(status, RequestStatus::kSuccess);
  EXPECT_EQ(text, "from main");
}

TEST_F(RequestManagerTest, MovedRequestKeepsItsStateAndHooks) {
  HookedRequest first;
  first.SendAsync();
  // The transfer is open during the move, so its answer has to reach the new object. The target is
  // a plain RequestManager, which takes over only the base part of the hooked request.
  RequestManager moved(std::move(first));
  transport_->Answer(0, FakeAnswer{200, "x", {}});
  EXPECT_EQ(moved.GetStatus(), RequestStatus::kSuccess);
  EXPECT_EQ(moved.GetResponseText().ToUtf8(), "x");
}

TEST_F(RequestManagerTest, ActivationPingPreparesAFreshGet) {
  webservices::ActivationPing ping;
  // A method and a tag are set first to show that preparing clears old settings before it stores
  // the new address.
  ping.SetMethod(HttpMethod::kPost);
  ping.SetTag(3);
  ping.PrepareRequest(u"https://ping.example.test/p?v=1");
  EXPECT_EQ(ping.GetMethod().ToUtf8(), "GET");
  EXPECT_EQ(ping.GetUrl().ToUtf8(), "https://ping.example.test/p?v=1");
  EXPECT_EQ(ping.GetTag(), 0u);
}

}  // namespace
}  // namespace mirova::internet

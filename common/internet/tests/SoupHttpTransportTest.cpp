#include "common/internet/soup_http_transport.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/internet/cookie_store.h"
#include "common/internet/pump_messages.h"
#include "common/internet/request_manager.h"
#include "common/internet/tests/FakeHttpTransport.h"
#include "common/utils/notification_center.h"
#include "testsupport/TestSupport.h"
#include "testsupport/LoopbackSoupServer.h"

namespace mirova::internet {
namespace {

using httptest::DrainMainContext;
using httptest::RecordingObserver;

std::string BodyText(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  return body->data ? std::string(body->data, static_cast<size_t>(body->length)) : std::string();
}

void Respond(SoupServerMessage* message, guint status, const std::string& body) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, body.data(), body.size());
}

// A server on the loopback address with an ephemeral port, run by the main
// context that the requests wait on.
class LoopbackServer {
 public:
  LoopbackServer() : server_(soup_server_new(nullptr, nullptr)) {
    port_ = mirova::testing::ListenOnLoopback(server_);
    soup_server_add_handler(server_, nullptr, Handle, this, nullptr);
  }
  ~LoopbackServer() {
    Close();
    g_object_unref(server_);
  }

  void Close() {
    for (SoupServerMessage* paused : paused_) soup_server_message_unpause(paused);
    paused_.clear();
    soup_server_disconnect(server_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::string lastCookie;

 private:
  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<LoopbackServer*>(data);
    SoupMessageHeaders* request = soup_server_message_get_request_headers(message);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    const std::string route = path;
    if (route == "/ok") {
      Respond(message, 200, "hello");
    } else if (route == "/missing") {
      Respond(message, 404, "not here");
    } else if (route == "/echo") {
      const char* type = soup_message_headers_get_one(request, "Content-Type");
      soup_message_headers_append(response, "X-Method", soup_server_message_get_method(message));
      soup_message_headers_append(response, "X-Type", type ? type : "");
      Respond(message, 200, BodyText(message));
    } else if (route == "/pause") {
      soup_server_message_pause(message);
      self->paused_.push_back(message);
    } else if (route == "/chunked") {
      soup_server_message_set_status(message, 200, nullptr);
      soup_message_headers_set_encoding(response, SOUP_ENCODING_CHUNKED);
      SoupMessageBody* body = soup_server_message_get_response_body(message);
      for (int i = 0; i < 50; ++i) soup_message_body_append(body, SOUP_MEMORY_COPY, std::string(1000, 'a' + i % 26).data(), 1000);
      soup_message_body_complete(body);
    } else if (route == "/cookie/set") {
      soup_message_headers_append(response, "Set-Cookie", "session=abc; Path=/");
      soup_message_headers_append(response, "Set-Cookie", "elsewhere=1; Domain=other.test; Path=/");
      Respond(message, 200, "set");
    } else if (route == "/cookie/echo") {
      const char* cookie = soup_message_headers_get_one(request, "Cookie");
      Respond(message, 200, cookie ? cookie : "");
    } else if (route == "/duplicates") {
      soup_message_headers_append(response, "X-Dup", "first");
      soup_message_headers_append(response, "x-dup", "second");
      Respond(message, 200, "");
    } else if (route == "/auth") {
      soup_message_headers_append(response, "WWW-Authenticate", "Basic realm=\"r\"");
      Respond(message, 401, "who");
    } else {
      Respond(message, 500, "");
    }
  }

  SoupServer* server_;
  int port_ = 0;
  std::vector<SoupServerMessage*> paused_;
};

class SoupHttpTransportTest : public ::testing::Test {
 protected:
  SoupHttpTransportTest() { SetCookieStore(store_); }
  ~SoupHttpTransportTest() override {
    server_.Close();
    DrainMainContext();
    SetCookieStore(nullptr);
  }

  RequestStatus Get(RequestManager& request, const std::string& path) {
    request.Reset();
    request.SetUrl(mirova_ustring(server_.Url(path)));
    return request.SendAndWait(nullptr);
  }

  std::shared_ptr<SoupCookieStore> store_ = std::make_shared<SoupCookieStore>();
  LoopbackServer server_;
};

TEST_F(SoupHttpTransportTest, AnswersAndErrorsArriveWithBodies) {
  RequestManager request;
  EXPECT_EQ(Get(request, "/ok"), RequestStatus::kSuccess);
  EXPECT_EQ(request.GetHttpStatus(), 200);
  EXPECT_EQ(request.GetStatusText().ToUtf8(), "OK");
  EXPECT_EQ(request.GetResponseText().ToUtf8(), "hello");
  EXPECT_EQ(request.GetResponseHeader(u"content-type").ToUtf8(), "text/plain");

  EXPECT_EQ(Get(request, "/missing"), RequestStatus::kFailed);
  EXPECT_EQ(request.GetHttpStatus(), 404);
  EXPECT_EQ(request.GetErrorCode(), 0);
  EXPECT_EQ(request.GetResponseText().ToUtf8(), "not here");

  // A request for credentials gets none: the 401 is the answer.
  EXPECT_EQ(Get(request, "/auth"), RequestStatus::kFailed);
  EXPECT_EQ(request.GetHttpStatus(), 401);
  EXPECT_EQ(request.GetResponseText().ToUtf8(), "who");

  EXPECT_EQ(Get(request, "/duplicates"), RequestStatus::kSuccess);
  EXPECT_EQ(request.GetResponseHeader(u"X-DUP").ToUtf8(), "first");
}

TEST_F(SoupHttpTransportTest, PostEchoesBodyAndContentType) {
  RequestManager request;
  request.SetUrl(mirova_ustring(server_.Url("/echo")));
  request.SetRequestHeaders({{u"Content-Type", u"application/json"}});
  const std::string json = R"({"event":"x"})";
  request.SetBody(json.data(), json.size());
  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kSuccess);
  EXPECT_EQ(request.GetResponseText().ToUtf8(), json);
  EXPECT_EQ(request.GetResponseHeader(u"X-Method").ToUtf8(), "POST");
  EXPECT_EQ(request.GetResponseHeader(u"X-Type").ToUtf8(), "application/json");
}

TEST_F(SoupHttpTransportTest, UploadFileIsTheBody) {
  testing::TempDir dir;
  const std::string contents(70000, 'z');
  ASSERT_TRUE(testing::WriteFile(dir / "up.bin", contents));
  class Progress final : public IRequestProgress {
   public:
    bool IsCancelled() override { return false; }
    void SetText(const char16_t*) override {}
    void SetProgress(std::int64_t current, std::int64_t total) override {
      last = current;
      lastTotal = total;
    }
    std::int64_t last = 0;
    std::int64_t lastTotal = 0;
  } progress;
  RequestManager request;
  request.SetUrl(mirova_ustring(server_.Url("/echo")));
  request.SetMethod(HttpMethod::kPut);
  request.SetUploadFile(mirova_ustring((dir / "up.bin").string()));
  EXPECT_TRUE(UploadWithProgress(&progress, request));
  EXPECT_EQ(request.GetResponseSize(), contents.size());
  EXPECT_EQ(request.GetResponseHeader(u"X-Method").ToUtf8(), "PUT");
  EXPECT_EQ(progress.last, 70000);
  EXPECT_EQ(progress.lastTotal, 70000);

  request.Reset();
  request.SetUrl(mirova_ustring(server_.Url("/echo")));
  request.SetUploadFile(mirova_ustring((dir / "absent.bin").string()));
  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kFailed);
  EXPECT_EQ(request.GetErrorCode(), kHttpErrorFailed);
}

TEST_F(SoupHttpTransportTest, ChunkedDownloadGoesToTheFile) {
  testing::TempDir dir;
  RequestManager request;
  request.SetUrl(mirova_ustring(server_.Url("/chunked")));
  request.SetDownloadFile(mirova_ustring((dir / "chunks.bin").string()));
  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kSuccess);
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += std::string(1000, 'a' + i % 26);
  EXPECT_EQ(testing::ReadFile(dir / "chunks.bin"), expected);
  EXPECT_EQ(request.GetResponseSize(), 0u);
}

TEST_F(SoupHttpTransportTest, PausedServerRunsIntoTheLimit) {
  std::int64_t now = 500;
  const guint ticker = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        ++*static_cast<std::int64_t*>(data);
        return G_SOURCE_CONTINUE;
      },
      &now);
  RecordingObserver observer({"SoupPausedDone", "SoupPausedFailed"});
  RequestManager request;
  request.SetClock([&now] { return now; });
  request.SetSuccessNotification("SoupPausedDone");
  request.SetFailureNotification("SoupPausedFailed");
  request.SetUrl(mirova_ustring(server_.Url("/pause")));
  const std::int64_t limit = 8;
  EXPECT_EQ(request.SendAndWait(&limit), RequestStatus::kCanceled);
  EXPECT_GT(now - 500, 8);
  // The cancelled transfer ends on the main context and changes nothing.
  EXPECT_TRUE(PumpMessagesWhileWaiting([&] { return request.GetErrorCode() != 0; },
                                       std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  g_source_remove(ticker);
  EXPECT_EQ(request.GetStatus(), RequestStatus::kCanceled);
  EXPECT_EQ(request.GetHttpStatus(), 0);
  EXPECT_EQ(request.GetErrorCode(), kHttpErrorAborted);
  EXPECT_TRUE(observer.posts.empty());
}

TEST_F(SoupHttpTransportTest, CookiesGoBackToTheirOwnSite) {
  RequestManager request;
  EXPECT_EQ(Get(request, "/cookie/set"), RequestStatus::kSuccess);
  size_t stored = 0;
  store_->GetAllCookies([&](CookieList cookies) { stored = cookies.size(); });
  EXPECT_EQ(stored, 1u);  // the cookie for another domain is refused
  EXPECT_EQ(Get(request, "/cookie/echo"), RequestStatus::kSuccess);
  EXPECT_EQ(request.GetResponseText().ToUtf8(), "session=abc");

  request.Reset();
  request.SetUrl(mirova_ustring(server_.Url("/cookie/echo")));
  request.SetFlags(0);
  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kSuccess);
  EXPECT_TRUE(request.GetResponseText().empty());
}

TEST_F(SoupHttpTransportTest, ClosedPortAndBadRequestsFail) {
  const std::string url = server_.Url("/ok");
  server_.Close();
  RequestManager request;
  request.SetUrl(mirova_ustring(url));
  EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kFailed);
  EXPECT_EQ(request.GetErrorCode(), kHttpErrorConnectionRefused);
  EXPECT_EQ(request.GetHttpStatus(), 0);

  struct Case {
    const char* url;
    const char* method;
    const char16_t* headerValue;
  };
  const Case cases[] = {
      {"not a url", "GET", u"v"},
      {"ftp://127.0.0.1/x", "GET", u"v"},
      {"http:///nohost", "GET", u"v"},
      {"http://127.0.0.1:1/x", "GET\r\nX: y", u"v"},
      {"http://127.0.0.1:1/x", "GET", u"v\r\nInjected: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    request.Reset();
    request.SetUrl(mirova_ustring(c.url));
    request.SetMethod(mirova_ustring(c.method));
    request.SetRequestHeaders({{u"X-Value", c.headerValue}});
    EXPECT_EQ(request.SendAndWait(nullptr), RequestStatus::kFailed);
    EXPECT_EQ(request.GetErrorCode(), kHttpErrorFailed);
  }
}

}  // namespace
}  // namespace mirova::internet

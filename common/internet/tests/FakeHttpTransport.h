// A transport that records what it is asked to send and answers when told.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/internet/http_transport.h"
#include "common/utils/notification_center.h"

namespace mirova::internet::httptest {

class FakeHttpCall final : public IHttpCall {
 public:
  void Cancel() override { ++cancels; }
  int cancels = 0;
};

struct FakeTransfer {
  HttpRequestData request;
  std::shared_ptr<IHttpSink> sink;
  std::shared_ptr<FakeHttpCall> call;
};

// An answer: a status with a body.
struct FakeAnswer {
  int httpStatus = 200;
  std::string body;
  HttpHeaderList headers;
  HttpEnd end = HttpEnd::kSuccess;
  int errorCode = 0;
};

class FakeHttpTransport final : public IHttpTransport {
 public:
  std::shared_ptr<IHttpCall> Start(const HttpRequestData& request, std::shared_ptr<IHttpSink> sink) override {
    if (refuse) return nullptr;
    transfers.push_back({request, std::move(sink), std::make_shared<FakeHttpCall>()});
    if (autoAnswer) {
      // Answers from the main context, as a real transfer would.
      const size_t index = transfers.size() - 1;
      auto* pending = new std::pair<FakeHttpTransport*, size_t>(this, index);
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* target = static_cast<std::pair<FakeHttpTransport*, size_t>*>(data);
            target->first->Answer(target->second, *target->first->autoAnswer);
            return G_SOURCE_REMOVE;
          },
          pending, [](gpointer data) { delete static_cast<std::pair<FakeHttpTransport*, size_t>*>(data); });
    }
    return transfers.back().call;
  }

  void Answer(size_t index, const FakeAnswer& answer) {
    const std::shared_ptr<IHttpSink> sink = transfers.at(index).sink;
    if (!answer.body.empty()) {
      sink->OnData(answer.body.data(), answer.body.size());
      sink->OnDownloadProgress(static_cast<std::int64_t>(answer.body.size()),
                               static_cast<std::int64_t>(answer.body.size()));
    }
    HttpResponseData response;
    response.end = answer.end;
    response.errorCode = answer.errorCode;
    if (answer.end == HttpEnd::kSuccess) {
      response.httpStatus = answer.httpStatus;
      response.statusText = answer.httpStatus == 200 ? "OK" : "Other";
      response.headers = answer.headers;
    }
    transfers.at(index).sink.reset();
    sink->OnComplete(response);
  }

  void CancelledEnd(size_t index) { Answer(index, FakeAnswer{0, {}, {}, HttpEnd::kCanceled, kHttpErrorAborted}); }

  std::vector<FakeTransfer> transfers;
  bool refuse = false;
  std::optional<FakeAnswer> autoAnswer;
};

// Installs a fake transport for the length of a test.
class ScopedFakeTransport {
 public:
  ScopedFakeTransport() : fake(std::make_shared<FakeHttpTransport>()) { SetHttpTransport(fake); }
  // Transfers still open end as cancelled, as a real session's would when it
  // closes, so that the requests that were left behind can go.
  ~ScopedFakeTransport() {
    for (size_t i = 0; i < fake->transfers.size(); ++i) {
      if (fake->transfers[i].sink) fake->CancelledEnd(i);
    }
    SetHttpTransport(nullptr);
  }
  ScopedFakeTransport(const ScopedFakeTransport&) = delete;
  ScopedFakeTransport& operator=(const ScopedFakeTransport&) = delete;

  FakeHttpTransport* operator->() { return fake.get(); }
  std::shared_ptr<FakeHttpTransport> fake;
};

// Records the notifications of the program's centre under the given names.
class RecordingObserver final : public mirova::IObserver {
 public:
  explicit RecordingObserver(std::vector<const char*> names) {
    for (const char* name : names) CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~RecordingObserver() override { CNotificationCenter::GetInstance().RemoveObserver(this); }

  void OnNotification(const char* name, void* data) override {
    posts.emplace_back(name, data);
    if (onPost) onPost(name, data);
  }

  std::vector<std::pair<std::string, void*>> posts;
  std::function<void(const char*, void*)> onPost;
};

// Runs the main context until nothing is ready.
inline void DrainMainContext() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace mirova::internet::httptest

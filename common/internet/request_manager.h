// One HTTP request at a time: configured, sent asynchronously or waited for, read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "common/utils/ustring.h"

namespace mirova::internet {

using utils::mirova_ustring;

class RequestManagerImpl;

enum class HttpMethod : std::int32_t { kGet = 0, kPost = 1, kPut = 2, kHead = 3, kDelete = 4 };

enum class RequestStatus : std::int32_t {
  kUnknown = 0,  // nothing sent since creation or Reset
  kSuccess = 1,
  kPending = 2,
  kCanceled = 3,
  kFailed = 4,
};

struct HeaderNameLess {
  bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.CompareNoCase(b) < 0; }
};
// Header names compare without regard to case; a name occurs once.
using HeaderMap = std::map<mirova_ustring, mirova_ustring, HeaderNameLess>;

// A caller's progress listener; not owned by the request.
class IRequestProgress {
 public:
  virtual ~IRequestProgress() = default;
  // True asks for the request to be cancelled.
  virtual bool IsCancelled() = 0;
  virtual void SetText(const char16_t* text) = 0;
  virtual void SetProgress(std::int64_t current, std::int64_t total) = 0;
};

// Seconds since 1970 for the SendAndWait limit; time() by default.
using RequestClock = std::function<std::int64_t()>;

// Carries one request over the process-wide HTTP transport. Its events come
// on the main context; a SendAsync request announces its end by the
// notifications set for it, a SendAndWait request by returning. Outcomes are
// read from the status and codes; nothing throws. A manager destroyed while
// its request is in flight lets it finish unseen: no hook runs and nothing
// is posted.
class RequestManager {
 public:
  RequestManager();
  RequestManager(RequestManager&& other) noexcept;
  RequestManager(const RequestManager&) = delete;
  RequestManager& operator=(const RequestManager&) = delete;
  RequestManager& operator=(RequestManager&&) = delete;
  virtual ~RequestManager();

  // Judges a successful answer's body; false makes the request fail.
  virtual bool IsResponseValid(const mirova_ustring& body);
  // Sees the body of every end that was not a cancellation.
  virtual void OnResponse(const mirova_ustring& body);

  // A fresh GET request with flags 8 and no headers; the notification names,
  // progress texts and download path stay. A request in flight is neither
  // cancelled nor detached: its end still lands here.
  void Reset();

  void SetUrl(const mirova_ustring& url);
  mirova_ustring GetUrl() const;
  // A value outside HttpMethod changes nothing.
  void SetMethod(HttpMethod method);
  void SetMethod(const mirova_ustring& method);
  mirova_ustring GetMethod() const;
  void SetFlags(int flags);
  int GetFlags() const;
  void SetRequestHeaders(const HeaderMap& headers);
  HeaderMap GetRequestHeaders() const;
  // Data turn any method but "PUT" into "POST"; null sends an empty body and
  // keeps the method. No content type is added.
  void SetBody(const void* data, std::size_t size);
  // The file's contents are the body; the method stays.
  void SetUploadFile(const mirova_ustring& path);
  // The answer's bytes go to this file instead of the body; it is closed at
  // the end of the request, so every download needs its own call.
  void SetDownloadFile(const mirova_ustring& path);
  mirova_ustring GetDownloadFile() const;

  // The names are not copied and must outlive the request.
  void SetSuccessNotification(const char* name);
  void SetFailureNotification(const char* name);
  void SetDownloadProgress(IRequestProgress* progress);
  void SetUploadProgress(IRequestProgress* progress);
  // Format texts with one integer placeholder for the bytes so far.
  void SetDownloadProgressText(const mirova_ustring& text);
  void SetUploadProgressText(const mirova_ustring& text);
  void SetTag(std::uint64_t tag);
  std::uint64_t GetTag() const;
  // The clock of the SendAndWait limit.
  void SetClock(RequestClock clock);

  void SendAsync();
  // Waits for the end, keeping the main context running on its own thread
  // and polling every 10 ms on any other. After more than *timeoutSeconds
  // whole seconds (none when null) the request is cancelled.
  RequestStatus SendAndWait(const std::int64_t* timeoutSeconds);
  void Cancel();

  RequestStatus GetStatus() const;
  int GetErrorCode() const;
  int GetHttpStatus() const;
  mirova_ustring GetStatusText() const;
  mirova_ustring GetResponseHeader(const mirova_ustring& name) const;
  HeaderMap GetResponseHeaders() const;
  // Invalid UTF-8 gives the empty string.
  mirova_ustring GetResponseText() const;
  // Null when the body is empty.
  const char* GetResponseData() const;
  std::size_t GetResponseSize() const;

 private:
  std::unique_ptr<RequestManagerImpl> impl_;
};

// SendAndWait without a limit, with the listener for the download or the
// upload; true exactly when the request succeeded.
bool DownloadWithProgress(IRequestProgress* progress, RequestManager& request);
bool UploadWithProgress(IRequestProgress* progress, RequestManager& request);

}  // namespace mirova::internet

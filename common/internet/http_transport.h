// The seam between a request's state and the HTTP library that carries it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mirova::internet {

// Header pairs in their order on the wire; a name may occur more than once.
using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

// Lets a request send the store's cookies for its URL and keep the cookies
// of the response.
constexpr int kHttpFlagCookies = 8;

// What to send; texts are UTF-8.
struct HttpRequestData {
  std::string url;
  std::string method = "GET";
  int flags = kHttpFlagCookies;
  HttpHeaderList headers;
  enum class Body { kNone, kBytes, kFile };
  Body bodyKind = Body::kNone;
  std::string body;        // kBytes
  std::string uploadPath;  // kFile; empty sends an empty body
};

// How a transfer ended, in the values of RequestStatus.
enum class HttpEnd : std::int32_t { kUnknown = 0, kSuccess = 1, kPending = 2, kCanceled = 3, kFailed = 4 };

// Error codes of a transfer that ended without an HTTP answer.
constexpr int kHttpErrorFailed = -2;
constexpr int kHttpErrorAborted = -3;
constexpr int kHttpErrorTimedOut = -7;
constexpr int kHttpErrorConnectionRefused = -102;
constexpr int kHttpErrorNameNotResolved = -105;

struct HttpResponseData {
  // kSuccess whenever an HTTP answer arrived, whatever its status code.
  HttpEnd end = HttpEnd::kUnknown;
  int errorCode = 0;
  int httpStatus = 0;
  std::string statusText;
  HttpHeaderList headers;
};

// Receives one transfer's events, all on the main context. OnComplete comes
// exactly once for a transfer that started, last.
class IHttpSink {
 public:
  virtual ~IHttpSink() = default;
  virtual void OnData(const char* data, std::size_t size) = 0;
  // A total of -1 is unknown.
  virtual void OnDownloadProgress(std::int64_t current, std::int64_t total) = 0;
  virtual void OnUploadProgress(std::int64_t current, std::int64_t total) = 0;
  virtual void OnComplete(const HttpResponseData& response) = 0;
};

// One transfer in flight.
class IHttpCall {
 public:
  virtual ~IHttpCall() = default;
  // Safe from any thread; the sink then hears a kCanceled end.
  virtual void Cancel() = 0;
};

// Carries requests. Start is called on the main context; the transport keeps
// the sink until OnComplete has returned. Null means the transfer could not
// start and the sink will hear nothing.
class IHttpTransport {
 public:
  virtual ~IHttpTransport() = default;
  virtual std::shared_ptr<IHttpCall> Start(const HttpRequestData& request, std::shared_ptr<IHttpSink> sink) = 0;
};

// The process-wide transport (SoupHttpTransport until another is installed);
// null puts the default back.
void SetHttpTransport(std::shared_ptr<IHttpTransport> transport);
std::shared_ptr<IHttpTransport> GetHttpTransport();

}  // namespace mirova::internet

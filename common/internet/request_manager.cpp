#include "common/internet/request_manager.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/internet/http_transport.h"
#include "common/utils/file_utils.h"
#include "common/utils/notification_center.h"

namespace mirova::internet {

namespace {

constexpr int kInitialFlags = kHttpFlagCookies;

const char* MethodText(HttpMethod method) {
  switch (method) {
    case HttpMethod::kGet: return "GET";
    case HttpMethod::kPost: return "POST";
    case HttpMethod::kPut: return "PUT";
    case HttpMethod::kHead: return "HEAD";
    case HttpMethod::kDelete: return "DELETE";
  }
  return nullptr;
}

RequestStatus StatusFromEnd(HttpEnd end) {
  switch (end) {
    case HttpEnd::kUnknown: return RequestStatus::kUnknown;
    case HttpEnd::kSuccess: return RequestStatus::kSuccess;
    case HttpEnd::kPending: return RequestStatus::kPending;
    case HttpEnd::kCanceled: return RequestStatus::kCanceled;
    case HttpEnd::kFailed: break;
  }
  return RequestStatus::kFailed;
}

HeaderMap ToHeaderMap(const HttpHeaderList& list) {
  HeaderMap map;
  for (const auto& [name, value] : list) {
    map.emplace(mirova_ustring(name), mirova_ustring(value));  // the first value of a name wins
  }
  return map;
}

bool IsHttpSuccess(int httpStatus) { return static_cast<unsigned>(httpStatus - 200) < 100u; }

std::int64_t SystemSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

class RequestHandler;

// The state of one request. It belongs to its RequestManager until the
// manager goes while a transfer is still in flight; it then frees itself when
// the last one ends.
class RequestManagerImpl {
 public:
  explicit RequestManagerImpl(RequestManager* owner);
  ~RequestManagerImpl();

  void InitialRequest();
  void Reset();
  void Start(bool notify);
  void Cancel();
  void Detach();
  // True once the detached state may be freed.
  bool CanFree() const { return detached && callsInFlight == 0 && callbackDepth == 0; }

  // Transfer events, under the handler's lock.
  void CreateTransfer();
  void OnData(const char* data, std::size_t size);
  void OnProgress(bool upload, std::int64_t current, std::int64_t total);
  void OnComplete(const HttpResponseData& response);

  // --- fields, in the order of the request's life ----------------------------
  bool notify = false;
  std::uint64_t tag = 0;
  RequestManager* owner = nullptr;
  const char* successNotification = nullptr;
  const char* failureNotification = nullptr;
  HttpRequestData request;
  std::shared_ptr<RequestHandler> handler;
  std::shared_ptr<IHttpCall> urlRequest;
  std::atomic<RequestStatus> status{RequestStatus::kUnknown};
  int errorCode = 0;
  int httpStatus = 0;
  mirova_ustring statusText;
  HeaderMap responseHeaders;
  std::string body;
  IRequestProgress* downloadProgress = nullptr;
  IRequestProgress* uploadProgress = nullptr;
  mirova_ustring downloadProgressText;
  mirova_ustring uploadProgressText;
  std::function<bool(const mirova_ustring&)> validateHook;
  std::function<void(const mirova_ustring&)> responseHook;
  std::atomic<bool> detached{false};
  mirova_ustring downloadPath;
  std::FILE* downloadFile = nullptr;
  bool downloadWriteFailed = false;
  RequestClock clock = SystemSeconds;

  // Transfers started or queued and not yet ended; the state outlives its
  // manager while any is left.
  int callsInFlight = 0;
  // Hooks, listeners and observers run inside transfer events and may
  // destroy the manager; the state must then last until the event returns.
  int callbackDepth = 0;
};

// The transport's view of a request: forwards its events to the state while
// that exists. The lock serialises the state between the main context's
// events and a manager used from another thread; it is recursive because
// hooks and observers call back into the manager.
class RequestHandler final : public IHttpSink, public std::enable_shared_from_this<RequestHandler> {
 public:
  std::recursive_mutex mutex;
  RequestManagerImpl* impl = nullptr;

  void OnData(const char* data, std::size_t size) override {
    std::lock_guard lock(mutex);
    if (impl) impl->OnData(data, size);
  }
  void OnDownloadProgress(std::int64_t current, std::int64_t total) override {
    std::lock_guard lock(mutex);
    if (impl) impl->OnProgress(false, current, total);
  }
  void OnUploadProgress(std::int64_t current, std::int64_t total) override {
    std::lock_guard lock(mutex);
    if (impl) impl->OnProgress(true, current, total);
  }
  void OnComplete(const HttpResponseData& response) override {
    // Keeps this object, and so its lock, alive while the state may go.
    const std::shared_ptr<RequestHandler> self = shared_from_this();
    std::lock_guard lock(mutex);
    if (impl) impl->OnComplete(response);
  }
};

namespace {

// Runs on the main context: creates the transfer of a started request.
gboolean CreateTransferOnMainContext(gpointer data) {
  const std::shared_ptr<RequestHandler> handler = *static_cast<std::shared_ptr<RequestHandler>*>(data);
  std::lock_guard lock(handler->mutex);
  if (handler->impl) handler->impl->CreateTransfer();
  return G_SOURCE_REMOVE;
}

void DeleteHandlerCopy(gpointer data) { delete static_cast<std::shared_ptr<RequestHandler>*>(data); }

// Frees a detached state once nothing uses it any longer.
void FreeIfDone(RequestManagerImpl* impl) {
  if (impl->CanFree()) delete impl;
}

// Counts a callback into the state for its length. When the manager went
// meanwhile, the end of the outermost callback frees the state, so a scope
// is the last thing a function of the state does with it.
class CallbackScope {
 public:
  explicit CallbackScope(RequestManagerImpl* impl) : impl_(impl) { ++impl_->callbackDepth; }
  ~CallbackScope() {
    --impl_->callbackDepth;
    FreeIfDone(impl_);
  }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  RequestManagerImpl* impl_;
};

}  // namespace

RequestManagerImpl::RequestManagerImpl(RequestManager* ownerObject)
    : owner(ownerObject), handler(std::make_shared<RequestHandler>()) {
  handler->impl = this;
  InitialRequest();
  validateHook = [this](const mirova_ustring& text) { return owner->IsResponseValid(text); };
  responseHook = [this](const mirova_ustring& text) { owner->OnResponse(text); };
}

RequestManagerImpl::~RequestManagerImpl() {
  std::lock_guard lock(handler->mutex);
  handler->impl = nullptr;
  if (downloadFile) std::fclose(downloadFile);
}

void RequestManagerImpl::InitialRequest() {
  request = HttpRequestData();
  request.method = MethodText(HttpMethod::kGet);
  request.flags = kInitialFlags;
}

void RequestManagerImpl::Reset() {
  InitialRequest();
  status = RequestStatus::kUnknown;
  errorCode = 0;
  httpStatus = 0;
  statusText.clear();
  responseHeaders.clear();
  body.clear();
  downloadProgress = nullptr;
  uploadProgress = nullptr;
  urlRequest.reset();
  tag = 0;
  notify = false;
}

void RequestManagerImpl::Start(bool notifyEnd) {
  notify = notifyEnd;
  status = RequestStatus::kPending;
  // The last request's results go, so that a manager sent again without a
  // Reset does not add the new body to the old one.
  errorCode = 0;
  httpStatus = 0;
  statusText.clear();
  responseHeaders.clear();
  body.clear();
  downloadWriteFailed = false;
  ++callsInFlight;
  // Transfers live on the main context. From its own thread this creates the
  // transfer at once; from another thread it is queued there.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, CreateTransferOnMainContext,
                             new std::shared_ptr<RequestHandler>(handler), DeleteHandlerCopy);
}

void RequestManagerImpl::CreateTransfer() {
  if (detached) {
    --callsInFlight;
    FreeIfDone(this);
    return;
  }
  if (status != RequestStatus::kPending) {
    // Cancelled or reset before the main context came round to it.
    --callsInFlight;
    return;
  }
  const std::shared_ptr<IHttpTransport> transport = GetHttpTransport();
  std::shared_ptr<IHttpCall> call = transport ? transport->Start(request, handler) : nullptr;
  if (call) {
    urlRequest = std::move(call);
    return;
  }
  // A transfer that cannot start ends at once, as a failure without an answer.
  HttpResponseData failed;
  failed.end = HttpEnd::kFailed;
  failed.errorCode = kHttpErrorFailed;
  OnComplete(failed);
}

void RequestManagerImpl::Cancel() {
  status = RequestStatus::kCanceled;
  if (urlRequest) urlRequest->Cancel();
}

void RequestManagerImpl::Detach() {
  detached = true;
  owner = nullptr;
  downloadProgress = nullptr;
  uploadProgress = nullptr;
  validateHook = nullptr;
  responseHook = nullptr;
  successNotification = nullptr;
  failureNotification = nullptr;
  Cancel();
}

void RequestManagerImpl::OnData(const char* data, std::size_t size) {
  if (detached) return;
  if (downloadFile) {
    if (std::fwrite(data, 1, size, downloadFile) != size) downloadWriteFailed = true;
  } else {
    body.append(data, size);
  }
}

void RequestManagerImpl::OnProgress(bool upload, std::int64_t current, std::int64_t total) {
  IRequestProgress* progress = upload ? uploadProgress : downloadProgress;
  if (progress == nullptr || detached) return;
  CallbackScope scope(this);
  if (progress->IsCancelled()) {
    if (urlRequest) urlRequest->Cancel();
  } else {
    progress->SetProgress(current, total);
    // The listener may have detached the state meanwhile.
    const mirova_ustring& format = upload ? uploadProgressText : downloadProgressText;
    IRequestProgress* still = upload ? uploadProgress : downloadProgress;
    if (still && !format.empty()) {
      mirova_ustring text;
      text.Format(format, current);
      still->SetText(text.c_str());
    }
  }
}

void RequestManagerImpl::OnComplete(const HttpResponseData& response) {
  --callsInFlight;
  if (detached) {
    FreeIfDone(this);
    return;
  }
  RequestStatus mapped = StatusFromEnd(response.end);
  errorCode = response.errorCode;
  if (downloadFile) {
    std::fclose(downloadFile);
    downloadFile = nullptr;
  }
  if (mapped == RequestStatus::kCanceled) {
    statusText.clear();
    httpStatus = 0;
    responseHeaders.clear();
    status = RequestStatus::kCanceled;
  } else {
    statusText = mirova_ustring(response.statusText);
    httpStatus = response.httpStatus;
    responseHeaders = ToHeaderMap(response.headers);
    // Bytes that never reached the download file make the download a failure.
    if (mapped == RequestStatus::kSuccess && downloadWriteFailed) {
      mapped = RequestStatus::kFailed;
      errorCode = kHttpErrorFailed;
    }
    CallbackScope scope(this);
    if (mapped == RequestStatus::kSuccess && validateHook && !validateHook(mirova_ustring(body))) {
      mapped = RequestStatus::kFailed;
    }
    if (detached) return;  // the hook destroyed the manager; the scope's end frees the state
    status = IsHttpSuccess(httpStatus) ? mapped : RequestStatus::kFailed;
    if (responseHook) responseHook(mirova_ustring(body));
    if (detached) return;
  }
  // Observers may destroy the manager: nothing of the state is touched after
  // the post.
  const bool failed = status != RequestStatus::kSuccess || !IsHttpSuccess(httpStatus);
  const char* name = failed ? failureNotification : successNotification;
  if (notify && name != nullptr) CNotificationCenter::GetInstance().Post(name, owner);
}

}  // namespace mirova::internet

// --- RequestManager ----------------------------------------------------------

namespace mirova::internet {

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// The state's lock, shared with the transfer's events.
Lock LockState(const std::unique_ptr<RequestManagerImpl>& impl) { return Lock(impl->handler->mutex); }

}  // namespace

RequestManager::RequestManager() : impl_(std::make_unique<RequestManagerImpl>(this)) {}

RequestManager::RequestManager(RequestManager&& other) noexcept {
  if (!other.impl_) return;
  const std::shared_ptr<RequestHandler> handler = other.impl_->handler;
  Lock lock(handler->mutex);
  impl_ = std::move(other.impl_);
  impl_->owner = this;
  impl_->validateHook = [this](const mirova_ustring& text) { return IsResponseValid(text); };
  impl_->responseHook = [this](const mirova_ustring& text) { OnResponse(text); };
}

RequestManager::~RequestManager() {
  if (!impl_) return;
  const std::shared_ptr<RequestHandler> handler = impl_->handler;
  Lock lock(handler->mutex);
  if (impl_->callsInFlight > 0 || impl_->callbackDepth > 0) {
    // The transfer still reports to the state; it frees itself at the end.
    impl_->Detach();
    impl_.release();
  } else {
    impl_.reset();
  }
}

bool RequestManager::IsResponseValid(const mirova_ustring&) { return true; }
void RequestManager::OnResponse(const mirova_ustring&) {}

void RequestManager::Reset() {
  const Lock lock = LockState(impl_);
  impl_->Reset();
}

void RequestManager::SetUrl(const mirova_ustring& url) {
  const Lock lock = LockState(impl_);
  impl_->request.url = url.ToUtf8();
}

mirova_ustring RequestManager::GetUrl() const {
  const Lock lock = LockState(impl_);
  return mirova_ustring(impl_->request.url);
}

void RequestManager::SetMethod(HttpMethod method) {
  if (const char* text = MethodText(method)) {
    const Lock lock = LockState(impl_);
    impl_->request.method = text;
  }
}

void RequestManager::SetMethod(const mirova_ustring& method) {
  const Lock lock = LockState(impl_);
  impl_->request.method = method.ToUtf8();
}

mirova_ustring RequestManager::GetMethod() const {
  const Lock lock = LockState(impl_);
  return mirova_ustring(impl_->request.method);
}

void RequestManager::SetFlags(int flags) {
  const Lock lock = LockState(impl_);
  impl_->request.flags = flags;
}

int RequestManager::GetFlags() const {
  const Lock lock = LockState(impl_);
  return impl_->request.flags;
}

void RequestManager::SetRequestHeaders(const HeaderMap& headers) {
  const Lock lock = LockState(impl_);
  impl_->request.headers.clear();
  for (const auto& [name, value] : headers) impl_->request.headers.emplace_back(name.ToUtf8(), value.ToUtf8());
}

HeaderMap RequestManager::GetRequestHeaders() const {
  const Lock lock = LockState(impl_);
  return ToHeaderMap(impl_->request.headers);
}

void RequestManager::SetBody(const void* data, std::size_t size) {
  const Lock lock = LockState(impl_);
  HttpRequestData& request = impl_->request;
  request.bodyKind = HttpRequestData::Body::kBytes;
  request.uploadPath.clear();
  if (data == nullptr) {
    request.body.clear();
    return;
  }
  request.body.assign(static_cast<const char*>(data), size);
  if (request.method != "PUT") request.method = MethodText(HttpMethod::kPost);
}

void RequestManager::SetUploadFile(const mirova_ustring& path) {
  const Lock lock = LockState(impl_);
  HttpRequestData& request = impl_->request;
  request.bodyKind = HttpRequestData::Body::kFile;
  request.body.clear();
  request.uploadPath = path.ToUtf8();
}

void RequestManager::SetDownloadFile(const mirova_ustring& path) {
  const Lock lock = LockState(impl_);
  impl_->downloadPath = path;
  // A file already open stays in use until the request ends; one that
  // cannot be opened leaves the bytes to the body.
  if (impl_->downloadFile == nullptr) impl_->downloadFile = utils::OpenFile(path, u"wb");
}

mirova_ustring RequestManager::GetDownloadFile() const {
  const Lock lock = LockState(impl_);
  return impl_->downloadPath;
}

void RequestManager::SetSuccessNotification(const char* name) {
  const Lock lock = LockState(impl_);
  impl_->successNotification = name;
}

void RequestManager::SetFailureNotification(const char* name) {
  const Lock lock = LockState(impl_);
  impl_->failureNotification = name;
}

void RequestManager::SetDownloadProgress(IRequestProgress* progress) {
  const Lock lock = LockState(impl_);
  impl_->downloadProgress = progress;
}

void RequestManager::SetUploadProgress(IRequestProgress* progress) {
  const Lock lock = LockState(impl_);
  impl_->uploadProgress = progress;
}

void RequestManager::SetDownloadProgressText(const mirova_ustring& text) {
  const Lock lock = LockState(impl_);
  impl_->downloadProgressText = text;
}

void RequestManager::SetUploadProgressText(const mirova_ustring& text) {
  const Lock lock = LockState(impl_);
  impl_->uploadProgressText = text;
}

void RequestManager::SetTag(std::uint64_t tag) {
  const Lock lock = LockState(impl_);
  impl_->tag = tag;
}

std::uint64_t RequestManager::GetTag() const {
  const Lock lock = LockState(impl_);
  return impl_->tag;
}

void RequestManager::SetClock(RequestClock clock) {
  const Lock lock = LockState(impl_);
  impl_->clock = clock ? std::move(clock) : RequestClock(SystemSeconds);
}

void RequestManager::SendAsync() {
  // A transfer that cannot start posts its failure from here, and an
  // observer may destroy this manager: the lock lives in the handler.
  const std::shared_ptr<RequestHandler> handler = impl_->handler;
  Lock lock(handler->mutex);
  impl_->Start(true);
}

RequestStatus RequestManager::SendAndWait(const std::int64_t* timeoutSeconds) {
  // Everything is read through the handler: a callback run while waiting may
  // destroy this manager, which then must not be touched again.
  const std::shared_ptr<RequestHandler> handler = impl_->handler;
  std::optional<std::int64_t> limit;
  if (timeoutSeconds) limit = *timeoutSeconds;
  RequestClock clock;
  std::int64_t start = 0;
  {
    Lock lock(handler->mutex);
    clock = impl_->clock;
    start = clock();
    impl_->Start(false);
  }
  GMainContext* context = g_main_context_default();
  const bool ownsContext = g_main_context_acquire(context);
  // With a limit, a tick wakes the blocked main context once a second so
  // that the clock is looked at again.
  GSource* tick = nullptr;
  if (ownsContext && limit) {
    tick = g_timeout_source_new_seconds(1);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context);
  }
  RequestStatus result = RequestStatus::kCanceled;
  for (;;) {
    {
      Lock lock(handler->mutex);
      RequestManagerImpl* impl = handler->impl;
      if (impl == nullptr || impl->detached) break;
      if (impl->status != RequestStatus::kPending) {
        result = impl->status;
        break;
      }
      if (limit && clock() - start > *limit) {
        impl->Cancel();
        break;
      }
    }
    if (ownsContext) {
      g_main_context_iteration(context, TRUE);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (tick) {
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  if (ownsContext) g_main_context_release(context);
  return result;
}

void RequestManager::Cancel() {
  const Lock lock = LockState(impl_);
  impl_->Cancel();
}

RequestStatus RequestManager::GetStatus() const { return impl_->status; }

int RequestManager::GetErrorCode() const {
  const Lock lock = LockState(impl_);
  return impl_->errorCode;
}

int RequestManager::GetHttpStatus() const {
  const Lock lock = LockState(impl_);
  return impl_->httpStatus;
}

mirova_ustring RequestManager::GetStatusText() const {
  const Lock lock = LockState(impl_);
  return impl_->statusText;
}

mirova_ustring RequestManager::GetResponseHeader(const mirova_ustring& name) const {
  const Lock lock = LockState(impl_);
  const auto found = impl_->responseHeaders.find(name);
  return found == impl_->responseHeaders.end() ? mirova_ustring() : found->second;
}

HeaderMap RequestManager::GetResponseHeaders() const {
  const Lock lock = LockState(impl_);
  return impl_->responseHeaders;
}

mirova_ustring RequestManager::GetResponseText() const {
  const Lock lock = LockState(impl_);
  return mirova_ustring(impl_->body.data(), impl_->body.size());
}

const char* RequestManager::GetResponseData() const {
  const Lock lock = LockState(impl_);
  return impl_->body.empty() ? nullptr : impl_->body.data();
}

std::size_t RequestManager::GetResponseSize() const {
  const Lock lock = LockState(impl_);
  return impl_->body.size();
}

bool DownloadWithProgress(IRequestProgress* progress, RequestManager& request) {
  request.SetDownloadProgress(progress);
  return request.SendAndWait(nullptr) == RequestStatus::kSuccess;
}

bool UploadWithProgress(IRequestProgress* progress, RequestManager& request) {
  request.SetUploadProgress(progress);
  return request.SendAndWait(nullptr) == RequestStatus::kSuccess;
}

}  // namespace mirova::internet

/*
 * Sends HTTP requests through libsoup and reports each transfer to a sink. Start checks the
 * request, builds a SoupMessage with body and headers and gives it to a SoupCall, which runs as a
 * chain of callbacks: Begin, a cookie lookup if asked for, Send, OnSent, then ReadNext and OnRead
 * in turn until the body ends. Success, failure and cancellation leave through Finish, which gives
 * the sink its single OnComplete. The callbacks get a bare pointer to the call, so it holds a
 * reference to itself from Begin to Finish.
 */
#include "common/internet/soup_http_transport.h"

#include <libsoup/soup.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/internet/cookie_store.h"

namespace mirova::internet {

namespace {

constexpr guint kIoTimeoutSeconds = 60;
constexpr gsize kReadBufferSize = 16 * 1024;

SoupSession* Session() {
  // Made on the main context on first use and kept for the process.
  static SoupSession* session = soup_session_new_with_options("timeout", kIoTimeoutSeconds, nullptr);
  return session;
}

// The codes a caller reads for a transfer that got no answer.
int ErrorCodeOf(const GError* error) {
  // Finish tells a cancelled transfer from a failed one by this code, so no other error may map to
  // it.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return kHttpErrorAborted;
  if (error->domain == G_RESOLVER_ERROR) return kHttpErrorNameNotResolved;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return kHttpErrorConnectionRefused;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return kHttpErrorTimedOut;
  return kHttpErrorFailed;
}

bool IsTokenChar(char c) {
  return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Serves the method and the header names. "X Y" is refused for its space, and so is an empty text.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// A value that cannot end its header line early or smuggle in another one.
bool IsHeaderValue(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// The list only borrows the cookies, so g_slist_free releases the nodes and nothing else. Walking
// backwards while prepending keeps the store's order: for a, b the list gets b, then a in front of
// it, giving "a=1; b=2".
std::string CookieHeaderFor(const CookieList& cookies) {
  if (cookies.empty()) return {};
  GSList* list = nullptr;
  for (auto it = cookies.rbegin(); it != cookies.rend(); ++it) list = g_slist_prepend(list, it->get());
  char* header = soup_cookies_to_cookie_header(list);
  g_slist_free(list);
  std::string text = header ? header : "";
  g_free(header);
  return text;
}

class SoupCall final : public IHttpCall, public std::enable_shared_from_this<SoupCall> {
 public:
  // Takes over the caller's reference to the message; the destructor gives it up.
  SoupCall(SoupMessage* message, std::shared_ptr<IHttpSink> sink, std::int64_t uploadTotal, int flags)
      : message_(message), cancellable_(g_cancellable_new()), sink_(std::move(sink)),
        uploadTotal_(uploadTotal), flags_(flags) {}

  ~SoupCall() override {
    if (stream_) g_object_unref(stream_);
    g_object_unref(cancellable_);
    g_object_unref(message_);
  }

  void Begin();
  // Only sets the cancellable; the pending or next step then fails with G_IO_ERROR_CANCELLED and
  // goes through Finish. The queued work has its own reference to the cancellable, so the call may
  // be destroyed before it runs.
  void Cancel() override {
    // The cancellable's handlers run on the thread that cancels: hand it
    // to the main context.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          g_cancellable_cancel(G_CANCELLABLE(data));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable_), g_object_unref);
  }

 private:
  void Send();
  void SetCookieHeader(const CookieList& cookies);
  void ReadNext();
  void Finish(const GError* error);

  // FALSE leaves the challenge unanswered, so a 401 reaches the sink as an ordinary response with
  // its status.
  static gboolean OnAuthenticate(SoupMessage*, SoupAuth*, gboolean, gpointer) { return FALSE; }
  static void OnWroteBodyData(SoupMessage*, guint size, gpointer data);
  static void OnGotHeaders(SoupMessage* message, gpointer data);
  static void OnRestarted(SoupMessage* message, gpointer data);
  static void OnSent(GObject* source, GAsyncResult* result, gpointer data);
  static void OnRead(GObject* source, GAsyncResult* result, gpointer data);

  SoupMessage* message_;
  GCancellable* cancellable_;
  GInputStream* stream_ = nullptr;
  std::shared_ptr<IHttpSink> sink_;
  std::shared_ptr<ICookieStore> cookies_;
  std::shared_ptr<SoupCall> self_;  // alive while the session works on it
  std::int64_t uploaded_ = 0;
  std::int64_t uploadTotal_;
  std::int64_t received_ = 0;
  std::int64_t downloadTotal_ = -1;
  int flags_;
  // One buffer is enough because the next read starts only after OnData has returned. The bytes
  // are overwritten then, so a sink must copy what it keeps.
  std::array<char, kReadBufferSize> buffer_{};
};

void SoupCall::Begin() {
  // Comes before the handlers and async calls below, which rely on it to keep their bare pointer
  // valid.
  self_ = shared_from_this();
  g_signal_connect(message_, "authenticate", G_CALLBACK(OnAuthenticate), this);
  g_signal_connect(message_, "wrote-body-data", G_CALLBACK(OnWroteBodyData), this);
  // Without the flag cookies_ stays null, so the two handlers that use it must not be connected.
  if (!(flags_ & kHttpFlagCookies)) {
    Send();
    return;
  }
  cookies_ = GetCookieStore();
  g_signal_connect(message_, "got-headers", G_CALLBACK(OnGotHeaders), this);
  g_signal_connect(message_, "restarted", G_CALLBACK(OnRestarted), this);
  char* url = g_uri_to_string(soup_message_get_uri(message_));
  const std::string urlText = url;
  g_free(url);
  // The store may answer later; the request goes out with its answer.
  std::weak_ptr<SoupCall> weak = self_;
  cookies_->GetCookies(urlText, [weak](CookieList cookies) {
    if (const std::shared_ptr<SoupCall> call = weak.lock()) {
      call->SetCookieHeader(cookies);
      call->Send();
    }
  });
}

void SoupCall::SetCookieHeader(const CookieList& cookies) {
  SoupMessageHeaders* headers = soup_message_get_request_headers(message_);
  const std::string stored = CookieHeaderFor(cookies);
  if (stored.empty()) return;
  const char* given = soup_message_headers_get_one(headers, "Cookie");
  // The caller's own cookies go first: "a=1" given and "b=2" stored become "a=1; b=2".
  const std::string value = given && *given ? std::string(given) + "; " + stored : stored;
  soup_message_headers_replace(headers, "Cookie", value.c_str());
}

void SoupCall::Send() {
  // A cancellation may have come in while the store was being asked. The error made here takes the
  // usual way through Finish, so the sink still gets its OnComplete.
  if (g_cancellable_is_cancelled(cancellable_)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
    Finish(error);
    g_error_free(error);
    return;
  }
  soup_session_send_async(Session(), message_, G_PRIORITY_DEFAULT, cancellable_, OnSent, this);
}

void SoupCall::OnWroteBodyData(SoupMessage*, guint size, gpointer data) {
  auto* call = static_cast<SoupCall*>(data);
  // size is the chunk just written, not a running total: chunks of 8192 and 1808 bytes report
  // 8192, then 10000.
  call->uploaded_ += size;
  call->sink_->OnUploadProgress(call->uploaded_, call->uploadTotal_);
}

void SoupCall::OnGotHeaders(SoupMessage* message, gpointer data) {
  auto* call = static_cast<SoupCall*>(data);
  // Cookies are checked against the address that set them; a redirect's
  // cookies count as well.
  GSList* received = soup_cookies_from_response(message);
  for (GSList* item = received; item; item = item->next) {
    // CookiePtr takes over the cookie, which is why only the list nodes are freed below.
    call->cookies_->AddCookie(CookiePtr(static_cast<SoupCookie*>(item->data)), nullptr);
  }
  g_slist_free(received);
}

void SoupCall::OnRestarted(SoupMessage* message, gpointer data) {
  auto* call = static_cast<SoupCall*>(data);
  // A redirect must not carry one site's cookies to another: the header is
  // made again for the new address, from a store that answers at once.
  soup_message_headers_remove(soup_message_get_request_headers(message), "Cookie");
  char* url = g_uri_to_string(soup_message_get_uri(message));
  const std::string urlText = url;
  g_free(url);
  // The message is sent again once this handler returns, so a later answer is of no use. The flag
  // is shared with the callback and cleared on the way out; a late answer then leaves call alone,
  // which may be gone by that time.
  const auto inTime = std::make_shared<bool>(true);
  call->cookies_->GetCookies(urlText, [call, inTime](CookieList cookies) {
    if (*inTime) call->SetCookieHeader(cookies);
  });
  *inTime = false;
}

// Runs once the response headers are in; the stream then yields the body. A status such as 404 is
// no error here and is read like any other response.
void SoupCall::OnSent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<SoupCall*>(data);
  GError* error = nullptr;
  call->stream_ = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (call->stream_ == nullptr) {
    // Finish may destroy the call, so only the local error is touched after it.
    call->Finish(error);
    g_error_free(error);
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(call->message_);
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    call->downloadTotal_ = soup_message_headers_get_content_length(headers);
  }
  call->ReadNext();
}

void SoupCall::ReadNext() {
  g_input_stream_read_async(stream_, buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT, cancellable_, OnRead,
                            this);
}

void SoupCall::OnRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<SoupCall*>(data);
  GError* error = nullptr;
  // Negative is an error, zero the end of the body; a positive count may be smaller than the
  // buffer.
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (count < 0) {
    call->Finish(error);
    g_error_free(error);
    return;
  }
  if (count == 0) {
    call->Finish(nullptr);
    return;
  }
  call->received_ += count;
  call->sink_->OnData(call->buffer_.data(), static_cast<std::size_t>(count));
  call->sink_->OnDownloadProgress(call->received_, call->downloadTotal_);
  call->ReadNext();
}

void SoupCall::Finish(const GError* error) {
  // The session may hold the message longer than the call lives, so the handlers have to go first.
  g_signal_handlers_disconnect_by_data(message_, this);
  HttpResponseData response;
  if (error) {
    response.errorCode = ErrorCodeOf(error);
    response.end = response.errorCode == kHttpErrorAborted ? HttpEnd::kCanceled : HttpEnd::kFailed;
  } else {
    response.end = HttpEnd::kSuccess;
    response.httpStatus = static_cast<int>(soup_message_get_status(message_));
    const char* reason = soup_message_get_reason_phrase(message_);
    response.statusText = reason ? reason : "";
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message_));
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) response.headers.emplace_back(name, value);
  }
  if (stream_) g_input_stream_close(stream_, nullptr, nullptr);
  // The sink may drop the last outside reference to this call.
  const std::shared_ptr<SoupCall> keep = std::move(self_);
  // With both moved out, the call no longer holds itself or the sink; keep puts off the destructor
  // until this function returns.
  const std::shared_ptr<IHttpSink> sink = std::move(sink_);
  sink->OnComplete(response);
}

}  // namespace

// Null means the request was refused or could not be set up, and the sink hears nothing. Otherwise
// the outcome comes through the sink, and the caller needs the returned call only to cancel.
std::shared_ptr<IHttpCall> SoupHttpTransport::Start(const HttpRequestData& request,
                                                    std::shared_ptr<IHttpSink> sink) {
  if (!sink || !IsToken(request.method)) return nullptr;
  for (const auto& [name, value] : request.headers) {
    if (!IsToken(name) || !IsHeaderValue(value)) return nullptr;
  }
  GUri* uri = g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (uri == nullptr) return nullptr;
  const std::string_view scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if ((scheme != "http" && scheme != "https") || host == nullptr || *host == '\0') {
    g_uri_unref(uri);
    return nullptr;
  }
  SoupMessage* message = soup_message_new_from_uri(request.method.c_str(), uri);
  g_uri_unref(uri);
  if (message == nullptr) return nullptr;

  // The body first: the caller's headers, its content type among them, win.
  std::int64_t uploadTotal = 0;
  // A file body without a path falls back to the bytes in body. g_bytes_new copies them, so the
  // request need not outlive this function.
  if (request.bodyKind == HttpRequestData::Body::kBytes ||
      (request.bodyKind == HttpRequestData::Body::kFile && request.uploadPath.empty())) {
    GBytes* bytes = g_bytes_new(request.body.data(), request.body.size());
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
    uploadTotal = static_cast<std::int64_t>(request.body.size());
  } else if (request.bodyKind == HttpRequestData::Body::kFile) {
    GFile* file = g_file_new_for_path(request.uploadPath.c_str());
    GFileInputStream* input = g_file_read(file, nullptr, nullptr);
    // Asking the opened stream rather than the path gives the size of the very file that is sent.
    GFileInfo* info = input ? g_file_input_stream_query_info(input, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)
                            : nullptr;
    g_object_unref(file);
    if (info == nullptr) {
      if (input) g_object_unref(input);
      g_object_unref(message);
      return nullptr;
    }
    uploadTotal = g_file_info_get_size(info);
    g_object_unref(info);
    soup_message_set_request_body(message, nullptr, G_INPUT_STREAM(input), uploadTotal);
    g_object_unref(input);
  }
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  // replace keeps one value per name: of two entries named "Accept" the later one is sent.
  for (const auto& [name, value] : request.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());

  auto call = std::make_shared<SoupCall>(message, std::move(sink), uploadTotal, request.flags);
  // Cannot be part of the constructor: shared_from_this needs a shared_ptr that already owns the
  // object.
  call->Begin();
  return call;
}

}  // namespace mirova::internet

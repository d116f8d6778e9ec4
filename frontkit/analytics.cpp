/*
 * Encodes an event's properties as JSON and posts each event as an HTTP request of its own,
 * keeping the request object alive until it has ended. LogAsync sends a request and stores it in
 * pendingRequests; the notification centre later calls OnNotification, which takes that request
 * out and destroys it. The list is changed only under requestMutex, while request objects are
 * destroyed after the lock is released. CleanUp waits a limited time for the list to drain, then
 * drops the rest and stops observing.
 */
#include "frontkit/analytics.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "common/internet/pump_messages.h"
#include "common/internet/request_manager.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/utils/json_document.h"

// The address is the identity here: OnNotification compares pointers, so a poster must pass this
// constant and not another literal with the same text.
const char* const kAnalyticsRequestManagerComplete = "AnalyticsRequestManagerComplete";

namespace {

using mirova::utils::JsonDocument;
using mirova::utils::JsonValue;
using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

// How long one round of CleanUp's wait runs before the clock is read again.
constexpr std::chrono::milliseconds kCleanUpSlice{50};

// Declared ahead because EncodeMembers and EncodeVariant call each other for nested containers.
void EncodeVariant(JsonDocument& document, JsonValue& target, const Variant& value);

// A dictionary in its key order, key-value pairs in theirs; a name that
// occurs twice is written twice.
template <typename Members>
void EncodeMembers(JsonDocument& document, JsonValue& target, const Members& members) {
  // Set before the loop, so a container without members still becomes an object.
  target.SetObject();
  for (const auto& [key, element] : members) {
    JsonValue item = document.CreateValue();
    EncodeVariant(document, item, element);
    target.AddMember(key, item);
  }
}

// Recurses one level for each nested container; a vector holding the times 5 and 7 becomes [5,7].
void EncodeVariant(JsonDocument& document, JsonValue& target, const Variant& value) {
  switch (value.GetType()) {
    case Variant::kTime:
      // Written unsigned, as the service expects; the invalid time becomes 2^64 - 1.
      target.SetUint64(static_cast<uint64_t>(value.GetTimestamp().GetSeconds()));
      return;
    case Variant::kVector:
      target.SetArray();
      for (const Variant& element : value.GetVector()) {
        JsonValue item = document.CreateValue();
        EncodeVariant(document, item, element);
        target.PushBack(item);
      }
      return;
    case Variant::kDictionary:
      EncodeMembers(document, target, value.GetDictionary());
      return;
    case Variant::kKeyValuePairs:
      EncodeMembers(document, target, value.GetKeyValuePairs());
      return;
    default:
      target.SetVariant(value);
      return;
  }
}

}  // namespace

// The default clock is steady, so a change of the system time neither shortens nor extends
// CleanUp's limit.
Analytics::Analytics() : clock_([] { return std::chrono::steady_clock::now(); }) {
  CNotificationCenter::GetInstance().AddObserver(kAnalyticsRequestManagerComplete, this);
}

Analytics::~Analytics() {
  // Observing ends first, so no completion arrives while the list is being dropped.
  CNotificationCenter::GetInstance().RemoveObserver(this);
  DropPendingRequests();
}

void Analytics::Log(const mirova_ustring& eventName, const mirova::utils::AnalyticsPropertyVector& properties) {
  LogAsync(eventName, properties);
}

void Analytics::LogAsync(const mirova_ustring& eventName, const mirova::utils::AnalyticsPropertyVector& properties) {
  (void)eventName;
  // Nothing leaves the machine unless the data file names the service.
  const mirova_ustring server = mirova::internet::VellomarDatFile::GetUrl(u"ANALYTICS_SERVER");
  if (server.empty()) return;
  auto request = std::make_unique<mirova::internet::RequestManager>();
  // Success and failure share one name because both only mean that the request can be released; a
  // failed event is not sent again.
  request->SetSuccessNotification(kAnalyticsRequestManagerComplete);
  request->SetFailureNotification(kAnalyticsRequestManagerComplete);
  request->SetUrl(server + u"/event");
  request->SetMethod(mirova::internet::HttpMethod::kPost);
  request->SetRequestHeaders({{u"Content-Type", u"application/json"}});
  // A named string keeps the bytes alive while SetBody reads the pointer and size.
  const std::string body = EncodeProperties(properties);
  request->SetBody(body.data(), body.size());
  request->SendAsync();
  requestMutex.Lock();
  // The list takes ownership, since the request must outlive this call.
  pendingRequests.push_back(std::move(request));
  requestMutex.Unlock();
}

void Analytics::OnNotification(const char* name, void* payload) {
  // By address: only the name our requests were given counts.
  if (name != kAnalyticsRequestManagerComplete || payload == nullptr) return;
  // The requests go outside the lock: a request ends its post before it is
  // destroyed, and nothing of it is touched after.
  std::vector<std::unique_ptr<mirova::internet::RequestManager>> finished;
  requestMutex.Lock();
  // The payload serves only as an address to compare. With requests A, B, C and payload B the list
  // becomes A, C, B and split points at B; an unknown payload leaves split at the end and finished
  // empty.
  auto split = std::stable_partition(pendingRequests.begin(), pendingRequests.end(),
                                     [payload](const auto& request) { return request.get() != payload; });
  std::move(split, pendingRequests.end(), std::back_inserter(finished));
  pendingRequests.erase(split, pendingRequests.end());
  requestMutex.Unlock();
}

void Analytics::CleanUp() {
  // The limit is read from clock_, but each slice below ends by the real steady clock, so a
  // replaced clock that stands still cannot stretch a single round.
  const auto deadline = clock_() + kCleanUpLimit;
  const auto empty = [this] { return pendingRequests.empty(); };
  while (!empty() && clock_() < deadline) {
    mirova::internet::PumpMessagesWhileWaiting(empty, std::chrono::steady_clock::now() + kCleanUpSlice);
  }
  DropPendingRequests();
  CNotificationCenter::GetInstance().RemoveObserver(this);
}

// The clock must be callable: CleanUp invokes it untested, and an empty std::function throws.
void Analytics::SetClock(Clock clock) { clock_ = std::move(clock); }

std::size_t Analytics::PendingRequestCount() {
  requestMutex.Lock();
  const std::size_t count = pendingRequests.size();
  requestMutex.Unlock();
  return count;
}

void Analytics::DropPendingRequests() {
  // Declared before the lock is taken and destroyed at the end of the function, so the requests'
  // destructors run with the mutex released.
  std::vector<std::unique_ptr<mirova::internet::RequestManager>> dropped;
  requestMutex.Lock();
  dropped.swap(pendingRequests);
  requestMutex.Unlock();
}

std::string Analytics::EncodeProperties(const mirova::utils::AnalyticsPropertyVector& properties) {
  JsonDocument::Ptr document(JsonDocument::Create());
  for (const auto& [name, value] : properties) {
    JsonValue member = document->CreateValue();
    EncodeVariant(*document, member, value);
    document->AddMember(name, member);
  }
  mirova_ustring text;
  document->ToString(text);
  return text.ToUtf8();
}

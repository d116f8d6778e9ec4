/*
 * Files observers in lists by name and delivers a post by walking one of those lists. Post and
 * PostViaNotify both go through Dispatch and differ just in the method they call on the observer.
 * Dispatch raises depth_ for its walk; while that is above 0, both RemoveObserver overloads queue
 * the request instead of unlinking, and the outermost Dispatch applies the queues as it leaves.
 * The members are used without a lock, so callers must not enter from two threads at once.
 */
#include "common/utils/notification_center.h"

#include <algorithm>
#include <cstring>

using mirova::IObserver;

CNotificationCenter& CNotificationCenter::GetInstance() {
  // A function-local static is initialised exactly once even when the first
  // calls race.
  static CNotificationCenter instance;
  return instance;
}

// Null names are ignored throughout: there is no text to file them under.

void CNotificationCenter::AddObserver(const char* name, IObserver* observer) {
  if (name == nullptr) return;
  ForgetLastLookup();
  // An observer added twice under one name is stored twice and called twice for each post; one
  // removal takes out both entries.
  observersByName_[name].push_back(observer);
  CancelPendingRemoval(name, observer);
}

void CNotificationCenter::RemoveObserver(IObserver* observer) {
  if (depth_ > 0) {
    // A Dispatch further up the stack may be standing on this observer's list node, which remove
    // would free.
    pendingRemovals_.push_back(observer);
    return;
  }
  ForgetLastLookup();
  for (auto it = observersByName_.begin(); it != observersByName_.end();) {
    it->second.remove(observer);
    it = it->second.empty() ? observersByName_.erase(it) : std::next(it);
  }
  // The activity sets are keyed by address, so an entry left behind would apply to a later
  // observer created at the same address. Removal by name leaves both sets as they are.
  allowed_.erase(observer);
  muted_.erase(observer);
}

void CNotificationCenter::RemoveObserver(const char* name, IObserver* observer) {
  if (name == nullptr) return;
  if (depth_ > 0) {
    pendingNameRemovals_.emplace_back(name, observer);
    return;
  }
  auto it = observersByName_.find(name);
  if (it == observersByName_.end()) return;
  it->second.remove(observer);
  // The cached lookup may hold an iterator to this entry, so it is dropped before the erase. While
  // other observers remain in the list, the entry stays and the cache is still good.
  if (it->second.empty()) {
    ForgetLastLookup();
    observersByName_.erase(it);
  }
}

CNotificationCenter::ObserverMap::iterator CNotificationCenter::FindObservers(const char* name) {
  // Compares the text, not the pointer, so a buffer reused for another name is searched afresh. A
  // name without observers is cached too, as end().
  if (lastLookupValid_ && lastLookupName_ == name) return lastLookup_;
  lastLookup_ = observersByName_.find(name);
  lastLookupName_ = name;
  lastLookupValid_ = true;
  return lastLookup_;
}

template <typename Call>
void CNotificationCenter::Dispatch(const char* name, Call&& call) {
  if (name == nullptr) return;
  if (!enabled_ && allowed_.empty()) return;

  // Restores the depth (and drains the queues) also when an observer's
  // exception passes through.
  struct DepthGuard {
    CNotificationCenter& centre;
    explicit DepthGuard(CNotificationCenter& c) : centre(c) { ++centre.depth_; }
    ~DepthGuard() {
      // A post made from inside an observer raises the depth to 2; its guard brings it back to 1
      // and leaves the queues to the outer delivery.
      if (--centre.depth_ == 0 && (!centre.pendingRemovals_.empty() || !centre.pendingNameRemovals_.empty()))
        centre.ApplyQueuedRemovals();
    }
  } guard(*this);

  auto found = FindObservers(name);
  if (found == observersByName_.end()) return;
  // Nothing is unlinked while the depth is above 0, and std::list keeps its
  // iterators valid across appends: observers added to this list by an
  // earlier observer are reached in the same pass.
  auto& observers = found->second;
  for (auto it = observers.begin(); it != observers.end(); ++it) {
    IObserver* observer = *it;
    // Asked again just before each call, because an observer served earlier in this pass may have
    // muted or removed this one.
    if (observer == nullptr || !IsObserverActive(observer) || IsPendingRemoval(name, observer))
      continue;
    call(observer);
  }
}

void CNotificationCenter::Post(const char* name, void* data) {
  Dispatch(name, [&](IObserver* o) { o->OnNotification(name, data); });
}

void CNotificationCenter::PostViaNotify(const char* name, void* data) {
  Dispatch(name, [&](IObserver* o) { o->Notify(name, data); });
}

void CNotificationCenter::ApplyQueuedRemovals() {
  // Swapped out first: the removals below run at depth 0 and never queue.
  auto all = std::move(pendingRemovals_);
  pendingRemovals_.clear();
  for (IObserver* observer : all) RemoveObserver(observer);
  auto byName = std::move(pendingNameRemovals_);
  pendingNameRemovals_.clear();
  for (auto& [name, observer] : byName) RemoveObserver(name.c_str(), observer);
}

void CNotificationCenter::DisableAll() {
  enabled_ = false;
  allowed_.clear();
  muted_.clear();
}

void CNotificationCenter::EnableAll() {
  enabled_ = true;
  allowed_.clear();
  muted_.clear();
}

void CNotificationCenter::Mute(IObserver* observer) {
  if (observer != nullptr) muted_.insert(observer);
}

void CNotificationCenter::Allow(IObserver* observer) {
  if (observer != nullptr) allowed_.insert(observer);
}

bool CNotificationCenter::IsObserverActive(IObserver* observer) const {
  return enabled_ ? muted_.count(observer) == 0 : allowed_.count(observer) != 0;
}

bool CNotificationCenter::IsPendingRemoval(const char* name, IObserver* observer) const {
  if (std::find(pendingRemovals_.begin(), pendingRemovals_.end(), observer) !=
      pendingRemovals_.end())
    return true;
  if (name == nullptr) return false;
  return std::any_of(pendingNameRemovals_.begin(), pendingNameRemovals_.end(),
                     [&](const auto& pair) { return pair.second == observer && pair.first == name; });
}

void CNotificationCenter::CancelPendingRemoval(const char* name, IObserver* observer) {
  std::erase(pendingRemovals_, observer);
  if (name == nullptr) return;
  std::erase_if(pendingNameRemovals_,
                [&](const auto& pair) { return pair.second == observer && pair.first == name; });
}

CNotificationCenter::ScopedDisable::ScopedDisable()
    : wasEnabled_(CNotificationCenter::GetInstance().enabled_) {
  if (wasEnabled_) CNotificationCenter::GetInstance().DisableAll();
}

CNotificationCenter::ScopedDisable::~ScopedDisable() {
  // EnableAll also clears the allowed set, so an Allow made inside the block ends with it.
  if (wasEnabled_) CNotificationCenter::GetInstance().EnableAll();
}

// The process-wide, synchronous publish-and-subscribe registry by notification name.
#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mirova {

// Receives the notifications an observer registered for. The destructor does
// not unregister: an observer removes itself from the centre before it dies.
class IObserver {
 public:
  virtual ~IObserver() = default;

  // The entry the centre's PostViaNotify goes through; it only forwards.
  virtual void Notify(const char* name, void* data) final { OnNotification(name, data); }

  // `name` is the pointer the poster passed, `data` its payload, unchanged.
  virtual void OnNotification(const char* name, void* data) = 0;
};

}  // namespace mirova

// Observers are called in registration order, on the poster's thread, before
// Post returns. Removals asked for while a delivery runs are queued until the
// outermost delivery ends; queued observers are skipped meanwhile. The centre
// never owns its observers and keeps no copy of a payload.
class CNotificationCenter {
 public:
  CNotificationCenter() = default;
  virtual ~CNotificationCenter() = default;
  CNotificationCenter(const CNotificationCenter&) = delete;
  CNotificationCenter& operator=(const CNotificationCenter&) = delete;

  // The program's centre, made on the first call (safe when threads race)
  // and destroyed at process exit.
  static CNotificationCenter& GetInstance();

  void AddObserver(const char* name, mirova::IObserver* observer);
  void RemoveObserver(mirova::IObserver* observer);
  void RemoveObserver(const char* name, mirova::IObserver* observer);

  void Post(const char* name, void* data);
  // The same delivery, through IObserver::Notify.
  void PostViaNotify(const char* name, void* data);

  // Switching delivery either way forgets the allowed and muted observers.
  void DisableAll();
  void EnableAll();
  // Whether general delivery is on.
  bool IsEnabled() const { return enabled_; }
  // Muted observers are skipped while delivery is on; allowed observers are
  // the only ones served while it is off.
  void Mute(mirova::IObserver* observer);
  void Allow(mirova::IObserver* observer);
  bool IsObserverActive(mirova::IObserver* observer) const;

  bool IsPendingRemoval(const char* name, mirova::IObserver* observer) const;
  void CancelPendingRemoval(const char* name, mirova::IObserver* observer);

  // Turns the program centre's delivery off for a block; a guard made while
  // delivery is already off does nothing, so guards nest.
  class ScopedDisable {
   public:
    ScopedDisable();
    ~ScopedDisable();
    ScopedDisable(const ScopedDisable&) = delete;
    ScopedDisable& operator=(const ScopedDisable&) = delete;

   private:
    bool wasEnabled_;
  };

 private:
  template <typename Call>
  void Dispatch(const char* name, Call&& call);
  void ApplyQueuedRemovals();
  using ObserverMap = std::map<std::string, std::list<mirova::IObserver*>, std::less<>>;
  ObserverMap::iterator FindObservers(const char* name);
  void ForgetLastLookup() { lastLookupValid_ = false; }

  // std::string compares byte by byte as unsigned characters; the name of a
  // post is looked up as it comes, with no string made for each post.
  ObserverMap observersByName_;
  // The last name looked up and where it led (the end for none): a model
  // posts the same name in long runs, and one comparison is cheaper than a
  // search. Forgotten whenever a name comes or goes.
  std::string lastLookupName_;
  ObserverMap::iterator lastLookup_;
  bool lastLookupValid_ = false;
  int depth_ = 0;
  std::vector<mirova::IObserver*> pendingRemovals_;
  bool enabled_ = true;
  std::set<mirova::IObserver*> allowed_;
  std::set<mirova::IObserver*> muted_;
  // The name is copied: a caller's text may not outlive the delivery.
  std::vector<std::pair<std::string, mirova::IObserver*>> pendingNameRemovals_;
};

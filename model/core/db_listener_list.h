// The re-entrant list of a model's listeners, through which every model event is dispatched.
#pragma once

#include <cstdint>
#include <vector>

namespace mirova::mfc {
class CObject;
}
class CComponentInstance;
class CDBListener;
class CVellomarModel;
class IEntityContainer;

// Listeners may add and remove listeners (themselves included) from inside
// a call: the live list changes only when the outermost dispatch ends. A
// listener whose removal is pending is not called again meanwhile, so one
// that is removed by its own destruction is never called after it is gone.
// The list does not own its listeners.
class CDBListenerList {
 public:
  void Add(CDBListener* listener);
  // Takes out every occurrence.
  void Remove(CDBListener* listener);
  // In the live list; changes pending during a dispatch do not count.
  bool Contains(CDBListener* listener) const;
  void Clear() { listeners_.clear(); }
  bool IsDispatching() const { return depth_ > 0; }

  void NotifyOperationStart(int32_t kind, int32_t code);
  void NotifyOperationEnd(int32_t kind, int32_t code, int32_t flags);
  // Events 0 to 4 take the object as an entity, event 5 as a model; other
  // numbers call nothing.
  void NotifyEntityEvent(int32_t event, mirova::mfc::CObject* object, IEntityContainer* container);
  void NotifyComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened);
  void NotifyModelDeleted(CVellomarModel* model);

 private:
  template <class Call>
  void Dispatch(Call&& call);
  bool IsRemovalPending(CDBListener* listener) const;
  void ApplyPending();

  std::vector<CDBListener*> listeners_;
  int32_t depth_ = 0;
  std::vector<CDBListener*> pendingAdditions_;
  std::vector<CDBListener*> pendingRemovals_;
};

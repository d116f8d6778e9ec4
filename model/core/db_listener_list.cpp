/*
 * Delivers model events to borrowed listener pointers in the order they were added. The Notify
 * methods wrap a listener callback in a lambda and hand it to Dispatch, which walks the live list
 * while a depth counter is raised. As long as that counter is above zero, Add and Remove only
 * queue their change, and the end of the outermost dispatch applies both queues together. Nested
 * events therefore walk the same list, unless a callback clears it.
 */
#include "model/core/db_listener_list.h"

#include <algorithm>

#include "common/utils/mfc/object.h"
#include "model/core/db_listener.h"
#include "model/core/entity.h"
#include "model/core/vellomar_model.h"

void CDBListenerList::Add(CDBListener* listener) {
  if (depth_ > 0) {
    // Appending to the live list here would let the running loop reach the new listener within the
    // same event, because the loop reads the size again on each pass.
    pendingAdditions_.push_back(listener);
  } else {
    // Duplicates are not filtered: a listener added twice is called twice per event, until one
    // Remove takes out both entries.
    listeners_.push_back(listener);
  }
}

void CDBListenerList::Remove(CDBListener* listener) {
  if (depth_ > 0) {
    // Erasing at once would shift the entries under the running loop. With A, B, C in the list and
    // A removing itself at index 0, B would move to index 0 and the loop would go on to index 1,
    // skipping B.
    pendingRemovals_.push_back(listener);
  } else {
    std::erase(listeners_, listener);
  }
}

bool CDBListenerList::Contains(CDBListener* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

bool CDBListenerList::IsRemovalPending(CDBListener* listener) const {
  return std::find(pendingRemovals_.begin(), pendingRemovals_.end(), listener) != pendingRemovals_.end();
}

void CDBListenerList::ApplyPending() {
  // A removal wins over an addition of the same dispatch, whatever the order.
  for (CDBListener* listener : pendingRemovals_) {
    std::erase(listeners_, listener);
    // Without this the insert below would bring a removed listener back.
    std::erase(pendingAdditions_, listener);
  }
  pendingRemovals_.clear();
  listeners_.insert(listeners_.end(), pendingAdditions_.begin(), pendingAdditions_.end());
  pendingAdditions_.clear();
}

template <class Call>
void CDBListenerList::Dispatch(Call&& call) {
  struct DepthScope {
    CDBListenerList& list;
    explicit DepthScope(CDBListenerList& owner) : list(owner) { ++list.depth_; }
    ~DepthScope() {
      // A nested event takes the depth from 1 to 2 and back to 1, which applies nothing; only the
      // return to 0 does. As a destructor this also runs when a listener throws.
      if (--list.depth_ <= 0) list.ApplyPending();
    }
  } scope(*this);
  // By index: a listener may clear the live list while it is called.
  for (size_t i = 0; i < listeners_.size(); ++i) {
    CDBListener* listener = listeners_[i];
    // Asked again before each call, since an earlier listener in this pass may have queued the
    // removal. Only the pointer value is compared, so the listener may already be destroyed.
    if (listener == nullptr || IsRemovalPending(listener)) continue;
    call(listener);
  }
}

void CDBListenerList::NotifyOperationStart(int32_t kind, int32_t code) {
  Dispatch([&](CDBListener* listener) { listener->OnOperationStart(kind, code); });
}

void CDBListenerList::NotifyOperationEnd(int32_t kind, int32_t code, int32_t flags) {
  Dispatch([&](CDBListener* listener) { listener->OnOperationEnd(kind, code, flags); });
}

void CDBListenerList::NotifyEntityEvent(int32_t event, mirova::mfc::CObject* object, IEntityContainer* container) {
  using mirova::mfc::DynamicDowncast;
  switch (event) {
    case kEntityCreated:
    case kEntityChanged:
    case kEntityErased: {
      CEntity* entity = DynamicDowncast<CEntity>(object);
      Dispatch([&](CDBListener* listener) {
        if (event == kEntityCreated) {
          listener->OnEntityCreated(entity);
        } else if (event == kEntityChanged) {
          listener->OnEntityChanged(entity);
        } else {
          listener->OnEntityErased(entity);
        }
      });
      break;
    }
    case kEntityAdded:
    case kEntityRemoved: {
      CEntity* entity = DynamicDowncast<CEntity>(object);
      Dispatch([&](CDBListener* listener) {
        if (event == kEntityAdded) {
          listener->OnEntityAdded(entity, container);
        } else {
          listener->OnEntityRemoved(entity, container);
        }
      });
      break;
    }
    case kModelReset: {
      CVellomarModel* model = DynamicDowncast<CVellomarModel>(object);
      Dispatch([&](CDBListener* listener) { listener->OnModelReset(model); });
      break;
    }
    default:
      Dispatch([](CDBListener*) {});
      break;
  }
}

void CDBListenerList::NotifyComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened) {
  Dispatch([&](CDBListener* listener) { listener->OnComponentEditChanged(model, instance, opened); });
}

void CDBListenerList::NotifyModelDeleted(CVellomarModel* model) {
  Dispatch([&](CDBListener* listener) { listener->OnModelDeleted(model); });
}

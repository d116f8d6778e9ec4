// The entity cursor over an ordered set of entity pointers, such as a component's entity list.
#pragma once

#include "model/core/entity_iterator.h"
#include "model/core/ordered_set.h"

// Holds one open walk over the set for its whole life, so members may be
// erased while it runs; deleting it ends the walk.
template <class T>
class OrderedSetIterator : public IEntityIterator {
 public:
  explicit OrderedSetIterator(OrderedSet<T>* set) : walk_(set) {}
  void Reset() override { walk_.Reset(); }
  bool Next(CEntity*& out) override {
    T element{};
    if (walk_.Next(element)) {
      out = element;
      return true;
    }
    out = nullptr;
    return false;
  }

 private:
  OrderedSetGuard<T> walk_;
};

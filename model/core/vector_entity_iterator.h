// A cursor over a vector of entity pointers that its owner keeps alive and unchanged while it walks.
#pragma once

#include <vector>

#include "model/core/entity_iterator.h"

template <class T>
class VectorEntityIterator : public IEntityIterator {
 public:
  explicit VectorEntityIterator(const std::vector<T*>& members) : members_(members) {}
  void Reset() override { next_ = 0; }
  bool Next(CEntity*& out) override {
    if (next_ >= members_.size()) {
      out = nullptr;
      return false;
    }
    out = members_[next_++];
    return true;
  }

 private:
  const std::vector<T*>& members_;
  size_t next_ = 0;
};

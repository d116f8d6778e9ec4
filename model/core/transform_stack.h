// The stack of placements a view keeps while it draws or picks: each push
// composes onto the top, and the inverses are kept beside it.
#pragma once

#include <vector>

#include "common/geometry/transform.h"

class CTransformStack {
 public:
  // The transform is applied first, then the current top.
  void Push(const mirova::geometry::CTransform& transform);
  // Nothing happens on an empty stack.
  void Pop();
  // The identity when empty.
  const mirova::geometry::CTransform& Top() const;
  const mirova::geometry::CTransform& InverseTop() const;
  size_t Depth() const { return tops_.size(); }

 private:
  std::vector<mirova::geometry::CTransform> tops_;
  std::vector<mirova::geometry::CTransform> inverses_;
};

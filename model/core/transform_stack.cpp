/*
 * Composes placements and their inverses in step; since the inverse of A * B is B's inverse times
 * A's, Push puts the new inverse on the left.
 */
#include "model/core/transform_stack.h"

using mirova::geometry::CTransform;

namespace {
const CTransform kIdentity;
}

void CTransformStack::Push(const CTransform& transform) {
  tops_.push_back(Top() * transform);
  inverses_.push_back(transform.Inverse() * InverseTop());
}

void CTransformStack::Pop() {
  if (tops_.empty()) return;
  tops_.pop_back();
  inverses_.pop_back();
}

const CTransform& CTransformStack::Top() const { return tops_.empty() ? kIdentity : tops_.back(); }

const CTransform& CTransformStack::InverseTop() const { return inverses_.empty() ? kIdentity : inverses_.back(); }

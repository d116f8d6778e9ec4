/*
 * Turns a picked path into a new instance path or into one accumulated transform, treating the
 * last entry apart because its own placement is not part of the way down to it.
 */
#include "model/scenes/entity_path.h"

#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/entity_type.h"

using mirova::geometry::CTransform;

namespace {

const CComponentInstance* AsPlaced(const CDrawingElement* entry) {
  if (entry == nullptr) return nullptr;
  const int type = entry->GetType();
  const bool placed =
      type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
  return placed ? static_cast<const CComponentInstance*>(entry) : nullptr;
}

}  // namespace

CInstancePath* EntityPathVector::ToInstancePath() const {
  auto* path = new CInstancePath;
  // Every entry before the last is an instance, group or image; the last may
  // be anything, so it goes in by its kind.
  for (size_t i = 0; i + 1 < size(); ++i) path->PushInstance((*this)[i]);
  if (!empty()) path->Push(back());
  return path;
}

CTransform EntityPathVector::GetTransform() const { return GetTransform(nullptr); }

CTransform EntityPathVector::GetTransform(IDesignView* view) const {
  CTransform result;
  // Comparing i + 1 keeps the unsigned size from wrapping on an empty path; empty and one-entry
  // paths leave the default transform.
  for (size_t i = 0; i + 1 < size(); ++i) {
    const CComponentInstance* instance = AsPlaced((*this)[i]);
    if (instance == nullptr) continue;
    // Deeper placements multiply on the right: outer A and inner B give A * B.
    result = result * (view != nullptr ? instance->GetEffectiveTransform(view) : instance->GetTransform());
  }
  return result;
}

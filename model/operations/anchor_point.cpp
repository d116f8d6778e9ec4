#include "model/operations/anchor_point.h"

#include <algorithm>

#include "model/core/entity_set.h"

bool AnchorPoint::RefersTo(const CEntity* entity) const {
  return entity != nullptr && std::find(entities_.begin(), entities_.end(), entity) != entities_.end();
}

void AnchorPoint::CollectEntities(CEntitySet& set) const {
  for (CEntity* entity : entities_)
    if (entity != nullptr) set.Insert(entity);
}

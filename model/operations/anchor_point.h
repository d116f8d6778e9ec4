// Where an annotation is pinned: a point, optionally on entities of the model.
#pragma once

#include <utility>
#include <vector>

class CEntity;
class CEntitySet;

class AnchorPoint {
 public:
  AnchorPoint() = default;
  // The entities the anchor refers to, from the outermost.
  void SetEntities(std::vector<CEntity*> entities) { entities_ = std::move(entities); }
  const std::vector<CEntity*>& GetEntities() const { return entities_; }
  bool RefersTo(const CEntity* entity) const;
  // Inserts the entities the anchor refers to.
  void CollectEntities(CEntitySet& set) const;

 private:
  std::vector<CEntity*> entities_;
};

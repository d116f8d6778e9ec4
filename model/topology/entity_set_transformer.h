// Moves a set of entities by one transform together with everything that
// hangs on them: their vertices and curves, the dimensions and texts attached
// to them, and the instances carried by the geometry they are glued to.
// Curves that move only partly are reshaped rather than torn. Shared
// vertices move once.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "model/core/entity_set.h"

namespace mirova::geometry {
class CTransform;
}  // namespace mirova::geometry
class CComponentInstance;
class CEntity;
class CVertex;
class IDesignView;

// How a dimension or text comes to be moved (its attachment code).
namespace AnnotationMove {
// Pulled in by the moved geometry only.
inline constexpr int32_t kAttached = 1;
// Given, but what it is attached to stays.
inline constexpr int32_t kGivenAlone = 2;
// Given, and moving with what it is attached to.
inline constexpr int32_t kGivenWithGeometry = 3;
}  // namespace AnnotationMove

class EntitySetTransformer : public CEntitySet {
 public:
  EntitySetTransformer() = default;
  explicit EntitySetTransformer(const std::vector<CEntity*>& entities) { InsertVector(entities); }
  explicit EntitySetTransformer(const CEntitySet& entities) { InsertAll(entities); }
  explicit EntitySetTransformer(CEntity* entity) { Insert(entity); }
  // The sets and maps go; the entities are not touched.
  ~EntitySetTransformer() override = default;

  // Empties the given set and everything collected from it.
  void Reset();
  void Assign(const std::vector<CEntity*>& entities);
  void Assign(const CEntitySet& entities);
  void Assign(CEntity* entity);
  // Modes 3 and 4 carry the instances attached to the moved geometry; the
  // mode also goes on to the dimensions. Answers whether instances are
  // carried.
  bool SetMode(int mode);
  // Mode 0, nothing carried, loaded instances skipped, curves reshaped.
  void ResetOptions();
  void SetSkipLoadedInstances(bool skip) { skipLoadedInstances_ = skip; }
  void SetReshapeCurves(bool reshape) { reshapeCurves_ = reshape; }

  // Gathers what the given entities drag along, which annotations move and
  // how, and with `carry` the carried instances and their followers.
  void Collect(bool carry);
  // Collects on the first run when nothing was collected yet.
  void Apply(const mirova::geometry::CTransform& transform);
  void ApplyWithView(const mirova::geometry::CTransform& transform, IDesignView* view);
  // Texts without a leader are moved by `screenTransform` instead.
  void Run(const mirova::geometry::CTransform& transform, const mirova::geometry::CTransform& screenTransform,
           IDesignView* view);

  const CEntitySet& GetAffected() const { return affected_; }
  const CEntitySet& GetCarried() const { return carried_; }
  const std::map<CComponentInstance*, std::vector<CComponentInstance*>>& GetFollowers() const { return followers_; }
  const std::map<CEntity*, int32_t>& GetAnnotations() const { return annotations_; }
  int GetMode() const { return mode_; }
  bool CarriesAttachedInstances() const { return carryAttachedInstances_; }

 private:
  void MoveVertex(CVertex* vertex, const mirova::geometry::CTransform& transform);
  void MoveInstance(CComponentInstance* instance, const mirova::geometry::CTransform& transform);

  CEntitySet affected_;
  CEntitySet carried_;
  bool carryAttachedInstances_ = false;
  bool skipLoadedInstances_ = true;
  std::map<CComponentInstance*, std::vector<CComponentInstance*>> followers_;
  int32_t mode_ = 0;
  std::map<CEntity*, int32_t> annotations_;
  bool reshapeCurves_ = true;
};

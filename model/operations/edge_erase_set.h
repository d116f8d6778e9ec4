// Edges of one component to be erased, kept correct while they go: every
// edge erased meanwhile (by the loop, or along with another edge) leaves the
// set, so a loop over the set's first edge visits each edge once and never
// meets an erased one.
#pragma once

#include "model/core/entity_set.h"
#include "model/core/erasure_listener.h"

class CComponent;

class CEdgeEraseSet : public CEntitySet, public CErasureListener {
 public:
  // Empty; hears of erasures, with undo recorded or not, while it lives.
  explicit CEdgeEraseSet(CComponent* component);
  ~CEdgeEraseSet() override = default;

  // An erased edge leaves the set.
  void OnEntityErased(CEntity* entity) override;
  // Dissolves, one after the other, the first edge of the set whose two
  // faces are coplanar (either orientation), merging the faces, until none
  // is left or a dissolve fails.
  void DissolveCoplanarEdges();

  CComponent* GetComponent() const { return component_; }

 private:
  CComponent* component_;
};

// Erases from the component each edge of the set that separates exactly two
// faces lying in one plane, facing the same way and carrying the same
// material (or none on both); the faces merge. Other entries stay.
void EraseFlatEdges(CComponent* component, const CEntitySet& edges);
// EraseFlatEdges over every edge listed in the component.
void EraseFlatEdgesOfComponent(CComponent* component);

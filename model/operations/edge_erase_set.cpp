#include "model/operations/edge_erase_set.h"

#include <memory>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/utils/mfc/object.h"
#include "model/components/component.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"

using mirova::geometry::kTolerance;

namespace {

CEdge* EdgeEraseSetAsEdge(CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kEdge ? static_cast<CEdge*>(entity) : nullptr;
}

// Two faces meet at the edge in one plane, facing the same way, with the
// same material: the edge adds nothing to the shape.
bool IsFlat(const CEdge* edge) {
  if (edge->GetUseCount() != 2) return false;
  const CEdgeUse* first = edge->GetFirstUse();
  const CEdgeUse* other = first->GetPartner();
  const CFace* a = first->GetFace();
  const CFace* b = other != nullptr ? other->GetFace() : nullptr;
  if (a == nullptr || b == nullptr) return false;
  return a->GetPlane().IsEqual(b->GetPlane(), false, kTolerance) && a->GetNormal() == b->GetNormal() &&
         a->GetMaterial() == b->GetMaterial();
}

}  // namespace

CEdgeEraseSet::CEdgeEraseSet(CComponent* component) : component_(component) {}

void CEdgeEraseSet::OnEntityErased(CEntity* entity) {
  if (mirova::mfc::DynamicDowncast<CEdge>(entity) != nullptr) Remove(entity);
}

void CEdgeEraseSet::DissolveCoplanarEdges() {
  for (;;) {
    CEdge* coplanar = nullptr;
    for (CEntity* member : *this) {
      CEdge* edge = EdgeEraseSetAsEdge(member);
      CFace* first = nullptr;
      CFace* second = nullptr;
      if (edge != nullptr && edge->GetCoplanarFacePair(first, second, false)) {
        coplanar = edge;
        break;
      }
    }
    if (coplanar == nullptr) return;
    // Out before it goes: should no erase notice come (notices switched
    // off), the loop still moves on rather than meeting the edge again.
    Remove(coplanar);
    if (!coplanar->EraseWithHealing(component_, false, false)) return;
  }
}

void EraseFlatEdges(CComponent* component, const CEntitySet& edges) {
  CEdgeEraseSet flat(component);
  for (CEntity* member : edges)
    if (CEdge* edge = EdgeEraseSetAsEdge(member); edge != nullptr && IsFlat(edge)) flat.Insert(edge);
  while (!flat.IsEmpty()) {
    auto* edge = static_cast<CEdge*>(flat.GetFirst());
    // Out before it goes, as in DissolveCoplanarEdges; edges erased along
    // with it leave through their notices.
    flat.Remove(edge);
    edge->EraseFromComponent(component);
  }
}

void EraseFlatEdgesOfComponent(CComponent* component) {
  if (component == nullptr) return;
  CEntitySet edges;
  std::unique_ptr<IEntityIterator> iterator(component->NewIterator());
  CEntity* entity = nullptr;
  while (iterator->Next(entity))
    if (EdgeEraseSetAsEdge(entity) != nullptr) edges.Insert(entity);
  EraseFlatEdges(component, edges);
}

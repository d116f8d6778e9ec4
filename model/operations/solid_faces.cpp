// The face state and component steps shared by the solid operations.
#include "model/operations/solid_faces.h"

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/selection_set.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/entity_set_transformer.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace solid_faces_detail {

// The flag mask has to start at this bit: the getter masks and then shifts right, the setter
// shifts left and then masks. Class 5 is stored as 5 << 7 = 640, which sets bits 7 and 9.
constexpr int kOperandClassShift = 7;

// Returns a copy of the face pointers, not a view of the entity list, so callers can erase or
// triangulate faces while they walk the result. Faces created meanwhile are not in it.
std::vector<CFace*> SolidFacesOf(CComponent* component) {
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  return faces;
}

// The callers cast to CComponentInstance on the strength of this test alone, so a type may be
// added here only if its class derives from CComponentInstance. Null is rejected, which spares
// them a check of their own.
bool IsSolidOperandType(const CEntity* entity) {
  if (entity == nullptr) return false;
  const int type = entity->GetType();
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

}  // namespace solid_faces_detail

unsigned GetSolidFaceClass(const CFace* face) {
  return (face->GetDisplayFlags() & DisplayFlag::kSolidOperation) >> solid_faces_detail::kOperandClassShift;
}

void SetSolidFaceClass(CFace* face, unsigned faceClass) {
  // The old class is cleared first because the new bits are added to what is there: going from 3
  // to 4 without this step would leave 7. The mask on the next line keeps a class above 7 from
  // spilling into neighbouring flags.
  face->SetTransientBits(DisplayFlag::kSolidOperation, false);
  face->SetTransientBits((faceClass << solid_faces_detail::kOperandClassShift) & DisplayFlag::kSolidOperation, true);
}

bool GetSolidOrientationFlag(const CFace* face) { return (face->GetAuxFlags() & 1u) != 0; }

void SetSolidOrientationFlag(CFace* face, bool on) { face->SetAuxMark(on); }

// Spreads the orientation flag breadth first from a seed face across shared edges. Each connected
// group starts from its own seed with a clear flag, so the flags agree within a group, but whether
// they mean outward or inward is left open; the sign of SignedVolume tells, and
// FlipFaceOrientationFlags inverts it.
void CComponent::OrientFaces() {
  using namespace solid_faces_detail;
  // The visit marks decide which faces are still to be reached, so marks left from an earlier pass
  // would make the loop skip faces.
  ClearFaceMarks();
  const std::vector<CFace*> faces = SolidFacesOf(this);
  for (CFace* seed : faces) {
    if (seed->GetVisitMark() != 0) continue;
    seed->SetVisitMark(1);
    SetSolidOrientationFlag(seed, false);
    std::deque<CFace*> queue{seed};
    while (!queue.empty()) {
      CFace* current = queue.front();
      queue.pop_front();
      std::unique_ptr<CEnumEdge> edges(current->NewEdgeEnumerator());
      for (CEdge* edge = nullptr; edges->Next(edge);) {
        CEdgeUse* p = edge != nullptr ? edge->GetFirstUse() : nullptr;
        CEdgeUse* q = p != nullptr ? p->GetPartner() : nullptr;
        // An edge without a second use leads to no neighbour.
        if (q == nullptr || q == p) continue;
        CFace* neighbour = p->GetFace() == current ? q->GetFace() : p->GetFace();
        if (neighbour == nullptr || neighbour->GetVisitMark() != 0) continue;
        // Marked when queued, not when taken out, so a face reachable over several edges enters
        // the queue once and keeps its first flag.
        neighbour->SetVisitMark(1);
        queue.push_back(neighbour);
        // Two faces that turn the same way run along their shared edge in opposite directions, so
        // differing reversal flags hand on the current flag unchanged. With equal ones the
        // neighbour faces the other way: from a clear flag, true != false sets it.
        SetSolidOrientationFlag(neighbour, (p->IsReversed() == q->IsReversed()) != GetSolidOrientationFlag(current));
      }
    }
  }
}

// Each face adds the signed volume of the pyramid from the origin to it, before the division by 3.
// For a cube of side 2 centred on the origin with outward plane normals and set flags, d is -1 and
// each area 4, so 6 * 4 / 3 = 8. The result is independent of the origin only if the faces close.
double SolidSignedVolume(const std::vector<CFace*>& faces) {
  double sum = 0.0;
  for (CFace* face : faces) {
    const double d = face->GetPlane().d;
    sum += face->ComputeArea(nullptr) * (GetSolidOrientationFlag(face) ? -d : d);
  }
  return sum / 3.0;
}

double CComponent::SignedVolume() { return SolidSignedVolume(solid_faces_detail::SolidFacesOf(this)); }

void CComponent::SetFaceClass(unsigned faceClass) {
  for (CFace* face : solid_faces_detail::SolidFacesOf(this)) SetSolidFaceClass(face, faceClass);
}

// Inverting every flag negates each term of SignedVolume, and so its sign.
void CComponent::FlipFaceOrientationFlags() {
  for (CFace* face : solid_faces_detail::SolidFacesOf(this))
    SetSolidOrientationFlag(face, !GetSolidOrientationFlag(face));
}

// Turns the faces themselves, whereas FlipFaceOrientationFlags changes only the recorded flag.
void CComponent::ReverseAllFaces() {
  for (CFace* face : solid_faces_detail::SolidFacesOf(this)) face->Reverse();
}

void CComponent::EraseFacesOfClass(unsigned faceClass) {
  std::vector<CFace*> doomed;
  for (CFace* face : solid_faces_detail::SolidFacesOf(this))
    if (GetSolidFaceClass(face) == faceClass) doomed.push_back(face);
  // An edge between two doomed faces survives the first erasure, where it still has two uses, and
  // goes with the second, where it has one.
  for (CFace* face : doomed) EraseSolidFace(this, face, true);
}

void EraseSolidFace(CComponent* component, CFace* face, bool healEdges) {
  // Gathered before the face goes: an edge another face still uses keeps
  // two uses now and one afterwards, and stays.
  std::vector<CEdge*> loose;
  std::unique_ptr<CEnumEdge> edges(face->NewEdgeEnumerator());
  for (CEdge* edge = nullptr; edges->Next(edge);)
    if (edge != nullptr && edge->GetUseCount() < 2) loose.push_back(edge);
  face->EraseFromComponent(component);
  for (CEdge* edge : loose) {
    if (edge->GetCurve() != nullptr) edge->DissolveCurve();
    edge->EraseWithHealing(component, healEdges, healEdges);
  }
}

bool CComponent::TriangulateNonPlanarFaces() {
  const double limit = 0.1 * mirova::geometry::kTolerance;
  bool any = false;
  for (CFace* face : solid_faces_detail::SolidFacesOf(this)) {
    // One vertex off the plane is enough, so the vertex loop stops at the first.
    bool offPlane = false;
    std::unique_ptr<CEnumVertex> vertices(face->NewVertexEnumerator());
    for (CVertex* vertex = nullptr; !offPlane && vertices->Next(vertex);)
      offPlane = vertex != nullptr && std::fabs(face->GetPlane().DistanceTo(vertex->GetPosition())) > limit;
    if (!offPlane) continue;
    std::vector<CFace*> pieces;
    face->Triangulate(this, nullptr, pieces, nullptr, true);
    any = true;
  }
  return any;
}

// Works on the definition, so every instance that shares it loses the same elements. They are
// collected first because removing them inside ForEach would change the list being walked.
void CComponentInstance::StripToGeometry() {
  CComponentDefinition* definition = GetDefinition();
  if (definition == nullptr) return;
  std::vector<CDrawingElement*> strip;
  definition->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    const int type = element->GetType();
    if (type != EntityType::kEdge && type != EntityType::kFace) strip.push_back(element);
  });
  for (CDrawingElement* element : strip) {
    definition->RemoveEntity(element);
    element->Erase();
  }
}

unsigned CountSolidInstances(CSelectionSet& set, bool singleContainer, bool honourCurrent) {
  using namespace solid_faces_detail;
  if (!singleContainer) {
    unsigned count = 0;
    for (CEntity* entity : set) {
      // A foreign member voids the whole count, while an instance that is not solid is merely left
      // out of it.
      if (!IsSolidOperandType(entity)) return 0;
      auto* instance = static_cast<CComponentInstance*>(entity);
      const bool ignoreFlag = honourCurrent && entity == set.GetDesignatedInstance();
      if (instance->IsSolid(ignoreFlag)) ++count;
    }
    return count;
  }
  CComponentInstance* container = nullptr;
  for (CEntity* entity : set) {
    // A second member gives 0 whatever it is. An empty selection leaves the container null and
    // ends in 0 below.
    if (!IsSolidOperandType(entity) || container != nullptr) return 0;
    container = static_cast<CComponentInstance*>(entity);
  }
  CComponentDefinition* definition = container != nullptr ? container->GetDefinition() : nullptr;
  if (definition == nullptr) return 0;
  unsigned count = 0;
  bool allSolid = true;
  definition->GetEntityList().ForEach([&](CDrawingElement* element) {
    // Once one element fails, the remaining ones are passed over, since the count is then
    // discarded.
    if (element == nullptr || !allSolid) return;
    allSolid = IsSolidOperandType(element) && static_cast<CComponentInstance*>(element)->IsSolid(false);
    ++count;
  });
  return allSolid ? count : 0;
}

unsigned CountSolids(CEntitySet& set, bool singleContainer) {
  using namespace solid_faces_detail;
  unsigned count = 0;
  for (CEntity* entity : set) {
    if (!IsSolidOperandType(entity)) continue;
    auto* instance = static_cast<CComponentInstance*>(entity);
    if (!singleContainer) {
      if (instance->IsSolid(false)) ++count;
      continue;
    }
    CComponentDefinition* definition = instance->GetDefinition();
    if (definition == nullptr) return 0;
    CEntitySet inner;
    definition->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element != nullptr) inner.Insert(element);
    });
    const unsigned solids = CountSolids(inner, false);
    // The recursion looks one level down only. Three solid instances give 3, but with a loose edge
    // beside them the set has 4 members and the result is 0.
    return solids == inner.Size() ? solids : 0;
  }
  return count;
}

bool GatherOperandsByDistance(IEntityIterator* iterator, std::vector<CComponentInstance*>& out) {
  using mirova::geometry::CBoundingBox3d;
  using mirova::geometry::CPoint3d;
  if (iterator == nullptr) return false;
  std::vector<CComponentInstance*> instances;
  std::vector<CPoint3d> corners;
  CBoundingBox3d all;
  for (CEntity* entity = nullptr; iterator->Next(entity);) {
    if (!solid_faces_detail::IsSolidOperandType(entity)) return false;
    auto* instance = static_cast<CComponentInstance*>(entity);
    const CBoundingBox3d bounds = instance->GetBounds();
    all.Add(bounds);
    instances.push_back(instance);
    corners.push_back(bounds.GetMin());
  }
  // This corner need not belong to any instance: minimum corners (0, 4, 0) and (3, 0, 0) give the
  // origin (0, 0, 0), so the second instance, at distance 3, comes before the first, at 4.
  const CPoint3d origin = all.GetMin();
  auto distance = [&](const CPoint3d& p) {
    const double dx = p.x - origin.x, dy = p.y - origin.y, dz = p.z - origin.z;
    const double squared = dx * dx + dy * dy + dz * dz;
    // Negligible offsets count as exactly 0, so that rounding noise does not decide between
    // corners that practically coincide with the origin.
    return squared <= mirova::geometry::kZeroLengthSquared ? 0.0 : std::sqrt(squared);
  };
  std::vector<bool> taken(instances.size(), false);
  for (size_t round = 0; round < instances.size(); ++round) {
    // The size serves as "none yet", so the first instance not taken is accepted at any distance.
    // The strict comparison then keeps the earlier of two equal ones.
    size_t best = instances.size();
    double bestDistance = 0.0;
    for (size_t i = 0; i < instances.size(); ++i) {
      if (taken[i]) continue;
      const double d = distance(corners[i]);
      if (best == instances.size() || d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    taken[best] = true;
    // Appends without clearing, so earlier contents of the output stay in front.
    out.push_back(instances[best]);
  }
  return true;
}

// For a transform that shifts by 10 along x, the entities move by -10.
void TransformSetToLocal(const mirova::geometry::CTransform& transform, CEntitySet& set) {
  if (transform.IsIdentity()) return;
  EntitySetTransformer mover(set);
  mover.Apply(transform.Inverse());
}

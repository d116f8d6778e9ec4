/*
 * Repairs loops, shared geometry and face orientation in place, gathering what is to change before
 * changing it where an edit would disturb the walk. Spike removal rescans the loop after each cut
 * until no spike is found. Separation finds what a component shares with others, makes copies,
 * then moves the component's face uses and edge ends onto them; the whole-model variant repeats
 * this for the root and the definitions. Orientation spreads outwards from a start face across
 * shared edges.
 */
#include "model/operations/topology_repairs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "common/geometry/line3d.h"
#include "common/geometry/unit_vector3d.h"
#include "model/components/component.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

namespace {

double TopologyRepairsDot(const CUnitVector3d& a, const CUnitVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

const CPoint3d& TopologyRepairsStartOf(const CEdgeUse* use) { return use->GetStartVertex()->GetPosition(); }
const CPoint3d& EndOf(const CEdgeUse* use) { return use->GetEndVertex()->GetPosition(); }

// The first use that runs straight back along the line of the one before it.
CEdgeUse* FindSpike(const CLoop* loop) {
  std::unique_ptr<CEnumEdgeUse> uses(loop->NewEdgeUseEnumerator());
  CEdgeUse* first = loop->GetFirstEdgeUse();
  if (first == nullptr || first->GetPrevious() == nullptr) return nullptr;
  // The line starts as that of the use before the first, so that a spike across the ring's
  // starting point is found too.
  CLine3d previous(TopologyRepairsStartOf(first->GetPrevious()), EndOf(first->GetPrevious()));
  for (CEdgeUse* use = nullptr; uses->Next(use);) {
    if (use->GetStartVertex() == nullptr || use->GetEndVertex() == nullptr) continue;
    const CPoint3d& s = TopologyRepairsStartOf(use);
    const CPoint3d& e = EndOf(use);
    const CUnitVector3d d(s, e);
    // After a use from (0, 0, 0) to (4, 0, 0), one going back to (1, 0, 0) has the product -1 and
    // ends on the line: a spike. A sharp corner also has a negative product but ends off the line.
    if (TopologyRepairsDot(previous.direction, d) < 0 && e.IsOnLine(previous)) return use;
    previous = CLine3d(e, d);
  }
  return nullptr;
}

// Nothing further from the topology needs the edge once no loop runs along it.
void EraseUnusedEdge(CEdge* edge, CComponent* component) {
  if (edge->GetUseCount() != 0) return;
  // A piece split off for the spike was never listed in the component.
  if (edge->CEntity::GetParent() == component)
    edge->CDrawingElement::EraseFromComponent(component);
  else
    edge->Erase();
}

std::vector<CFace*> TopologyRepairsFacesOf(const CEdge* edge) {
  std::vector<CFace*> faces;
  std::unique_ptr<CEnumFace> walk(edge->NewFaceEnumerator());
  for (CFace* face = nullptr; walk->Next(face);) faces.push_back(face);
  return faces;
}

}  // namespace

bool RemoveLoopSpikes(CFace* face, CComponent* component) {
  CLoop* loop = face != nullptr ? face->GetOuterLoop() : nullptr;
  if (loop == nullptr) return false;
  // Each removal takes two uses out of the ring, so the rescans end.
  for (CEdgeUse* u = FindSpike(loop); u != nullptr; u = FindSpike(loop)) {
    // p runs from a to b and u back from b to c; x and y become the two uses that cover the same
    // stretch and cancel.
    CEdgeUse* p = u->GetPrevious();
    face->ResetBounds();
    CVertex* a = p->GetStartVertex();
    CVertex* b = p->GetEndVertex();
    CVertex* c = u->GetEndVertex();
    CEdgeUse* x = p;
    CEdgeUse* y = u;
    if (a != c) {
      const bool splitPrevious =
          a->GetPosition().Distance(b->GetPosition()) > b->GetPosition().Distance(c->GetPosition());
      CEdge* piece = splitPrevious ? p->GetEdge()->SplitAtPoint(c) : u->GetEdge()->SplitAtPoint(a);
      // A split that cannot be made leaves the spike; stopping here keeps
      // the rescan from finding it for ever.
      if (piece == nullptr) break;
      // With p from 0 to 5 and u from 5 to 3, p is split at 3: u cancels against the use now
      // before it, from 3 to 5, and 0 to 3 remains. The neighbour is read from the ring only after
      // the split.
      if (splitPrevious) {
        x = u;
        y = u->GetPrevious();
      } else {
        // With p from 0 to 2 and u from 2 to -3, u is split at 0; its part from 2 to 0 follows p
        // and cancels it.
        y = p->GetNext();
      }
      // The piece is listed only if it stays in the loop; otherwise it is the edge about to be
      // dropped.
      if (piece != y->GetEdge() && component != nullptr) component->AddEntity(piece);
    }
    CEdge* kept = x->GetEdge();
    CEdge* dropped = y->GetEdge();
    x->Erase();
    y->Erase();
    if (dropped != kept) kept->MergeDuplicate(dropped, component);
    EraseUnusedEdge(dropped, component);
    face->ResetBounds();
  }
  // The face itself is left in place even when its loop has collapsed; the answer tells the
  // caller.
  return loop->GetEdgeUseCount() > 2;
}

int CollectFacesCommonToEdges(int count, CEdge* const* edges, std::vector<CFace*>& out) {
  if (count < 1 || edges == nullptr) return 0;
  out = TopologyRepairsFacesOf(edges[0]);
  for (int i = 1; i < count && !out.empty(); ++i) {
    const std::vector<CFace*> faces = TopologyRepairsFacesOf(edges[i]);
    if (faces.empty()) {
      out.clear();
      break;
    }
    std::erase_if(out, [&](CFace* face) { return std::find(faces.begin(), faces.end(), face) == faces.end(); });
  }
  return static_cast<int>(out.size());
}

// Only the parent pointer is compared, so for a given component an edge without a parent counts as
// foreign too.
bool VertexHasForeignEdge(CVertex* vertex, CComponent* component) {
  if (vertex == nullptr) return false;
  std::unique_ptr<CEnumEdge> edges(vertex->NewEdgeEnumerator());
  for (CEdge* edge = nullptr; edges->Next(edge);)
    if (edge != nullptr && edge->CEntity::GetParent() != component) return true;
  return false;
}

bool SeparateSharedGeometry(CComponent* component) {
  if (component == nullptr) return false;
  OrderedSetGuard<CDrawingElement*> walk(&component->GetEntityList());
  std::vector<CEdge*> foreignEdges;
  std::set<CVertex*> shared;
  for (CDrawingElement* element = nullptr; walk.Next(element);) {
    if (element == nullptr) continue;
    if (element->GetType() == EntityType::kFace) {
      std::unique_ptr<CEnumEdge> edges(static_cast<CFace*>(element)->NewEdgeEnumerator());
      for (CEdge* edge = nullptr; edges->Next(edge);) {
        if (edge == nullptr || edge->CEntity::GetParent() == component) continue;
        foreignEdges.push_back(edge);
        shared.insert(edge->GetStartVertex());
        shared.insert(edge->GetEndVertex());
      }
    } else if (element->GetType() == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(element);
      for (CVertex* end : {edge->GetStartVertex(), edge->GetEndVertex()})
        if (VertexHasForeignEdge(end, component)) shared.insert(end);
    }
  }
  // A foreign edge may have put a null end in, which has no position to copy.
  shared.erase(nullptr);
  if (shared.empty()) return false;

  std::map<CVertex*, CVertex*> copies;
  // One copy per old vertex keeps the component's edges that met there meeting at the copy.
  for (CVertex* vertex : shared) copies[vertex] = new CVertex(vertex->GetPosition());
  for (CEdge* foreign : foreignEdges) {
    if (foreign->GetStartVertex() == nullptr || foreign->GetEndVertex() == nullptr) continue;
    auto* own = new CEdge(copies[foreign->GetStartVertex()], copies[foreign->GetEndVertex()]);
    component->AddEntity(own);
    std::vector<CEdgeUse*> moving;
    std::unique_ptr<CEnumEdgeUse> uses(foreign->NewEdgeUseEnumerator());
    for (CEdgeUse* use = nullptr; uses->Next(use);) {
      const CFace* face = use->GetFace();
      if (face != nullptr && face->CEntity::GetParent() == component) moving.push_back(use);
    }
    // The new edge runs the same way as the foreign one, so the reversed flag carries over
    // unchanged.
    for (CEdgeUse* use : moving) use->SetEdge(own, use->IsReversed());
  }
  // Edges the component already owned still end at the old vertices; moving those ends completes
  // the cut, while foreign edges keep the old vertex.
  for (const auto& [old, fresh] : copies) {
    std::vector<CEdge*> own;
    std::unique_ptr<CEnumEdge> edges(old->NewEdgeEnumerator());
    for (CEdge* edge = nullptr; edges->Next(edge);)
      if (edge != nullptr && edge->CEntity::GetParent() == component) own.push_back(edge);
    for (CEdge* edge : own) edge->ReplaceVertex(old, fresh);
  }
  return true;
}

bool SeparateSharedGeometryOfAll(int kind, const mirova::utils::mirova_ustring& name) {
  CUndoManager* undo = g_activeUndoManager;
  const bool opened = undo != nullptr && undo->StartOperation(kind, name) != nullptr;
  bool result = false;
  if (g_activeModel != nullptr) {
    CComponent* root = g_activeModel->GetRootComponent();
    result = SeparateSharedGeometry(root);
    if (CDefinitionList* definitions = root != nullptr ? root->GetDefinitionList() : nullptr) {
      std::unique_ptr<IEntityIterator> walk(definitions->NewIterator());
      // The |= always runs the call on its right, so a true result does not keep later definitions
      // from being separated.
      for (CEntity* definition = nullptr; walk->Next(definition);)
        result |= SeparateSharedGeometry(static_cast<CComponent*>(definition));
    }
  }
  if (opened) undo->CommitOperation();
  return result;
}

void OrientFacesConsistently(const CEntitySet& faces) {
  CEntitySet pending;
  for (CEntity* entity : faces)
    if (entity != nullptr && entity->GetType() == EntityType::kFace) pending.Insert(entity);
  if (pending.IsEmpty()) return;
  CEntitySet frontier;
  auto take = [](CEntitySet& set) {
    CEntity* first = set.GetFirst();
    set.Remove(first);
    return static_cast<CFace*>(first);
  };
  // pending holds faces not yet reached, frontier those reached whose neighbours are still to be
  // compared. A face leaves pending when first reached, so it is turned at most once and the loop
  // ends.
  for (CFace* r = take(pending); r != nullptr;) {
    CEntitySet toReverse;
    std::unique_ptr<CEnumEdgeUse> uses(r->NewEdgeUseEnumerator());
    for (CEdgeUse* u = nullptr; uses->Next(u);) {
      // Only an edge of exactly two uses says how the two faces must meet.
      CEdgeUse* w = u->GetPartner();
      if (w == nullptr || w == u || w->GetPartner() != u) continue;
      CFace* s = w->GetFace();
      if (s == nullptr || !pending.Contains(s)) continue;
      // Two agreeing faces run along their common edge in opposite directions, so equal flags mean
      // that s is turned against r.
      if (w->IsReversed() == u->IsReversed()) toReverse.Insert(s);
      pending.Remove(s);
      frontier.Insert(s);
    }
    // This comes before any of these faces is taken as r, so that their own neighbours are
    // compared with the final orientation.
    for (CEntity* face : toReverse) static_cast<CFace*>(face)->Reverse();
    // The frontier is emptied first, so a patch is finished before pending supplies the start of
    // another.
    r = !frontier.IsEmpty() ? take(frontier) : !pending.IsEmpty() ? take(pending) : nullptr;
  }
}

void OrientFacesOfComponent(CComponent* component) {
  if (component == nullptr) return;
  CEntitySet faces;
  // Only faces listed directly in the component are collected; nested components are not entered.
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.Insert(element);
  });
  OrientFacesConsistently(faces);
}

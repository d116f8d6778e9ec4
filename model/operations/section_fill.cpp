/*
 * Turns the cut segments of a section into fill triangles and open line ends by way of a temporary
 * component. BuildFill makes one edge per usable segment and hands the component to
 * BuildFacesFromLooseEdges, which joins, prunes and cleans the edges through one shared vertex
 * octree before it looks for faces. FaceLevel then numbers the faces from the outside inwards, and
 * those with an even number are erased. What remains is tessellated into triangles, the leftover
 * edges are searched for openEnds, and the component is erased last.
 */
#include "model/operations/section_fill.h"

#include <cmath>
#include <set>

#include "common/geometry/plane3d.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/operations/face_tesselator.h"
#include "model/operations/loose_edge_faces.h"
#include "model/operations/octree.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

namespace sectionfill {

CEdge* AsEdge(CDrawingElement* element) {
  return element != nullptr && element->GetType() == EntityType::kEdge ? static_cast<CEdge*>(element) : nullptr;
}

// The vertex octree leaves points beyond this unindexed, so their coincident
// ends would never be joined. Model geometry never lies that far out.
constexpr double kFarthestCoordinate = mirova::geometry::VertexOctree::kFarthestIndexed;

bool IsUsablePoint(const mirova::geometry::CPoint3d& p) {
  return std::fabs(p.x) <= kFarthestCoordinate && std::fabs(p.y) <= kFarthestCoordinate &&
         std::fabs(p.z) <= kFarthestCoordinate;
}

// An end of a hidden edge where it cannot join visible cut lines: nothing
// else meets it, or another hidden edge does.
bool IsLooseHiddenEnd(const CVertex* v, const CEdge* edge) {
  // An edge count of 1 is the edge itself. Hidden edges that share a vertex rule each other out
  // there, even when visible edges meet at the same vertex.
  if (v == nullptr || v->GetEdgeCount() == 1) return true;
  for (int index = 0; index < v->GetEdgeCount(); ++index) {
    const CEdge* other = v->GetEdgeAt(index);
    if (other != edge && other->IsHiddenFlagSet()) return true;
  }
  return false;
}

bool AllEdgesIn(const CVertex* v, const std::set<CEdge*>& edges) {
  // A vertex without edges passes as well; PruneHiddenSegments asks only about ends of pruned
  // edges.
  for (int index = 0; index < v->GetEdgeCount(); ++index)
    if (edges.count(v->GetEdgeAt(index)) == 0) return false;
  return true;
}

// The crossings that no edge was split at are indexed but bare: nothing
// else would ever free them.
void EraseBareIndexedVertices(mirova::geometry::VertexOctree& octree) {
  // The vertices are copied out first, so the octree is not changed while it is being walked. Each
  // one leaves the octree before it is erased, or the index would keep a pointer to a freed
  // vertex.
  std::vector<CVertex*> vertices;
  octree.CollectAll(vertices);
  for (CVertex* v : vertices) {
    if (v->HasEdges()) continue;
    octree.Remove(v);
    v->Erase();
  }
}

}  // namespace sectionfill

void SectionFillBuilder::AddSegment(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end) {
  segments.push_back(CutSegment{start, end, true});
}

void SectionFillBuilder::AddHiddenSegment(const mirova::geometry::CPoint3d& start,
                                          const mirova::geometry::CPoint3d& end) {
  segments.push_back(CutSegment{start, end, false});
}

void SectionFillBuilder::AddSegment(double x1, double y1, double x2, double y2) {
  AddSegment(mirova::geometry::CPoint3d(x1, y1, 0), mirova::geometry::CPoint3d(x2, y2, 0));
}

void SectionFillBuilder::AddHiddenSegment(double x1, double y1, double x2, double y2) {
  AddHiddenSegment(mirova::geometry::CPoint3d(x1, y1, 0), mirova::geometry::CPoint3d(x2, y2, 0));
}

void CComponent::PruneHiddenSegments(mirova::geometry::VertexOctree& octree) {
  // All edges are judged before any is erased, so the result does not depend on the order of the
  // list. It is a single pass: an edge that becomes loose through these erasures is not looked at
  // again.
  std::set<CEdge*> pruned;
  GetEntityList().ForEach([&](CDrawingElement* element) {
    CEdge* edge = sectionfill::AsEdge(element);
    if (edge == nullptr || !edge->IsHiddenFlagSet()) return;
    if (sectionfill::IsLooseHiddenEnd(edge->GetStartVertex(), edge) ||
        sectionfill::IsLooseHiddenEnd(edge->GetEndVertex(), edge))
      pruned.insert(edge);
  });
  // Only vertices whose every edge goes are taken out of the octree; one that a surviving edge
  // still uses must stay indexed for the merge step that follows. The set keeps a vertex shared by
  // two pruned edges from being removed twice.
  std::set<CVertex*> bare;
  for (CEdge* edge : pruned)
    for (CVertex* v : {edge->GetStartVertex(), edge->GetEndVertex()})
      if (v != nullptr && sectionfill::AllEdgesIn(v, pruned)) bare.insert(v);
  // Out of the octree before the erasures free them.
  for (CVertex* v : bare) octree.Remove(v);
  for (CEdge* edge : pruned) EraseEntity(edge);
}

void BuildFacesFromLooseEdges(CComponent* component, const mirova::geometry::CPlane3d& plane) {
  if (component == nullptr) return;
  std::vector<CFace*> kept;
  std::vector<CFace*> discarded;
  {
    // One octree serves all the clean-up steps, and its scope ends before the face search. Pruning
    // has to follow the splitting, because it judges an edge by what meets it at its end vertices,
    // and a crossing is such a meeting only once the edges are split there.
    mirova::geometry::VertexOctree octree;
    IntersectLooseEdges(component, octree);
    component->SplitEdgesAtVertices(octree);
    component->PruneHiddenSegments(octree);
    sectionfill::EraseBareIndexedVertices(octree);
    component->MergeDuplicateEdges(octree);
    // Frees the vertices of the edges it erases: the octree is not read
    // after this.
    component->RemoveZeroLengthEdges();
  }
  std::set<CEdge*> dangling;
  CollectDanglingEdges(component->GetEntityList(), dangling);
  FindFacesFromLooseEdges(component->GetEntityList(), plane, kept, discarded, dangling);
  NestFaces(kept, discarded);
  // NestFaces is given both lists, so the discarded faces may be freed only after it.
  for (CFace* face : discarded) face->Erase();
  for (CFace* face : kept) component->AddEntity(face);
}

int SectionFillBuilder::FaceLevel(CFace* face, const std::map<CFace*, int>& levels, int k) {
  // Only the outer loop is walked, since the level depends on what surrounds the face and not on
  // what lies in its holes. For three squares nested in each other, the outermost has edges
  // without a partner and gets 1, the ring inside it borders level 1 and gets 2, and the innermost
  // gets 3.
  const CLoop* outer = face != nullptr ? face->GetOuterLoop() : nullptr;
  if (outer == nullptr) return 0;
  CEnumEdgeUseLoop uses(outer);
  for (CEdgeUse* use = nullptr; uses.Next(use);) {
    const CEdgeUse* partner = use->GetPartner();
    // Pass 1 needs no earlier levels: a single edge without a second use is enough. Two squares
    // side by side therefore both get 1, despite the edge they share.
    if (k == 1) {
      if (partner == nullptr || partner == use) return 1;
      continue;
    }
    if (partner == nullptr || partner == use) continue;
    const auto found = levels.find(partner->GetFace());
    if (found != levels.end() && found->second == k - 1) return k;
  }
  return 0;
}

bool SectionFillBuilder::BuildFill(const mirova::geometry::CPlane3d& plane) {
  // Both guards last until the function returns, so they also cover the erasure of the component
  // at the end.
  UndoRecordingSuspender noUndo(true);
  CNotificationCenter::ScopedDisable quiet;
  auto* component = new CComponent;
  for (const CutSegment& segment : segments) {
    // NaN fails the test too.
    if (!sectionfill::IsUsablePoint(segment.start) || !sectionfill::IsUsablePoint(segment.end)) continue;
    // Every segment gets two vertices of its own, even where segments touch; equal ends are joined
    // later, in BuildFacesFromLooseEdges.
    auto* edge = new CEdge(new CVertex(segment.start), new CVertex(segment.end));
    if (!segment.visible) edge->SetHidden(true);
    component->AddEntity(edge);
  }
  // Counted after the filter: of five segments with three unusable ones, two remain, and neither
  // triangles nor open ends are delivered.
  if (component->Count() < 3) {
    component->Erase();
    return true;
  }
  BuildFacesFromLooseEdges(component, plane);

  // The faces are gathered into a vector because erasing them later while walking the entity list
  // would change the list underfoot.
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  std::map<CFace*, int> levels;
  // Pass k looks only for neighbours of level k - 1, so a face levelled in this pass cannot pass
  // its level on within the same pass. There can be no more levels than faces, which bounds the
  // loop.
  for (size_t k = 1; k <= faces.size(); ++k) {
    bool levelledAny = false;
    for (CFace* face : faces) {
      if (levels.count(face) != 0) continue;
      const int level = FaceLevel(face, levels, static_cast<int>(k));
      if (level == 0) continue;
      levels[face] = level;
      levelledAny = true;
    }
    // A pass that levels nothing leaves nothing for the next one to build on.
    if (!levelledAny || levels.size() == faces.size()) break;
  }
  for (CFace* face : faces) {
    const auto found = levels.find(face);
    // A face that no pass reached has no entry here and stays with the odd ones.
    if (found != levels.end() && found->second % 2 == 0) face->EraseFromComponent(component);
  }

  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr || element->GetType() != EntityType::kFace) return;
    FaceToVertexArray tessellation(static_cast<CFace*>(element));
    tessellation.TessellateFace(nullptr, true, false);
    triangles.insert(triangles.end(), tessellation.GetPoints().begin(), tessellation.GetPoints().end());
  });

  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    const CEdge* edge = sectionfill::AsEdge(element);
    if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) return;
    const CVertex* start = edge->GetStartVertex();
    const CVertex* end = edge->GetEndVertex();
    // An end that only one edge meets is open. If either end is open, the other one is not tested
    // for touching a face, so a line with a free start that ends on a filled outline gives just
    // its start.
    const bool startOpen = start->GetEdgeCount() == 1;
    if (startOpen) openEnds.push_back(start->GetPosition());
    if (end->GetEdgeCount() == 1) {
      openEnds.push_back(end->GetPosition());
      return;
    }
    // From here on both ends are joined to other edges; only an edge that bounds no face can still
    // add points, one for each end whose vertex belongs to a face.
    if (startOpen || edge->GetUseCount() != 0) return;
    if (start->GetFaceCount() > 0) openEnds.push_back(start->GetPosition());
    if (end->GetFaceCount() > 0) openEnds.push_back(end->GetPosition());
  });

  // The outputs hold points by value, so nothing in them refers to the component.
  component->Erase();
  return true;
}

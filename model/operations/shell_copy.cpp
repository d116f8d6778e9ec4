// Copying a shell of faces into a definition of its own.
#include "model/operations/shell_copy.h"

#include <functional>
#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/operations/face_shell.h"
#include "model/operations/octree.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

CEdge* EdgeByVertexPairMap::FindOrCreate(CVertex* a, CVertex* b) {
  // Ordering the pair by id makes both directions find the same entry: ids 7 and 4 are looked up
  // as 4, 7 whichever comes first.
  if (b->GetRuntimeId() < a->GetRuntimeId()) std::swap(a, b);
  // The subscript inserts a null pointer for a new pair, and the reference lets the new edge be
  // stored in that entry without a second lookup.
  CEdge*& edge = edges_[{a, b}];
  if (edge == nullptr) edge = new CEdge(a, b);
  return edge;
}

// Rebuilds every loop from copied vertices and edges. The octree and the edge map live for the
// whole call, so neighbouring faces of the shell get the same vertex and the same edge and stay
// connected in the copy.
CComponentInstance* FaceShell::CopyToDefinition(const mirova::utils::mirova_ustring& name, CComponent* root,
                                                CComponent* target) {
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, DefinitionKind::kComponent);
  root->GetDefinitionList()->Add(definition, false);
  CComponentInstance* instance = definition->CreateInstance();
  target->AddEntity(instance);

  mirova::geometry::Octree<CVertex*, CDrawingElement*> points;
  EdgeByVertexPairMap edgeMap;
  // The vertex already made at the position, or a new one.
  auto vertexAt = [&points](const mirova::geometry::CPoint3d& position) {
    // Insert needs a vertex to offer, so one is made on trial. When it hands back another vertex,
    // the trial one belongs to nobody and is erased.
    auto* made = new CVertex(position);
    CVertex* found = points.Insert(made);
    if (found != made) made->Erase();
    return found;
  };
  for (CFace* source : faces) {
    const mirova::geometry::CPlane3d& plane = source->GetPlane();
    // Inner loops are given the reversed plane normal, as a hole runs opposite to the outline
    // around it.
    const mirova::geometry::CVector3d holeNormal(-plane.a, -plane.b, -plane.c);
    CFace* face = nullptr;
    std::unique_ptr<CEnumLoop> loops(source->NewLoopEnumerator());
    for (CLoop* loop = nullptr; loops->Next(loop);) {
      if (loop == nullptr) continue;
      std::vector<CEdge*> ring;
      std::unique_ptr<CEnumEdge> edges(loop->NewEdgeEnumerator());
      for (CEdge* edge = nullptr; edges->Next(edge);) {
        if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) continue;
        CVertex* start = vertexAt(edge->GetStartVertex()->GetPosition());
        CVertex* end = vertexAt(edge->GetEndVertex()->GetPosition());
        // An edge shorter than the tolerance has become a point: an edge
        // from a vertex to itself would bound nothing.
        if (start == end) continue;
        CEdge* copy = edgeMap.FindOrCreate(start, end);
        // No parent means the edge was made just now. The attributes are therefore set once, from
        // the first source edge that maps to this pair of vertices; a later face that shares the
        // edge leaves them alone.
        if (copy->GetParent() == nullptr) {
          definition->AddEntity(copy);
          copy->SetHidden(edge->IsHiddenFlagSet());
          copy->SetLayer(edge->GetLayer());
          copy->SetMaterial(edge->GetMaterial());
          // The bits themselves: no rendering options read them.
          copy->SetSmooth(edge->GetFlagBit4());
          copy->SetFlagBit3(edge->GetFlagBit3());
        }
        ring.push_back(copy);
      }
      // Fewer than three edges enclose nothing.
      if (ring.size() < 3) {
        // While there is no face yet, the loop at hand would be the outline, and without an
        // outline the holes have nothing to lie in, so the whole face is dropped. Afterwards a
        // short loop costs only that hole. A triangle with one edge shrunk to a point arrives here
        // with two edges.
        if (face == nullptr) break;
        continue;
      }
      if (face == nullptr) {
        face = new CFace(static_cast<int>(ring.size()), ring.data(), plane);
      } else {
        face->AddInnerLoop(new CLoop(ring.data(), static_cast<int>(ring.size()), holeNormal));
      }
    }
    if (face == nullptr) continue;
    face->SetMaterial(source->GetMaterial());
    face->SetBackMaterial(source->GetBackMaterial());
    face->SetHidden(source->IsHiddenFlagSet());
    face->SetLayer(source->GetLayer());
    definition->AddEntity(face);
  }
  return instance;
}

// Fixtures of the loop and face edits: topology listed in a definition, so
// that the loops' own checks can run on it, and a dump of every ring that
// undo must restore.
#pragma once

#include <cstdint>
#include <vector>

#include "model/components/component_definition.h"
#include "model/core/validity_check.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace edittest {

using topologytest::CPlane3d;
using topologytest::CPoint3d;

struct Listed : topologytest::Topology {
  ~Listed() override {
    std::vector<CDrawingElement*> listed;
    definition.GetEntityList().ForEach([&](CDrawingElement* element) { listed.push_back(element); });
    for (CDrawingElement* element : listed) definition.RemoveEntity(element);
    definition.Erase();
  }
  // The loop's own check, with every edge and face it reaches listed first
  // (the check asks for persistent ids and the component).
  int Check(CLoop* loop) {
    loop->ForEachEdgeUse([&](CEdgeUse* use) {
      Adopt(use->GetEdge());
      return true;
    });
    if (CFace* face = loop->GetFace(); face != nullptr && face->CEntity::GetParent() == nullptr)
      definition.AddEntity(face);
    ValidityLog::Clear();
    ValidityContext context;
    const int result = loop->CheckValidity(ValidityMode::kReport, &context);
    ValidityLog::Clear();
    return result;
  }
  // Every loop of the face passes its check.
  bool AllValid(CFace* face) {
    for (int index = 0; index < face->GetLoopCount(); ++index)
      if (Check(face->GetLoopAt(index)) != ValidityResult::kValid) return false;
    return true;
  }
  void Adopt(CEdge* edge) {
    if (edge->CEntity::GetParent() == nullptr) definition.AddEntity(edge);
    for (CEntity* entity : {static_cast<CEntity*>(edge), static_cast<CEntity*>(edge->GetStartVertex()),
                            static_cast<CEntity*>(edge->GetEndVertex())})
      if (entity->GetPersistentId() == 0) entity->SetPersistentId(++lastId);
  }
  // A face over the corners whose plane is the given one (not taken from
  // the corners).
  CFace* FaceOn(const std::vector<CVertex*>& at, const CPlane3d& plane) {
    CFace* face = Face(at);
    face->SetPlane(plane);
    return face;
  }

  CComponentDefinition& definition = *new CComponentDefinition;
  uint64_t lastId = 1000;
};

// Two rectangles sharing the run b-m-n-c of three edges: the left one
// a b m n c d, the right one b e f c n m, both counter-clockwise about +z.
struct SharedRun : Listed {
  SharedRun() {
    a = Vertex(0, 0), b = Vertex(1, 0), m = Vertex(1, 1), n = Vertex(1.5, 1), c = Vertex(1.5, 2), d = Vertex(0, 2);
    e = Vertex(3, 0), f = Vertex(3, 2);
    left = Face({a, b, m, n, c, d});
    right = Face({b, e, f, c, n, m});
  }
  CVertex *a, *b, *m, *n, *c, *d, *e, *f;
  CFace *left, *right;
};

// The start vertices of the ring from its first use.
inline std::vector<CVertex*> Starts(const CLoop* loop) {
  std::vector<CVertex*> starts;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    starts.push_back(use->GetStartVertex());
    return true;
  });
  return starts;
}

// Every ring the fixture reaches, use by use: each face's loops with their
// flags, and each use's edge, direction, loop and both neighbours; then each
// edge's ring of uses.
inline std::vector<uintptr_t> DumpRings(const topologytest::Topology& t) {
  std::vector<uintptr_t> dump;
  auto add = [&](const void* p) { dump.push_back(reinterpret_cast<uintptr_t>(p)); };
  for (const CFace* face : t.faces) {
    if (face == nullptr) continue;
    add(face);
    dump.push_back(static_cast<uintptr_t>(face->GetLoopCount()));
    for (int index = 0; index < face->GetLoopCount(); ++index) {
      const CLoop* loop = face->GetLoopAt(index);
      add(loop);
      add(loop->GetFace());
      dump.push_back(loop->IsOuter() ? 1 : 0);
      loop->ForEachEdgeUse([&](CEdgeUse* use) {
        add(use), add(use->GetEdge()), add(use->GetLoop()), add(use->GetNext()), add(use->GetPrevious());
        dump.push_back(use->IsReversed() ? 1 : 0);
        return true;
      });
    }
  }
  for (const CEdge* edge : t.edges) {
    if (edge == nullptr) continue;
    add(edge), add(edge->GetStartVertex()), add(edge->GetEndVertex());
    CEdgeUse* first = edge->GetFirstUse();
    CEdgeUse* use = first;
    for (int i = 0; use != nullptr && i < 64; ++i) {
      add(use);
      use = use->GetPartner();
      if (use == first) break;
    }
  }
  return dump;
}

// The wall of the operation fixtures, with things glued to it that have a
// box of their own.
struct GluedWall : operationstest::Wall {
  using Wall::Wall;
  // A definition with a w x h outline and a diagonal edge giving it a box.
  CComponentDefinition* Thing(double w, double h, bool cuts) {
    CComponentDefinition* definition = Window(w, h, true, cuts);
    definition->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(w, h, 0))));
    return definition;
  }
  CRelationship* GlueThing(double x, double y, bool cuts) {
    CComponentInstance* instance = Glue(Thing(2, 2, cuts), operationstest::Move(x, y));
    std::vector<CRelationship*> relationships;
    instance->CollectRelationshipsTo(relationships);
    return relationships.back();
  }
  CFace* Split() {
    CLoop* outer = face->GetOuterLoop();
    CVertex* from = outer->GetFirstEdgeUse()->GetStartVertex();
    CVertex* to = outer->GetFirstEdgeUse()->GetNext()->GetEndVertex();
    CEdge* diagonal = new CEdge(from, to);
    root->AddEntity(diagonal);
    CFace* made = face->SplitByEdgeChain(1, &diagonal, outer);
    if (made != nullptr) root->AddEntity(made);
    return made;
  }
  // The one of the two faces that holds the point.
  static CFace* Holder(CFace* one, CFace* two, double x, double y) {
    return one->ClassifyPoint(CPoint3d(x, y, 0), 0.001, true) == FacePointClass::kInside ? one : two;
  }
};

}  // namespace edittest

// Fixtures shared by the geometry-operation tests: topology listed in a
// component (so that faces find their smooth-normal table), and a wall face
// in a model's root with cutting windows glued to it.
#pragma once

#include <memory>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/relationship.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/opening.h"
#include "model/operations/smooth_normal_table.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/perimeter_finder.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"

namespace operationstest {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Topology whose edges and faces are listed in a component, which the faces
// name as their parent.
struct Shaded : topologytest::Topology {
  // Lists what the fixture built so far.
  void List() {
    for (CEdge* edge : edges) component.AddEntity(edge);
    for (CFace* face : faces) component.AddEntity(face);
  }
  void Smooth(CEdge* edge) { edge->SetFlagBits3And4(true, true); }
  SmoothNormalTable& Table() { return *component.GetExtraRecord(); }
  // The fixture erases the entities; the emptied component goes first.
  ~Shaded() override {
    std::vector<CDrawingElement*> listed;
    component.GetEntityList().ForEach([&](CDrawingElement* element) { listed.push_back(element); });
    for (CDrawingElement* element : listed) component.RemoveEntity(element);
    component.Erase();
  }
  CComponentDefinition& component = *new CComponentDefinition;
};

// The edge between the two, made and listed in the holder when there is none.
inline CEdge* AddEdge(CComponent* holder, CVertex* from, CVertex* to) {
  if (CEdge* found = from->FindEdgeTo(to)) return found;
  auto* made = new CEdge(from, to);
  holder->AddEntity(made);
  return made;
}

// A face listed in the holder over the corners in walking order (its plane
// through the first three), with its edges found or made.
inline CFace* AddFace(CComponent* holder, const std::vector<CVertex*>& at) {
  auto* face = new CFace;
  face->SetPlane(CPlane3d(at[0]->GetPosition(), at[1]->GetPosition(), at[2]->GetPosition()));
  auto* loop = new CLoop;
  loop->SetOuter(true);
  face->AddLoop(loop);
  CEdgeUse* last = nullptr;
  for (size_t i = 0; i < at.size(); ++i) {
    CEdge* side = AddEdge(holder, at[i], at[(i + 1) % at.size()]);
    last = new CEdgeUse(side, side->GetStartVertex() != at[i], last, loop);
  }
  holder->AddEntity(face);
  return face;
}

inline CTransform Move(double x, double y, double z = 0) { return CTransform::Translation(CVector3d(x, y, z)); }

// A rectangle of free topology in the plane z = 0, counter-clockwise about
// +z, or about -z when facing down.
inline CFace* FreeRectangle(double x0, double y0, double x1, double y1, bool up, std::vector<CEdge*>& edges) {
  CVertex* v[4] = {new CVertex(CPoint3d(x0, y0, 0)), new CVertex(CPoint3d(x1, y0, 0)),
                   new CVertex(CPoint3d(x1, y1, 0)), new CVertex(CPoint3d(x0, y1, 0))};
  CEdge* ring[4];
  for (int i = 0; i < 4; ++i) edges.push_back(ring[i] = new CEdge(v[i], v[(i + 1) % 4]));
  return new CFace(4, ring, up ? CPlane3d(0, 0, 1, 0) : CPlane3d(0, 0, -1, 0));
}

// A wall face (10 x 10 in z = 0, facing +z) in the root component, and
// window definitions whose perimeter the tests fill themselves: the real
// finder comes with the face finder.
struct Wall : testentities::TestModel {
  explicit Wall(bool withUndo = false) : TestModel(withUndo) {
    CVertex* v[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(10, 0, 0)),
                     new CVertex(CPoint3d(10, 10, 0)), new CVertex(CPoint3d(0, 10, 0))};
    CEdge* edges[4];
    for (int i = 0; i < 4; ++i) root->AddEntity(edges[i] = new CEdge(v[i], v[(i + 1) % 4]));
    face = new CFace(4, edges, CPlane3d(0, 0, 1, 0));
    root->AddEntity(face);
  }
  // A definition whose outline is a w x h rectangle at the origin.
  CComponentDefinition* Window(double w, double h, bool facingUp = true, bool cuts = true) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Window", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    definition->GetBehavior()->SetCutsOpening(cuts);
    std::vector<CEdge*> edges;
    CPerimeterFinder* finder = definition->GetPerimeterFinder();
    finder->AdoptFace(FreeRectangle(0, 0, w, h, facingUp, edges));
    for (CEdge* edge : edges) finder->AdoptEdge(edge);
    return definition;
  }
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder, const CTransform& placement) {
    auto* instance = new CComponentInstance;
    holder->AddEntity(instance);
    definition->AddInstance(instance);
    instance->SetTransform(placement);
    return instance;
  }
  // Placed in the root and glued to the wall.
  CComponentInstance* Glue(CComponentDefinition* definition, const CTransform& placement) {
    CComponentInstance* instance = Place(definition, root, placement);
    root->GetRelationshipMap()->AddRelationship(new CRelationship(face, instance));
    return instance;
  }
  // A rectangular hole in the wall, its edges listed in the root.
  void Hole(double x0, double y0, double x1, double y1) {
    CVertex* v[4] = {new CVertex(CPoint3d(x0, y0, 0)), new CVertex(CPoint3d(x0, y1, 0)),
                     new CVertex(CPoint3d(x1, y1, 0)), new CVertex(CPoint3d(x1, y0, 0))};
    auto* loop = new CLoop;
    CEdgeUse* last = nullptr;
    for (int i = 0; i < 4; ++i) {
      auto* edge = new CEdge(v[i], v[(i + 1) % 4]);
      root->AddEntity(edge);
      last = new CEdgeUse(edge, false, last, loop);
    }
    face->AddInnerLoop(loop);
  }
  std::unique_ptr<CEnumOpeningLoop> Openings(IDesignView* view = nullptr) {
    return std::unique_ptr<CEnumOpeningLoop>(face->NewOpeningLoopEnumerator(view));
  }

  CFace* face;
};

}  // namespace operationstest

// A test model with helpers that define components, place them and fill
// them with squares, edges and section planes.
#pragma once

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace componenttest {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;

// Everything the helpers create is handed to the list or to a holder, so callers keep plain
// pointers and erase only what they take out.
struct Definitions : testentities::TestModel {
  explicit Definitions(bool withUndo = false) : TestModel(withUndo) {}
  CComponentDefinition* Define(const char16_t* name) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  // The placement is set last, once the instance has both its holder and its definition. Left out,
  // it is the identity.
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder,
                            const CTransform& placement = CTransform()) {
    auto* instance = new CComponentInstance;
    holder->AddEntity(instance);
    definition->AddInstance(instance);
    instance->SetTransform(placement);
    return instance;
  }
  // The square [x, x + 1] x [0, 1] in the plane z = height, with its edges.
  CFace* Square(CComponent* holder, double height, double x = 0) {
    // The corners run counter-clockwise seen from above. Neighbouring edges share a vertex object,
    // and the modulo closes the ring: edge 3 runs from corner 3 back to corner 0.
    CVertex* v[4] = {new CVertex(CPoint3d(x, 0, height)), new CVertex(CPoint3d(x + 1, 0, height)),
                     new CVertex(CPoint3d(x + 1, 1, height)), new CVertex(CPoint3d(x, 1, height))};
    CEdge* edges[4];
    for (int i = 0; i < 4; ++i) {
      edges[i] = new CEdge(v[i], v[(i + 1) % 4]);
      holder->AddEntity(edges[i]);
    }
    // The plane is z - height = 0, so a height of 10 gives a last coefficient of -10.
    auto* face = new CFace(4, edges, CPlane3d(0, 0, 1, -height));
    holder->AddEntity(face);
    return face;
  }
  // Each call makes two new vertices, so edges that meet at a point stay unconnected.
  CEdge* Edge(CComponent* holder, const CPoint3d& a, const CPoint3d& b) {
    auto* edge = new CEdge(new CVertex(a), new CVertex(b));
    holder->AddEntity(edge);
    return edge;
  }
  CSectionPlane* Plane(CComponent* holder, const CPlane3d& equation) {
    auto* plane = new CSectionPlane;
    // The equation is set before the plane joins its holder.
    plane->SetPlane(equation);
    holder->AddEntity(plane);
    return plane;
  }
};

}  // namespace componenttest

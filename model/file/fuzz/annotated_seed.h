// Annotations added to a model for the fuzz seeds and the whole-body tests:
// texts and dimensions on an arc of their own in the root component.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/core/entity_set.h"
#include "model/core/vellomar_model.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/text.h"
#include "model/topology/tests/CurveFixtures.h"

namespace fuzzseed {

// A leader text on a vertex, an empty screen text, a linear dimension from a
// vertex to an edge, a radial dimension on the arc edge and one detached for
// writing; ids count up from `id`. The fixture must outlive the model.
inline void AddAnnotations(CVellomarModel& model, topologytest::Curves& curves, uint64_t id) {
  CComponent* root = model.GetRootComponent();
  const size_t firstVertex = curves.vertices.size();
  const size_t firstEdge = curves.edges.size();
  curves.Arc(2, 90.0, 4.0);
  for (size_t index = firstVertex; index < curves.vertices.size(); ++index) curves.vertices[index]->SetPersistentId(id++);
  curves.edges[firstEdge]->GetCurve()->SetPersistentId(id++);
  for (size_t index = firstEdge; index < curves.edges.size(); ++index) {
    curves.edges[index]->SetPersistentId(id++);
    root->Add(curves.edges[index]);
  }
  CVertex* corner = curves.vertices[firstVertex];
  CEdge* arcEdge = curves.edges[firstEdge];
  CEdge* otherEdge = curves.edges[firstEdge + 1];
  auto* leader = new CText(u"Leader", CText::kModelLeader, AnchorPoint(corner), mirova::geometry::CVector3d(1, 1, 0),
                           true);
  auto* screen = new CText(u"", 0.25, 0.75);
  auto* linear = new CDimensionLinear(AnchorPoint(corner), AnchorPoint(otherEdge));
  linear->SetText(u"<> long");
  auto* radial = new CDimensionRadial(arcEdge);
  radial->SetIsDiameter(true);
  auto* detached = new CDimensionRadial(otherEdge);
  CEntitySet none;
  detached->DetachFromSet(&none, true);
  for (CDrawingElement* annotation : std::initializer_list<CDrawingElement*>{leader, screen, linear, radial, detached}) {
    annotation->SetPersistentId(id++);
    root->Add(annotation);
  }
}

}  // namespace fuzzseed

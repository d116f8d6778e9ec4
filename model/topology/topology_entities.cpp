#include "model/core/entity_type.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"

// Edges name their curve: the records have their schemas so that references
// can be read, and no factories yet, so that a curve's own record is refused
// until curves are read.
MIROVA_IMPLEMENT_RUNTIMECLASS(CCurve, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4, nullptr)
MIROVA_IMPLEMENT_RUNTIMECLASS(CArcCurve, CCurve, mirova::mfc::CRuntimeClass::kVersionable | 3, nullptr)

int CCurve::GetType() const { return EntityType::kCurve; }

void CCurve::AddEdge(CEdge* edge) {
  edges_.push_back(edge);
  edge->SetCurve(this);
}

int CArcCurve::GetType() const { return EntityType::kArcCurve; }

#include "model/core/entity_type.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"

MIROVA_IMPLEMENT_DYNAMIC(CCurve, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(CArcCurve, CCurve)

int CCurve::GetType() const { return EntityType::kCurve; }

void CCurve::AddEdge(CEdge* edge) {
  edges_.push_back(edge);
  edge->SetCurve(this);
}

int CArcCurve::GetType() const { return EntityType::kArcCurve; }

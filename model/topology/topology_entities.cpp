#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

MIROVA_IMPLEMENT_DYNAMIC(CVertex, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(CEdge, CDrawingElement)
MIROVA_IMPLEMENT_DYNAMIC(CCurve, CEntity)
MIROVA_IMPLEMENT_DYNAMIC(CArcCurve, CCurve)
MIROVA_IMPLEMENT_DYNAMIC(CFace, CDrawingElement)

int CVertex::GetType() const { return EntityType::kVertex; }

int CEdge::GetType() const { return EntityType::kEdge; }

int CCurve::GetType() const { return EntityType::kCurve; }

void CCurve::AddEdge(CEdge* edge) {
  edges_.push_back(edge);
  edge->SetCurve(this);
}

int CArcCurve::GetType() const { return EntityType::kArcCurve; }

int CFace::GetType() const { return EntityType::kFace; }

void CFace::AddEdge(CEdge* edge) {
  edges_.push_back(edge);
  edge->AddFace(this);
}

void CFace::CollectSurface(CEntitySet& surface) {
  std::vector<CFace*> pending{this};
  surface.Insert(this);
  while (!pending.empty()) {
    CFace* face = pending.back();
    pending.pop_back();
    for (CEdge* edge : face->edges_) {
      if (edge == nullptr || !edge->GetFlagBit3()) continue;
      surface.Insert(edge);
      for (CFace* neighbour : edge->GetFaces())
        if (neighbour != nullptr && surface.Insert(neighbour)) pending.push_back(neighbour);
    }
  }
}

#include "model/topology/face.h"

#include <vector>

#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

MIROVA_IMPLEMENT_DYNAMIC(CFace, CDrawingElement)

CFace::CFace(const CFace& source)
    : CDrawingElement(source), plane_(source.plane_), loops_(source.loops_), backMaterial_(source.backMaterial_) {}

void CFace::Erase() {
  NotifyChanged(true);
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (CLoop* loop = GetLoopAt(index)) loop->Erase();
    loops_.SetAt(index, nullptr);
  }
  loops_.SetCapacity(0);
  CDrawingElement::Erase();
}

bool CFace::CollectForErase(CEntitySet* set) {
  if (!CDrawingElement::CollectForErase(set)) return false;
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (CLoop* loop = GetLoopAt(index)) loop->CollectForErase(set);
  }
  return true;
}

CEntity* CFace::Clone() { return new CFace(*this); }

void CFace::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* face = static_cast<CFace*>(other);
  ResetBounds();
  face->ResetBounds();
  std::swap(plane_, face->plane_);
  loops_.Swap(face->loops_);
  std::swap(backMaterial_, face->backMaterial_);
}

int CFace::GetType() const { return EntityType::kFace; }

void CFace::ExtendBounds(mirova::geometry::CBoundingBox3d& box) {
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return;
  // Empty: the minima above the maxima.
  if (bounds_.xmin > bounds_.xmax) {
    outer->ForEachEdgeUse([&](CEdgeUse* use) {
      if (const CVertex* vertex = use->GetStartVertex()) bounds_.Add(vertex->GetPosition());
      return true;
    });
  }
  box.Add(bounds_);
}

void CFace::SetPlane(const mirova::geometry::CPlane3d& plane) {
  NotifyChanged(true);
  plane_ = plane;
  ResetBounds();
}

bool CFace::AddLoop(CLoop* loop) {
  if (loop == nullptr || loops_.GetCount() >= ShortPtrArray::kMaxCount) return false;
  NotifyChanged(true);
  loops_.Add(loop);
  if (loop->GetFace() != this) loop->SetFace(this);
  ResetBounds();
  return true;
}

bool CFace::RemoveLoop(CLoop* loop) {
  if (!loops_.Contains(loop)) return false;
  NotifyChanged(true);
  loops_.Remove(loop);
  ResetBounds();
  return true;
}

void CFace::CollectSurface(CEntitySet& surface) {
  std::vector<CFace*> pending{this};
  surface.Insert(this);
  while (!pending.empty()) {
    CFace* face = pending.back();
    pending.pop_back();
    for (int index = 0; index < face->GetLoopCount(); ++index) {
      const CLoop* loop = face->GetLoopAt(index);
      if (loop == nullptr) continue;
      loop->ForEachEdgeUse([&](CEdgeUse* use) {
        CEdge* edge = use->GetEdge();
        if (edge != nullptr && edge->GetFlagBit3() && edge->GetUseCount() == 2) {
          surface.Insert(edge);
          CEnumFaceEdge neighbours(edge);
          CFace* neighbour = nullptr;
          while (neighbours.Next(neighbour))
            if (neighbour != nullptr && surface.Insert(neighbour)) pending.push_back(neighbour);
        }
        return true;
      });
    }
  }
}

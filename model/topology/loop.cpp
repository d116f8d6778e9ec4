#include "model/topology/loop.h"

#include <cmath>
#include <utility>
#include <vector>

#include "common/geometry/tolerance.h"
#include "common/geometry/vector3d.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

// Edge uses name their loop: the record has its schema so that references
// can be read, and no factory yet, so that a loop's own record is refused
// until loops are read.
MIROVA_IMPLEMENT_RUNTIMECLASS(CLoop, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1, nullptr)

CLoop::CLoop(const CLoop& source)
    : CEntity(source), face_(source.face_), firstUse_(source.firstUse_), outer_(source.outer_), convex_(source.convex_) {}

void CLoop::Erase() {
  NotifyChanged(true);
  for (int erased = 0; firstUse_ != nullptr && erased < kMaxRingWalk; ++erased) {
    if (firstUse_->GetLoop() != this) {
      firstUse_ = nullptr;
      break;
    }
    // Moves this loop's first use on, to null after the last.
    firstUse_->Erase();
  }
  CEntity::Erase();
}

bool CLoop::CollectForErase(CEntitySet* set) {
  if (!CEntity::CollectForErase(set)) return false;
  if (firstUse_ != nullptr) firstUse_->CollectForErase(set);
  return true;
}

CEntity* CLoop::Clone() { return new CLoop(*this); }

void CLoop::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* loop = static_cast<CLoop*>(other);
  std::swap(face_, loop->face_);
  std::swap(firstUse_, loop->firstUse_);
  std::swap(outer_, loop->outer_);
  std::swap(convex_, loop->convex_);
}

CEntity* CLoop::GetParent() const {
  if (CEntity* parent = CEntity::GetParent()) return parent;
  return face_ != nullptr ? face_->GetParent() : nullptr;
}

int CLoop::GetType() const { return EntityType::kLoop; }

void CLoop::SetFace(CFace* face) {
  NotifyChanged(true);
  face_ = face;
}

void CLoop::SetFirstEdgeUse(CEdgeUse* use) {
  NotifyChanged(true);
  firstUse_ = use;
}

void CLoop::SetOuter(bool outer) {
  NotifyChanged(true);
  outer_ = outer;
}

void CLoop::ClearConvexFlag() {
  NotifyChanged(true);
  convex_ = false;
}

void CLoop::ForEachEdgeUse(const std::function<bool(CEdgeUse*)>& visit) const {
  CEdgeUse* use = firstUse_;
  for (int walked = 0; use != nullptr && walked < kMaxRingWalk; ++walked) {
    if (!visit(use)) return;
    use = use->GetNext();
    if (use == firstUse_) return;
  }
}

bool CLoop::UpdateConvexFlag(const CVector3d& normal, bool allowCollinear) {
  NotifyChanged(true);
  convex_ = true;
  std::vector<CPoint3d> corners;
  ForEachEdgeUse([&](CEdgeUse* use) {
    if (const CVertex* vertex = use->GetStartVertex()) corners.push_back(vertex->GetPosition());
    return true;
  });
  const size_t n = corners.size();
  if (n < 2) return convex_;
  double reference = 0.0;
  for (size_t at = 1; at <= n; ++at) {
    const CPoint3d& before = corners[at - 1];
    const CPoint3d& corner = corners[at % n];
    const CPoint3d& after = corners[(at + 1) % n];
    const CVector3d in = corner - before;
    const CVector3d out = after - corner;
    const CVector3d turn = in.Cross(out);
    const double t = normal.x * turn.x + normal.y * turn.y + normal.z * turn.z;
    if (std::abs(t) < kTolerance) {
      const double along = in.x * out.x + in.y * out.y + in.z * out.z;
      if (along <= -kTolerance || !allowCollinear) convex_ = false;
    } else if (std::abs(reference) < kTolerance) {
      reference = t;
    } else if ((t >= 0) != (reference >= 0)) {
      convex_ = false;
    }
    if (!convex_) break;
  }
  return convex_;
}

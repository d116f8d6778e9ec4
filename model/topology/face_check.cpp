// The face's part of the model's validity check: its loops, its holes, its
// back material and its plane, in that order; in repair mode the stray holes
// go, a foreign back material is dropped, loops that name another face are
// taken back, and a face whose vertices left its plane gets a new plane or
// is replaced by triangles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/plane_fitting.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/utils/ustring.h"
#include "model/components/component.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::kTolerance;
using mirova::utils::mirova_ustring;

namespace {

// Slivers the repair's triangles may leave are dropped below this area.
constexpr double kMinPieceArea = 0.001;
// How closely the normal of a lone triangle must match the plane's.
constexpr double kTriangleNormalTolerance = 1e-10;

bool OnPlane(const CPlane3d& plane, const CPoint3d& point) { return plane.DistanceTo(point) < kTolerance; }

void AddOnce(std::vector<CLoop*>& list, CLoop* loop) {
  if (std::find(list.begin(), list.end(), loop) == list.end()) list.push_back(loop);
}

bool Contains(const std::vector<CLoop*>& list, const CLoop* loop) {
  return std::find(list.begin(), list.end(), loop) != list.end();
}

// Whether a start vertex of the loops' uses lies off the plane, over the
// corners CEnumVertexFace gives (each ring from its first use, at most
// kMaxRingWalk steps on; a loop without uses ends the walk), walked
// directly: every face of a run is asked.
bool AnyCornerOffPlane(const ShortPtrArray& loops, const CPlane3d& plane) {
  for (int index = 0; index < loops.GetCount(); ++index) {
    const auto* loop = static_cast<const CLoop*>(loops.GetAt(index));
    CEdgeUse* const first = loop != nullptr ? loop->GetFirstEdgeUse() : nullptr;
    if (first == nullptr) return false;
    CEdgeUse* use = first;
    for (int walked = 0;; ++walked) {
      const CVertex* vertex = use->GetStartVertex();
      if (vertex != nullptr && !OnPlane(plane, vertex->GetPosition())) return true;
      CEdgeUse* next = use->GetNext();
      if (next == nullptr || next == first || walked >= kMaxRingWalk) break;
      use = next;
    }
  }
  return false;
}

}  // namespace

int CFace::RepairLoops(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  for (int index = 0; index < GetLoopCount(); ++index)
    if (CLoop* loop = GetLoopAt(index)) result = CombineValidityResults(result, loop->Repair(mode, context));
  return result;
}

bool CFace::AllVerticesOnPlane(const CPlane3d* plane) const {
  const CPlane3d& on = plane != nullptr ? *plane : plane_;
  const CLoop* only = GetLoopCount() == 1 ? GetLoopAt(0) : nullptr;
  if (only != nullptr && only->GetEdgeUseCount() == 3) {
    CPoint3d corners[3];
    only->CopyVertexPositions(corners);
    for (const CPoint3d& corner : corners)
      if (!OnPlane(on, corner)) return false;
    // A thin triangle lies within the tolerance of many planes: its own
    // normal has to be the plane's.
    CPlane3d fitted = on;
    if (!mirova::geometry::FitPlaneToPoints(fitted, 3, corners)) return false;
    const auto a = fitted.GetNormal();
    const auto b = on.GetNormal();
    return std::abs(a.x - b.x) <= kTriangleNormalTolerance && std::abs(a.y - b.y) <= kTriangleNormalTolerance &&
           std::abs(a.z - b.z) <= kTriangleNormalTolerance;
  }
  CEnumVertexFace vertices(&loops_);
  for (CVertex* vertex = nullptr; vertices.Next(vertex);)
    if (vertex != nullptr && !OnPlane(on, vertex->GetPosition())) return false;
  return true;
}

int CFace::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettledReachedOnce(this, &classCFace, context, result)) return result;
  // Named only for a message: most faces pass without one.
  const auto name = [this] { return GetDisplayName(); };
  auto report = [&](int value) { return ValidityNumbering::ReportReachedOnce(this, value, context); };
  try {
    const int element = CheckElementPart(mode, context);
    if (element != ValidityResult::kValid) return report(element);

    CLoop* first = GetLoopAt(0);
    if (first == nullptr || !ValidityCheck::HoldsClass(first, &CLoop::classCLoop) || !first->IsOuter()) {
      ValidityLog::AppendMessage("The outer loop for %s is not valid\n", name());
      if (first == nullptr) return report(ValidityResult::kUnusable);
      const int answer = first->IsKindOf(&CLoop::classCLoop) ? ValidityResult::kUnusable : ValidityResult::kFatal;
      ValidityNumbering::SetResult(context, first, answer);
      return report(answer);
    }

    std::vector<CLoop*> removal;
    for (int index = 0; index < GetLoopCount(); ++index) {
      CEntity* entry = static_cast<CEntity*>(loops_.GetAt(index));
      if (entry == nullptr || !ValidityCheck::HoldsClass(entry, &CLoop::classCLoop)) {
        ValidityLog::AppendMessage("Loop %d for %s is not a CLoop\n", index, name());
        if (entry != nullptr) ValidityNumbering::SetResult(context, entry, ValidityResult::kFatal);
        return report(ValidityResult::kFatal);
      }
      // The loops' own checks and their face links need the run's map.
      if (context == nullptr) continue;
      auto* loop = static_cast<CLoop*>(entry);
      const int own = loop->CheckValidity(mode, context);
      if (own != ValidityResult::kValid) {
        if (index == 0) {
          ValidityLog::AppendMessage("Loop %d of %s is an invalid outer loop\n", index, name());
          return report(ValidityResult::kUnusable);
        }
        if (mode == ValidityMode::kAfterLoad) continue;
        ValidityLog::AppendMessage("Loop %d of %s is an invalid inner loop", index, name());
        ValidityCheck::RepairOrMark(mode, result, [&] { AddOnce(removal, loop); });
      } else if (mode == ValidityMode::kAfterLoad) {
        continue;
      }
      if (loop->GetFace() != this) {
        ValidityLog::AppendMessage("%s does not reference %s", loop->GetDisplayName(), name());
        // The loop sits in this face's list: it is this face's, whatever it
        // names.
        ValidityCheck::RepairOrMark(mode, result, [&] { loop->SetFace(this); });
      }
    }

    if (mode != ValidityMode::kAfterLoad) {
      std::vector<CLoop*> outside;
      std::vector<CLoop*> insideHole;
      std::vector<CLoop*> coincident;
      FindStrayInnerLoops(outside, insideHole, coincident, false);
      auto stray = [&](const std::vector<CLoop*>& holes, const char* message) {
        for (CLoop* hole : holes) {
          if (Contains(removal, hole)) continue;
          ValidityLog::AppendMessage(message, hole->GetDisplayName(), name());
          ValidityCheck::RepairOrMark(mode, result, [&] { removal.push_back(hole); });
        }
      };
      stray(insideHole, "%s inside hole of %s");
      stray(coincident, "%s coincident with inner loop of %s");
    }

    for (CLoop* loop : removal) {
      loop->NotifyChanged(true);
      RemoveLoop(loop, true);
    }

    if (mode != ValidityMode::kAfterLoad) result = CombineValidityResults(result, RepairLoops(mode, context));

    if (GetBackMaterial() != nullptr && !GetBackMaterial()->IsKindOf(&CMaterial::classCMaterial)) {
      ValidityLog::AppendMessage("The back material for %s is not valid", name());
      // Not a material: it holds no use of ours to give back.
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        StoreBackMaterial(nullptr);
      });
    }
    if (CMaterial* back = GetBackMaterial()) {
      const CVellomarModel* model = GetModel();
      const CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
      const CMaterialManager* materials = root != nullptr ? root->GetMaterialManager() : nullptr;
      if (model != nullptr && (materials == nullptr || !materials->OwnsMaterial(back))) {
        ValidityLog::AppendMessage("The back material for %s is not valid", name());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          back->DropUse(true);
          StoreBackMaterial(nullptr);
        });
      }
    }

    if (GetLoopCount() == 0) {
      ValidityLog::AppendMessage("%s has no Loops\n", name());
      return report(ValidityResult::kUnusable);
    }
    if (!plane_.IsValid()) {
      ValidityLog::AppendMessage("The plane for %s is not valid\n", name());
      return report(ValidityResult::kUnusable);
    }

    const bool offPlane = AnyCornerOffPlane(loops_, plane_);
    if (offPlane) {
      ValidityLog::AppendMessage("The plane equation for %s is not valid", name());
      CPlane3d fitted = plane_;
      const bool repair = mode == ValidityMode::kRepair;
      if (RecomputePlane(&fitted, repair) && AllVerticesOnPlane(&fitted)) {
        ValidityCheck::RepairOrMark(mode, result, [&] { RefreshConvexFlags(); });
      } else if (repair) {
        auto* component = dynamic_cast<CComponent*>(GetParent());
        std::vector<CFace*> pieces;
        if (!Triangulate(component, nullptr, pieces, nullptr, true)) {
          ValidityLog::AppendText(u"\n");
          return report(ValidityResult::kUnusable);
        }
        ValidityCheck::ReportFixed(mode);
        for (CFace* piece : pieces) {
          if (std::abs(piece->ComputeArea()) < kMinPieceArea) {
            component->RemoveEntity(piece);
            piece->Erase();
            continue;
          }
          piece->RecomputePlane(nullptr, true);
          piece->RefreshConvexFlags();
        }
        // The face is erased (gone already when nothing records undo): its
        // answer is not kept against an address that may be reused.
        return result;
      } else {
        result = CombineValidityResults(result, ValidityResult::kFixable);
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", name());
    result = ValidityResult::kFatal;
  }
  return report(result);
}

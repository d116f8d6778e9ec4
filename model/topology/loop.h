// One closed boundary of a face: a ring of edge uses, the outer boundary or
// a hole. The loop holds its face, one use of the ring and two flags; the
// ring links live in the uses, and the loop owns them.
#pragma once

#include <functional>

#include "model/core/entity.h"

namespace mirova::geometry {
class CVector3d;
}
class CEdgeUse;
class CFace;

class CLoop : public CEntity {
  MIROVA_DECLARE_DYNAMIC(CLoop)

 public:
  // No face, no uses; outer and convex.
  CLoop() = default;
  // A holder of state for undo: the same face, first use and flags.
  CLoop(const CLoop& source);

  // Erases every use of the ring (each moves the first use on), then itself.
  void Erase() override;
  // A newly collected loop brings its uses and their edges.
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  // Exchanges face, first use and flags; the uses are not told.
  void Swap(CEntity* other) override;
  // Its own parent, else its face's.
  CEntity* GetParent() const override;
  int GetType() const override;

  CFace* GetFace() const { return face_; }
  CEdgeUse* GetFirstEdgeUse() const { return firstUse_; }
  bool IsOuter() const { return outer_; }
  bool IsConvex() const { return convex_; }

  // Each records the change first.
  void SetFace(CFace* face);
  void SetFirstEdgeUse(CEdgeUse* use);
  void SetOuter(bool outer);
  void ClearConvexFlag();

  // Each use of the ring from the first, following next, until the visitor
  // answers false; nothing for a loop without uses.
  void ForEachEdgeUse(const std::function<bool(CEdgeUse*)>& visit) const;

  // Whether every corner of the ring turns the same way about the normal; a
  // collinear corner counts as convex only when allowed and the boundary does
  // not double back there. Stores and answers the flag.
  bool UpdateConvexFlag(const mirova::geometry::CVector3d& normal, bool allowCollinear);

 private:
  CFace* face_ = nullptr;
  CEdgeUse* firstUse_ = nullptr;
  bool outer_ = true;
  bool convex_ = true;
};

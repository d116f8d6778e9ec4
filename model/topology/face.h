// A planar region of the model's topology: its plane, its loops (the outer
// boundary first, then the holes), a back-side material and a cached box.
// The face owns its loops; the geometry lives in the vertices its loops reach.
#pragma once

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "model/core/drawing_element.h"
#include "model/topology/short_ptr_array.h"

class CEntitySet;
class CLoop;
class CMaterial;

class CFace : public CDrawingElement {
  MIROVA_DECLARE_DYNAMIC(CFace)

 public:
  // The plane z = 0, no loops.
  CFace() = default;
  // A holder of state for undo: the same plane, loop pointers (a block of its
  // own) and back material; bounds empty; no material use added.
  CFace(const CFace& source);

  // Erases every loop (and so its uses), then itself.
  void Erase() override;
  // With the loops, their uses and the edges of those.
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  // Exchanges plane, loops and back material; both boxes reset. The loops'
  // face links are not touched.
  void Swap(CEntity* other) override;
  int GetType() const override;
  // The box of the outer loop's vertices, cached until the face or one of
  // its vertices changes; nothing without loops.
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;

  const mirova::geometry::CPlane3d& GetPlane() const { return plane_; }
  mirova::geometry::CUnitVector3d GetNormal() const { return plane_.GetNormal(); }
  // Records the change; the box is reset.
  void SetPlane(const mirova::geometry::CPlane3d& plane);

  int GetLoopCount() const { return loops_.GetCount(); }
  CLoop* GetLoopAt(int index) const { return static_cast<CLoop*>(loops_.GetAt(index)); }
  // Null without loops.
  CLoop* GetOuterLoop() const { return loops_.IsEmpty() ? nullptr : GetLoopAt(0); }
  const ShortPtrArray& GetLoops() const { return loops_; }
  // Records the change, appends the loop and names this face in it; false
  // when the face holds as many loops as it can.
  bool AddLoop(CLoop* loop);
  // Records the change and takes the loop out of the list; the loop keeps
  // its face link.
  bool RemoveLoop(CLoop* loop);

  CMaterial* GetBackMaterial() const { return backMaterial_; }
  // The side flag: the face was turned over.
  bool IsSideFlagSet() const { return (GetAuxFlags() & 1) != 0; }

  // The cached box; empty until computed.
  const mirova::geometry::CBoundingBox3d& GetCachedBounds() const { return bounds_; }
  void ResetBounds() { bounds_ = mirova::geometry::CBoundingBox3d(); }

  // Inserts the face and the faces and soft edges joined to it across soft
  // edges with exactly two uses.
  void CollectSurface(CEntitySet& surface);

 private:
  mirova::geometry::CPlane3d plane_;
  ShortPtrArray loops_;
  CMaterial* backMaterial_ = nullptr;
  mirova::geometry::CBoundingBox3d bounds_;
};

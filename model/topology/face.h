// A planar region of the model's topology: its plane, its loops (the outer
// boundary first, then the holes), a back-side material and a cached box.
// The face owns its loops; the geometry lives in the vertices its loops reach.
// Still to come with the face queries, checks and edits: picking, ray
// intersection, the depth range and the front-facing test (and with it the
// effective material and display colour), the face's own check, and moving
// relationships to a face that fills a new hole.
#pragma once

#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "model/core/drawing_element.h"
#include "model/topology/short_ptr_array.h"

class CEdge;
class CEdgeUse;
class CEntitySet;
class CEnumEdge;
class CEnumEdgeUse;
class CEnumLoop;
class CEnumOpeningLoop;
class CEnumVertex;
class CLoop;
class CMaterial;
class CRelationship;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
struct FaceTextureProjection;

// Where GetSideMaterial found its answer.
namespace SideMaterialSource {
inline constexpr int kNone = 0;
inline constexpr int kOwn = 1;
inline constexpr int kLayer = 3;
inline constexpr int kInherited = 4;
}  // namespace SideMaterialSource

class CFace : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CFace)

 public:
  // The plane z = 0, no loops.
  CFace() = default;
  // The loop becomes the outer loop; a loop that runs clockwise about the
  // plane turns the plane over, not the loop.
  CFace(const mirova::geometry::CPlane3d& plane, CLoop* outer);
  // A new outer loop over the edges in ring order, counter-clockwise about
  // the plane's normal.
  CFace(int count, CEdge* const* edges, const mirova::geometry::CPlane3d& plane);
  // A holder of state for undo: the same plane, loop pointers (a block of its
  // own) and back material; bounds empty; no material use added.
  CFace(const CFace& source);

  // The element part, the plane, the loops and the back material. A loop
  // count beyond what a face holds, a null or already owned loop is refused.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format): the loops
  // inside it, the outer loop first.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Erases every loop (and so its uses), then itself; the back material's
  // use goes.
  void Erase() override;
  // With the loops, their uses and the edges of those.
  bool CollectForErase(CEntitySet* set) override;
  // The plane and the texture mappings follow; a mirror also turns every
  // loop round, so that the outer loop stays counter-clockwise.
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  // Exchanges plane, loops and back material; both boxes reset. The loops'
  // face links are not touched.
  void Swap(CEntity* other) override;
  int GetType() const override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  // The box of the outer loop's vertices, cached until the face or one of
  // its vertices changes; nothing without loops.
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // In render mode 0 only faces with the always-visible bit are seen.
  bool IsVisible(IDesignView* view) override;
  // Another face's back material comes along too.
  void CopyDisplayFlags(const CDrawingElement* source) override;

  // The material a side is drawn with: none in render mode 5; the tag's
  // material when colouring by tag; else the side's own, or the material
  // inherited from the enclosing instance. `source` (may be null) receives
  // one of SideMaterialSource.
  CMaterial* GetSideMaterial(IDesignView* view, bool front, int* source = nullptr);
  // The packed colour of a side, with the alpha of the transparency modes.
  mirova::utils::CColor GetSideColor(IDesignView* view, bool front);

  const mirova::geometry::CPlane3d& GetPlane() const { return plane_; }
  mirova::geometry::CUnitVector3d GetNormal() const { return plane_.GetNormal(); }
  // The shading normal at the use's start vertex from the parent component's
  // smooth-normal table, turned to the face's side; the face normal when the
  // face lies in no component.
  mirova::geometry::CVector3d GetVertexNormal(const CEdgeUse* use);
  // Records the change; the box is reset.
  void SetPlane(const mirova::geometry::CPlane3d& plane);
  // Records the change and turns the plane over.
  void ReversePlane();
  // Turns the face over: plane, side flag and every loop; the referrers hear
  // of it (event 7).
  void Reverse();
  // Fits a plane through the outer loop's corners; with `store` the face
  // takes it and is turned so that the outer loop runs counter-clockwise.
  // `out` receives the fitted plane (the current one when none fits).
  bool RecomputePlane(mirova::geometry::CPlane3d* out, bool store);

  int GetLoopCount() const { return loops_.GetCount(); }
  // Null out of range.
  CLoop* GetLoopAt(int index) const;
  // Null without loops.
  CLoop* GetOuterLoop() const { return GetLoopAt(0); }
  bool HasLoop(const CLoop* loop) const { return loops_.Contains(loop); }
  const ShortPtrArray& GetLoops() const { return loops_; }
  // The uses of all loops.
  int GetEdgeCount() const;
  // The start of the outer loop's first use; the face must have one.
  mirova::geometry::CPoint3d GetFirstVertexPoint() const;

  // The caller deletes them.
  CEnumLoop* NewLoopEnumerator() const;
  CEnumEdgeUse* NewEdgeUseEnumerator() const;
  CEnumEdge* NewEdgeEnumerator() const;
  CEnumVertex* NewVertexEnumerator() const;
  // The openings glued cutting components make in this face, over the
  // relationships of every enclosing component, or of that one relationship
  // (none unless it names a face first). With a view, hidden instances cut
  // nothing. The caller deletes them. Defined with the openings.
  CEnumOpeningLoop* NewOpeningLoopEnumerator(IDesignView* view);
  static CEnumOpeningLoop* NewOpeningLoopEnumeratorForRelationship(CRelationship* relationship, IDesignView* view);

  // Records the change, appends the loop and names this face in it; false
  // when the face holds as many loops as it can.
  bool AddLoop(CLoop* loop);
  // Adds a hole (clockwise, outer flag cleared). A loop of another face is
  // copied; that face, which fills the new hole, is turned to this face's
  // side and takes its tag and flags but keeps its own materials.
  bool AddInnerLoop(CLoop* loop);
  // Takes the loop out of the list, then erases it or clears its face link.
  void RemoveLoop(CLoop* loop, bool erase);
  // Erases every hole.
  void RemoveInnerLoops();
  // The loop replaces the outer loop, whose face link is cleared (it is not
  // erased).
  void SetOuterLoop(CLoop* loop);
  // Every loop's convex flag about the normal, collinear corners not allowed.
  void RefreshConvexFlags();

  CMaterial* GetBackMaterial() const { return backMaterial_; }
  // Moves the face's use from the old back material to the new one.
  void SetBackMaterial(CMaterial* material);
  // The side's material has a texture.
  bool IsSideTextured(bool front) const;
  // How the side's texture lies on the face: its positioned mapping when it
  // has one, else along the plane (or, while an instance is open for
  // editing, along the plane the face has inside its definition).
  void GetTextureProjection(bool front, FaceTextureProjection& out) const;
  // The side flag: the face was turned over.
  bool IsSideFlagSet() const { return (GetAuxFlags() & 1) != 0; }

  // The box of the outer loop, computed when empty.
  const mirova::geometry::CBoundingBox3d& GetCachedBounds();
  // Empty means not computed.
  bool HasCachedBounds() const { return bounds_.xmin <= bounds_.xmax; }
  void ResetBounds() { bounds_ = mirova::geometry::CBoundingBox3d(); }

  // Whether every vertex of this face lies strictly inside the other, a
  // face of the same plane (either way round): inside its outer loop and
  // outside its holes. Touching the other's boundary is not within; only
  // vertices are looked at, so a face spanning a hole of the other counts.
  bool LiesWithinFace(CFace* other) const;

  // Inserts the face and the faces and soft edges joined to it across soft
  // edges with exactly two uses.
  void CollectSurface(CEntitySet& surface);

 private:
  void ComputeBounds();
  // `fresh` tells, loop by loop, which were new objects of the stream.
  void ReadLoops(mirova::mfc::CArchive& archive, std::vector<bool>& fresh);
  void ReadBackMaterial(mirova::mfc::CArchive& archive);

  mirova::geometry::CPlane3d plane_;
  ShortPtrArray loops_;
  CMaterial* backMaterial_ = nullptr;
  mirova::geometry::CBoundingBox3d bounds_;
};

// An object reference of class CFace; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CFace*& face);

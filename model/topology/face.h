// A planar region of the model's topology: its plane, its loops (the outer
// boundary first, then the holes), a back-side material and a cached box.
// The face owns its loops; the geometry lives in the vertices its loops reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/geometry/line3d.h"

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/utils/small_blocks.h"
#include "model/core/drawing_element.h"
#include "model/topology/short_ptr_array.h"

class CComponent;
class CEdge;
class CEdgeUse;
class CEntitySet;
class CEnumEdge;
class CEnumEdgeUse;
class CEnumLoop;
class CEnumOpeningLoop;
class CEnumVertex;
class CInstancePath;
class CLoop;
class CMaterial;
class CRelationship;
class CVertex;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
struct FaceTextureProjection;

// What ClassifyPoint and ClassifyLoop answer; bit values, so that callers
// test sets of them. 1, 2 and 4 are on the face (code & kOnFace).
namespace mirova::geometry {
class CPolygonMesh;
}

namespace FacePointClass {
inline constexpr int kNoLoops = 0;
inline constexpr int kInside = 1;
inline constexpr int kOnVertex = 2;
inline constexpr int kOnEdge = 4;
inline constexpr int kOnFace = 0xF;
inline constexpr int kOutside = 16;
inline constexpr int kOffPlane = 32;
inline constexpr int kNotNested = 64;
}  // namespace FacePointClass

// Pick modes of the pick helper.
namespace PickMode {
inline constexpr int kPoint = 1;
inline constexpr int kWindow = 2;
inline constexpr int kCrossing = 3;
inline constexpr int kSelectAll = 4;
}  // namespace PickMode

// What a pick answers: not hit, hit, or cut away by a section plane.
namespace PickResult {
inline constexpr int kMissed = 0;
inline constexpr int kHit = 1;
inline constexpr int kCutAway = 2;
}  // namespace PickResult

// Back faces go unpicked in the view: it draws faces ("RenderMode" not 0),
// neither in X-ray nor with back edges.
bool FaceCullingApplies(IDesignView* view);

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
  // A large model holds millions: they come from the small-block pools.
  static void* operator new(size_t size) { return mirova::utils::AllocateSmallBlock(size); }
  static void operator delete(void* block, size_t size) { mirova::utils::FreeSmallBlock(block, size); }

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
  // Lets go of the held bounds.
  ~CFace() override;

  // The element part, the plane, the loops and the back material. A loop
  // count beyond what a face holds, a null or already owned loop is refused.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format): the loops
  // inside it, the outer loop first.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  // The back material a record names, as AddReadMaterial.
  void AddReadBackMaterial(CMaterial* material);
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
  // The loops, the back material and the plane, mending in repair mode what
  // can be mended (face_check.cpp). A face whose vertices left every plane
  // is replaced by triangles then, and erased.
  int CheckValidity(int mode, ValidityContext* context) override;
  // The most severe answer of the loops' own repairs; 0 without loops.
  int RepairLoops(int mode, ValidityContext* context);
  // Every vertex lies on the plane (the face's own when null); a single
  // triangle also needs the normal its corners give to match the plane's
  // within 1e-10.
  bool AllVerticesOnPlane(const mirova::geometry::CPlane3d* plane) const;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  // The box of the outer loop's vertices, cached until the face or one of
  // its vertices changes; nothing without loops.
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // The filter's box test on the face's bounds; true without a filter.
  bool PassesGeomFilter(mirova::geometry::IGeomFilter* filter) override;
  // In render mode 0 only faces with the always-visible bit are seen.
  bool IsVisible(IDesignView* view) override;
  // Another face's back material comes along too.
  void CopyDisplayFlags(const CDrawingElement* source) override;
  // The material and colour of the side the view sees.
  CMaterial* GetEffectiveMaterial(IDesignView* view) override;
  mirova::utils::CColor GetDisplayColor(IDesignView* view) override;

  // --- queries (face_queries.cpp) -------------------------------------------
  // Outer loops minus holes minus the openings glued instances cut, about
  // the plane's normal, everything placed by the transform when given.
  double ComputeArea(const mirova::geometry::CTransform* transform = nullptr);
  // One of FacePointClass: off the plane, outside the box, then the outer
  // loop, the holes and (unless ignored) the openings.
  int ClassifyPoint(const mirova::geometry::CPoint3d& point, double tolerance, bool ignoreOpenings);
  // The loop (placed by the transform when given) against this face: 1 it
  // lies inside, 16 it surrounds the face, 32 off the plane, 64 neither, 0
  // no loop or no uses.
  int ClassifyLoop(const CLoop* loop, bool againstOuterOnly, const mirova::geometry::CTransform* transform = nullptr);
  // The first of the two coordinates kept when points are classified in 2D:
  // the one after the coordinate where the normal is largest.
  int GetProjectionAxis() const;
  // The viewer sees the front: the eye on the front side in perspective, the
  // view direction against the normal in parallel, the face placed by the
  // path's instances; the front for a view without a camera.
  bool IsFrontFacing(IDesignView* view, const CInstancePath* path);
  bool IsFrontFacing(IDesignView* view) { return IsFrontFacing(view, nullptr); }
  // Some loop passes one vertex twice.
  bool HasRepeatedVertex() const;
  // The line's parameters, ascending, whose consecutive pairs bound the
  // stretches inside the face; false when the line is not in the plane or
  // never meets the face.
  bool GetLineIntervals(const mirova::geometry::CLine3d& line, std::vector<double>& out) const;
  // The largest distance of the outer loop's corners from the edge's line;
  // 0 without loops.
  double GetMaxDistanceFromLine(const CEdge* edge) const;
  // From a vertex's position, or from the line of an edge.
  double GetDistanceToElement(const mirova::geometry::CPoint3d& point, const CEntity* element) const;
  // The vertex, else the edge (inside its ends), within the tolerance of the
  // point, else the face; null for a face without vertices.
  CEntity* FindNearestElement(const mirova::geometry::CPoint3d& point);
  // What is left of the segment inside the picker's pick volume crosses the
  // face.
  bool SegmentCrossesFace(IPickHelper* picker, const mirova::geometry::CPoint3d& p,
                          const mirova::geometry::CPoint3d& q);
  // The depths along the view direction at which the face lies inside the
  // view; false when a corner's line misses the plane or meets it behind the
  // eye.
  using CDrawingElement::GetDepthRange;
  bool GetDepthRange(IDesignView* view, double& nearest, double& farthest) override;
  // A ray given by origin and end (bounded start at 0) that meets the face
  // within the model tolerance; the hit and its distance are written.
  bool IntersectRay(const mirova::geometry::CRay3d& ray, IDesignView* view, mirova::geometry::CPoint3d& hit,
                    double& distance, bool skipHidden) override;

  // --- picking (face_picking.cpp) -------------------------------------------
  // One of PickResult, by the picker's mode.
  int Pick(IPickHelper* picker, int mode) override;
  // The ray of a point pick against the plane and the face.
  int PickRay(IPickHelper* picker);
  // A vertex or an edge of the face (what the section planes leave of it).
  int PickBoundary(IPickHelper* picker);
  // Every part of the face lies inside the pick region.
  int PickAllInside(IPickHelper* picker);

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

  CMaterial* GetBackMaterial() const {
    return (GetClassBits() & kBackMaterialAside) != 0 ? FindBackMaterial() : nullptr;
  }
  // Moves the face's use from the old back material to the new one.
  void SetBackMaterial(CMaterial* material);
  // Faces whose back material is held aside, for the memory figures and
  // the tests.
  static size_t GetBackMaterialsHeld();
  // The side's material has a texture.
  bool IsSideTextured(bool front) const;
  // How the side's texture lies on the face: its positioned mapping when it
  // has one, else along the plane (or, while an instance is open for
  // editing, along the plane the face has inside its definition).
  void GetTextureProjection(bool front, FaceTextureProjection& out) const;
  // The side flag: the face was turned over.
  bool IsSideFlagSet() const { return (GetAuxFlags() & 1) != 0; }

  // The box of the outer loop, computed when empty. The box stays where it
  // is until the face goes.
  const mirova::geometry::CBoundingBox3d& GetCachedBounds();
  // Empty means not computed.
  bool HasCachedBounds() const;
  void ResetBounds() {
    if (bounds_ != 0) EmptyHeldBounds();
  }

  // Whether every vertex of this face lies strictly inside the other, a
  // face of the same plane (either way round): inside its outer loop and
  // outside its holes. Touching the other's boundary is not within; only
  // vertices are looked at, so a face spanning a hole of the other counts.
  bool LiesWithinFace(CFace* other) const;

  // --- edits (face_edit.cpp) ------------------------------------------------
  // New faces made here go back to the caller, which adds them to the
  // component; a face merged away is erased by the caller.
  //
  // Takes in a coplanar face across the edge (one loop of each face uses
  // it): materials, tag, relationships and holes; the plane is fitted again
  // and the other face's referrers hear of it (event 3).
  void MergeWithFace(CFace* other, CEdge* sharedEdge);
  // A side that has a material takes the larger face's, with its mapping.
  void CopyMaterialsFromLarger(CFace* other);
  // The other face's own tag, when this face has none of its own or the
  // other is larger.
  void AdoptTagFromLarger(CFace* other);
  // Every relationship naming `from`, in the map of from's component, names
  // `to` instead.
  static void RedirectRelationships(CFace* from, CFace* to);
  // Merges the loops of two uses of one edge in this face; the absorbed
  // loop is erased. Answers the loop that remains.
  CLoop* MergeLoopsAtUses(CEdgeUse* use1, CEdgeUse* use2);
  // Joins two loops of this face through a bridge of edges (from a1 along
  // edge1 to a2 along edge2); the loop taken in is erased.
  bool BridgeLoops(CVertex* a1, CEdge* edge1, CLoop* loop1, CVertex* a2, CEdge* edge2, CLoop* loop2);
  // Merges loops that share edges, splits those that then use an edge
  // twice, and drops the stray holes.
  void MergeTouchingLoops();
  // Splits the loop that uses the edge twice: a second outer piece becomes a
  // new face (the new loop's face), a piece inside becomes a hole.
  CLoop* SplitLoopAtEdge(CEdge* edge);
  // Splits this face along a chain of edges across the loop; the new face
  // (event 4 to the referrers) or null.
  CFace* SplitByEdgeChain(int count, CEdge* const* edges, CLoop* loop);
  // A ring split off one of this face's loops becomes a face of its own in
  // this face's plane: both planes refitted, the holes it now holds (when
  // asked), the relationships on it and the display flags go over, and the
  // referrers hear event 4.
  CFace* MakeFaceOfSplitRing(CLoop* ring, bool moveHoles);
  // After this face lost area to newFace: the holes reaching outside this
  // face go over to it.
  void MoveHolesOutside(CFace* newFace);
  // The relationships from this face whose entity lies in newFace go over.
  void TransferRelationships(CFace* newFace);
  // This face was replaced by the pieces: each relationship goes to the
  // first piece holding its entity's centre, else it is erased.
  void RelinkRelationshipsToPieces(const std::vector<CFace*>& pieces);
  // Holes outside the outer loop (when asked), holes inside other holes and
  // holes coinciding with another; with fewer than two loops the lists are
  // left as they are.
  void FindStrayInnerLoops(std::vector<CLoop*>& outside, std::vector<CLoop*>& insideHole,
                           std::vector<CLoop*>& coincident, bool testOutside);
  // Erases the holes outside the face and those inside other holes.
  void RemoveStrayInnerLoops();
  // Marks this face (orientation mark 0x400) and turns each unmarked face
  // across its edges to agree with it; those are marked and queued.
  void OrientNeighbours(std::vector<CFace*>& queue);
  // Turns every face connected to this one to agree with it, walking first
  // through the most nearly parallel face where three or more faces meet.
  void OrientConnectedFaces(CEntitySet& visited);
  void OrientConnectedFaces();
  // This face and the faces joined to it across soft edges of two uses;
  // answers the set's count. Not walked while hidden geometry is drawn.
  int CollectSoftConnectedFaces(CEntitySet& set);
  // Some soft edge of the face (as the model's options show it) is shared.
  bool HasSharedSoftEdge() const;
  // The coplanar face's hole that this face fills.
  CLoop* FindFilledHole() const;
  // The first edge a loop of this face shares with a loop of the other.
  CEdge* FindCommonEdge(const CFace* other) const;
  // Of the faces around the use's edge, the one nearest to parallel with
  // this face, either way round.
  CFace* FindMostParallelFaceAtEdge(const CEdgeUse* use) const;

  // Inserts the face and the faces and soft edges joined to it across soft
  // edges with exactly two uses.
  void CollectSurface(CEntitySet& surface);

  // --- triangulation (face_triangulate.cpp) ---------------------------------
  // Replaces this face in the component by faces on its own vertices: with
  // `allowSpecial` a strip between two convex rings of one size, or a fan
  // from `vertex` (null: none) over a convex single loop; otherwise the
  // pieces of the tessellation. The pieces and the edges made between them
  // (hidden, without material) join the component, the relationships move
  // to the pieces, and this face is removed and erased. False, with the
  // face left as it was, for a triangle, a face without a component, or a
  // tessellation that yields fewer than two pieces. The pieces and made
  // edges are appended to the lists (`newEdges` may be null).
  bool Triangulate(CComponent* component, CVertex* vertex, std::vector<CFace*>& newFaces,
                   std::vector<CEdge*>* newEdges, bool allowSpecial);
  // The tessellation's second half, for a mesh made of this face: each
  // polygon of more than two distinct corners (mapped onto the face's
  // vertices, or new ones) becomes a piece. Without any piece nothing
  // changes and the edges made on the way are erased again (false).
  bool ReplaceByMeshPolygons(CComponent* component, const mirova::geometry::CPolygonMesh& mesh,
                             std::vector<CFace*>& newFaces, std::vector<CEdge*>* newEdges, bool allowSpecial);

 private:
  void ComputeBounds();
  void EmptyHeldBounds();
  // Most faces have one loop: it is held in the array itself, without a
  // block of its own.
  void PushLoopEntry(CLoop* loop);
  // The last steps of every triangulation: the pieces join the component,
  // the relationships follow them (when asked), the referrers hear of it
  // (when asked) and the face goes.
  void FinishReplacement(CComponent* component, std::vector<CFace*>& pieces, std::vector<CEdge*>& edges, bool relink,
                         bool notify);
  // `fresh` tells, loop by loop, which were new objects of the stream.
  void ReadLoops(mirova::mfc::CArchive& archive, std::vector<bool>& fresh);
  void ReadBackMaterial(mirova::mfc::CArchive& archive);
  CMaterial* FindBackMaterial() const;
  // The field alone: no change record, no use added or dropped.
  void StoreBackMaterial(CMaterial* material);

  // A back material is rare beside millions of faces: it is held beside the
  // face, which marks that it has one among its class bits.
  static constexpr uint8_t kBackMaterialAside = 1;

  mirova::geometry::CPlane3d plane_;
  // The handle below fills the end of the array's last word.
  [[no_unique_address]] ShortPtrArray loops_;
  // The bounds cache, held out of the face once computed (0: none yet): a
  // whole model's bounds are taken without it, and most faces are never
  // asked for theirs.
  uint32_t bounds_ = 0;
};

// An object reference of class CFace; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CFace*& face);

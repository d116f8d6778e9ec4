// One closed boundary of a face: a ring of edge uses, the outer boundary or
// a hole. The loop holds its face, one use of the ring and two flags; the
// ring links live in the uses, and the loop owns them.
#pragma once

#include <cstdint>
#include <functional>

#include "common/utils/small_blocks.h"
#include "model/core/entity.h"

namespace mirova::geometry {
class CPlane3d;
class CPoint3d;
class CPolygon2d;
class CTransform;
class CVector3d;
}  // namespace mirova::geometry
class CEdge;
class CEdgeUse;
class CEnumEdge;
class CEnumEdgeUse;
class CEnumVertex;
class CFace;
class CPointProc;
class CVertex;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// What ClassifyPoint answers.
namespace LoopPoint {
inline constexpr int kInside = 1;
inline constexpr int kOnVertex = 2;
inline constexpr int kOnEdge = 4;
inline constexpr int kOutside = 16;
}  // namespace LoopPoint

class CLoop : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CLoop)

 public:
  // A large model holds millions: they come from the small-block pools.
  static void* operator new(size_t size) { return mirova::utils::AllocateSmallBlock(size); }
  static void operator delete(void* block, size_t size) { mirova::utils::FreeSmallBlock(block, size); }

  // A ring that does not return to its first use within this many steps, or
  // within the entity count of the loop's component when that is larger, is
  // taken to be broken.
  static constexpr unsigned kMinRingBound = 10000;
  // Below this absolute signed area a loop encloses nothing.
  static constexpr double kMinArea = 1e-6;

  // No face, no uses; outer and convex.
  CLoop() = default;
  // A holder of state for undo: the same face, first use and flags.
  CLoop(const CLoop& source);
  // A hole over the edges, in their order: clockwise about the normal.
  CLoop(CEdge* const* edges, int count, const mirova::geometry::CVector3d& normal);
  // The outer loop of the face over the edges: counter-clockwise about the
  // face's normal.
  CLoop(CEdge* const* edges, int count, CFace* face);
  // An outer loop over the edges as they come, not oriented.
  CLoop(const mirova::geometry::CVector3d& normal, CEdge* const* edges, int count);
  // Adopts the ring of the use: every use names this loop.
  CLoop(CEdgeUse* firstUse, CFace* face);
  // A hole with new uses of the same edges, the same way round, and no face.
  explicit CLoop(CLoop* source);

  // The flags, then the ring's uses in order and a null reference. A use
  // that names another loop, sits in a ring already or comes twice is
  // refused; so is a ring of the oldest form (read with the uses' own links)
  // that has a null link or does not close.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format): the uses
  // in ring order from the first.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Erases every use of the ring (each moves the first use on), then itself.
  void Erase() override;
  // A newly collected loop brings its uses and their edges.
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  // Exchanges face, first use and flags; the uses are not told.
  void Swap(CEntity* other) override;
  // Its own parent, else its face's.
  CEntity* GetParent() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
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
  // Puts back a flag that a test of convexity replaced.
  void SetConvexFlag(bool convex);

  // The caller deletes them.
  CEnumEdgeUse* NewEdgeUseEnumerator() const;
  CEnumEdge* NewEdgeEnumerator() const;
  // Yields nothing for a loop without uses.
  CEnumVertex* NewVertexEnumerator() const;

  // Each use (edge, start position) of the ring from the first, following
  // next, until the visitor answers false; nothing for a loop without uses.
  void ForEachEdgeUse(const std::function<bool(CEdgeUse*)>& visit) const;
  void ForEachEdge(const std::function<bool(CEdge*)>& visit) const;
  void ForEachVertexPosition(CPointProc& proc) const;

  // The uses of the ring; a ring that does not close counts one more than
  // the bound (see kMinRingBound).
  unsigned GetEdgeUseCount() const;
  unsigned GetRingBound() const;

  // Fan sum over the start positions (each placed by the transform when
  // given); positive when counter-clockwise about the normal.
  double ComputeSignedArea(const mirova::geometry::CVector3d& normal,
                           const mirova::geometry::CTransform* transform = nullptr) const;
  bool IsCounterClockwise(const mirova::geometry::CVector3d& normal) const;
  // Whether the loop encloses an area; the signed area into `area` when asked.
  bool HasArea(const mirova::geometry::CVector3d& normal, double* area = nullptr) const;
  // Whether every corner of the ring turns the same way about the normal; a
  // collinear corner counts as convex only when allowed and the boundary does
  // not double back there. Stores and answers the flag.
  bool UpdateConvexFlag(const mirova::geometry::CVector3d& normal, bool allowCollinear);
  // A loop just read takes its place in its face: the face, the outer flag
  // and the convex flag as UpdateConvexFlag finds it without collinear
  // corners. `unseen` (as AreEntityChangesUnseen answers) stores them
  // without change notices.
  void PlaceRead(CFace* face, bool outer, const mirova::geometry::CVector3d& normal, bool unseen);
  // Reverses the ring when its turn differs from the one asked; answers the
  // convex flag (collinear corners not allowed).
  bool Orient(const mirova::geometry::CVector3d& normal, bool counterClockwise);

  // One of LoopPoint, in the projection onto the axes `axis` and `axis` + 1
  // (mod 3).
  int ClassifyPoint(const mirova::geometry::CPoint3d& point, double tolerance, int axis,
                    const mirova::geometry::CTransform* transform = nullptr) const;
  // The start positions in the plane's own frame (the canonical plane's
  // arbitrary axes about its point nearest the origin).
  void ProjectToPolygon(mirova::geometry::CPlane3d plane, mirova::geometry::CPolygon2d& out,
                        const mirova::geometry::CTransform* transform = nullptr);
  // Into room for GetEdgeUseCount points.
  void CopyVertexPositions(mirova::geometry::CPoint3d* out) const;

  bool ContainsEdge(const CEdge* edge) const;
  // The first edge of this ring that the other loop uses too.
  CEdge* FindEdgeSharedWith(const CLoop* other) const;
  // The first edge this ring walks twice.
  CEdge* FindEdgeUsedTwice() const;
  // The first use whose edge another loop of the same face also uses, with
  // that loop's use; false without a face.
  bool FindSiblingLoopUse(CEdgeUse*& use, CEdgeUse*& partner) const;
  // The uses on either side of the vertex: the first use and its previous
  // when the ring starts there, else the first use ending there and its next.
  bool FindUsesAtVertex(const CVertex* vertex, CEdgeUse*& before, CEdgeUse*& after) const;

  // Turns the ring round: every use swaps its links and its direction; the
  // first use stays.
  void Reverse();
  // Exchanges the rings of the two loops; each use names its new loop.
  void SwapRings(CLoop* other);
  // A new ring over the edges in order, each use running on from the last
  // one's end; the convex flag follows (collinear corners not allowed).
  void BuildFromEdges(CEdge* const* edges, int count, const mirova::geometry::CVector3d& normal);

  // --- edits (loop_edit.cpp); each records the change on this loop first --
  // New uses after `after` (a use of this ring), one per edge in array order
  // (Backward: last to first), each turned to run on from the one before.
  void AppendEdges(CEdgeUse* after, CEdge* const* edges, int count);
  void AppendEdgesBackward(CEdgeUse* after, CEdge* const* edges, int count);
  // New uses along the chain from startVertex, firstEdge to lastEdge, each
  // inner vertex of the chain having two edges; answers the last new use.
  CEdgeUse* AppendEdgeChain(CEdgeUse* after, CVertex* startVertex, CEdge* firstEdge, CEdge* lastEdge);
  // This loop comes to bound both loops' union, without the run of edges
  // they share around the edge; the other keeps its copy of that run for the
  // caller to remove. Two loops over the same cycle are left as they were.
  void MergeAlongEdge(CLoop* other, CEdge* sharedEdge);
  // Takes the other loop's ring in through a chain of edges walked there and
  // back; the other loop is left without uses.
  bool BridgeToLoop(CVertex* vertexHere, CEdge* bridgeFirst, CVertex* vertexThere, CEdge* bridgeLast, CLoop* other);
  // Splits at an edge the ring uses twice: a new loop of the same face (a
  // hole or a second outer piece) for the caller to add, or null.
  CLoop* SplitAtEdge(CEdge* edge);
  // Splits by a chain of new edges between two vertices of the ring: the new
  // loop (no face) takes one side; null when a side encloses nothing.
  CLoop* SplitByEdgeChain(CEdge* const* edges, int count);
  // Replaces the run from..to with the other run otherFrom..otherTo walked
  // backward, every use turned round.
  void ReplaceRun(CEdgeUse* from, CEdgeUse* to, CEdgeUse* otherFrom, CEdgeUse* otherTo);
  // Erases out-and-back pairs of uses around the use; answers the pairs.
  unsigned RemoveSpurs(CEdgeUse* use);
  // The coplanar face whose outer loop runs along every edge of this ring.
  CFace* FindFillingFace() const;
  // Zero-length and repeated edges: reported (mode 0) or removed; one of
  // ValidityResult.
  int Repair(int mode, ValidityContext* context);

  // A loop read whole for a record that then failed: its ring and what the
  // ring brought along go with it (the loop itself is left to the caller).
  void DiscardRingOfFailedRead();

 private:
  enum class ReadForm : uint8_t { kNone, kListed, kLinked };

  void ReadRing(mirova::mfc::CArchive& archive);
  // The oldest form: the uses arrived with their links; the ring must close
  // on this loop's uses with consistent links.
  void CheckLinkedRing(mirova::mfc::CArchive& archive) const;
  // UpdateConvexFlag's finding, stored without a change record.
  bool StoreConvexFlag(const mirova::geometry::CVector3d& normal, bool allowCollinear);

  // The small fields first: they fill the end of the entity part's last word.
  bool outer_ = true;
  bool convex_ = true;
  // How the ring was read, kept for a failing record further up.
  ReadForm readForm_ = ReadForm::kNone;
  CFace* face_ = nullptr;
  CEdgeUse* firstUse_ = nullptr;
};

// An object reference of class CLoop; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLoop*& loop);

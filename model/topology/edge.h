// A straight piece of the model's topology between two vertices and a drawing
// element of its component. The loops that run along it each hold one use of
// it; those uses form a ring that the edge enters through its first use. An
// edge may be one piece of a curve.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/small_blocks.h"
#include "model/core/drawing_element.h"
#include "model/topology/packed_pointer.h"

namespace mirova::geometry {
class CPlane3d;
class CUnitVector3d;
}  // namespace mirova::geometry
class CArcCurve;
class CComponent;
class CCurve;
class CEdge;
class CEdgeUse;
class CEnumEdgeUse;
class CEnumFace;
class CEnumLoop;
class CFace;
class CLoop;
class CRenderingOptions;
class CVertex;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// What answers line queries with a line of its own.
class ILineProvider {
 public:
  virtual ~ILineProvider() = default;
  virtual mirova::geometry::CLine3d GetLine() const = 0;
};

// An edge's two positions, taken when made (placed by a transform when one is
// given), with the edge they came from.
struct CEdgePointPair {
  mirova::geometry::CPoint3d start;
  mirova::geometry::CPoint3d end;
  CEdge* edge = nullptr;
  // The edge's positions as they are now, untransformed.
  void Reread();
};

// Not an ILineProvider: nothing asks an edge for its line through the
// interface, and its table pointer would cost every edge of a large model
// eight bytes.
class CEdge : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CEdge)

 public:
  // A large model holds millions: they come from the small-block pools.
  static void* operator new(size_t size) { return mirova::utils::AllocateSmallBlock(size); }
  static void operator delete(void* block, size_t size) { mirova::utils::FreeSmallBlock(block, size); }

  // The profile cache of the face-normal pair: recompute, a pair found,
  // fewer than two uses (always a profile), no usable pair (never one).
  static constexpr int32_t kProfileStateStale = 0;
  static constexpr int32_t kProfileStateNew = 1;
  static constexpr int32_t kProfileStateSingle = 2;
  static constexpr int32_t kProfileStateNone = 3;

  // No vertices, curve or uses.
  CEdge() = default;
  // Registers with the start and then the end vertex, those given.
  CEdge(CVertex* start, CVertex* end, bool splitCurves = false);
  // A holder of state for undo: the element part, the vertices, the first
  // use and the curve; no vertex is told.
  CEdge(const CEdge& source);
  // Lets go of the held normal pair.
  ~CEdge() override;

  // The element part, then start, end and curve as object references. A
  // loaded edge registers with its vertices; a record with a missing vertex,
  // or one that would overfill a vertex, is refused.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format). A record
  // without both vertices, or whose references are of the wrong kind, is
  // refused before the edge registers with its vertices.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  // Joins the ends and the curve a record named; the message of the failure
  // when a vertex has no room for another edge, leaving this edge unlinked.
  const char* LinkReadEnds(CVertex* start, CVertex* end, CCurve* curve, bool unseen);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Dissolves its curve, leaves its vertices (erasing those left bare),
  // erases its uses, then itself.
  void Erase() override;
  // A newly collected edge brings its vertices and curve.
  bool CollectForErase(CEntitySet* set) override;
  // Nothing moves (the vertices carry the geometry); the faces' boxes reset.
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  // Exchanges vertices, first use, curve and curve direction.
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  bool PassesGeomFilter(mirova::geometry::IGeomFilter* filter) override;
  // Edges are coloured by their own display rules.
  bool UsesHighlightColor() const override;

  // --- display and picking (edge_display.cpp) --------------------------------
  // Where the eye line passes nearest the edge's line; false when they run
  // parallel.
  using CDrawingElement::GetDepthRange;
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  // Flag 0x40 shows the edge whatever the edge settings; otherwise a shaded
  // view without edges or profiles hides it.
  bool IsVisible(IDesignView* view) override;
  // The picker's segment test, unless the edge is a soft non-profile edge
  // that the display settings hide.
  int Pick(IPickHelper* picker, int mode) override;
  // The point of the edge nearest the ray, when it lies on the ray.
  bool IntersectRay(const mirova::geometry::CRay3d& ray, IDesignView* view, mirova::geometry::CPoint3d& hit,
                    double& distance, bool skipHidden) override;
  // By "EdgeColorMode": 1 the tag's line-style colour, 2 the view's axis
  // colours, else the element's colour.
  mirova::utils::CColor GetDisplayColor(IDesignView* view) override;

  // Fills the cache of the face-normal pair; answers the new profile state.
  int32_t ComputeProfileNormals();
  // Whether the edge outlines its faces seen along `view` (a view direction
  // or an eye-to-edge vector), from the cache.
  bool IsProfile(const mirova::geometry::CVector3d& view);
  // The same where no view can change it (an edge of one face always
  // outlines it, one whose faces fold the other way never does), the cache
  // filled first; nothing where the view decides. A caller asks this
  // before it works out a view for the edge, which most edges of a dense
  // mesh then never need.
  std::optional<bool> IsProfileWhateverTheView();
  // IsProfile of the eye ray `ray` scaled to unit length, answered from the
  // ray as it stands, without its root and division, wherever those could
  // not change the answer: nothing where the ray meets a face so nearly
  // edge-on that the rounding of the scaled ray might decide, nor where the
  // view alone does not decide.
  std::optional<bool> IsProfileAlongRay(const mirova::geometry::CVector3d& ray);
  // How far `ray` may move, by a change in any direction, with IsProfile's
  // answer along every ray within that distance the answer along this one:
  // each face stays clear of edge-on, and of its side changing, by more than
  // the rounding of the moved ray can reach, `reach` being the size of the
  // points the ray is the difference of (0 for a view direction). 0 where
  // the view alone does not decide, or a face is nearly edge-on.
  double GetProfileSteadiness(const mirova::geometry::CVector3d& ray, double reach);
  // IsProfileAlongRay and GetProfileSteadiness of one ray at once, the
  // faces' normals read once for both: a draw that keeps its answers asks
  // both of every edge whose faces the view decides.
  std::optional<bool> IsProfileAlongRay(const mirova::geometry::CVector3d& ray, double reach, double& steadiness);
  // The same for the view's camera, the cache computed afresh.
  bool IsProfileInContext(IDesignView* view);
  // The pair is computed again when next asked.
  void ResetProfileState() { profileState_ &= static_cast<uint8_t>(~kProfileStateBits); }
  // Moves the drawn ends a (start) and b (end) outward by the view's
  // extension pixels where a parallel edge of another curve continues.
  void ExtendEndsAlongNeighbours(mirova::geometry::CPoint3d& a, mirova::geometry::CPoint3d& b, IDesignView* view);

  // From the start position towards the end; (0, 0, 0) along z without both.
  mirova::geometry::CLine3d GetLine() const;

  CVertex* GetStartVertex() const { return start_; }
  CVertex* GetEndVertex() const { return end_; }
  // The end when v is the start, otherwise the start.
  CVertex* GetOtherVertex(const CVertex* v) const { return v == start_ ? end_ : start_; }
  bool UsesVertex(const CVertex* v) const { return v != nullptr && (v == start_ || v == end_); }
  // This edge's vertex that the other edge also uses: the start first.
  CVertex* GetCommonVertex(const CEdge* other) const;
  // Leave the old vertex (erased when left bare) for the new one.
  void SetStartVertex(CVertex* v, bool splitCurves);
  void SetEndVertex(CVertex* v, bool splitCurves);
  // The start when it is oldV, else the end; false when neither is. True
  // when newV already was that vertex.
  bool ReplaceVertex(CVertex* oldV, CVertex* newV);
  // Clears the ends equal to v, silently (for an erased vertex).
  void DetachVertex(const CVertex* v);
  // Forgets the curve, silently, when it is the edge's (for a curve whose
  // read failed).
  void DetachCurve(const CCurve* curve);

  // Null for a plain edge.
  CCurve* GetCurve() const { return curve_.Get(); }
  // Joins the curve (null: none), which counts the edge and takes its
  // parent. The old curve is not released: callers release it.
  void SetCurve(CCurve* curve);
  // The curve when it is an arc curve with a circular arc.
  CArcCurve* GetArcCurve() const;
  bool IsFirstEdgeOfCurve() const;
  bool IsLastEdgeOfCurve() const;
  CEdge* GetCurveFirstEdge() const;
  CEdge* GetCurveLastEdge() const;
  // The curve's edges in order; 0 without a curve.
  int GetCurveEdges(std::vector<CEdge*>& out) const;
  // 1 along the curve, 2 against it, computed and kept on first asking; 0
  // without a curve or for a broken one.
  int32_t GetCurveDirection() const;
  int32_t GetCachedCurveDirection() const { return curveDirection_; }
  // The cache is computed again when next asked.
  void ResetCurveDirection() const { curveDirection_ = 0; }
  bool RunsAgainstCurve() const { return GetCurveDirection() == 2; }
  // Every edge of the curve reachable from this one lets go of it.
  void DissolveCurve();
  // Marks the curve as a polygon.
  void SetCurvePolygonFlag();
  // Both vertices set, no curve, and a vertex where only this edge ends.
  bool IsFreeEnd() const;
  // A point of the curve worth snapping to on this edge: 1 the curve's
  // midpoint, 2 to 5 the first to fourth quadrant point of a closed curve;
  // 0 none.
  int GetSnapPointOnCurve(mirova::geometry::CPoint3d& p) const;

  CEdgeUse* GetFirstUse() const { return firstUse_; }
  // Records the change.
  void SetFirstUse(CEdgeUse* use);
  // The plain store, for a ring whose changes nobody sees.
  void StoreFirstUse(CEdgeUse* use) { firstUse_ = use; }
  // The size of the ring of uses.
  int GetUseCount() const;
  // The caller deletes them.
  CEnumEdgeUse* NewEdgeUseEnumerator() const;
  CEnumFace* NewFaceEnumerator() const;
  CEnumLoop* NewLoopEnumerator() const;
  // The first use in ring order on the face (in the loop).
  CEdgeUse* FindUseOnFace(const CFace* face) const;
  CEdgeUse* FindUseInLoop(const CLoop* loop) const;
  bool HasFace(const CFace* face) const { return FindUseOnFace(face) != nullptr; }
  bool HasLoop(const CLoop* loop) const { return FindUseInLoop(loop) != nullptr; }
  CLoop* GetLoopOnFace(const CFace* face) const;
  bool IsFirstUseFace(const CFace* face) const;
  // The loop of the first use whose loop is a hole.
  CLoop* FindInnerLoop() const;
  // The first face of this edge that the other edge bounds too.
  CFace* GetCommonFace(const CEdge* other) const;
  // 1 for the first use, plus the other uses on faces in the plane (either
  // orientation); 0 without uses.
  int CountUsesInPlane(const mirova::geometry::CPlane3d& plane) const;
  // Records the change and erases the uses, the current first each time.
  void EraseUses();
  // Takes every hole the edge bounds out of its face and erases it.
  void RemoveInnerLoops();
  // Two faces meeting at the edge in one plane (the one whose hole the edge
  // bounds first), or one face whose loop runs along the edge both ways.
  bool GetCoplanarFacePair(CFace*& first, CFace*& second, bool checkOrientation) const;

  // 0 without both vertices.
  double GetLength() const;
  mirova::geometry::CPoint3d GetMidpoint() const;
  bool ContainsPoint(const mirova::geometry::CPoint3d& p) const;
  mirova::geometry::CBoundingBox3d GetSegmentBounds() const;
  // The way the edge leaves the point: from start to end, turned round when
  // the point is the end.
  mirova::geometry::CUnitVector3d GetDirectionFrom(const mirova::geometry::CPoint3d& at) const;
  // Moves the vertex that only this edge uses (the end first) so that the
  // edge gets the length; answers the end vertex, or null when neither end
  // is free or a vertex is missing.
  CVertex* SetLengthFromFixedEnd(double length);

  CEdgePointPair GetPointPairForSegment(const mirova::geometry::CTransform* transform) const;

  // Soft: without options the bit itself; with them, false while soft edges
  // are shown.
  bool GetFlagBit3(const CRenderingOptions* options = nullptr) const;
  // Smooth: without options the bit itself; with them, false while normals
  // are not averaged across soft edges.
  bool GetFlagBit4(const CRenderingOptions* options = nullptr) const;

  // One key of the edge's drawing group. Nothing sets it, so every edge
  // answers the 0 its constructors leave and none keeps a byte for it.
  uint8_t GetGroupByte() const { return 0; }
  // Scratch for the shadow volumes: the faces around the edge vote with the
  // direction they run along it. Written without notice or undo, like the
  // faces' visit mark.
  int16_t GetShadowVotes() const { return classByte_ != kVotesAside ? classByte_ : FindVotesAside(); }
  void SetShadowVotes(int16_t votes);
  int32_t GetProfileState() const { return profileState_ & kProfileStateBits; }
  // (0, 0, 1) until a pair is found.
  mirova::geometry::CVector3d GetFirstNormal() const;
  mirova::geometry::CVector3d GetSecondNormal() const;
  // Pairs held out of the edges, by every edge of the process, for the
  // memory figures.
  static size_t GetHeldNormalPairCount();

  // The other edge's tag or material, when it has one and this edge has
  // none of its own or is the shorter.
  void AdoptTagFrom(const CEdge* other);
  void AdoptMaterialFrom(const CEdge* other);

  // --- edits (edge_edit.cpp); every change is recorded ---------------------
  // The component holds the edge and its faces; null adds nothing to and
  // erases nothing from a component (the entities still go).
  //
  // Absorbs another edge over the same two vertices (either way round): its
  // referrers, visibility, curve and uses come here, and the faces that now
  // run along this edge twice are split or have their loops joined.
  void MergeDuplicate(CEdge* other, CComponent* component);
  // Erases the edge and heals the faces around it: coplanar faces merge,
  // holes along it go, the faces left are erased, except those on hidden
  // tags, which keep the edge (false, the edge taking the first such tag).
  // The curve is shortened or dissolved and the vertices left redundant go,
  // or join their two collinear edges when asked. Answers the final erase.
  bool EraseWithHealing(CComponent* component, bool checkOrientation, bool mergeCollinear);
  bool EraseFromComponent(CComponent* component) override;
  // Splits at a vertex on the segment (within the model tolerance): this
  // edge ends there, and the new second piece (in no component) is answered;
  // null and nothing changed otherwise.
  CEdge* SplitAtPoint(CVertex* v);
  // Splits at any vertex; the second piece joins this edge's component, and
  // edges already joining v to either end are absorbed.
  CEdge* InsertVertex(CVertex* v);
  // Takes in the other edge across their shared vertex v (found when null),
  // which must have just these two edges; the caller has checked that they
  // are collinear. Edges of two arc curves of one circle join their curves.
  bool MergeCollinear(CEdge* other, CVertex* v, CComponent* component, bool mergeCollinearAtEnds);
  // Divides a straight edge into count equal pieces, or rebuilds the arc
  // curve whose last edge it is as count arcs; the new edges are appended.
  static void Divide(CEdge* edge, int count, std::vector<CEdge*>& out);

 private:
  // Leaves the old vertex for v at one end (start or end field).
  void ReplaceEnd(PackedPointer<CVertex>& field, CVertex* v, bool splitCurves);
  void StoreNormalPair(const mirova::geometry::CVector3d& first, const mirova::geometry::CVector3d& second);
  // The pair is the normals of the edge's two uses, the first use's first
  // unless swapped.
  void TakeNormalPairFromUses(bool swapped);

  int16_t FindVotesAside() const;

  // Votes beyond a byte are held beside the edge: its byte then holds this.
  static constexpr int8_t kVotesAside = -128;
  // The profile state takes the low bits of its byte; the bits above say
  // where the face-normal pair of the profile cache comes from: none (both
  // normals (0, 0, 1)), the two uses' faces (most edges of a large model:
  // their pair is read from the faces), the same swapped, or a pair held
  // beside the edge (an edge of three faces or more).
  static constexpr uint8_t kProfileStateBits = 0x3;
  static constexpr uint8_t kPairShift = 2;
  enum PairSource : uint8_t { kNoPair, kPairOfTheUses, kPairOfTheUsesSwapped, kPairHeldAside };
  PairSource GetPairSource() const { return static_cast<PairSource>(profileState_ >> kPairShift); }
  // The first of the two uses whose faces give the pair; null where the
  // pair is held aside or there is none.
  const CEdgeUse* UseOfThePair() const {
    const PairSource source = GetPairSource();
    return source == kPairOfTheUses || source == kPairOfTheUsesSwapped ? firstUse_.Get() : nullptr;
  }
  // The source bits alone; the pair held aside, if any, is the caller's.
  void SetPairSource(PairSource source) {
    profileState_ = static_cast<uint8_t>((profileState_ & kProfileStateBits) | (source << kPairShift));
  }
  int32_t SetProfileState(int32_t state) {
    profileState_ = static_cast<uint8_t>((profileState_ & ~kProfileStateBits) | state);
    return state;
  }

  // Six bytes each, and the two small fields between them and the curve
  // (the shadow votes take the element part's spare byte): an edge takes 56
  // bytes.
  PackedPointer<CVertex> start_;
  PackedPointer<CVertex> end_;
  PackedPointer<CEdgeUse> firstUse_;
  uint8_t profileState_ = kProfileStateNew;
  // A cache: computed on demand.
  mutable int8_t curveDirection_ = 0;
  // By handle: a model's curves are few beside its edges.
  ObjectHandle<CCurve> curve_;
};

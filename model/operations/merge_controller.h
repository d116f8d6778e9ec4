// Fits freshly made, moved or exploded geometry into the component that holds
// it: edges crossing the new ones get a shared vertex, coincident vertices
// become one, edges are split where vertices lie on them; then collapsed and
// doubled edges go, curves split where edges branch off, overlapping coplanar
// faces fold together, the faces the new edges close are found, and instances
// of the new geometry are glued to the faces they sit on. One controller
// serves one merge; it lives on its caller's stack.
#pragma once

#include <set>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/core/erasure_listener.h"
#include "model/core/ordered_set.h"

namespace mirova::prefs {
class IPreferences;
}  // namespace mirova::prefs
class CComponent;
class CComponentInstance;
class CCurve;
class CDrawingElement;
class CEdge;
class CEdgeUse;
class CEntity;
class CEntitySet;
class CFace;
class CLoop;
class COctree;
class CVellomarModel;
class CVertex;

// Posted when faces the merge found are hidden or on a hidden tag. The data
// points at two bytes: [0] is 1 when some such face is hidden, [1] when some
// lies on a hidden tag.
inline constexpr const char* kWarnHiddenMergedNotification = "Warn Hidden Merged";

// The face class a merge of two coplanar faces leaves in the survivor's
// display flags (DisplayFlag::kSolidOperation, bits 7 to 9): the two faced
// the same way, or opposite ways. The solid operations read it.
namespace MergedFaceClass {
inline constexpr int kSameFacing = 3;
inline constexpr int kOppositeFacing = 6;
}  // namespace MergedFaceClass

// One step of splitting curves where other edges branch off: splits the
// curve at v between its two edges there, unless every other edge at v is
// soft or only leads on to another curve. The two pieces go onto the work
// list; true when it split.
bool SplitCurveAtJunction(CCurve* curve, CVertex* v, std::vector<CCurve*>& work);

// Watches a long merge; nothing in the kernel attaches one yet.
class IMergeProgress {
 public:
  virtual ~IMergeProgress() = default;
  virtual bool IsCancelled() = 0;
  // Back to the start of the range.
  virtual void Reset() {}
  // The share of the whole range that each later Step stands for.
  virtual void SetStepSize(double size) = 0;
  virtual void Step() = 0;
};

// The "IntersectEdges" switch of the section "Preferences" that the explode
// callers pass on to Merge; on until start-up reads it.
bool GetIntersectEdgesPreference();
void SetIntersectEdgesPreference(bool on);
// Reads the switch from the preferences (absent: on).
void ReadIntersectEdgesPreference(const mirova::prefs::IPreferences& preferences);

// Erasures reach the controller while undo is recorded and, through
// "EntityDeleted", while it is not: either way what is erased leaves the
// input set and the controller's own sets before anything can touch it.
class CMergeController : public CErasureListener {
 public:
  // The optional view hint for the face finder.
  struct ViewHint {
    bool useEye = false;
    mirova::geometry::CPoint3d eye;
    mirova::geometry::CVector3d direction;
  };

  // Neither the component nor the input set is owned; the input set gains
  // what the merge makes and loses what it erases.
  CMergeController(CComponent* component, CEntitySet* inputSet);
  ~CMergeController() override;
  CMergeController(const CMergeController&) = delete;
  CMergeController& operator=(const CMergeController&) = delete;

  // The whole merge around the input set. True when faces were found, a
  // vertex merged (or split an edge) or an instance was glued. A cancelling
  // progress observer makes it throw the int -1, with every walk it opened
  // closed again.
  bool Merge(bool glueInstances, bool faceFinderFlag, bool intersectEdges, CComponentInstance* extraExcluded);
  // Vertices snapped onto the edges they lie on, then the edge and curve
  // clean-up; no faces, crossings or gluing. True when a vertex merged.
  bool MergeWithinSet();

  void SetProgress(IMergeProgress* progress, double scale);
  // The observer's step size for count steps covering percent of this
  // merge's share.
  void ReportProgress(double percent, int count);
  // Throws the int -1 when the observer cancels, else steps it.
  void StepProgress();
  // Lists whose entries of erased loops and faces are set to null while lent.
  void SetLoopWatchLists(std::vector<CLoop*>* loops, std::vector<CFace*>* faces);
  // Marks the element removed among the candidates.
  void RemoveCandidate(CDrawingElement* element);

  void OnEntityErased(CEntity* entity) override;
  // The model erases everything: the input set and the merged vertices empty.
  void OnContentsCleared(CVellomarModel* model);
  void OnModelReset(CVellomarModel* model) override { OnContentsCleared(model); }

  // --- the first passes: crossings, coincident vertices, vertices on edges --
  // A free vertex, added to the input set, wherever an input edge crosses
  // another edge inside both; true when one was made.
  bool IntersectEdges();
  // Fuses the candidates' edge ends and the input's vertices that coincide,
  // then splits every candidate edge at the indexed vertices on its
  // interior (moving them onto the edge first with snapToEdges).
  bool MergeVertices(bool snapToEdges);
  // The input set's vertices and edge ends through an octree that already
  // holds the candidates' vertices.
  bool MergeSetVertices(COctree& octree);

  // --- the clean-up after the merge and the face passes --------------------
  // edgesToCheck becomes every edge at a merged vertex.
  void CollectEdgesOfMergedVertices();
  // Erases the edges that collapsed and folds each edge into the first other
  // edge joining its two vertices; loops left with fewer than three uses go.
  void MergeEdges();
  // Loops (null entries skipped) with fewer than three uses: an outer loop
  // takes its face with it, a hole only itself.
  void RemoveDegenerateLoops(std::vector<CLoop*>& loops);
  // Splits the curves at the candidates' ends where other edges branch off.
  void SplitCurvesAtJunctions();
  // The faces at the merged vertices fit their planes to their outer loops.
  void RefitFacePlanes();
  // Folds together the faces around the edge that lie in one plane on the
  // same side of it; true when a pair merged.
  bool MergeFacesAtEdge(CEdge* edge);
  // The faces of the two uses: a face covered by the other is erased (its
  // slot nulled), a face inside the other is cut out of it. The survivor,
  // or the inner face, gets the face class. False when left as they were.
  bool MergeFacePair(CEdgeUse*& first, CEdgeUse*& second);
  // Whether the run of one loop from first to last (both uses of it) lies
  // inside the face: the end of every use but the last, or the midpoint of a
  // run of one.
  static bool RunLiesInsideFace(CEdgeUse* first, CEdgeUse* last, CFace* face);
  // MergeFacesAtEdge over edgesToCheck; answers the edges where faces merged.
  int MergeFacesAtCheckedEdges();
  // The holes outside their face or inside another hole go, in the input
  // faces, the coplanar faces next to them and the faces of input edges.
  void CleanInnerLoops();
  // Faces made from the new and changed edges join the component, and the
  // input faces are nested with the candidates. True when a face was made
  // or an input face became a hole of another.
  bool FindFaces(bool faceFinderFlag);

  // --- gluing ----------------------------------------------------------------
  // What the instance is glued to: the first path at its glue point, outside
  // the excluded set, whose face lies in the instance's XY plane (either
  // way round): the path's outermost instance, else the face. Null when
  // none.
  static CEntity* FindGlueFace(CComponentInstance* instance, CComponent* component, CEntitySet* excluded,
                               bool atCentre);
  // The centre (or the minimum corner) of the definition's bounds with z = 0,
  // placed by the instance.
  static mirova::geometry::CPoint3d GetInstanceGluePoint(CComponentInstance* instance, bool atCentre);

  // --- state -----------------------------------------------------------------
  void SetAddFoundFaces(bool on) { addFoundFaces_ = on; }
  bool GetAddFoundFaces() const { return addFoundFaces_; }
  void SetFindFaces(bool on) { findFaces_ = on; }
  bool GetFindFaces() const { return findFaces_; }
  void SetViewHint(const ViewHint& hint) {
    viewHint_ = hint;
    viewHintSet_ = true;
  }
  const ViewHint& GetViewHint() const { return viewHint_; }
  bool IsViewHintSet() const { return viewHintSet_; }
  CComponent* GetComponent() const { return component_; }
  CEntitySet* GetInputSet() const { return inputSet_; }
  const mirova::geometry::CBoundingBox3d& GetInputBounds() const { return inputBounds_; }
  const mirova::geometry::CBoundingBox3d& GetCandidateBounds() const { return candidateBounds_; }
  OrderedSet<CDrawingElement*>& GetCandidates() { return candidates_; }
  const std::set<CVertex*>& GetMergedVertices() const { return mergedVertices_; }
  const std::set<CEdge*>& GetEdgesToCheck() const { return edgesToCheck_; }
  std::vector<CEdge*>& GetFinderQueue() { return finderQueue_; }

 private:
  // Steps 1 to 4 shared by both entries: the input bounds (with the edges at
  // the input faces' vertices when expandFaces) and the candidates.
  void CollectInputBounds(bool expandFaces);
  void CollectCandidates();
  // Merges v into the octree's vertex at its position, when that is another.
  bool MergeIntoIndexed(COctree& octree, CVertex* v);
  // Splits the edge at the indexed vertices on its interior.
  bool SplitAtIndexedVertices(COctree& octree, CEdge* edge, bool snapToEdges);
  // Crossing vertices that nothing used are erased once the merge no longer
  // needs them, whether undo is recorded or not.
  void EraseUnusedCrossingVertices();
  bool Glue(const std::vector<CComponentInstance*>& instances, CComponentInstance* extraExcluded);

  bool addFoundFaces_ = false;
  bool findFaces_ = true;
  ViewHint viewHint_;
  bool viewHintSet_ = false;
  CComponent* component_;
  CEntitySet* inputSet_;
  mirova::geometry::CBoundingBox3d inputBounds_;
  OrderedSet<CDrawingElement*> candidates_;
  mirova::geometry::CBoundingBox3d candidateBounds_;
  std::set<CVertex*> mergedVertices_;
  std::set<CEdge*> edgesToCheck_;
  std::vector<CEdge*> finderQueue_;
  std::vector<CLoop*>* loopWatch_ = nullptr;
  std::vector<CFace*>* faceWatch_ = nullptr;
  IMergeProgress* progress_ = nullptr;
  double progressScale_ = 0;
  // The vertices IntersectEdges made; erased ones leave.
  std::vector<CVertex*> crossingVertices_;
};

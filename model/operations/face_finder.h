// Turns edges just drawn or merged into faces: splits the faces a new chain
// of edges crosses, walks the loops of coplanar edges through the new edge
// (always the sharpest left turn) and makes, finds or splits a face for each
// closed one. New faces are nested with the coplanar faces around them and
// turned to face the right way; the caller reads them from the found list.
// There is no form that builds one face from a given list of edges, walks
// one plane on its own or empties the found list: nothing needs them yet.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/core/db_listener.h"

namespace mirova::geometry {
class CPlane3d;
}
class CComponent;
class CEdge;
class CEdgeUse;
class CEntity;
class CFace;
class CLoop;
class CVertex;
class IEntityIterator;

// One walked edge of the finder's current path.
struct FaceFinderPathNode {
  CEdge* edge = nullptr;
  // The walk runs along the edge from its end vertex to its start vertex.
  bool reversed = false;
  // The first coplanar face use on the walk's side, and on the other side.
  CEdgeUse* sameSideUse = nullptr;
  CEdgeUse* otherSideUse = nullptr;
  FaceFinderPathNode* next = nullptr;

  CVertex* GetWalkStart() const;
  CVertex* GetWalkEnd() const;
};

class CFaceFinder : public CDBListener {
 public:
  // Candidates for nesting are the component's entities, read afresh each
  // time.
  explicit CFaceFinder(CComponent* component);
  // Candidates for nesting are what the caller's iterator yields; the finder
  // does not own it.
  explicit CFaceFinder(IEntityIterator* candidates);
  ~CFaceFinder() override;
  CFaceFinder(const CFaceFinder&) = delete;
  CFaceFinder& operator=(const CFaceFinder&) = delete;

  // Forgets the seed edge when it goes.
  void OnEntityErased(CEntity* entity) override;

  // Splits the faces the edge's chain crosses, then walks the loops through
  // the edge; with insideOnly a new face that does not become a hole of an
  // existing face is erased again. True when a face was split or joined or
  // the found list is not empty (it accumulates over calls). False for a
  // null edge, an edge with a vertex of fewer than two edges or one of zero
  // length.
  bool FindFaces(CEdge* edge, bool insideOnly);

  // The faces made or split off so far, in the order found. They are in no
  // component yet: the caller adds them to its own.
  int GetFaceCount() const { return static_cast<int>(foundFaces.size()); }
  // 0 <= index < GetFaceCount(). Reading a face hands it, and those found
  // before it, to the caller. Faces nobody was handed when an exception (a
  // cancelled merge) leaves the finder's scope go to the finder's component,
  // or are erased when it has none.
  CFace* GetFace(int index) const {
    handedOver = std::max(handedOver, index + 1);
    return foundFaces[static_cast<size_t>(index)];
  }

  // Nests the face with the coplanar candidate faces: those inside it become
  // its holes, and it becomes a hole of those containing it (unless it lies
  // in one of their holes). Answers the number of faces it became a hole of.
  int ResolveContainment(CFace* face, IEntityIterator* candidates);
  // Over a fresh walk of the component's entities.
  int ResolveContainmentInComponent(CFace* face, CComponent* component);
  // Over the finder's own candidate source; 0 without one.
  int ResolveContainmentDefault(CFace* face);
  // Keeps only the immediate neighbours in the nesting: faces inside faces
  // of the inside list, containing faces around other containing faces and
  // containing faces in whose holes the face lies drop out.
  void FilterNestedFaces(CFace* face, std::vector<CFace*>& inside, std::vector<CFace*>& containing);
  // Turns a new face by its neighbours, by the viewing reference or by the
  // ground-plane rule; false when no rule applied.
  bool OrientNewFace(CFace* face);

  // Set by the caller after construction.
  // ResolveContainment also examines the faces found so far.
  bool alsoExamineFoundFaces = false;
  // The viewing reference: an eye point, else a view direction; only read
  // when hasView is set.
  bool useEyePoint = false;
  mirova::geometry::CPoint3d eyePoint;
  mirova::geometry::CVector3d viewDirection;
  bool hasView = false;

 private:
  using Plane = mirova::geometry::CPlane3d;

  bool SplitFacesAlongChain(CEdge* edge);
  // Cuts the loop at a vertex it passes twice round two regions of the
  // face; answers the new face of the region cut off, or null.
  CFace* SplitRingAtPinch(CFace* face, CLoop* loop);
  int FindNewFaces();
  int CollectCandidatePlanes(CEdge* edge, CVertex* v, std::vector<Plane>& planes);
  CFace* WalkLoop(const Plane& plane, CEdge* edge, CVertex* from, bool& closed);
  CFace* CloseWalk(const Plane& plane, CVertex* prev, CVertex* r, bool& closed);
  CFace* SplitAlongPath();
  bool AppendPathEdge(CEdge* edge, bool reversed);
  int ClassifyCoplanarUses(FaceFinderPathNode* node, const Plane& plane);
  CEdge* ChooseNextEdge(CEdge* incoming, CVertex* r, const Plane& plane, int& tieIndex);
  CFace* MakeFaceFromPath(const Plane& plane);
  // Nests the face unless told not to (a piece cut off a face along a path
  // is nested already).
  CFace* AddFoundFace(CFace* face, bool checkInside, bool nest = true);
  // True when the edge was not visited before.
  bool MarkVisited(CEdge* edge) { return visitedEdges.insert(edge).second; }
  bool IsOnPath(const CEdge* edge) const;
  void ResetWalk();
  void FreePath();
  // Frees the nodes after `keep` (all of them when null), with their counts.
  void CutPathBack(FaceFinderPathNode* keep);
  void ReversePath();
  // The next face of the candidates, then (when asked) of the found list.
  CFace* NextCandidate(IEntityIterator* it);

  CEdge* seedEdge = nullptr;
  mirova::geometry::CPoint3d seedStart;
  mirova::geometry::CPoint3d seedEnd;
  CVertex* targetVertex = nullptr;
  std::vector<CFace*> foundFaces;
  // The found faces before this index are the caller's.
  mutable int handedOver = 0;
  // Exceptions in flight when the finder was made: more when it goes means
  // its scope was left by one.
  int exceptionsAtStart = 0;
  uint32_t foundIndex = 0;
  double totalTurn = 0.0;
  bool branched = false;
  int32_t sameSideCount = 0;
  int32_t otherSideCount = 0;
  FaceFinderPathNode* pathHead = nullptr;
  FaceFinderPathNode* pathTail = nullptr;
  int32_t pathLength = 0;
  bool closingUTurn = false;
  bool insideOnly = false;
  CComponent* component = nullptr;
  IEntityIterator* candidates = nullptr;
  std::set<CEdge*> visitedEdges;
  // The edges of the path, for a quick test before a branch is taken.
  std::unordered_set<CEdge*> pathEdges;
};

/*
 * Does its work in the constructors: the loop's uses are walked outside, the partners of each
 * inside, and a partner whose face has no record yet gets one, which compares the two planes as it
 * is made and feeds the flag for the whole loop.
 */
#include "model/operations/loop_neighbours.h"

#include <algorithm>

#include "common/geometry/tolerance.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"

NeighbourPair::NeighbourPair(CEdgeUse* use_, CEdgeUse* partner_) : use(use_), partner(partner_), coplanar(false) {
  const CFace* face = use != nullptr ? use->GetFace() : nullptr;
  const CFace* other = partner != nullptr ? partner->GetFace() : nullptr;
  coplanar = face != nullptr && other != nullptr &&
             face->GetPlane().IsEqual(other->GetPlane(), false, mirova::geometry::kTolerance);
}

LoopNeighbours::LoopNeighbours(CLoop* loop_) : loop(loop_) {
  if (loop == nullptr) return;
  std::unique_ptr<CEnumEdgeUse> uses(loop->NewEdgeUseEnumerator());
  CEdgeUse* use = nullptr;
  while (uses->Next(use)) {
    if (use == nullptr) continue;
    std::unique_ptr<CEnumEdgeUse> partners(use->NewPartnerEnumerator());
    CEdgeUse* partner = nullptr;
    while (partners->Next(partner)) {
      const CFace* face = partner->GetFace();
      // Faces are compared, not uses, so a neighbour that shares three edges with the loop is
      // recorded at the first. Partners without a face count as one neighbour.
      const bool known = std::any_of(pairs.begin(), pairs.end(), [face](const std::unique_ptr<NeighbourPair>& pair) {
        return pair->partner->GetFace() == face;
      });
      if (known) continue;
      pairs.push_back(std::make_unique<NeighbourPair>(use, partner));
      hasCoplanarNeighbour = hasCoplanarNeighbour || pairs.back()->coplanar;
    }
  }
}

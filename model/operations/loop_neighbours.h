// The faces that border one loop, one record per neighbouring face, met
// through the first pair of uses that joins the loop to it. The face finder
// reads it to decide whether a face it has just made should be turned over.
#pragma once

#include <memory>
#include <vector>

class CEdgeUse;
class CLoop;

class NeighbourPair {
 public:
  // Whether the two uses' faces share a plane (either way round) is worked
  // out here; a use without a face is never coplanar.
  NeighbourPair(CEdgeUse* use, CEdgeUse* partner);

  // A use of the examined loop.
  CEdgeUse* use;
  // Another use around the same edge, on the neighbouring face.
  CEdgeUse* partner;
  bool coplanar;
};

class LoopNeighbours {
 public:
  // Walks the loop's ring and, at each use, the other uses around its edge.
  explicit LoopNeighbours(CLoop* loop);
  LoopNeighbours(const LoopNeighbours&) = delete;
  LoopNeighbours& operator=(const LoopNeighbours&) = delete;

  CLoop* loop;
  // In the order the faces were met.
  std::vector<std::unique_ptr<NeighbourPair>> pairs;
  bool hasCoplanarNeighbour = false;
};

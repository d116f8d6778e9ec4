// The geometry finder's object and the point-contact collector it runs over
// the edges it examines. The find operations come with the finder itself.
#pragma once

#include <vector>

namespace mirova::geometry {
class CPoint3d;
}
class CEdge;
class CVertex;

class CGeometryFinder {
 public:
  CGeometryFinder() = default;
  virtual ~CGeometryFinder();
};

// Appends to `vertices` the ends of the edge that the point touches (within
// the model tolerance), each only through the first edge of its vertex's
// list, so that a sweep over every edge lists each touched vertex once; and
// appends the edge to `edges`, at most once, when the point touches it at an
// end or along it. Either list may be null.
void CollectPointContacts(const mirova::geometry::CPoint3d& point, CEdge* edge, std::vector<CVertex*>* vertices,
                          std::vector<CEdge*>* edges);

// Faces from loose coplanar edges: edges that cross are cut where they cross,
// edges are split at the vertices lying on them, and the network that is left
// is walked into faces; the faces that come out turned along the plane's
// normal are the outlines of the network and serve as holes of the faces
// around them. The component's steps (CComponent::SplitEdgesAtVertices,
// MergeDuplicateEdges, RemoveZeroLengthEdges) are declared with the
// component. Entities are visited in list order; sets of edges are ordered
// by address.
#pragma once

#include <set>
#include <vector>

#include "model/core/ordered_set.h"

namespace mirova::geometry {
class CPlane3d;
template <class V, class E>
class Octree;
}  // namespace mirova::geometry
class CComponent;
class CDrawingElement;
class CEdge;
class CFace;
class CVertex;

// Makes a free vertex, handed to the octree, wherever two edges of the
// component cross inside both; each pair of edges with overlapping boxes is
// tried once. The vertex joins no edge: splitting the edges at it is the next
// step's work. A new vertex the octree answers with another is deleted.
void IntersectLooseEdges(CComponent* component, mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree);

// Adds every edge of the list that cannot lie on a closed loop: pass after
// pass, an edge with an end where no other unmarked edge meets it.
void CollectDanglingEdges(OrderedSet<CDrawingElement*>& entities, std::set<CEdge*>& dangling);
// The vertex's listed edges that are not in the set.
int CountUnmarkedEdges(const CVertex* vertex, const std::set<CEdge*>& marked);

// Walks faces from every edge of the list that is not dangling and bounds no
// face yet, growing each network across edges of one use until both sides of
// its edges have faces. Faces whose normal points along the plane's normal go
// to `discarded`, the others to `kept`; none joins a component. Always true.
bool FindFacesFromLooseEdges(OrderedSet<CDrawingElement*>& entities, const mirova::geometry::CPlane3d& plane,
                             std::vector<CFace*>& kept, std::vector<CFace*>& discarded,
                             const std::set<CEdge*>& dangling);
// One walk around a face from the edge (from its end when reversed), taking
// at every vertex the sharpest turn to the right about the plane's normal,
// over edges that are not dangling and end on the plane. Null when the walk
// finds no way on or would take an edge a third time; otherwise a new face,
// in no component, on the plane fitted through the corners.
CFace* WalkFace(CEdge* edge, bool reversed, const mirova::geometry::CPlane3d& plane,
                const std::set<CEdge*>& dangling);
// Every discarded face lying strictly inside a kept one becomes a hole of it,
// replacing the holes it surrounds. Always true.
bool NestFaces(std::vector<CFace*>& kept, std::vector<CFace*>& discarded);

// The queries that find model geometry at a point or in a plane, directly or
// inside nested component instances, and the point-contact collector they run
// over the edges they examine.
#pragma once

#include <vector>

namespace mirova::geometry {
class CPlane3d;
class CPoint3d;
}  // namespace mirova::geometry
class CComponent;
class CEdge;
class CEntity;
class CFace;
class CInstancePath;
class CVertex;
class IEntityIterator;

// Holds nothing and is never needed as an object: every query is static.
// Points are tested within the model tolerance.
class CGeometryFinder {
 public:
  CGeometryFinder() = default;
  virtual ~CGeometryFinder();

  // Whether the entity is, or (for an instance, group or image) holds at any
  // depth, an edge or face through the point, given in the coordinates of
  // the entity's component. On success the path has gained the instances
  // down to it and the edge or face as its leaf; otherwise it is as it was.
  // Inside an instance only the first matching entity is followed.
  static bool FindPathTo(const mirova::geometry::CPoint3d& point, CEntity* entity, CInstancePath& path);
  // A path for each iterated entity that leads to geometry at the point, in
  // the iterator's order. The iterator stays the caller's. Answers false,
  // the iterator's last answer.
  static bool FindPathsAt(const mirova::geometry::CPoint3d& point, IEntityIterator* iterator,
                          std::vector<CInstancePath>& paths);
  // On the face's plane and inside the face or on its boundary.
  static bool FaceContainsPoint(const mirova::geometry::CPoint3d& point, CFace* face);
  // On the segment between the edge's vertices; false without both.
  static bool EdgeContainsPoint(const mirova::geometry::CPoint3d& point, const CEdge* edge);
  // CollectPointContacts.
  static void CollectAtPoint(const mirova::geometry::CPoint3d& point, CEdge* edge, std::vector<CVertex*>* vertices,
                             std::vector<CEdge*>* edges);
  // The vertices, edges and faces at the point among the iterated entities:
  // a face's edges are examined through the face that holds their first use,
  // loose edges directly; nothing inside instances. Null outputs are skipped
  // with their work.
  static void FindAt(const mirova::geometry::CPoint3d& point, IEntityIterator* iterator,
                     std::vector<CVertex*>* vertices, std::vector<CEdge*>* edges, std::vector<CFace*>* faces);
  // The component's faces in the plane (either orientation), and the
  // vertices (each once, through its first edge) and edges on it. Nothing
  // for a null component; null outputs are skipped.
  static void FindInPlane(CComponent* component, const mirova::geometry::CPlane3d& plane,
                          std::vector<CVertex*>* vertices, std::vector<CEdge*>* edges, std::vector<CFace*>* faces);
};

// Appends to `vertices` the ends of the edge that the point touches (within
// the model tolerance), each only through the first edge of its vertex's
// list, so that a sweep over every edge lists each touched vertex once; and
// appends the edge to `edges`, at most once, when the point touches it at an
// end or along it. Either list may be null.
void CollectPointContacts(const mirova::geometry::CPoint3d& point, CEdge* edge, std::vector<CVertex*>* vertices,
                          std::vector<CEdge*>* edges);

// The path's instances in order, without its leaf.
CInstancePath CopyInstances(const CInstancePath& path);
// Appends to `path` the entries of `from`, its first one on, while they are
// instances (groups and images count); stops at the first that is not.
void AppendLeadingInstances(CInstancePath& path, const CInstancePath& from);

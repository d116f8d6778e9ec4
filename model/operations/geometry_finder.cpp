/*
 * Finds the vertices, edges and faces that a point or plane touches. The path queries go down
 * through nested instances, carrying the point into each definition's coordinates and growing one
 * shared path as they go. The collecting queries stay on one level and append to the caller's
 * lists without clearing them. Both kinds end in the same tests: plane and outline for a face,
 * segment distance for an edge. The component's own entry points make an iterator, lend it to the
 * finder and free it on return.
 */
#include "model/operations/geometry_finder.h"

#include <memory>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/operations/face_projection2d.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::kTolerance;

namespace {

bool GeometryFinderIsInstanceType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// A definition already entered on the way down: a damaged model that places
// a definition inside itself would otherwise never end the descent.
bool IsOnPath(const CInstancePath& path, const CComponentDefinition* definition) {
  // Definitions are compared, not instances, because two different instances of one definition
  // nested in each other would loop just as well.
  for (int index = 0; index < path.GetInstanceCount(); ++index)
    if (const CComponentInstance* outer = path.GetInstance(index); outer != nullptr && outer->GetDefinition() == definition)
      return true;
  return false;
}

}  // namespace

CGeometryFinder::~CGeometryFinder() = default;

bool CGeometryFinder::FindPathTo(const CPoint3d& point, CEntity* entity, CInstancePath& path) {
  if (entity == nullptr) return false;
  const int type = entity->GetType();
  if (type == EntityType::kEdge || type == EntityType::kFace) {
    const bool found = type == EntityType::kEdge ? EdgeContainsPoint(point, static_cast<CEdge*>(entity))
                                                 : FaceContainsPoint(point, static_cast<CFace*>(entity));
    // The leaf goes on after the instances above it, which the outer calls have already pushed.
    if (found) path.Push(entity);
    return found;
  }
  if (!GeometryFinderIsInstanceType(type)) return false;
  auto* instance = static_cast<CComponentInstance*>(entity);
  CComponentDefinition* definition = instance->GetDefinition();
  const CTransform& placement = instance->GetTransform();
  // These refusals come before anything is pushed, so the path is unchanged when they return. A
  // placement that cannot be inverted, such as one scaled to zero along an axis, has no single
  // local point to look for.
  if (definition == nullptr || IsOnPath(path, definition) || !placement.IsInvertible()) return false;
  // Members are stored in the definition's coordinates, so the point is brought to them: with an
  // instance moved by (10, 0, 0), the point (12, 0, 0) is looked for at (2, 0, 0). The tolerance
  // is applied after this step, in local units, so an instance scaled up by 10 accepts ten times
  // the distance outside.
  const CPoint3d local = placement.Inverse().TransformPoint(point);
  // Pushed before the descent, since IsOnPath must see this definition when its members are
  // examined.
  path.PushInstance(instance);
  std::unique_ptr<IEntityIterator> inside(definition->NewIterator());
  CEntity* member = nullptr;
  while (inside->Next(member))
    if (FindPathTo(local, member, path)) return true;
  // Members that failed have taken their own pushes back, so one pop restores the path. On success
  // nothing is popped, and the route stays in place.
  path.PopInstance();
  return false;
}

bool CGeometryFinder::FindPathsAt(const CPoint3d& point, IEntityIterator* iterator, std::vector<CInstancePath>& paths) {
  if (iterator == nullptr) return false;
  CEntity* entity = nullptr;
  bool more = false;
  // The loop ends when the iterator has no more, whatever was found; a caller learns of matches
  // from the list, not from the returned value.
  while ((more = iterator->Next(entity))) {
    // A new path for each entity, so that one route does not begin with the instances of another.
    CInstancePath path;
    if (FindPathTo(point, entity, path)) paths.push_back(path);
  }
  return more;
}

bool CComponent::FindPathsAtPoint(CComponent* component, const CPoint3d& point, std::vector<CInstancePath>& paths) {
  if (component == nullptr) return false;
  std::unique_ptr<IEntityIterator> iterator(component->NewIterator());
  return CGeometryFinder::FindPathsAt(point, iterator.get(), paths);
}

bool CGeometryFinder::FaceContainsPoint(const CPoint3d& point, CFace* face) {
  // The plane test comes first because the flat classification cannot tell how far the point is
  // from the plane.
  if (face == nullptr || !point.IsOnPlane(face->GetPlane())) return false;
  const int code = FaceProjection2d(face).ClassifyPoint(point);
  return code == FacePoint::kInside || code == FacePoint::kOnEdge || code == FacePoint::kOnVertex;
}

bool CGeometryFinder::EdgeContainsPoint(const CPoint3d& point, const CEdge* edge) {
  if (edge == nullptr) return false;
  const CVertex* start = edge->GetStartVertex();
  const CVertex* end = edge->GetEndVertex();
  if (start == nullptr || end == nullptr) return false;
  return CPoint3d::IsOnSegment(start->GetPosition(), end->GetPosition(), point, kTolerance);
}

void CGeometryFinder::CollectAtPoint(const CPoint3d& point, CEdge* edge, std::vector<CVertex*>* vertices,
                                     std::vector<CEdge*>* edges) {
  CollectPointContacts(point, edge, vertices, edges);
}

void CGeometryFinder::FindAt(const CPoint3d& point, IEntityIterator* iterator, std::vector<CVertex*>* vertices,
                             std::vector<CEdge*>* edges, std::vector<CFace*>* faces) {
  if (iterator == nullptr) return;
  // Vertices are reached through their edges, so asking for vertices alone still needs the edge
  // work.
  const bool wantsEdges = vertices != nullptr || edges != nullptr;
  CEntity* entity = nullptr;
  while (iterator->Next(entity)) {
    // A null entity gets -1 in place of a type, which keeps GetType from being called on it.
    const int type = entity != nullptr ? entity->GetType() : -1;
    if (type == EntityType::kFace) {
      auto* face = static_cast<CFace*>(entity);
      // A point outside the bounds can touch neither the face nor its edges, so the loops are
      // skipped too.
      if (!face->GetCachedBounds().Contains(point)) continue;
      if (wantsEdges) {
        // Through the edge's first use only: an edge shared by two faces, or
        // met twice in one face, is examined once.
        for (int index = 0; index < face->GetLoopCount(); ++index) {
          if (const CLoop* loop = face->GetLoopAt(index)) {
            loop->ForEachEdgeUse([&](CEdgeUse* use) {
              CEdge* edge = use->GetEdge();
              if (edge != nullptr && edge->GetFirstUse() == use) CollectPointContacts(point, edge, vertices, edges);
              return true;
            });
          }
        }
      }
      if (faces != nullptr && FaceContainsPoint(point, face)) faces->push_back(face);
    } else if (type == EntityType::kEdge && wantsEdges) {
      auto* edge = static_cast<CEdge*>(entity);
      // An edge with a use is left to the face that holds its first use; taking it here as well
      // would list it twice. If that face is not among the iterated entities, the edge is not
      // reported.
      if (edge->GetFirstUse() == nullptr) CollectPointContacts(point, edge, vertices, edges);
    }
  }
}

void CComponent::FindAtPoint(CComponent* component, const CPoint3d& point, std::vector<CVertex*>* vertices,
                             std::vector<CEdge*>* edges, std::vector<CFace*>* faces) {
  if (component == nullptr) return;
  std::unique_ptr<IEntityIterator> iterator(component->NewIterator());
  CGeometryFinder::FindAt(point, iterator.get(), vertices, edges, faces);
}

void CGeometryFinder::FindInPlane(CComponent* component, const CPlane3d& plane, std::vector<CVertex*>* vertices,
                                  std::vector<CEdge*>* edges, std::vector<CFace*>* faces) {
  if (component == nullptr) return;
  const bool wantsEdges = vertices != nullptr || edges != nullptr;
  std::unique_ptr<IEntityIterator> iterator(component->NewIterator());
  CEntity* entity = nullptr;
  while (iterator->Next(entity)) {
    const int type = entity != nullptr ? entity->GetType() : -1;
    if (type == EntityType::kFace) {
      auto* face = static_cast<CFace*>(entity);
      if (faces != nullptr && face->GetPlane().IsEqual(plane, false, kTolerance)) faces->push_back(face);
    } else if (type == EntityType::kEdge && wantsEdges) {
      auto* edge = static_cast<CEdge*>(entity);
      // Both ends on the plane put the whole straight edge in it; one end alone yields at most
      // that vertex. A missing end keeps the count below 2.
      int onPlane = 0;
      for (CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
        if (vertex == nullptr || !vertex->GetPosition().IsOnPlane(plane)) continue;
        ++onPlane;
        // Where three edges meet, the vertex comes up three times, but it is added only for the
        // one that is first in its list.
        if (vertices != nullptr && vertex->IsFirstEdge(edge)) vertices->push_back(vertex);
      }
      if (onPlane == 2 && edges != nullptr) edges->push_back(edge);
    }
  }
}

void CollectPointContacts(const CPoint3d& point, CEdge* edge, std::vector<CVertex*>* vertices,
                          std::vector<CEdge*>* edges) {
  if (edge == nullptr) return;
  CVertex* start = edge->GetStartVertex();
  if (start == nullptr) return;
  // Keeps an edge shorter than the tolerance, whose two ends both touch the point, from being
  // listed twice.
  bool touched = false;
  if (point.IsWithin(start->GetPosition(), kTolerance)) {
    if (vertices != nullptr && start->IsFirstEdge(edge)) vertices->push_back(start);
    if (edges != nullptr) edges->push_back(edge);
    touched = true;
  }
  CVertex* end = edge->GetEndVertex();
  // What the start vertex gave has already been added and stays.
  if (end == nullptr) return;
  if (point.IsWithin(end->GetPosition(), kTolerance)) {
    if (vertices != nullptr && end->IsFirstEdge(edge)) vertices->push_back(end);
    if (edges != nullptr && !touched) edges->push_back(edge);
    touched = true;
  }
  // Reached for points between the ends: on an edge from (0, 0, 0) to (10, 0, 0), the point (5, 0,
  // 0) adds the edge and no vertex, while (10, 0, 0) was settled by the end test above.
  if (edges != nullptr && !touched && CPoint3d::IsOnSegment(start->GetPosition(), end->GetPosition(), point, kTolerance))
    edges->push_back(edge);
}

CInstancePath CopyInstances(const CInstancePath& path) {
  CInstancePath copy;
  for (CDrawingElement* instance : path.GetInstances()) copy.PushInstance(instance);
  return copy;
}

void AppendLeadingInstances(CInstancePath& path, const CInstancePath& from) {
  for (int index = 0; index < from.GetLength(); ++index) {
    CEntity* entry = from.GetEntryAt(index);
    // Entries appended before the stop are kept: from instance, group, face, the first two are
    // added. The drawing element test also makes the cast below valid.
    if (entry == nullptr || !entry->IsDrawingElement() || !GeometryFinderIsInstanceType(entry->GetType())) return;
    path.PushInstance(static_cast<CDrawingElement*>(entry));
  }
}

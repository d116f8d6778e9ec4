#include "model/operations/geometry_finder.h"

#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::kTolerance;

CGeometryFinder::~CGeometryFinder() = default;

void CollectPointContacts(const CPoint3d& point, CEdge* edge, std::vector<CVertex*>* vertices,
                          std::vector<CEdge*>* edges) {
  if (edge == nullptr) return;
  CVertex* start = edge->GetStartVertex();
  if (start == nullptr) return;
  bool touched = false;
  if (point.IsWithin(start->GetPosition(), kTolerance)) {
    if (vertices != nullptr && start->IsFirstEdge(edge)) vertices->push_back(start);
    if (edges != nullptr) edges->push_back(edge);
    touched = true;
  }
  CVertex* end = edge->GetEndVertex();
  if (end == nullptr) return;
  if (point.IsWithin(end->GetPosition(), kTolerance)) {
    if (vertices != nullptr && end->IsFirstEdge(edge)) vertices->push_back(end);
    if (edges != nullptr && !touched) edges->push_back(edge);
    touched = true;
  }
  if (edges != nullptr && !touched && CPoint3d::IsOnSegment(start->GetPosition(), end->GetPosition(), point, kTolerance))
    edges->push_back(edge);
}

/*
 * Keeps an ordered list of points and answers the drawing element's calls from it. Consecutive
 * points are read as segments for depth and point picks, while bounds, transforms and validity
 * treat them singly, and clipping takes the list as a closed polygon. Nothing derived is cached,
 * so each query walks the current list. Exploding leaves the list alone and builds vertices and
 * edges in the parent component, then merges them with the geometry already there.
 */
#include "model/components/polyline3d.h"

#include <cmath>
#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component.h"
#include "model/core/design_view.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/operations/merge_controller.h"
#include "model/styles/section_clipper.h"
#include "model/topology/edge.h"
#include "model/topology/triangle_lists.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::mfc::CArchiveException;

MIROVA_IMPLEMENT_SERIAL(CPolyline3d, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)

CEntity* CPolyline3d::Clone() { return new CPolyline3d(*this); }

void CPolyline3d::Swap(CEntity* other) {
  // The cast is unchecked, so the caller must pass another CPolyline3d.
  auto* polyline = static_cast<CPolyline3d*>(other);
  CDrawingElement::Swap(other);
  if (polyline != this) points_.swap(polyline->points_);
}

int CPolyline3d::GetType() const { return EntityType::kPolyline3d; }

void CPolyline3d::AddPoint(const CPoint3d& point) {
  // The notice goes out before the list is touched, here and in the other editing methods; keep
  // that order when adding one.
  NotifyChanged(true);
  points_.push_back(point);
}

void CPolyline3d::SetLastPoint(const CPoint3d& point) {
  NotifyChanged(true);
  if (points_.empty())
    points_.push_back(point);
  else
    points_.back() = point;
}

void CPolyline3d::ClearPoints() {
  NotifyChanged(true);
  points_.clear();
}

void CPolyline3d::Transform(const CTransform& transform) {
  NotifyChanged(true);
  for (CPoint3d& point : points_) transform.TransformPointInPlace(point);
}

void CPolyline3d::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  for (const CPoint3d& point : points_) box.Add(transform.TransformPoint(point));
}

void CPolyline3d::ExtendBounds(CBoundingBox3d& box) {
  for (const CPoint3d& point : points_) box.Add(point);
}

bool CPolyline3d::ClipToPlane(const CPlane3d& plane) {
  // The input is a temporary copy because points_ is also the output; clipping straight from it
  // would overwrite points still to be read.
  return mirova::geometry::ClipPolygonToPlane(std::vector<CPoint3d>(points_), plane, points_);
}

// Takes the closest point of each segment to the eye line and keeps the one with the smallest
// offset; both outputs get its distance from the eye. With the eye at the origin looking along z,
// the chain (6,0,4), (3,0,4), (9,0,8) gives (3,0,4): squared offset 9, depth 5.
bool CPolyline3d::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  nearest = farthest = 0.0;
  if (points_.size() < 2) return false;
  double bestOffset = std::numeric_limits<double>::infinity();
  double depth = 0.0;
  for (std::size_t i = 1; i < points_.size(); ++i) {
    CPoint3d point;
    mirova::geometry::ClosestPointOnSegment(points_[i - 1], points_[i], eyeLine, eyeLine.direction, point);
    const double offset = point.DistanceSquaredToLine(eyeLine);
    // Written as a negation so that a NaN offset is skipped too; on a tie the earlier segment
    // stays.
    if (!(offset < bestOffset)) continue;
    bestOffset = offset;
    depth = point.Distance(eyeLine.origin);
  }
  // Still infinite when no segment gave a usable offset, so there is no depth to report.
  if (!std::isfinite(bestOffset)) return false;
  nearest = farthest = depth;
  return true;
}

int CPolyline3d::Pick(IPickHelper* picker, int /*mode*/) {
  if (points_.size() <= 1 || picker == nullptr || !picker->AcceptsElement(this)) return 0;
  // The picker's own kind decides the test; the mode argument is ignored.
  const int mode = picker->GetPickKind();
  if (mode == 1) {
    for (std::size_t i = 1; i < points_.size(); ++i)
      if ((picker->TestSegment(points_[i - 1], points_[i]) & 1) != 0) return 1;
    return 0;
  }
  if (mode != 2 && mode != 4) return 0;
  // Clipping works on a copy, so a pick never alters the stored chain.
  std::vector<CPoint3d> kept(points_);
  if (const CSectionClipper* clipper = picker->GetSectionClipper();
      clipper != nullptr && clipper->GetEntryCount() > 0 && !clipper->ClipPolygon(kept))
    return 2;
  int result = 0;
  for (const CPoint3d& point : kept) {
    result = picker->TestPoint(point);
    if (mode == 2 && (result & 2) != 0) break;
  }
  return result;
}

void CPolyline3d::Explode(IDesignView* /*view*/, CEntitySet* created) {
  CEntity* parent = GetParent();
  if (parent == nullptr || !EntityType::IsComponent(parent->GetType())) return;
  auto* component = static_cast<CComponent*>(parent);
  // A lone point makes no edge, and a vertex without an edge has no owner in
  // the component: it would only leak.
  if (points_.size() < 2) return;
  // Collects every new vertex and edge, since the merger needs the whole set and the caller
  // receives it afterwards. Four points put four vertices and three edges in it.
  CEntitySet made;
  CVertex* previous = nullptr;
  for (const CPoint3d& point : points_) {
    auto* vertex = new CVertex;
    vertex->SetPosition(point);
    made.Insert(vertex);
    if (previous != nullptr) {
      auto* edge = new CEdge(previous, vertex, true);
      edge->CopyDisplayFlags(this);
      component->AddEntity(edge);
      made.Insert(edge);
    }
    previous = vertex;
  }
  // Joined to what is there already: shared ends, crossings and edges split
  // where the new ends lie on them.
  CMergeController merger(component, &made);
  merger.Merge(false, false, GetIntersectEdgesPreference(), nullptr);
  if (created != nullptr) created->InsertAll(made);
}

void CPolyline3d::Serialize(mirova::mfc::CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    archive << static_cast<int32_t>(points_.size());
    for (const CPoint3d& point : points_) archive << point;
    return;
  }
  // Points are read into a local list and swapped in at the end, so a failed read leaves points_
  // as it was.
  std::vector<CPoint3d> points;
  try {
    int32_t count = 0;
    archive >> count;
    // Must precede the cast below, which would turn -1 into a huge unsigned count.
    if (count < 0) archive.ThrowException(CArchiveException::genericException);
    // Each point is taken as three doubles, 24 bytes, so a count of 1000 asks for 24000.
    archive.CheckAvailable(static_cast<uint64_t>(count), 3 * sizeof(double));
    points.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      CPoint3d point;
      archive >> point;
      points.push_back(point);
    }
  } catch (...) {
    DiscardElementOfFailedRead();
    throw;
  }
  points_.swap(points);
}

int CPolyline3d::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCPolyline3d, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
      return ValidityNumbering::Report(this, result, context);
    // Walks from the last point to the first and stops at the first bad one: if points 1 and 3 of
    // five are invalid, only 3 is logged.
    for (std::size_t i = points_.size(); i-- > 0;) {
      if (points_[i].IsValid()) continue;
      ValidityLog::AppendMessage("Point %d for %s is not valid\n", static_cast<int>(i), GetDisplayName());
      result = ValidityResult::kUnusable;
      break;
    }
  } catch (...) {
    // The exception ends here and becomes a fatal result, so callers get a code to act on.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

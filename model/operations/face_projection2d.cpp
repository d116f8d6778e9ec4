/*
 * Flattens the loops of a planar face into one array of 2D points and classifies points, loops and
 * other faces against it. ComputeFrame has to run before ComputePoints, since Project reads the
 * origin and axes it sets; Recompute keeps that order. The points lie loop after loop in GetLoopAt
 * order, and a run is found by adding up the use counts of the loops before it. Those counts are
 * read from the face at each call while the points stay as last computed, so call Recompute after
 * the face changes.
 */
#include "model/operations/face_projection2d.h"

#include <algorithm>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/xyz_math.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;

namespace {

// The length of a loop's run in the point array; a null loop takes up no points.
int UseCount(const CLoop* loop) { return loop != nullptr ? static_cast<int>(loop->GetEdgeUseCount()) : 0; }

// The start positions of the loop's ring, each placed by the transform when
// one is given; a use without a start vertex keeps the previous position so
// that the run still has one point per use.
std::vector<CPoint3d> LoopPositions(const CLoop* loop, const CTransform* transform) {
  std::vector<CPoint3d> positions;
  const int count = UseCount(loop);
  if (count <= 0) return positions;
  positions.reserve(static_cast<size_t>(count));
  std::unique_ptr<CEnumVertex> vertices(loop->NewVertexEnumerator());
  CVertex* vertex = nullptr;
  CPoint3d last;
  // Stops at the use count even if the ring yields more vertices. If it yields fewer, say 3 for 5
  // uses, the last position is repeated twice below.
  while (static_cast<int>(positions.size()) < count && vertices->Next(vertex)) {
    if (vertex != nullptr) last = transform != nullptr ? transform->TransformPoint(vertex->GetPosition()) : vertex->GetPosition();
    positions.push_back(last);
  }
  while (static_cast<int>(positions.size()) < count) positions.push_back(last);
  return positions;
}

}  // namespace

FaceProjection2d::FaceProjection2d(CFace* face) : face_(face) {
  if (face_ != nullptr) Recompute();
}

void FaceProjection2d::ComputeFrame() {
  // Without a face the previous frame stays as it was; ComputePoints is what empties the
  // projection.
  if (face_ == nullptr) return;
  CPlane3d plane = face_->GetPlane();
  // Changes the local copy, not the face. Without it a reversed twin would take its axes from the
  // opposite normal and the 2D points of the two would not compare.
  plane.Canonicalize();
  origin_ = plane.GetPointOnPlane();
  CUnitVector3d::GetArbitraryAxes(plane.GetNormal(), xAxis_, yAxis_);
}

void FaceProjection2d::ComputePoints() {
  count_ = 0;
  bounds2d_ = CBoundingBox2d();
  if (face_ == nullptr) return;
  const int32_t needed = face_->GetEdgeCount();
  // The array grows but never shrinks: with room for 8, a face of 6 edges reuses it and one of 12
  // gets a new array of 12. Old points need no copying, as all are written afresh.
  if (capacity_ < needed) {
    points_.reset();
    points_ = std::make_unique<CPoint2d[]>(static_cast<size_t>(needed));
    capacity_ = needed;
  }
  // Loop by loop rather than through the face's vertex walk, so that every
  // loop fills exactly the run its use count promises even when a ring is
  // damaged or empty: the classifications step through the runs by counts.
  for (int index = 0; index < face_->GetLoopCount(); ++index) {
    for (const CPoint3d& position : LoopPositions(face_->GetLoopAt(index), nullptr)) {
      // The capacity comes from the edge count but the runs from the loops' use counts, so this
      // guards the array should the two disagree.
      if (count_ >= capacity_) break;
      points_[count_] = Project(position);
      bounds2d_.Add(points_[count_]);
      ++count_;
    }
  }
}

void FaceProjection2d::Recompute() {
  ComputeFrame();
  ComputePoints();
}

void FaceProjection2d::SetFace(CFace* face) {
  face_ = face;
  Recompute();
}

CPoint2d FaceProjection2d::Project(const CPoint3d& point) const {
  using mirova::geometry::detail::Dot;
  // The part of the offset along the normal is lost, so a point off the plane is classified by its
  // foot on the plane.
  const CPoint3d offset(point.x - origin_.x, point.y - origin_.y, point.z - origin_.z);
  return {Dot(offset, xAxis_), Dot(offset, yAxis_)};
}

const CPoint2d* FaceProjection2d::GetLoopPoints(const CLoop* loop) const {
  if (face_ == nullptr || loop == nullptr) return nullptr;
  int32_t offset = 0;
  for (int index = 0; index < face_->GetLoopCount(); ++index) {
    const CLoop* at = face_->GetLoopAt(index);
    // With loops of 4, 3 and 5 uses the third run starts at 7. An offset equal to the count gives
    // a pointer one past the last point, so a caller must limit the length before reading.
    if (at == loop) return offset <= count_ ? points_.get() + offset : nullptr;
    offset += UseCount(at);
  }
  return nullptr;
}

int32_t FaceProjection2d::OuterCount() const {
  if (face_ == nullptr) return 0;
  // Relies on the outer loop being the first run; the minimum keeps a loop that has grown since
  // the last computation from reading past the points.
  return std::min(UseCount(face_->GetOuterLoop()), count_);
}

int FaceProjection2d::Classify2d(const CPoint2d& point, bool outerOnly) const {
  if (face_ == nullptr) return FacePoint::kNothing;
  if (!bounds2d_.Contains(point)) return FacePoint::kOutside;
  const int loops = face_->GetLoopCount();
  if (loops == 0) return FacePoint::kNothing;
  int32_t offset = 0;
  for (int index = 0; index < loops; ++index) {
    // A projection older than the face's last change covers only the runs
    // it was computed for.
    const int32_t k = std::clamp<int32_t>(UseCount(face_->GetLoopAt(index)), 0, count_ - offset);
    const int code = point.ClassifyInPolygon(points_.get() + offset, k);
    offset += k;
    if (index == 0) {
      // Outside or on the boundary of the outer loop is final, whatever the holes say.
      if (code != FacePoint::kInside) return code;
      if (outerOnly) return FacePoint::kInside;
    } else if (code == FacePoint::kInside) {
      return FacePoint::kOutside;
    } else if (code != FacePoint::kOutside) {
      // On the edge or a vertex of a hole is on the face's boundary, so the code is passed on
      // unchanged.
      return code;
    }
  }
  return FacePoint::kInside;
}

int FaceProjection2d::ClassifyPoint(const CPoint3d& point) const { return Classify2d(Project(point), false); }

int FaceProjection2d::ClassifyPointOuter(const CPoint3d& point) const {
  if (face_ == nullptr) return FacePoint::kNothing;
  const CPoint2d projected = Project(point);
  if (!bounds2d_.Contains(projected)) return FacePoint::kOutside;
  // Tests the first run alone, so a point within a hole answers kInside here.
  return projected.ClassifyInPolygon(points_.get(), OuterCount());
}

int FaceProjection2d::ClassifyOtherLoop(const FaceProjection2d& other, const CLoop* loop, bool outerOnly) const {
  if (face_ == nullptr || other.face_ == nullptr || loop == nullptr) return LoopPlacement::kUndecided;
  const CPoint2d* run = other.GetLoopPoints(loop);
  if (run == nullptr) return LoopPlacement::kUndecided;
  // The pointer difference is the run's start index: a run starting at 7 of 10 points has at most
  // 3 to read, even if the loop now has 5 uses.
  const int32_t k = std::min<int32_t>(UseCount(loop), other.count_ - static_cast<int32_t>(run - other.points_.get()));
  if (k <= 0) return LoopPlacement::kUndecided;

  CBoundingBox2d box;
  int state = LoopPlacement::kUndecided;
  for (int32_t i = 0; i < k; ++i) {
    box.Add(run[i]);
    const int code = Classify2d(run[i], outerOnly);
    if (code != FacePoint::kInside && code != FacePoint::kOutside) continue;
    // kEncloses is provisional here: a loop beside the face also has its points outside. The
    // second pass tells the two apart.
    const int placement = code == FacePoint::kInside ? LoopPlacement::kInside : LoopPlacement::kEncloses;
    if (state == LoopPlacement::kUndecided) {
      state = placement;
    } else if (state != placement) {
      return LoopPlacement::kNeither;
    }
  }
  if (state == LoopPlacement::kUndecided) return state;

  for (int32_t i = 0; i < count_; ++i) {
    // The box spares the polygon test for points that cannot be in the loop. Face points on the
    // loop's own outline contradict neither state. The points of this face's holes are checked
    // too, also with outerOnly.
    const int b = box.Contains(points_[i]) ? points_[i].ClassifyInPolygon(run, k) : FacePoint::kOutside;
    if (state == LoopPlacement::kInside && b == FacePoint::kInside) return LoopPlacement::kNeither;
    if (state == LoopPlacement::kEncloses && b == FacePoint::kOutside) return LoopPlacement::kNeither;
  }
  return state;
}

// Stricter than ClassifyOtherLoop: a vertex on the outer boundary gives kNeither instead of being
// passed over. The loop is tested against the outer loop alone, then the points of every run
// against the loop.
int FaceProjection2d::ClassifyLoop(const CLoop* loop, const CTransform* transform) const {
  if (face_ == nullptr || loop == nullptr) return LoopPlacement::kUndecided;
  const std::vector<CPoint3d> positions = LoopPositions(loop, transform);
  if (positions.empty()) return LoopPlacement::kUndecided;

  std::vector<CPoint2d> polygon;
  polygon.reserve(positions.size());
  const int32_t outer = OuterCount();
  int state = FacePoint::kNothing;
  for (const CPoint3d& position : positions) {
    const CPoint2d p = Project(position);
    polygon.push_back(p);
    const int code = bounds2d_.Contains(p) ? p.ClassifyInPolygon(points_.get(), outer) : FacePoint::kOutside;
    if (state == FacePoint::kNothing) {
      if (code != FacePoint::kInside && code != FacePoint::kOutside) return LoopPlacement::kNeither;
      state = code;
    } else if (code != state) {
      return LoopPlacement::kNeither;
    }
  }

  const int n = static_cast<int>(polygon.size());
  for (int32_t i = 0; i < count_; ++i) {
    const int v = points_[i].ClassifyInPolygon(polygon.data(), n);
    // Touching counts against the loop: one that coincides with a hole has its vertices inside the
    // outer loop, but the hole's points lie on its vertices, so the answer is kNeither.
    if (state == FacePoint::kInside && v != FacePoint::kOutside) return LoopPlacement::kNeither;
    if (state == FacePoint::kOutside && v != FacePoint::kInside) return LoopPlacement::kNeither;
  }
  return state == FacePoint::kInside ? LoopPlacement::kInside : LoopPlacement::kEncloses;
}

int FaceProjection2d::ClassifyOverlap(const FaceProjection2d& other, bool outerOnly) const {
  if (face_ == nullptr) return FaceOverlap::kNoFace;
  if (!bounds2d_.Intersects(other.bounds2d_)) return FaceOverlap::kDisjoint;
  const int32_t nOther = outerOnly ? other.OuterCount() : other.count_;
  const int32_t nThis = outerOnly ? OuterCount() : count_;

  int b = FacePoint::kNothing;
  for (int32_t i = 0; i < nOther; ++i) {
    const int c = Classify2d(other.points_[i], outerOnly);
    if (c == FacePoint::kOnEdge || c == FacePoint::kOnVertex) return FaceOverlap::kTouching;
    // The points are taken in order and the first finding wins: a change of side before a boundary
    // point answers kPartly, a boundary point met earlier kTouching.
    if (i > 0 && c != b) return FaceOverlap::kPartly;
    b = c;
  }
  int e = FacePoint::kNothing;
  for (int32_t i = 0; i < nThis; ++i) {
    const int d = other.Classify2d(points_[i], outerOnly);
    if (d == FacePoint::kOnEdge || d == FacePoint::kOnVertex) return FaceOverlap::kTouching;
    // b holds the common code of the other face's points by now. Points of each face inside the
    // other cannot be nesting, so that is partial overlap as well.
    if ((d == FacePoint::kInside && b == FacePoint::kInside) || (i > 0 && d != e)) return FaceOverlap::kPartly;
    e = d;
  }
  if (b == FacePoint::kOutside && e == FacePoint::kOutside) return FaceOverlap::kDisjoint;
  if (b == FacePoint::kOutside && e == FacePoint::kInside) return FaceOverlap::kInsideOther;
  if (b == FacePoint::kInside && e == FacePoint::kOutside) return FaceOverlap::kOtherInside;
  return FaceOverlap::kPartly;
}

int FaceProjection2d::ClassifyOverlapWithFace(CFace* face) const {
  // Flattens the other face anew at each call; for repeated tests against one face, keep its
  // projection and call ClassifyOverlap.
  const FaceProjection2d other(face);
  return ClassifyOverlap(other, false);
}

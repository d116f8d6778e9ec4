/*
 * Answers whether boxes, segments and points pass a geometric condition built from signed plane
 * distances. A box test comes first as the cheap one: false drops all its contents, true with the
 * inside flag accepts them all, and true without it leaves the decision to the segment and point
 * tests. The two kinds of plane condition use opposite signs: the half-space keeps the positive
 * side of its plane, while a volume keeps the negative side of its planes. Combined filters ask
 * their children in order and stop at the first refusal. Transform changes a filter in place, so a
 * caller that needs the old one clones it first.
 */
#include "model/styles/geom_filter.h"

#include <cmath>
#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"

namespace mirova::geometry {

namespace {

// The codes of ClassifyBox tested here; a result of 3 means that the box has parts on both sides
// of the plane.
constexpr int kWhollyAbove = 1;
constexpr int kWhollyBelow = 2;

// This is a true distance only for a normal of unit length, which the comparisons with kTolerance
// rely on. For the plane z = 2 (c = 1, d = -2) a point at z = 5 gives 3.
double SignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

}  // namespace

// ---- one plane ----

bool CGeomFilterPlane::TestBox(const CBoundingBox3d& box, bool& inside) const {
  // A plane has no interior, so the contents of a box always need their own tests.
  inside = false;
  return TouchesBox(box);
}

bool CGeomFilterPlane::TouchesBox(const CBoundingBox3d& box) const { return plane_.ClassifyBox(box) == 3; }

// Passes when an end lies on the plane within the tolerance or the ends lie on opposite sides:
// distances 2 and -1 pass, 2 and 1 do not.
bool CGeomFilterPlane::TestSegment(const CPoint3d& start, const CPoint3d& end) const {
  const double ds = SignedDistance(plane_, start);
  if (std::fabs(ds) < kTolerance) return true;
  const double de = SignedDistance(plane_, end);
  if (std::fabs(de) < kTolerance) return true;
  return (ds >= 0.0) != (de >= 0.0);
}

bool CGeomFilterPlane::TestPoint(const CPoint3d& point) const {
  return std::fabs(SignedDistance(plane_, point)) < kTolerance;
}

IGeomFilter* CGeomFilterPlane::Clone() const { return new CGeomFilterPlane(plane_); }

void CGeomFilterPlane::Transform(const CTransform& transform) { plane_ = transform.TransformPlane(plane_); }

// The plane is not a volume plane, so it is not reported here; a combined filter then goes on to
// its next child.
const CPlane3d* CGeomFilterPlane::GetPlane(int /*index*/) const { return nullptr; }

// ---- above one plane ----

bool CGeomFilterAbovePlane::TestBox(const CBoundingBox3d& box, bool& inside) const {
  inside = false;
  const int side = plane_.ClassifyBox(box);
  if (side == kWhollyBelow) return false;
  // A box that straddles the plane gets here too and passes with inside false.
  inside = side == kWhollyAbove;
  return true;
}

bool CGeomFilterAbovePlane::TouchesBox(const CBoundingBox3d& box) const {
  return plane_.ClassifyBox(box) != kWhollyBelow;
}

bool CGeomFilterAbovePlane::TestSegment(const CPoint3d& start, const CPoint3d& end) const {
  // Distance changes linearly along a segment, so its largest value is at an end and testing both
  // ends is enough.
  return SignedDistance(plane_, start) > -kTolerance || SignedDistance(plane_, end) > -kTolerance;
}

bool CGeomFilterAbovePlane::TestPoint(const CPoint3d& point) const {
  return SignedDistance(plane_, point) > -kTolerance;
}

// Without this override the inherited Clone would return a filter that passes only what touches
// the plane.
IGeomFilter* CGeomFilterAbovePlane::Clone() const { return new CGeomFilterAbovePlane(plane_); }

// ---- volumes ----

CGeomFilterVolume::CGeomFilterVolume() = default;

CGeomFilterVolume::CGeomFilterVolume(const CPlane3d (&planes)[kPlaneCount]) {
  for (int i = 0; i < kPlaneCount; ++i) planes_[i] = planes[i];
}

bool CGeomFilterVolume::HasFarPlane() const {
  return !std::isinf(planes_[kFarPlane].d);
}

bool CGeomFilterVolume::ClassifyBoxAgainstPlanes(const CBoundingBox3d& box, bool& inside) const {
  inside = false;
  bool allBelow = true;
  for (int i = 0, n = PresentPlaneCount(); i < n; ++i) {
    const int side = planes_[i].ClassifyBox(box);
    // Normals point outward, so above a single plane means outside the volume. The test is
    // cautious: a box outside near a slanted edge can straddle planes without being wholly above
    // one, and still passes.
    if (side == kWhollyAbove) return false;
    allBelow = allBelow && side == kWhollyBelow;
  }
  inside = allBelow;
  return true;
}

bool CGeomFilterVolume::TouchesBox(const CBoundingBox3d& box) const {
  bool inside = false;
  return ClassifyBoxAgainstPlanes(box, inside);
}

bool CGeomFilterVolume::TestPoint(const CPoint3d& point) const {
  for (int i = 0, n = PresentPlaneCount(); i < n; ++i) {
    // Written as a negation so that a NaN distance fails.
    if (!(SignedDistance(planes_[i], point) <= 0.0)) return false;
  }
  return true;
}

void CGeomFilterVolume::Transform(const CTransform& transform) {
  // An absent far plane is left alone, so its offset stays infinite and HasFarPlane answers as
  // before.
  for (int i = 0, n = PresentPlaneCount(); i < n; ++i) planes_[i] = transform.TransformPlane(planes_[i]);
}

const CPlane3d* CGeomFilterVolume::GetPlane(int index) const {
  // Index 5 yields the far plane even when it is absent, so callers check HasFarPlane. The pointer
  // is valid as long as the filter lives.
  return index >= 0 && index < kPlaneCount ? &planes_[index] : nullptr;
}

bool CGeomFilterInsideVolume::TestBox(const CBoundingBox3d& box, bool& inside) const {
  return ClassifyBoxAgainstPlanes(box, inside);
}

bool CGeomFilterInsideVolume::TestSegment(const CPoint3d& start, const CPoint3d& end) const {
  // The volume is convex, so two ends inside mean that the whole segment is inside.
  return TestPoint(start) && TestPoint(end);
}

IGeomFilter* CGeomFilterInsideVolume::Clone() const { return new CGeomFilterInsideVolume(*this); }

bool CGeomFilterCrossingVolume::TestBox(const CBoundingBox3d& box, bool& inside) const {
  return ClassifyBoxAgainstPlanes(box, inside);
}

bool CGeomFilterCrossingVolume::TestSegment(const CPoint3d& start, const CPoint3d& end) const {
  // Working copies, which each plane cuts down further. With x limited to 0 to 10, a segment from
  // -5 to 15 is cut to 0 to 10 and passes, although both ends are outside.
  CPoint3d p = start;
  CPoint3d q = end;
  for (int i = 0, n = PresentPlaneCount(); i < n; ++i) {
    if (planes_[i].ClipSegment(p, q) == 1) return false;
  }
  return true;
}

IGeomFilter* CGeomFilterCrossingVolume::Clone() const { return new CGeomFilterCrossingVolume(*this); }

// ---- intersection ----

CGeomFilterCombined::CGeomFilterCombined(IGeomFilter* first, IGeomFilter* second) {
  Add(first);
  Add(second);
}

void CGeomFilterCombined::Add(IGeomFilter* filter) {
  // Dropping null here lets the loops below use the children unchecked.
  if (filter != nullptr) children_.emplace_back(filter);
}

bool CGeomFilterCombined::TestBox(const CBoundingBox3d& box, bool& inside) const {
  // With no children everything passes, wholly. Otherwise inside needs every child to hold the box
  // wholly, and stays false on a refusal.
  inside = false;
  bool all = true;
  for (const auto& child : children_) {
    bool childInside = false;
    if (!child->TestBox(box, childInside)) return false;
    all = all && childInside;
  }
  inside = all;
  return true;
}

bool CGeomFilterCombined::TouchesBox(const CBoundingBox3d& box) const {
  for (const auto& child : children_) {
    if (!child->TouchesBox(box)) return false;
  }
  return true;
}

// Each child judges the whole segment by itself. With one half-space for x of 5 and more and
// another for x of 3 and less, a segment from 0 to 10 passes though no point of it satisfies both.
bool CGeomFilterCombined::TestSegment(const CPoint3d& start, const CPoint3d& end) const {
  for (const auto& child : children_) {
    if (!child->TestSegment(start, end)) return false;
  }
  return true;
}

bool CGeomFilterCombined::TestPoint(const CPoint3d& point) const {
  for (const auto& child : children_) {
    if (!child->TestPoint(point)) return false;
  }
  return true;
}

IGeomFilter* CGeomFilterCombined::Clone() const {
  auto* copy = new CGeomFilterCombined;
  copy->children_.reserve(children_.size());
  // Children are cloned too, so transforming the copy leaves this filter unchanged.
  for (const auto& child : children_) copy->Add(child->Clone());
  return copy;
}

void CGeomFilterCombined::Transform(const CTransform& transform) {
  for (const auto& child : children_) child->Transform(transform);
}

const CPlane3d* CGeomFilterCombined::GetPlane(int index) const {
  for (const auto& child : children_) {
    // The index is not shifted from child to child: with two volumes, the first one's planes hide
    // the second's.
    if (const CPlane3d* plane = child->GetPlane(index)) return plane;
  }
  return nullptr;
}

// ---- everything ----

bool CGeomFilterSelectAll::TestBox(const CBoundingBox3d& /*box*/, bool& inside) const {
  inside = true;
  return true;
}

bool CGeomFilterSelectAll::TouchesBox(const CBoundingBox3d& /*box*/) const { return true; }

bool CGeomFilterSelectAll::TestSegment(const CPoint3d& /*start*/, const CPoint3d& /*end*/) const { return true; }

bool CGeomFilterSelectAll::TestPoint(const CPoint3d& /*point*/) const { return true; }

IGeomFilter* CGeomFilterSelectAll::Clone() const { return new CGeomFilterSelectAll; }

void CGeomFilterSelectAll::Transform(const CTransform& /*transform*/) {}

const CPlane3d* CGeomFilterSelectAll::GetPlane(int /*index*/) const { return nullptr; }

}  // namespace mirova::geometry

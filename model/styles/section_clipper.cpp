/*
 * Decides what part of a shape survives a set of section planes, and cuts shapes down to that
 * part. A traversal pushes a section plane to add an entry, then pushes the transform of an
 * instance it enters, which gives every entry its plane in that instance's coordinates. Shapes are
 * therefore passed in the coordinates of the innermost instance. The clips hand each plane what
 * the earlier ones left, while the point test, the classifications and the masks hold the whole
 * input against each plane. Pushes and pops have to pair up, or later tests use a plane from the
 * wrong level.
 */
#include "model/styles/section_clipper.h"

#include <cmath>

#include "common/geometry/line3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "model/styles/section_plane.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/polygon_clipper.h"
#include "model/topology/triangle_lists.h"

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::kTolerance;
using mirova::geometry::kToleranceSquared;

namespace {

constexpr size_t kReserved = 6;

double SectionClipperSignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

}  // namespace

// The section plane is borrowed: nothing here deletes it, and it has to outlive the entry, because
// CurrentPlane() reads it whenever the stack is empty.
CSectionClipper::Entry::Entry(CSectionPlane* sectionPlane) : plane(sectionPlane) { stack.reserve(kReserved); }

// With an empty stack the equation is read afresh, so a moved section plane takes effect at once.
// A pushed level is a copy and keeps the old equation until it is popped.
CPlane3d CSectionClipper::Entry::CurrentPlane() const {
  if (!stack.empty()) return stack.back();
  return plane != nullptr ? plane->GetPlane() : CPlane3d();
}

void CSectionClipper::Entry::PushTransformedPlane(const CTransform& inverse) {
  // It starts from the current plane, not the original one, so nested instances add up: each
  // inverse leads from the enclosing coordinates into the next inner ones.
  stack.push_back(inverse.TransformPlane(CurrentPlane()));
}

void CSectionClipper::Entry::PopPlane() {
  // An entry pushed inside an instance has fewer levels than the older ones, so its stack can be
  // empty when PopTransform() reaches it.
  if (!stack.empty()) stack.pop_back();
}

CSectionClipper::CSectionClipper() { entries_.reserve(kReserved); }

int CSectionClipper::GetActiveCount() const {
  const int count = GetEntryCount();
  return skipLast_ && count > 0 ? count - 1 : count;
}

void CSectionClipper::PushSectionPlane(CSectionPlane* plane) { entries_.emplace_back(plane); }

void CSectionClipper::PopSectionPlane() {
  if (!entries_.empty()) entries_.pop_back();
}

void CSectionClipper::PushTransform(const CTransform& placement) {
  if (entries_.empty()) return;
  const CTransform inverse = placement.Inverse();
  // The skipped last entry is transformed too, which keeps the stacks level with PopTransform()
  // even if skip-last is switched in between.
  for (Entry& entry : entries_) entry.PushTransformedPlane(inverse);
}

void CSectionClipper::PopTransform() {
  for (Entry& entry : entries_) entry.PopPlane();
}

bool CSectionClipper::IsPointVisible(const CPoint3d& point) const {
  if (disabled_) return true;
  for (int i = 0, n = GetActiveCount(); i < n; ++i) {
    // A distance of -0.0005 passes and -0.002 does not. The negated comparison also hides a point
    // whose distance is NaN.
    if (!(SectionClipperSignedDistance(entries_[static_cast<size_t>(i)].CurrentPlane(), point) > -kTolerance)) return false;
  }
  return true;
}

bool CSectionClipper::ClipSegment(CPoint3d& start, CPoint3d& end) const {
  if (disabled_) return true;
  CBoundedLine3d line = CBoundedLine3d::FromPoints(start, end);
  if (!(line.end - line.start >= kTolerance)) return false;
  // Kept from before the clip so that an end parameter still equal to it shows that no plane moved
  // that end.
  const double length = line.end;
  if (!ClipLine(line)) return false;
  // Ends that no plane moved keep their exact coordinates.
  if (line.start != 0.0) line.GetStartPoint(start);
  if (line.end != length) line.GetEndPoint(end);
  return true;
}

bool CSectionClipper::ClipLine(CBoundedLine3d& line) const {
  if (disabled_) return true;
  for (int i = 0, n = GetActiveCount(); i < n; ++i) {
    if (!line.ClipToPlane(entries_[static_cast<size_t>(i)].CurrentPlane())) return false;
  }
  return true;
}

bool CSectionClipper::ClipPolygon(std::vector<CPoint3d>& polygon) const {
  const int n = GetActiveCount();
  if (disabled_ || n == 0) return true;
  // The work is done on a copy because a later plane may still remove everything, and the caller's
  // polygon must then be unchanged.
  std::vector<CPoint3d> clipped = polygon;
  std::vector<CPoint3d> next;
  for (int i = 0; i < n; ++i) {
    if (!mirova::geometry::ClipPolygonToPlane(clipped, entries_[static_cast<size_t>(i)].CurrentPlane(), next))
      return false;
    clipped.swap(next);
  }
  polygon.swap(clipped);
  return true;
}

void CSectionClipper::ClipTriangles(const std::vector<CPoint3d>& triangles, std::vector<CPoint3d>& out,
                                    bool shrink) const {
  out = triangles;
  if (disabled_) return;
  std::vector<CPoint3d> next;
  for (int i = 0, n = GetActiveCount(); i < n; ++i) {
    // The triangle clip keeps what lies strictly in front of the plane it is
    // given: moved back by the tolerance it keeps the band above -0.001.
    // Shrunk, the plane moves 0.001 ahead of that, back onto itself, so what
    // lies on the plane goes.
    CPlane3d plane = entries_[static_cast<size_t>(i)].CurrentPlane();
    if (!shrink) plane.Offset(-kTolerance);
    // After the first swap this buffer holds the previous round's input, which must not mix with
    // the new triangles.
    next.clear();
    mirova::geometry::ClipTrianglesToPlane(out, plane, next);
    out.swap(next);
  }
}

int CSectionClipper::ClassifyPolygon(const std::vector<CPoint3d>& polygon) const {
  if (disabled_) return 0;
  bool cut = false;
  for (int i = 0, n = GetActiveCount(); i < n; ++i) {
    const CPlane3d plane = entries_[static_cast<size_t>(i)].CurrentPlane();
    bool above = false, below = false;
    for (const CPoint3d& p : polygon) {
      (SectionClipperSignedDistance(plane, p) > -kToleranceSquared ? above : below) = true;
    }
    // A polygon without points never sets above, so any active plane reports it as removed. Planes
    // are judged singly: distances 0.5 and -0.2 give 1, yet two planes that both give 1 may leave
    // nothing between them.
    if (!above) return 2;
    cut = cut || below;
  }
  return cut ? 1 : 0;
}

bool CSectionClipper::IsFaceVisible(PolygonClipper& polygon, bool* cut) const {
  if (cut != nullptr) *cut = false;
  if (disabled_) return true;
  for (int i = 0, n = GetActiveCount(); i < n; ++i) {
    if (!polygon.ClipAgainstPlane(entries_[static_cast<size_t>(i)].CurrentPlane(), cut)) return false;
  }
  return true;
}

int CSectionClipper::ClassifyPolygon(const PolygonClipper& polygon) const {
  if (disabled_) return 0;
  bool cut = false;
  for (int i = 0, n = GetActiveCount(); i < n; ++i) {
    const int side = polygon.ClassifyAgainstPlane(entries_[static_cast<size_t>(i)].CurrentPlane());
    if (side == 2) return 2;
    cut = cut || side == 1;
  }
  return cut ? 1 : 0;
}

template <class Test>
uint32_t CSectionClipper::Mask(Test test) const {
  if (disabled_) return 0;
  uint32_t mask = 0;
  // Entries past the limit get no bit, so a mask of 0 does not prove that no active plane matches.
  // Matches at entries 0 and 2 give 1 + 4 = 5.
  const int n = GetActiveCount() < kMaskedEntries ? GetActiveCount() : kMaskedEntries;
  for (int i = 0; i < n; ++i) {
    if (test(entries_[static_cast<size_t>(i)].CurrentPlane())) mask |= 1u << i;
  }
  return mask;
}

uint32_t CSectionClipper::GetCutPlaneMask(const CPlane3d& plane) const {
  return Mask([&](const CPlane3d& current) { return current.IsEqual(plane, false, kTolerance); });
}

uint32_t CSectionClipper::GetPlanesContainingPoint(const CPoint3d& point) const {
  return Mask([&](const CPlane3d& current) { return std::fabs(SectionClipperSignedDistance(current, point)) < kTolerance; });
}

uint32_t CSectionClipper::GetPlanesContainingSegment(const CPoint3d& p, const CPoint3d& q) const {
  return Mask([&](const CPlane3d& current) {
    // Distance changes linearly along a segment, so two ends within the tolerance put everything
    // between them within it as well.
    return std::fabs(SectionClipperSignedDistance(current, p)) < kTolerance && std::fabs(SectionClipperSignedDistance(current, q)) < kTolerance;
  });
}

uint32_t CSectionClipper::GetPlanesContainingLine(const CLine3d& line) const {
  return Mask([&](const CPlane3d& current) { return current.ContainsLine(line); });
}

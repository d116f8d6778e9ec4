/*
 * Turns a face into rings of points, cuts them by planes and finds where a plane's section line
 * runs through them. All rings share one point vector, with a second vector marking where each
 * ring ends; ring 0 is the outer loop, and the clip relies on that. SetFace fills the rings, or
 * fills only the outer one for AddHolesAndOpenings to complete before any clipping. Each clip
 * writes into fresh vectors and returns the old ones to the free lists, so a run of planes keeps
 * reusing the same storage.
 */
#include "model/topology/polygon_clipper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "common/geometry/line3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/xyz_math.h"
#include "model/operations/face_line_intervals.h"
#include "model/operations/opening.h"
#include "model/operations/smooth_normal_table.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
namespace detail = mirova::geometry::detail;

namespace {

constexpr double kOnPlane = 0.001;
// Finer than the clip's tolerance: a point 0.0005 behind a plane counts as behind in
// ClassifyAgainstPlane, yet as on the plane in ClipAgainstPlane.
constexpr double kClassifyTolerance = 1e-6;

// A stack of spare vectors that never shrinks; the spares live until exit.
template <class T>
class FreeList {
 public:
  // The caller owns the vector until it passes it to Give; one that is not given back leaks.
  std::vector<T>* Take() {
    if (spares_.empty()) return new std::vector<T>;
    std::vector<T>* vector = spares_.back().release();
    spares_.pop_back();
    return vector;
  }
  // Clearing keeps the capacity, which is what makes a recycled vector cheap to fill. Null is
  // accepted because a moved-from or released clipper has no vectors to return.
  void Give(std::vector<T>* vector) {
    if (vector == nullptr) return;
    vector->clear();
    spares_.emplace_back(vector);
  }
  size_t GetSpareCount() const { return spares_.size(); }

 private:
  std::vector<std::unique_ptr<std::vector<T>>> spares_;
};

FreeList<ClipPoint>& PointVectors() {
  static FreeList<ClipPoint> list;
  return list;
}
FreeList<int32_t>& RingEndVectors() {
  static FreeList<int32_t> list;
  return list;
}
FreeList<CEdgeUse*>& EdgeUseVectors() {
  static FreeList<CEdgeUse*> list;
  return list;
}

// The uses of a loop in ring order, in a vector from the free list that the
// holder gives back.
class LoopUses {
 public:
  explicit LoopUses(const CLoop* loop) : uses_(EdgeUseVectors().Take()) {
    if (loop != nullptr) loop->ForEachEdgeUse([this](CEdgeUse* use) {
        uses_->push_back(use);
        return true;
      });
  }
  ~LoopUses() { EdgeUseVectors().Give(uses_); }
  LoopUses(const LoopUses&) = delete;
  LoopUses& operator=(const LoopUses&) = delete;
  const std::vector<CEdgeUse*>& Get() const { return *uses_; }

 private:
  std::vector<CEdgeUse*>* uses_;
};

CPoint3d StartOf(const CEdgeUse* use) {
  const CVertex* vertex = use->GetStartVertex();
  return vertex != nullptr ? vertex->GetPosition() : CPoint3d();
}

int PolygonClipperSideOf(double distance) {
  if (std::fabs(distance) < kOnPlane) return 0;
  return distance > 0.0 ? 1 : -1;
}

// A true distance only for a plane whose (a, b, c) has unit length; the tolerances above assume
// that.
double PolygonClipperSignedDistance(const CPlane3d& plane, const CPoint3d& p) {
  return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

}  // namespace

PolygonClipper::PolygonClipper() : points_(PointVectors().Take()), ringEnds_(RingEndVectors().Take()) {}

// Once the delegated constructor has finished, the object counts as built, so the destructor
// returns the vectors even if SetFace throws.
PolygonClipper::PolygonClipper(CFace* face, const CTransform* transform, bool outerOnly) : PolygonClipper() {
  SetFace(face, transform, outerOnly);
}

// Both pointers are still null from their member initializers, so the Release inside the
// assignment has nothing to give back.
PolygonClipper::PolygonClipper(PolygonClipper&& other) noexcept { *this = std::move(other); }

PolygonClipper& PolygonClipper::operator=(PolygonClipper&& other) noexcept {
  if (this == &other) return *this;
  Release();
  // The source is left without vectors: it reports no rings, and SetFace or AddLoopRing takes new
  // ones if it is used again.
  points_ = std::exchange(other.points_, nullptr);
  ringEnds_ = std::exchange(other.ringEnds_, nullptr);
  interpolateNormals_ = other.interpolateNormals_;
  convex_ = other.convex_;
  plane_ = other.plane_;
  defaultNormal_ = other.defaultNormal_;
  face_ = other.face_;
  return *this;
}

void PolygonClipper::Release() {
  // Swapping in null first makes a second Release harmless, so an explicit call and the destructor
  // cannot give the same vector twice.
  PointVectors().Give(std::exchange(points_, nullptr));
  RingEndVectors().Give(std::exchange(ringEnds_, nullptr));
}

size_t PolygonClipper::GetSparePointVectorCount() { return PointVectors().GetSpareCount(); }
size_t PolygonClipper::GetSpareRingEndVectorCount() { return RingEndVectors().GetSpareCount(); }

// Ends are cumulative over the shared point vector: rings of 4 and 3 points store 4 and 7, so ring
// 1 covers indices 4 to 6.
void PolygonClipper::CloseRing() { ringEnds_->push_back(static_cast<int32_t>(points_->size())); }

void PolygonClipper::SetFace(CFace* face, const CTransform* transform, bool outerOnly) {
  if (points_ == nullptr) points_ = PointVectors().Take();
  if (ringEnds_ == nullptr) ringEnds_ = RingEndVectors().Take();
  points_->clear();
  ringEnds_->clear();
  face_ = face;
  if (face == nullptr) return;
  plane_ = face->GetPlane();
  defaultNormal_ = detail::AsVector(face->GetNormal());
  // Judged from the face, not from the rings taken: a face with holes is not convex even with
  // outerOnly. AppendOpenings clears the flag later if openings follow.
  convex_ = face->GetLoopCount() == 1 && face->GetOuterLoop()->IsConvex();
  const int loops = outerOnly ? std::min(1, face->GetLoopCount()) : face->GetLoopCount();
  // The loops are taken as they stand; the transform is meant for the openings alone.
  for (int i = 0; i < loops; ++i) AddLoopRing(face->GetLoopAt(i), nullptr, nullptr, true, false);
  if (!outerOnly) AppendOpenings(transform);
}

bool PolygonClipper::AddLoopRing(const CLoop* loop, const CTransform* transform, const SmoothNormalTable* table,
                                 bool withEdges, bool reversed) {
  if (points_ == nullptr) points_ = PointVectors().Take();
  if (ringEnds_ == nullptr) ringEnds_ = RingEndVectors().Take();
  LoopUses holder(loop);
  const std::vector<CEdgeUse*>& uses = holder.Get();
  const size_t n = uses.size();
  if (n < 3) return false;
  // Point k is the start of use k; the segment that ends there belongs to
  // the use before it in walking order (the use itself when walking back).
  for (size_t step = 0; step < n; ++step) {
    const size_t k = reversed ? n - 1 - step : step;
    const CEdgeUse* use = uses[k];
    // With four uses, walking forward reaches the start of use 1 along use 0. Walking back goes
    // from the start of use 3 to the start of use 2, along use 2 itself.
    const CEdgeUse* leading = reversed ? use : uses[(k + n - 1) % n];
    ClipPoint point;
    point.position = StartOf(use);
    if (transform != nullptr) point.position = transform->TransformPoint(point.position);
    point.normal = defaultNormal_;
    if (table != nullptr) {
      CUnitVector3d normal(table->GetNormal(use));
      if (transform != nullptr) transform->TransformUnitVector(normal);
      point.normal = detail::AsVector(normal);
    }
    point.edge = withEdges ? leading->GetEdge() : nullptr;
    points_->push_back(point);
  }
  CloseRing();
  return true;
}

void PolygonClipper::AppendOpenings(const CTransform* transform) {
  if (face_ == nullptr) return;
  std::unique_ptr<CEnumOpeningLoop> openings(face_->NewOpeningLoopEnumerator(nullptr));
  if (openings == nullptr || openings->GetCount() == 0) return;
  // An opening is a hole in the outline, so even a convex outer loop no longer describes the whole
  // shape.
  convex_ = false;
  COpeningLoop* opening = nullptr;
  while (openings->Next(opening)) {
    const CTransform placed = transform != nullptr ? *transform * opening->GetTransform() : opening->GetTransform();
    AddLoopRing(opening->GetLoop(), &placed, nullptr, false, opening->IsReversed());
  }
}

void PolygonClipper::AddHolesAndOpenings(const SmoothNormalTable* table, const CTransform* transform) {
  if (face_ == nullptr || points_ == nullptr) return;
  if (table != nullptr) {
    interpolateNormals_ = true;
    LoopUses holder(face_->GetOuterLoop());
    const std::vector<CEdgeUse*>& uses = holder.Get();
    // Point k takes the normal of use k, which matches only while ring 0 is the unclipped outer
    // loop. A different count shows that it is not, and the normals are then left alone.
    if (GetRingCount() > 0 && static_cast<size_t>(GetRingSize(0)) == uses.size())
      for (size_t k = 0; k < uses.size(); ++k) (*points_)[k].normal = table->GetNormal(uses[k]);
  }
  // Starts at 1 because ring 0 already holds the outer loop; on a clipper built without outerOnly
  // this would add the holes a second time.
  for (int i = 1; i < face_->GetLoopCount(); ++i) AddLoopRing(face_->GetLoopAt(i), nullptr, table, true, false);
  AppendOpenings(transform);
}

int PolygonClipper::GetRingCount() const { return ringEnds_ != nullptr ? static_cast<int>(ringEnds_->size()) : 0; }

int PolygonClipper::GetRingSize(int ring) const {
  if (ring < 0 || ring >= GetRingCount()) return 0;
  const int32_t begin = ring == 0 ? 0 : (*ringEnds_)[ring - 1];
  return (*ringEnds_)[ring] - begin;
}

const ClipPoint& PolygonClipper::GetClipPoint(int ring, int index) const {
  const int32_t begin = ring == 0 ? 0 : (*ringEnds_)[ring - 1];
  return (*points_)[begin + index];
}

CEdge* PolygonClipper::GetSegment(int ring, int index, CPoint3d& start, CPoint3d& end) const {
  const int size = GetRingSize(ring);
  // Index 0 is the closing segment: in a ring of 4 it runs from point 3 to point 0. The ring must
  // not be empty.
  start = GetPoint(ring, index == 0 ? size - 1 : index - 1);
  end = GetPoint(ring, index);
  return GetEdge(ring, index);
}

// Walks each ring once, emitting the points in front or on the plane and a new point wherever a
// segment passes through it. For the square (0,0), (2,0), (2,2), (0,2) and a plane keeping x > 1,
// the result is (1,0), (2,0), (2,2), (1,2). A face wholly behind gives false without touching
// *changed.
bool PolygonClipper::ClipAgainstPlane(const CPlane3d& plane, bool* changed) {
  if (points_ == nullptr || ringEnds_ == nullptr) return false;
  std::vector<ClipPoint>* input = points_;
  std::vector<int32_t>* inputEnds = ringEnds_;
  points_ = PointVectors().Take();
  ringEnds_ = RingEndVectors().Take();
  std::vector<ClipPoint>& out = *points_;

  // The normal of a crossing point X on the segment from p to c.
  auto crossingNormal = [this](const ClipPoint& p, const ClipPoint& c, const CPoint3d& x) {
    if (!interpolateNormals_) return CVector3d(0.0, 0.0, 1.0);
    const double whole = detail::LengthSquared(c.position - p.position);
    // The root of the ratio of squared lengths is the fraction of the way from p to c: a quarter
    // of the squared length means f = 0.5.
    const double f = whole > 0.0 ? std::sqrt(detail::LengthSquared(x - p.position) / whole) : 0.0;
    const CVector3d& np = p.normal;
    const CVector3d& nc = c.normal;
    // Nearly opposite normals would cancel to zero halfway, so the blend goes by way of the face
    // normal: f = 0.25 is midway from np to it, f = 0.75 midway from it to nc.
    if (std::fabs(-1.0 - detail::Dot(np, nc)) < kOnPlane) {
      if (f < 0.5) return np + (defaultNormal_ - np) * (2.0 * f);
      return defaultNormal_ + (nc - defaultNormal_) * ((f - 0.5) * 2.0);
    }
    return np + (nc - np) * f;
  };
  auto crossing = [&](const ClipPoint& p, const ClipPoint& c, CEdge* edge) {
    ClipPoint x;
    // Preset so that the point has a position on the segment even if the intersection writes none.
    x.position = c.position;
    plane.IntersectLine(CLine3d(p.position, c.position), x.position);
    x.normal = crossingNormal(p, c, x.position);
    x.edge = edge;
    out.push_back(x);
    if (changed != nullptr) *changed = true;
  };

  bool cutAway = false;
  int32_t begin = 0;
  for (size_t ring = 0; ring < inputEnds->size() && !cutAway; ++ring) {
    const int32_t end = (*inputEnds)[ring];
    const size_t ringStart = out.size();
    bool anyInFront = false;
    if (end > begin) {
      // Starting from the last point handles the closing segment first, so no segment needs
      // treating after the loop.
      const ClipPoint* prev = &(*input)[end - 1];
      int side = PolygonClipperSideOf(PolygonClipperSignedDistance(plane, prev->position));
      for (int32_t i = begin; i < end; ++i) {
        const ClipPoint& cur = (*input)[i];
        // Drops near-duplicates, which would give segments too short to intersect reliably. prev
        // stays at the last point that was used, so a chain of tiny steps is measured from there.
        if (cur.position.IsWithin(prev->position, kOnPlane)) continue;
        const double d = PolygonClipperSignedDistance(plane, cur.position);
        if (std::fabs(d) < kOnPlane) {
          ClipPoint kept = cur;
          // Coming from behind, the outline reaches this point along the clipping plane, not along
          // the face edge.
          if (side < 0) kept.edge = nullptr;
          out.push_back(kept);
          // Side 0 keeps the next point from producing a crossing beside this one: distances 5, 0,
          // -5 yield the middle point once and no cut.
          side = 0;
        } else if (d < 0.0) {
          // On the way out the shortened segment still lies on the face edge, so the crossing
          // keeps that edge.
          if (side > 0) crossing(*prev, cur, cur.edge);
          side = -1;
        } else {
          anyInFront = true;
          // On the way in the crossing ends the stretch along the plane and has no edge; the
          // current point, pushed next, keeps its own.
          if (side < 0) crossing(*prev, cur, nullptr);
          out.push_back(cur);
          side = 1;
        }
        prev = &cur;
      }
    }
    const size_t produced = out.size() - ringStart;
    // Fewer than three points enclose nothing. Dropping a ring moves later ones down, so ring
    // numbers do not survive a clip.
    if (produced < 3)
      out.resize(ringStart);
    else
      ringEnds_->push_back(static_cast<int32_t>(out.size()));
    // Without its outer ring nothing of the face is left; a hole must not
    // stand in for it.
    if (ring == 0 && (produced < 3 || !anyInFront)) cutAway = true;
    begin = end;
  }
  // Only now, since prev and cur pointed into the input throughout the loop.
  PointVectors().Give(input);
  RingEndVectors().Give(inputEnds);
  if (cutAway) {
    points_->clear();
    ringEnds_->clear();
    return false;
  }
  return !points_->empty();
}

// Holes and openings are not looked at. A point up to 1e-6 behind still counts as in front, so a
// face touching the plane is not reported as crossed.
int PolygonClipper::ClassifyAgainstPlane(const CPlane3d& plane) const {
  const int size = GetRingSize(0);
  if (size == 0) return 2;
  bool positive = false;
  bool negative = false;
  for (int i = 0; i < size; ++i) {
    if (PolygonClipperSignedDistance(plane, GetPoint(0, i)) > -kClassifyTolerance)
      positive = true;
    else
      negative = true;
    if (positive && negative) return 1;
  }
  return positive ? 0 : 2;
}

namespace {

bool StartSectionLine(const CPlane3d& facePlane, const CPlane3d& plane, mirova::FaceLineIntervals& intervals) {
  CLine3d line;
  // Parallel planes share no line, so there is no section to build.
  if (!facePlane.Intersect(plane, line)) return false;
  return intervals.Init(facePlane, line);
}

}  // namespace

bool PolygonClipper::GetSectionLines(const CPlane3d& plane, std::vector<CPoint3d>& out) const {
  mirova::FaceLineIntervals intervals;
  if (!StartSectionLine(plane_, plane, intervals)) return false;
  for (int ring = 0; ring < GetRingCount(); ++ring) {
    for (int i = 0; i < GetRingSize(ring); ++i) {
      CPoint3d start;
      CPoint3d end;
      GetSegment(ring, i, start, end);
      // The flag marks the first segment of each ring, as the segments of all rings go into the
      // same intervals.
      intervals.AddEdge(i == 0, start, end);
    }
  }
  return intervals.GetPoints(out);
}

// Reads the face directly, so cuts made by a clipper do not show here, while GetSectionLines sees
// the clipped rings.
bool PolygonClipper::GetFaceSectionLines(CFace* face, const CTransform* transform, const CPlane3d& plane,
                                         std::vector<CPoint3d>& out) {
  if (face == nullptr) return false;
  mirova::FaceLineIntervals intervals;
  if (!StartSectionLine(face->GetPlane(), plane, intervals)) return false;
  auto feed = [&intervals](const CLoop* loop, const CTransform* placed, bool reversed) {
    LoopUses holder(loop);
    const std::vector<CEdgeUse*>& uses = holder.Get();
    const size_t n = uses.size();
    for (size_t step = 0; step < n; ++step) {
      const size_t k = reversed ? n - 1 - step : step;
      CPoint3d start = StartOf(uses[k]);
      // Reversed, a segment ends at the start of the use before it: with four uses the walk is 3
      // to 2, 2 to 1, 1 to 0, 0 to 3.
      CPoint3d end = StartOf(uses[reversed ? (k + n - 1) % n : (k + 1) % n]);
      if (placed != nullptr) {
        start = placed->TransformPoint(start);
        end = placed->TransformPoint(end);
      }
      intervals.AddEdge(step == 0, start, end);
    }
  };
  for (int i = 0; i < face->GetLoopCount(); ++i) feed(face->GetLoopAt(i), nullptr, false);
  std::unique_ptr<CEnumOpeningLoop> openings(face->NewOpeningLoopEnumerator(nullptr));
  COpeningLoop* opening = nullptr;
  while (openings != nullptr && openings->Next(opening)) {
    const CTransform placed = transform != nullptr ? *transform * opening->GetTransform() : opening->GetTransform();
    // Openings feed the same intervals as the loops, so the stretches come out of one pass over
    // all outlines.
    feed(opening->GetLoop(), &placed, opening->IsReversed());
  }
  return intervals.GetPoints(out);
}

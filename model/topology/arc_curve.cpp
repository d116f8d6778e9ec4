/*
 * Ties an ideal arc, arc_, to the chain of straight edges that stands for it in the model. Edits
 * run in two directions: RecomputeFromVertices derives the arc from the end vertices, while
 * EndMoved, MoveMiddleTo and ResizeThrough change the arc first and then let PlaceVertices spread
 * the vertices over it. Arc and chain touch only at the vertices, so code that needs a point on
 * the visible curve sends the ideal point through ProjectToChain. The arc's y axis and radius must
 * follow its x axis and normal, hence UpdateDerived before angles or points are taken from a
 * changed arc.
 */
#include <cmath>
#include <utility>

#include "common/geometry/plane3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/feature_switches.h"
#include "model/components/component.h"
#include "model/core/entity_type.h"
#include "model/core/undo_operation.h"
#include "model/core/validity_check.h"
#include "model/topology/archive_forms.h"
#include "model/topology/curve.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/octree.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CArc3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kPi;
using mirova::geometry::kTolerance;
using mirova::geometry::kTwoPi;
using mirova::mfc::CArchive;

MIROVA_IMPLEMENT_SERIAL(CArcCurve, CCurve, mirova::mfc::CRuntimeClass::kVersionable | 3)

namespace {

CVector3d NormalVector(const CArc3d& arc) { return CVector3d(arc.plane.a, arc.plane.b, arc.plane.c); }

double ArcCurveDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double Length(const CVector3d& v) { return std::sqrt(ArcCurveDot(v, v)); }

CVector3d ArcCurveAsVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

// The plane turns with the axes so that the arc runs counter-clockwise about
// its normal.
void OrientPlaneByAxes(CArc3d& arc) {
  // With axes (1, 0, 0) and (0, 1, 0) a normal of (0, 0, -1) gives -1 and is turned to (0, 0, 1).
  // Flat axes give 0 and leave the plane as it is.
  if (ArcCurveDot(NormalVector(arc), arc.xAxis.Cross(arc.yAxis)) < 0) arc.plane.Reverse();
}

// The foot of p on the ray from the centre along d.
CPoint3d FootOnRay(const CPoint3d& centre, const CUnitVector3d& d, const CPoint3d& p) {
  // The direction has unit length, so the dot product is the distance along it: from centre 0
  // along (1, 0, 0), the point (3, 4, 0) gives (3, 0, 0). A point behind the centre gives a
  // negative distance and a foot on the far side.
  return centre + ArcCurveAsVector(d) * ArcCurveDot(p - centre, ArcCurveAsVector(d));
}

}  // namespace

CArcCurve::CArcCurve(const CArcCurve& source) : CCurve(source), arc_(source.arc_) {}

CArcCurve::CArcCurve(const CPoint3d& centre, const CVector3d& xAxis, const CUnitVector3d& normal, double start,
                     double end)
    : arc_(centre, xAxis, normal, start, end) {}

void CArcCurve::Serialize(CArchive& archive) {
  CCurve::Serialize(archive);
  try {
    // Class version 0 holds no y axis, so on loading it is derived from the normal and the x axis.
    // When storing, the flag has no effect and the y axis is written regardless.
    mirova::mfc::SerializeArc3d(archive, arc_, archive.IsStoring() || GetClassVersion(&classCArcCurve) != 0);
  } catch (...) {
    // A failed read has to be undone in the load registry and the attributes before the exception
    // goes on to the caller; a failed write has nothing to take back.
    if (!archive.IsStoring()) {
      CurveLoadRegistry::DiscardFailedCurve(this);
      DiscardAttributesOfFailedRead();
    }
    throw;
  }
  OrientPlaneByAxes(arc_);
}

void CArcCurve::Transform(const CTransform& transform) {
  // The notice goes out while the arc still has its old values; keep this order.
  NotifyChanged();
  arc_.Transform(transform);
}

CEntity* CArcCurve::Clone() { return new CArcCurve(*this); }

void CArcCurve::Swap(CEntity* other) {
  CCurve::Swap(other);
  // The cast is unchecked, so the other entity must be an arc curve too.
  std::swap(arc_, static_cast<CArcCurve*>(other)->arc_);
}

int CArcCurve::GetType() const { return EntityType::kArcCurve; }

// Returns 1 when the edge runs with rising angle, 2 when it runs against it and 0 when an end is
// missing. Angles 6.0 and 0.2 differ by more than half a turn, so that edge crosses the seam and
// counts as 1 although the number falls.
int CArcCurve::GetEdgeDirection(const CEdge* edge) const {
  if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) return 0;
  const double a = arc_.AngleOf(edge->GetStartVertex()->GetPosition());
  const double b = arc_.AngleOf(edge->GetEndVertex()->GetPosition());
  // An edge across the seam runs from a large angle to a small one.
  if (std::fabs(a - b) > kPi) return a > b ? 1 : 2;
  return a < b ? 1 : 2;
}

bool CArcCurve::IsClosed(bool test) const { return arc_.IsClosed(test); }

bool CArcCurve::GetQuadrantPoints(CPoint3d& p1, CPoint3d& p2, CPoint3d& p3, CPoint3d& p4) const {
  if (!IsCircularArc() || !arc_.IsClosed(true)) return false;
  const std::vector<CPoint3d> positions = GetVertexPositions();
  if (positions.empty()) return false;
  const CUnitVector3d n = arc_.plane.GetNormal();
  const bool alongX = n.x > n.y && n.x > n.z;
  // The first point is a real corner of the chain, the one with the largest x, or largest y when
  // the normal leans mostly to x. On a tie the earlier vertex stays.
  p1 = positions.front();
  for (const CPoint3d& p : positions) {
    if (alongX ? p.y > p1.y : p.x > p1.x) p1 = p;
  }
  // The other three points lie a quarter, a half and three quarters of a turn further on. The sums
  // may pass 2pi because PointAt folds them: 5.0 + pi is taken as about 1.86. The first miss ends
  // the chain of calls, so the outputs count only when the result is true.
  const double a = arc_.AngleOf(p1);
  return ProjectToChain(arc_.PointAt(a + 1.5707963267948966), p2) && ProjectToChain(arc_.PointAt(a + kPi), p3) &&
         ProjectToChain(arc_.PointAt(a + 4.71238898038469), p4);
}

bool CArcCurve::LiesInFacePlanes() const {
  if (!IsCircularArc()) return false;
  const CUnitVector3d normal = arc_.plane.GetNormal();
  std::vector<CEdge*> edges;
  GetEdges(edges);
  // One face with a differing normal settles it. Edges without faces raise no objection, so a
  // curve that borders no face gives true.
  for (const CEdge* edge : edges) {
    CEnumFaceEdge faces(edge);
    CFace* face = nullptr;
    while (faces.Next(face))
      if (face != nullptr && !face->GetNormal().IsParallelTo(normal)) return false;
  }
  return true;
}

bool CArcCurve::IsSpecialKind() const { return false; }

// Keeps the centre and rebuilds the rest so that angle 0 falls on the start vertex. With
// radiusFromStart the radius becomes the distance to that vertex; otherwise the radius stays and
// only the direction of the x axis is taken from it.
void CArcCurve::RecomputeFromVertices(bool freeSeamIsZero, bool radiusFromStart) {
  if (FeatureSwitches::IsEnabled("VFFRoundTripTest")) return;
  const CVertex* startVertex = GetStartVertex();
  const CVertex* endVertex = GetEndVertex();
  if (startVertex == nullptr || endVertex == nullptr) return;
  CPoint3d s = startVertex->GetPosition();
  CPoint3d e = endVertex->GetPosition();
  // Axes that are parallel or have no length span no ellipse, and no invertible frame can be built
  // from them.
  const bool degenerate = std::fabs(ArcCurveDot(NormalVector(arc_), arc_.xAxis.Cross(arc_.yAxis))) < 1e-6;
  CTransform frame;
  const bool unitFrame = !IsCircularArc() && !degenerate && arc_.GetUnitCircleFrame(frame);
  // An ellipse is worked on as a unit circle, where a right-angled y axis and plain angles hold.
  // Arc and both end points must go through the same inverse, and the arc is mapped back at the
  // end.
  if (unitFrame) {
    const CTransform inverse = frame.Inverse();
    arc_.Transform(inverse);
    s = inverse.TransformPoint(s);
    e = inverse.TransformPoint(e);
  }
  if (radiusFromStart) {
    arc_.xAxis = s - arc_.center;
  } else {
    const CUnitVector3d u(arc_.center, s);
    const CVector3d n = ArcCurveAsVector(arc_.plane.GetNormal());
    arc_.xAxis = ArcCurveAsVector(u) * arc_.radius;
    // The double cross product removes from the normal its part along u, so the plane holds the
    // start vertex. With u = (1, 0, 0) and normal (0.6, 0, 0.8) the inner product becomes (0, 1,
    // 0) and the new normal (0, 0, 1).
    arc_.SetNormal(ArcCurveAsVector(CUnitVector3d(ArcCurveAsVector(u).Cross(ArcCurveAsVector(CUnitVector3d(n.Cross(ArcCurveAsVector(u))))))));
  }
  // AngleOf below measures against the axes and the plane, so the y axis has to be renewed first.
  arc_.UpdateDerived(true);
  arc_.startAngle = 0.0;
  // One vertex at both ends means a closed curve, whose angle would not tell a whole turn from
  // none. Both forms count as closed, but an end angle of 0 does so even for IsClosed(false),
  // while 2pi needs IsClosed(true).
  if (startVertex != endVertex)
    arc_.endAngle = arc_.AngleOf(e);
  else
    arc_.endAngle = freeSeamIsZero && startVertex->GetEdgeCount() == 2 ? 0.0 : kTwoPi;
  if (unitFrame) arc_.Transform(frame);
}

// Spaces the whole list evenly but moves only the vertices from "from" up to, not including, "to".
// Five vertices over a sweep of pi are pi/4 apart, so index 2 sits pi/2 past the start whatever
// range is asked for. Fewer than two would divide by zero.
void CArcCurve::PlaceVertices(const std::vector<CVertex*>& vertices, double sweep, size_t from, size_t to) {
  if (vertices.size() < 2) return;
  const double step = sweep / static_cast<double>(vertices.size() - 1);
  for (size_t index = from; index < to && index < vertices.size(); ++index) {
    if (vertices[index] == nullptr) continue;
    vertices[index]->NotifyChanged();
    vertices[index]->SetPosition(arc_.PointAt(arc_.startAngle + static_cast<double>(index) * step));
  }
}

void CArcCurve::EndMoved(CVertex* vertex, const CPoint3d& old, const CPoint3d& now) {
  const bool closed = arc_.IsClosed(true);
  // The end of an open arc is left to the base class. A closed curve is resized about its centre,
  // and an inner vertex of an open arc bends it through the new position.
  if (!closed && vertex != nullptr && (vertex == GetStartVertex() || vertex == GetEndVertex())) {
    CCurve::EndMoved(vertex, old, now);
    return;
  }
  std::vector<CVertex*> vertices;
  GetVertices(vertices);
  if (vertices.size() < 2 || vertices.front() == nullptr || vertices.back() == nullptr) return;
  double sweep = 0.0;
  if (closed) {
    const double r = now.Distance(arc_.center);
    // A vertex dropped on the centre would shrink the circle to nothing, and the old radius is the
    // divisor of the scale below. Going from radius 2 to 3 multiplies the x axis by 1.5.
    if (r < kTolerance || arc_.radius <= 0.0) return;
    NotifyChanged();
    arc_.xAxis = arc_.xAxis * (r / arc_.radius);
    arc_.UpdateDerived(true);
    sweep = kTwoPi;
  } else {
    NotifyChanged();
    // The arc starts at angle 0 on the first vertex and keeps both ends fixed. The moved vertex
    // need not stay at the new position, since all vertices are spaced evenly afterwards.
    const CArc3d through(vertices.front()->GetPosition(), now, vertices.back()->GetPosition());
    arc_ = through;
    sweep = arc_.endAngle - arc_.startAngle;
  }
  PlaceVertices(vertices, sweep, 0, vertices.size());
}

void CArcCurve::MoveMiddleTo(const CPoint3d& point) {
  NotifyChanged();
  std::vector<CVertex*> vertices;
  GetVertices(vertices);
  if (vertices.size() < 3 || vertices.front() == nullptr || vertices.back() == nullptr) return;
  const CPoint3d p0 = vertices.front()->GetPosition();
  const CPoint3d pn = vertices.back()->GetPosition();
  const CPoint3d middle = arc_.PointAt((arc_.startAngle + arc_.endAngle) / 2);
  // Only the part of the move along the ray through the arc's middle counts. It must be worked out
  // here, because the rounds below replace the arc and with it the centre.
  const CPoint3d target = FootOnRay(arc_.center, CUnitVector3d(arc_.center, middle), point);
  CPoint3d through = target;
  // Each round moves the through point by what the chain still misses; the
  // chain's corners make that converge, but not always.
  for (int round = 0; round < kMaxFitRounds; ++round) {
    arc_ = CArc3d(p0, through, pn);
    // The first and last vertex are left out: the arc is built through them, and neighbouring
    // curves may share them.
    PlaceVertices(vertices, arc_.endAngle - arc_.startAngle, 1, vertices.size() - 1);
    CPoint3d met;
    if (!ProjectToChain(through, met) || met.IsWithin(target, kTolerance)) return;
    through += target - met;
  }
}

// Resizes the circle about its fixed centre until the chain, not the ideal circle, meets the
// target's foot on the ray towards direction.
void CArcCurve::ResizeThrough(const CPoint3d& direction, const CPoint3d& target) {
  const CPoint3d q = arc_.plane.ProjectPoint(target);
  if (q.IsWithin(arc_.center, kTolerance)) return;
  NotifyChanged();
  std::vector<CVertex*> vertices;
  GetVertices(vertices);
  const CPoint3d foot = FootOnRay(arc_.center, CUnitVector3d(arc_.center, direction), q);
  CPoint3d through = foot;
  // Kept from the start because each round overwrites the x axis; only its length may change.
  const CVector3d ux = ArcCurveAsVector(CUnitVector3d(arc_.xAxis));
  // Take a square chain, a ray through the middle of an edge and a foot 10 from the centre. Radius
  // 10 meets the chain at 7.07, so the next radius is 12.93, then 13.79, closing in on 14.14.
  for (int round = 0; round < kMaxFitRounds; ++round) {
    arc_.xAxis = ux * through.Distance(arc_.center);
    arc_.UpdateDerived(true);
    // The last listed vertex is the first again.
    PlaceVertices(vertices, kTwoPi, 0, vertices.empty() ? 0 : vertices.size() - 1);
    CPoint3d met;
    if (!ProjectToChain(through, met) || met.IsWithin(foot, kTolerance)) return;
    through += foot - met;
  }
}

double CArcCurve::GetLength() const {
  if (IsPolygon() || !IsCircularArc()) return CCurve::GetLength();
  // A closed circle may hold 0 for both angles, and their difference would then give length 0.
  return arc_.radius * (arc_.IsClosed(false) ? kTwoPi : arc_.endAngle - arc_.startAngle);
}

bool CArcCurve::GetMidPoint(CPoint3d& point) const {
  if (!IsCircularArc() || arc_.IsClosed(true)) return false;
  // The arc's middle is moved onto the chain, so the result lies on an edge, slightly inside the
  // arc unless a vertex sits there.
  return ProjectToChain(arc_.PointAt((arc_.startAngle + arc_.endAngle) / 2), point);
}

bool CArcCurve::ContainsPoint(const CPoint3d& point) const {
  if (arc_.plane.DistanceTo(point) > kTolerance) return false;
  if (std::fabs(point.Distance(arc_.center) - arc_.radius) > kTolerance) return false;
  const double a = arc_.AngleOf(point);
  // AngleOf may return a value up to 1e-6 outside the whole turn, so a point at the start can come
  // out just below 0 and must still pass.
  return arc_.startAngle <= a + 1e-6 && a - 1e-6 <= arc_.endAngle;
}

bool CArcCurve::IsArc() const { return true; }

CPlane3d CArcCurve::GetPlane() const { return arc_.plane; }

CUnitVector3d CArcCurve::GetNormal() const { return arc_.plane.GetNormal(); }

// Gives a new curve on the same circle or ellipse without edges. The angles are not taken over: it
// covers a whole turn.
CCurve* CArcCurve::CreateEmptyCopy() const {
  auto* copy = new CArcCurve;
  copy->arc_.center = arc_.center;
  copy->arc_.xAxis = arc_.xAxis;
  copy->arc_.yAxis = arc_.yAxis;
  copy->arc_.SetNormal(NormalVector(arc_));
  // False keeps the copied y axis. On an ellipse it cannot be derived from the normal and the x
  // axis.
  copy->arc_.UpdateDerived(false);
  copy->arc_.startAngle = 0.0;
  copy->arc_.endAngle = kTwoPi;
  if (IsPolygon()) copy->SetPolygonFlag(true);
  return copy;
}

CArcCurve* CArcCurve::CreateSubArc(double a, double b, int count, CComponent* component, COctree* octree) {
  const CPoint3d from = arc_.PointAt(a);
  // Ends that coincide give null, and so does a whole turn from a to a + 2pi.
  if (count < 1 || from.IsWithin(arc_.PointAt(b), kTolerance)) return nullptr;
  COctree local;
  if (octree == nullptr) octree = &local;
  // The x axis points at the first vertex, so the new arc counts its angles from 0 to b - a
  // instead of from a to b.
  auto* sub = new CArcCurve(arc_.center, from - arc_.center, GetNormal(), 0.0, b - a);
  CEdge* pattern = GetFirstEdge();
  CVertex* previous = octree->FindOrCreateVertex(from);
  for (int i = 1; i <= count; ++i) {
    // Each angle is computed from a afresh, so rounding does not add up: 0 to pi/2 with count 3
    // gives pi/6, pi/3 and pi/2.
    CVertex* next = octree->FindOrCreateVertex(arc_.PointAt(a + i * (b - a) / count));
    // Segments too short to keep merge into their neighbours.
    if (next == previous) continue;
    auto* edge = new CEdge(previous, next, false);
    if (pattern != nullptr) edge->CopyDisplayFlags(pattern);
    edge->SetCurve(sub);
    if (component != nullptr) component->AddEntity(edge);
    if (sub->GetFirstEdge() == nullptr) sub->SetFirstEdge(edge);
    sub->SetLastEdge(edge);
    previous = next;
  }
  return sub;
}

// Finds where the ray from the centre through p, flattened into the arc's plane, first matches a
// segment in list order. False means p lies on the centre and has no direction, with out set to
// it, or that no segment is met, with out unchanged.
bool CArcCurve::ProjectToChain(const CPoint3d& p, CPoint3d& out) const {
  const CPoint3d projected = arc_.plane.ProjectPoint(p);
  if (projected.IsWithin(arc_.center, kTolerance)) {
    out = projected;
    return false;
  }
  const CUnitVector3d d(arc_.center, projected);
  const std::vector<CPoint3d> positions = GetVertexPositions();
  for (size_t index = 0; index + 1 < positions.size(); ++index) {
    double t = 0.0;
    // A hit at or behind the centre belongs to the opposite direction.
    if (mirova::geometry::RayMeetsSegment(arc_.center, d, positions[index], positions[index + 1], t) && t > 0) {
      out = arc_.center + ArcCurveAsVector(d) * t;
      return true;
    }
  }
  return false;
}

int CArcCurve::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCArcCurve, context, result)) return result;
  bool dissolved = false;
  result = CheckCurve(mode, context, dissolved);
  // A curve dissolved by the base check is left at once, without the report made on the other
  // paths.
  if (dissolved) return result;
  if (result != ValidityResult::kValid || mode == ValidityMode::kAfterLoad)
    return ValidityNumbering::Report(this, result, context);
  try {
    CUndoOperation* open = GetOpenUndoOperation();
    // Without edges there is no chain to compare with, and a curve held by the open undo operation
    // is not judged on its arc.
    if (GetEdgeCount() == 0 || (open != nullptr && open->Holds(this)))
      return ValidityNumbering::Report(this, result, context);
    // A fault ends the curve in repair mode (its edges become plain edges);
    // otherwise it is reported and the checks go on.
    auto fault = [&](const char* message) {
      ValidityLog::AppendMessage(message, GetDisplayName());
      if (ValidityCheck::ReportFixed(mode)) {
        // The entry is keyed by this curve, so it goes before the curve is dissolved.
        if (context != nullptr) context->results.erase(this);
        Dissolve();
        return true;
      }
      result = ValidityResult::kFixable;
      return false;
    };
    CPoint3d s;
    CPoint3d e;
    const CVertex* start = GetStartVertex();
    const CVertex* end = GetEndVertex();
    // The ideal ends are compared with the end vertices by way of the chain. Where either cannot
    // be projected, this test passes no judgement.
    if (start != nullptr && end != nullptr && ProjectToChain(arc_.PointAt(arc_.startAngle), s) &&
        ProjectToChain(arc_.PointAt(arc_.endAngle), e) &&
        (!start->GetPosition().IsWithin(s, kTolerance) || !end->GetPosition().IsWithin(e, kTolerance))) {
      if (fault("The start or end vertex for %s is not valid\n")) return ValidityResult::kValid;
    }
    if (std::fabs(Length(arc_.xAxis) - arc_.radius) >= kTolerance) {
      if (fault("The curve radius for %s is not valid\n")) return ValidityResult::kValid;
    }
    const CUnitVector3d n(arc_.xAxis.Cross(arc_.yAxis));
    // The offset is chosen so that the centre lies on the plane: normal (0, 0, 1) and centre (2,
    // 3, 5) give -5.
    const CPlane3d plane(n.x, n.y, n.z, -ArcCurveDot(ArcCurveAsVector(n), CVector3d(arc_.center.x, arc_.center.y, arc_.center.z)));
    if (!ArcCurveAsVector(n).IsValid() || !plane.IsEqual(arc_.plane, false, kTolerance)) {
      if (fault("The plane equation for %s not valid.\n")) return ValidityResult::kValid;
    }
  } catch (...) {
    // An exception from any check becomes a fatal result and is still reported below.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

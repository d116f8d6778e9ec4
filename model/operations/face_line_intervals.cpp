#include "model/operations/face_line_intervals.h"

#include <cmath>
#include <iterator>

#include "common/geometry/tolerance.h"
#include "common/geometry/xyz_math.h"

namespace mirova {

using geometry::CLine3d;
using geometry::CPlane3d;
using geometry::CPoint3d;
using geometry::CVector3d;

namespace {

enum class Side { kOn, kPositive, kNonPositive };

// A point on the line counts as off the positive side: a boundary that only
// touches the line at a vertex then adds nothing, one that passes through it
// there adds one crossing.
Side Classify(double side) {
  if (std::fabs(side) < geometry::kTolerance) return Side::kOn;
  return side >= geometry::kTolerance ? Side::kPositive : Side::kNonPositive;
}

}  // namespace

bool FaceLineIntervals::Init(const CPlane3d& facePlane, const CLine3d& line) {
  if (!facePlane.ContainsLine(line)) return false;
  *this = FaceLineIntervals();
  plane = facePlane;
  origin = line.origin;
  direction = geometry::detail::AsVector(line.direction);
  return true;
}

double FaceLineIntervals::SideOf(const CVector3d& offset) const {
  return geometry::detail::Dot(plane.GetNormal(), offset.Cross(direction));
}

double FaceLineIntervals::ParameterOf(const CVector3d& offset) const {
  return geometry::detail::Dot(direction, offset);
}

void FaceLineIntervals::AddEdge(bool firstOfLoop, const CPoint3d& start, const CPoint3d& end) {
  if (firstOfLoop) {
    previousOffset = start - origin;
    previousSide = SideOf(previousOffset);
  }
  const CVector3d currentOffset = end - origin;
  const double s = SideOf(currentOffset);
  const double h = previousSide;
  const Side from = Classify(h);
  const Side to = Classify(s);
  if (from == Side::kOn && to == Side::kOn) {
    onLine.Toggle(ParameterOf(previousOffset));
    onLine.Toggle(ParameterOf(currentOffset));
  } else if (from == Side::kOn && to == Side::kPositive) {
    crossings.Toggle(ParameterOf(previousOffset));
  } else if (from == Side::kPositive && to == Side::kOn) {
    crossings.Toggle(ParameterOf(currentOffset));
  } else if ((from == Side::kPositive && to == Side::kNonPositive) ||
             (from == Side::kNonPositive && to == Side::kPositive)) {
    // Side values change linearly along the edge; h - s is at least twice
    // the tolerance here.
    const double u = ParameterOf(previousOffset);
    crossings.Toggle(u + (ParameterOf(currentOffset) - u) * h / (h - s));
  }
  previousOffset = currentOffset;
  previousSide = s;
}

void FaceLineIntervals::Merge() {
  if (merged) return;
  constexpr double tol = ToleranceSet::kParameterTolerance;
  for (auto b = onLine.begin(); b != onLine.end(); ++b) {
    const auto c = std::next(b);
    if (c == onLine.end()) break;
    bool inside = false;
    for (auto d = crossings.begin(); d != crossings.end() && !inside; ++d) {
      const auto e = std::next(d);
      if (e == crossings.end()) break;
      inside = *b > *d - tol && *c < *e + tol;
      d = e;
    }
    // Toggling joins the stretch to intervals ending or starting at its ends,
    // and makes it an interval of its own otherwise.
    if (!inside) {
      crossings.Toggle(*b);
      crossings.Toggle(*c);
    }
    b = c;
  }
  merged = true;
}

bool FaceLineIntervals::GetParameters(std::set<double>& out) {
  Merge();
  out.insert(crossings.begin(), crossings.end());
  return !crossings.empty();
}

bool FaceLineIntervals::GetParameterList(std::vector<double>& out) {
  Merge();
  out.insert(out.end(), crossings.begin(), crossings.end());
  return !crossings.empty();
}

bool FaceLineIntervals::GetPoints(std::vector<CPoint3d>& out) {
  Merge();
  for (double t : crossings) out.push_back(geometry::OffsetPoint(origin, t, direction));
  return !crossings.empty();
}

}  // namespace mirova

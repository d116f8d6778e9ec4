// Curves built in code over the topology fixtures: circles and arcs about the
// origin in the xy plane, straight chains and a fork.
#pragma once

#include <cmath>
#include <vector>

#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/topology/curve.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace topologytest {

using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kPi;
using mirova::geometry::kTwoPi;

inline double Radians(double degrees) { return degrees * kPi / 180.0; }

struct Curves : Topology {
  // The edges between consecutive vertices join the curve, whose ends are
  // then found from the first edge.
  template <class C>
  C* Chain(C* curve, const std::vector<CVertex*>& at) {
    for (size_t i = 0; i + 1 < at.size(); ++i) Edge(at[i], at[i + 1])->SetCurve(curve);
    curve->RecomputeEnds(at[0]->FindEdgeTo(at[1]));
    return curve;
  }
  // Vertices on the circle of the radius about the origin at the angles.
  std::vector<CVertex*> OnCircle(double radius, const std::vector<double>& degrees) {
    std::vector<CVertex*> at;
    for (double angle : degrees) at.push_back(Vertex(radius * std::cos(Radians(angle)), radius * std::sin(Radians(angle))));
    return at;
  }
  static CArcCurve* NewArc(double radius) {
    return new CArcCurve(CPoint3d(), CVector3d(radius, 0, 0), CUnitVector3d(0, 0, 1), 0, kTwoPi);
  }
  // A closed chain of n edges on the circle, the first vertex at angle 0.
  CArcCurve* Circle(int n, double radius = 10) {
    std::vector<double> degrees;
    for (int i = 0; i < n; ++i) degrees.push_back(360.0 * i / n);
    std::vector<CVertex*> at = OnCircle(radius, degrees);
    ring = at;
    at.push_back(at.front());
    return Chain(NewArc(radius), at);
  }
  // An open arc of n edges from angle 0 to the sweep.
  CArcCurve* Arc(int n, double sweepDegrees, double radius = 10) {
    std::vector<double> degrees;
    for (int i = 0; i <= n; ++i) degrees.push_back(sweepDegrees * i / n);
    return Chain(NewArc(radius), OnCircle(radius, degrees));
  }
  // (0,0,0) (1,0,0) (2,0,0).
  CCurve* Straight() {
    line = {Vertex(0, 0), Vertex(1, 0), Vertex(2, 0)};
    return Chain(new CCurve, line);
  }
  std::vector<CCurve*> AllCurves() const {
    std::vector<CCurve*> curves;
    for (const CEdge* edge : edges)
      if (edge != nullptr && edge->GetCurve() != nullptr &&
          std::find(curves.begin(), curves.end(), edge->GetCurve()) == curves.end())
        curves.push_back(edge->GetCurve());
    return curves;
  }
  std::vector<CVertex*> ring;
  std::vector<CVertex*> line;
};

}  // namespace topologytest

// What the sketchy-edge drawers share: whether an edge group is drawn, the
// profile test of an edge, the runs a curve splits into where its profile
// state changes, and the points of a run.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "common/geometry/point3d.h"
#include "graphics/classic/drawer_rules.h"

class CCurve;
class CEdge;

namespace vellomar::graphics {

class EdgeGroup;

// Edges of one curve in curve order that share one profile state.
struct CurveRun {
  std::vector<const CEdge*> edges;
  bool profile = false;
};

// Index runs of equal flags. A closed chain is a cycle: the runs start at the
// first change and the last run may wrap to the start. An open chain is cut
// in order and never wraps, so every run is connected.
std::vector<std::vector<size_t>> SplitFlagsIntoRuns(const std::vector<bool>& flags, bool closed);

// The curve's edges (closed when its ends meet) split by `isProfile`.
void SplitCurveIntoRuns(const CCurve& curve, const std::function<bool(const CEdge*)>& isProfile,
                        std::vector<CurveRun>& runs);

// n + 1 points for n connected curve edges; a lone edge its two ends; none
// when consecutive edges share no vertex.
std::vector<mirova::geometry::CPoint3d> GetRunPoints(const CurveRun& run);

class EdgeDrawerNPRBase : public EdgeDrawerBase {
 public:
  // Edges shown in the style, group and path not hidden (nor faded), and the
  // group's tag (else the path's) not hidden.
  bool ShouldDrawGroup(const EdgeGroup& group) const;
  // The edge outlines what it bounds as seen from the eye now.
  bool IsProfile(const CEdge* edge) const;
  void SplitCurveIntoRuns(const CCurve& curve, std::vector<CurveRun>& runs) const;
};

}  // namespace vellomar::graphics

// Curve runs of the sketchy edges: where the profile state splits a curve,
// closed curves as cycles, open curves never joined end to start, and the
// points each run is stroked along.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/classic/npr_edge_runs.h"
#include "model/topology/tests/CurveFixtures.h"

namespace vellomar::graphics {
namespace {

using CurveRunsIndices = std::vector<std::vector<size_t>>;

TEST(CurveRunsTest, FlagsSplitAroundTheCycleOrInOrder) {
  const bool A = true, B = false;
  struct Case {
    std::vector<bool> flags;
    bool closed;
    CurveRunsIndices runs;
  };
  const Case cases[] = {
      {{A, A, B, B, A}, true, {{2, 3}, {4, 0, 1}}},
      {{A, B, A}, true, {{1}, {2, 0}}},
      {{B, B, B}, true, {{0, 1, 2}}},
      {{A, A, A}, false, {{0, 1, 2}}},
      {{}, true, {}},
      // Open: the last edge never joins the first.
      {{A, B, A}, false, {{0}, {1}, {2}}},
      {{A, A, B, B, A}, false, {{0, 1}, {2, 3}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "closed " << c.closed << ", " << c.flags.size() << " flags");
    EXPECT_EQ(SplitFlagsIntoRuns(c.flags, c.closed), c.runs);
  }
}

// The points of a run must walk its edges end to end.
void CurveRunsExpectConnected(const CurveRun& run, const std::vector<mirova::geometry::CPoint3d>& points) {
  ASSERT_EQ(points.size(), run.edges.size() + 1);
  for (size_t i = 0; i < run.edges.size(); ++i) {
    const CEdge* edge = run.edges[i];
    const auto& a = edge->GetStartVertex()->GetPosition();
    const auto& b = edge->GetEndVertex()->GetPosition();
    EXPECT_TRUE((points[i] == a && points[i + 1] == b) || (points[i] == b && points[i + 1] == a)) << "edge " << i;
  }
}

TEST(CurveRunsTest, AClosedCurveChangingProfileTwiceGivesTwoConnectedRuns) {
  topologytest::Curves model;
  CCurve* circle = model.Circle(5);
  std::vector<CEdge*> edges;
  circle->GetEdges(edges);
  ASSERT_EQ(edges.size(), 5u);
  const std::vector<bool> pattern = {true, true, false, false, true};
  std::vector<CurveRun> runs;
  SplitCurveIntoRuns(
      *circle,
      [&](const CEdge* edge) { return pattern[std::find(edges.begin(), edges.end(), edge) - edges.begin()]; },
      runs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].profile);
  EXPECT_EQ(runs[0].edges, (std::vector<const CEdge*>{edges[2], edges[3]}));
  EXPECT_TRUE(runs[1].profile);
  EXPECT_EQ(runs[1].edges, (std::vector<const CEdge*>{edges[4], edges[0], edges[1]}));
  for (const CurveRun& run : runs) CurveRunsExpectConnected(run, GetRunPoints(run));

  // Edges that meet nowhere give no points.
  CurveRun apart;
  apart.edges = {edges[0], edges[2]};
  EXPECT_TRUE(GetRunPoints(apart).empty());
  EXPECT_TRUE(GetRunPoints(CurveRun{}).empty());
}

TEST(CurveRunsTest, AnOpenCurveKeepsEveryEdgeStroked) {
  topologytest::Curves model;
  CCurve* arc = model.Arc(3, 90);
  std::vector<CEdge*> edges;
  arc->GetEdges(edges);
  ASSERT_EQ(edges.size(), 3u);
  std::vector<CurveRun> runs;
  SplitCurveIntoRuns(*arc, [&](const CEdge* edge) { return edge != edges[1]; }, runs);
  ASSERT_EQ(runs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].edges, std::vector<const CEdge*>{edges[i]});
    CurveRunsExpectConnected(runs[i], GetRunPoints(runs[i]));
  }
  // All of one state: one run through the whole arc.
  SplitCurveIntoRuns(*arc, [](const CEdge*) { return false; }, runs);
  ASSERT_EQ(runs.size(), 1u);
  CurveRunsExpectConnected(runs[0], GetRunPoints(runs[0]));
}

}  // namespace
}  // namespace vellomar::graphics

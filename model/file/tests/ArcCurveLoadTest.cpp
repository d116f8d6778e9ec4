#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/feature_switches.h"
#include "model/components/component.h"
#include "model/core/vellomar_model.h"
#include "model/file/fuzz/annotated_seed.h"
#include "model/file/tests/minimal_files.h"
#include "model/file/tests/model_summary.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CArc3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

const CArcCurve* ArcOf(CVellomarModel& model) {
  const CArcCurve* found = nullptr;
  model.GetRootComponent()->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (found == nullptr && element != nullptr && element->GetType() == EntityType::kEdge)
      found = static_cast<CEdge*>(element)->GetArcCurve();
  });
  return found;
}

bool Load(CVellomarModel& model, const std::string& bytes) {
  return model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}) == 0;
}

}  // namespace

// The classic form keeps no curve ends: an arc is refit to its chain on
// reading, walked the way the arc as stored points its edges. A stored arc
// that was no true circle pointed them against the circle it was refit to,
// and a save of that model read back with the arc turned round: a radial
// dimension on it measured along the other axis.
TEST(ArcCurveLoadTest, ArcStoredAsNoCircleReadsBackAsItFirstLoaded) {
  topologytest::Curves parts;
  CArcCurve* arc = parts.Arc(2, 90, 4);
  CArc3d skewed = arc->GetArc();
  skewed.yAxis = CVector3d(2.6812342469277298e+154, 2.0079206351365713, 0);
  arc->SetArc(skewed);
  CVellomarModel source(true);
  for (CEdge* edge : parts.edges) source.GetRootComponent()->Add(edge);
  const std::string stored = filetest::ClassicFileOf(source);
  source.GetRootComponent()->EraseContentsAndDefinitions();
  ASSERT_FALSE(stored.empty());

  CVellomarModel first(true);
  ASSERT_TRUE(Load(first, stored));
  const CArcCurve* read = ArcOf(first);
  ASSERT_NE(read, nullptr);
  // The quarter circle from (4, 0) round to (0, 4), as its chain runs.
  EXPECT_TRUE(read->GetStartVertex()->GetPosition().IsWithin(CPoint3d(4, 0, 0), 1e-9));
  EXPECT_NEAR(read->GetArc().endAngle - read->GetArc().startAngle, topologytest::kPi / 2, 1e-9);

  CVellomarModel second(true);
  ASSERT_TRUE(Load(second, filetest::ClassicFileOf(first)));
  const CArcCurve* again = ArcOf(second);
  ASSERT_NE(again, nullptr);
  const CArc3d& a = read->GetArc();
  const CArc3d& b = again->GetArc();
  EXPECT_EQ(a.xAxis.x, b.xAxis.x);
  EXPECT_EQ(a.xAxis.y, b.xAxis.y);
  EXPECT_EQ(a.plane.c, b.plane.c);
  EXPECT_EQ(a.startAngle, b.startAngle);
  EXPECT_EQ(a.endAngle, b.endAngle);
  EXPECT_EQ(read->GetStartVertex()->GetPosition().x, again->GetStartVertex()->GetPosition().x);
}

// An arc whose stored radius is not its chain's keeps that radius when it is
// refit to the chain on reading, and the refit, done again on the refit
// arc's save, may move the radius and the bounds of a dimension on it by an
// ulp or two (found by fuzzing the round trip): the read repairs as it is
// meant to, and repairing a repaired value need not be exact in floating
// point. Under the round-trip switch, which keeps stored arcs as they are,
// the save reads back bit for bit.
TEST(ArcCurveLoadTest, AnArcRefitOnEachReadMovesOnlyTheLastBitsAndNothingUnderTheRoundTripSwitch) {
  topologytest::Curves parts;
  CVellomarModel source(true);
  fuzzseed::AddAnnotations(source, parts, 7000);
  CArcCurve* arc = parts.edges[0]->GetArcCurve();
  CArc3d off = arc->GetArc();
  off.xAxis = CVector3d(4.0 * 1.0137 + 0.013, 0.07, 0);
  off.yAxis = CVector3d(-off.xAxis.y, off.xAxis.x, 0);
  off.center = CPoint3d(0.001, -0.0021, 0);
  off.UpdateDerived(false);
  arc->SetArc(off);
  const std::string stored = filetest::ClassicFileOf(source);
  source.GetRootComponent()->EraseContentsAndDefinitions();
  ASSERT_FALSE(stored.empty());

  CVellomarModel first(true);
  ASSERT_TRUE(Load(first, stored));
  const filetest::ModelSummary expected = filetest::SummarizeModel(first);
  const std::string saved = filetest::ClassicFileOf(first);
  for (const bool asStored : {false, true}) {
    SCOPED_TRACE(asStored ? "under the round-trip switch" : "as the program reads");
    if (asStored) FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
    CVellomarModel second(true);
    const bool loaded = Load(second, saved);
    FeatureSwitches::Reset();
    ASSERT_TRUE(loaded);
    const filetest::ModelSummary read = filetest::SummarizeModel(second);
    EXPECT_TRUE(expected.EqualWithBoundsWithin(read, 1e-12)) << expected.Describe() << "\n--\n" << read.Describe();
    if (asStored) {
      EXPECT_TRUE(read == expected) << expected.Describe() << "\n--\n" << read.Describe();
    }
  }
}

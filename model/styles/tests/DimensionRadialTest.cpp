// Radial dimensions: what they measure under scaled instances, where their
// leader and text go, how they lose their edge, copy, pick, store and check
// themselves.
#include "model/styles/dimension_radial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/string_table.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/validity_check.h"
#include "model/scenes/units_formatters.h"
#include "model/styles/qd_font.h"
#include "model/styles/tests/dimension_view_fake.h"
#include "model/topology/curve_load_registry.h"
#include "model/topology/tests/CurveFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using annotationtest::DimensionView;
using annotationtest::RecordingPickHelper;
using annotationtest::RecordingTextHelper;
using mirova::geometry::CArc3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// A model with a quarter arc edge of radius 3 about the origin in the x-y
// plane; the curves go before the model.
struct RadialModel : TestModel {
  // The curves are made in the body because they have to wait until the model exists. `edges[0]`
  // is the edge of the arc built just before.
  RadialModel() : style(model.GetDimensionStyle()) {
    curves.emplace();
    curve = curves->Arc(1, 90, 3);
    edge = curves->edges[0];
  }
  ~RadialModel() { curves.reset(); }
  // `on` may be null: the dimension then has no edge, and the test gives it an arc with SetArc.
  // The defaults put the leader at angle 0, halfway between centre and arc.
  CDimensionRadial* Add(CEdge* on, double param = 0.0, double ratio = 0.5, bool diameter = false) {
    auto* dimension = new CDimensionRadial(on);
    root->AddEntity(dimension);
    dimension->SetLeaderPosParam(param);
    dimension->SetLeaderPosRatio(ratio);
    dimension->SetIsDiameter(diameter);
    return dimension;
  }
  // Uses the model's own formatter, so that expected and measured texts change together with the
  // unit settings; leading tildes and blanks are cut.
  mirova_ustring Shown(double length) {
    mirova_ustring text = LengthFormatterFromModel(&model).FormatLength(length);
    text.TrimLeft(u"~ ");
    return text;
  }
  CDimensionStyle* style;
  // Optional so that it can be filled after the model is built and emptied before the model goes.
  // `curve` and `edge` point into what it made.
  std::optional<topologytest::Curves> curves;
  CArcCurve* curve = nullptr;
  CEdge* edge = nullptr;
};

void DimensionRadialExpectNear(const CPoint3d& actual, const CPoint3d& expected, double tolerance = 1e-6) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Looks the prefix up in the string table, as the expected text has to follow whatever the table
// holds. Without a fallback the key is looked up alone.
mirova_ustring Prefixed(const char* key, const char* fallback, const mirova_ustring& value) {
  mirova_ustring text = fallback != nullptr ? mirova::utils::GetString(key, fallback) : mirova::utils::GetString(key);
  text += value;
  return text;
}

TEST(DimensionRadialTest, MeasuresTheRadiusUnderScaledInstancesOnlyWhereTheArcStaysACircle) {
  RadialModel m;
  // With the prefix off, the measured text is the bare length or the question mark.
  m.style->SetShowRadialDiamPrefix(false);
  CDimensionRadial* dimension = m.Add(m.edge);
  struct Case {
    const char* name;
    CVector3d scale;
    bool diameter;
    const char16_t* question;  // "?" when the arc is no circle
    double measured;
  };
  // The arc lies in the x-y plane, so its shape depends on the x and y factors alone: (2, 2, 1)
  // still gives 3 * 2 = 6, or 12 as a diameter. Where x and y differ, as in (2, 3, 1) and (1, 2,
  // 2), it becomes an ellipse with no single radius.
  const Case cases[] = {
      {"unscaled", {1, 1, 1}, false, nullptr, 3},  {"uniform", {2, 2, 2}, false, nullptr, 6},
      {"(2, 2, 1)", {2, 2, 1}, false, nullptr, 6}, {"(2, 2, 1), diameter", {2, 2, 1}, true, nullptr, 12},
      {"(2, 3, 1)", {2, 3, 1}, false, u"?", 0},    {"(1, 2, 2) across the plane", {1, 2, 2}, false, u"?", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionView view;
    // Stands in for a scaled instance: the dimension reads the scale from the top of the view's
    // stack. Each case has a view of its own, so the scales do not add up.
    view.stack.Push(CTransform::Scaling(c.scale.x, c.scale.y, c.scale.z));
    dimension->SetIsDiameter(c.diameter);
    EXPECT_EQ(dimension->GetMeasuredText(&view), c.question != nullptr ? mirova_ustring(c.question) : m.Shown(c.measured));
  }
  // An arc in a plane of x, scaled alike in y and z.
  CDimensionRadial* free = m.Add(nullptr);
  // The normal is x, so the arc lies in the y-z plane. The radius becomes 2 * 3 = 6, and the
  // factor 5 along the normal has no effect; a check of x and y alone would go wrong here.
  free->SetArc(CArc3d(CPoint3d(), CVector3d(0, 2, 0), CUnitVector3d(1, 0, 0), 0, 1));
  free->SetIsDiameter(false);
  DimensionView scaled;
  scaled.stack.Push(CTransform::Scaling(5, 3, 3));
  EXPECT_EQ(free->GetMeasuredText(&scaled), m.Shown(6));
}

TEST(DimensionRadialTest, PrefixesFollowTheStyle) {
  RadialModel m;
  DimensionView view;
  CDimensionRadial* dimension = m.Add(nullptr);
  dimension->SetArc(CArc3d(CPoint3d(), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1), 0, 1));
  EXPECT_EQ(dimension->GetMeasuredText(&view), Prefixed("Radius unit string (short)", "R", m.Shown(2)));
  // Pins the text itself. Prefixed asks the same table, so the comparison above would pass with
  // any string found there.
  EXPECT_EQ(mirova::utils::GetString("Radius unit string (short)", "R"), mirova_ustring(u"R"));
  dimension->SetIsDiameter(true);
  EXPECT_EQ(dimension->GetMeasuredText(&view), Prefixed("DIA ", nullptr, m.Shown(4)));
  EXPECT_EQ(mirova::utils::GetString("DIA "), mirova_ustring(u"DIA "));
  m.style->SetShowRadialDiamPrefix(false);
  EXPECT_EQ(dimension->GetMeasuredText(&view), m.Shown(4));
}

TEST(DimensionRadialTest, TheRatioPlacesTheLeaderPoint) {
  RadialModel m;
  struct Case {
    double ratio;
    double distance;  // from the centre along the leader's angle
  };
  // A ratio from 0 up is a share of the radius 3: 0.5 gives 1.5 and 1.5 gives 4.5. A negative one
  // is a distance beyond the arc, so -2 gives 3 + 2 = 5 and does not grow with the radius.
  const Case cases[] = {{0.5, 1.5}, {-2, 5}, {0, 0}, {1.5, 4.5}};
  const double angle = M_PI / 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    CDimensionRadial* dimension = m.Add(m.edge, angle, c.ratio);
    const CDimensionRadial::Points points = dimension->ComputeRadialPoints();
    // p[0] is the leader point, p[1] the arrow tip on the circle and p[2] the tip opposite to it.
    DimensionRadialExpectNear(points.p[0], CPoint3d(c.distance * std::cos(angle), c.distance * std::sin(angle), 0));
    DimensionRadialExpectNear(points.p[1], CPoint3d(3 * std::cos(angle), 3 * std::sin(angle), 0));
    DimensionRadialExpectNear(points.p[2], CPoint3d(-3 * std::cos(angle), -3 * std::sin(angle), 0));
  }
  // Beyond the end of a quarter arc, the arrow moves onto the arc.
  CDimensionRadial* beyond = m.Add(m.edge, M_PI, 0.5);
  const CDimensionRadial::Points points = beyond->ComputeRadialPoints();
  const CArc3d arc = beyond->GetArc();
  // The angle of 180 degrees lies well off the quarter arc, and either end is accepted as the
  // place the arrow goes to.
  const bool onArc = points.p[1].IsWithin(arc.GetStartPoint(), 1e-6) || points.p[1].IsWithin(arc.GetEndPoint(), 1e-6);
  EXPECT_TRUE(onArc);
  // Just beyond the end at 90 degrees, the arrow goes to that end and the
  // leader point onto the line through it.
  const double g = 0.6 * M_PI;
  const CDimensionRadial::Points nearEnd = m.Add(m.edge, g, 1.5)->ComputeRadialPoints();
  DimensionRadialExpectNear(nearEnd.p[1], CPoint3d(0, 3, 0));
  DimensionRadialExpectNear(nearEnd.p[2], CPoint3d(0, -3, 0));
  // At 108 degrees and distance 4.5 the leader point would be about (-1.39, 4.28, 0). Dropped onto
  // the line through the centre and the arc's end, it loses its x and keeps its y.
  DimensionRadialExpectNear(nearEnd.p[0], CPoint3d(0, 4.5 * std::sin(g), 0));
  // A diameter keeps its points wherever the leader is.
  const CDimensionRadial::Points diameter = m.Add(m.edge, g, 1.5, true)->ComputeRadialPoints();
  DimensionRadialExpectNear(diameter.p[1], CPoint3d(3 * std::cos(g), 3 * std::sin(g), 0));
}

TEST(DimensionRadialTest, LeadersAndTheDiameterLine) {
  RadialModel m;
  struct Case {
    const char* name;
    bool diameter;
    double ratio;
    bool leader;
    int32_t anchor;
  };
  // A ratio of 0.5 keeps the leader point inside the circle, at x = 1.5, where the text sits
  // centred in the diameter line. At 1.5 the point is outside, at x = 4.5, and the text hangs at
  // the end of a leader.
  const Case cases[] = {
      {"diameter inside", true, 0.5, false, CQdFont::kCentre},
      {"diameter outside", true, 1.5, true, CQdFont::kMiddleLeft},
      {"radius", false, 1.5, true, CQdFont::kMiddleLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DimensionView view;
    view.drawingMode = 3;
    CDimensionRadial* dimension = m.Add(m.edge, 0.0, c.ratio, c.diameter);
    dimension->DrawAnnotation(&view);
    ASSERT_EQ(view.text.texts.size(), 1u);
    const auto& text = view.text.texts[0];
    EXPECT_EQ(text.anchor, c.anchor);
    // The leader's angle is 0 in these cases, so the point lies on the x axis at ratio times the
    // radius 3.
    const CPoint3d leaderPoint(3 * c.ratio, 0, 0);
    if (c.leader) {
      // One text height to the right of the leader point, in the arc's plane.
      const double h = dimension->GetTextHeight(&view, leaderPoint);
      DimensionRadialExpectNear(text.world, leaderPoint + CVector3d(h, 0, 0));
      EXPECT_EQ(text.alignment, 0);
    } else {
      DimensionRadialExpectNear(text.world, leaderPoint);
      EXPECT_EQ(text.alignment, 1);
    }
    // The totals expected are 1 for the diameter inside, 1 + 2 = 3 for the diameter outside and 1
    // + 1 = 2 for the radius. A line cut around its text would raise the count, which is why the
    // drawing mode is set above.
    int segments = 0;
    for (const auto& primitive : view.text.Primitives())
      if (primitive.size() == 3 && static_cast<int>(primitive[0].args[0]) == ITextDrawingHelper::kLines) ++segments;
    // The diameter line (whole in this mode) or the radius line, and the leader's two pieces.
    EXPECT_EQ(segments, (c.diameter ? 1 : 1) + (c.leader ? (c.diameter ? 2 : 1) : 0));
  }
  // 3D text stands at the origin of a frame of its own in the arc's plane.
  DimensionView view;
  CDimensionRadial* flat = m.Add(m.edge, 0.0, 0.5, true);
  flat->SetIs3dText(true);
  flat->DrawAnnotation(&view);
  ASSERT_EQ(view.text.texts.size(), 1u);
  // `point` is what was passed to the text call and `world` where it ends up. The frame's origin
  // lies on the leader point at 0.5 * 3 = 1.5, and the frame has to be off the stack again
  // afterwards.
  DimensionRadialExpectNear(view.text.texts[0].point, CPoint3d(0, 0, 0));
  DimensionRadialExpectNear(view.text.texts[0].world, CPoint3d(1.5, 0, 0));
  EXPECT_TRUE(view.stack.Top().IsIdentity());
}

TEST(DimensionRadialTest, AnErasedEdgeLeavesTheLastArcAndCopiesKeepIt) {
  RadialModel m;
  CDimensionRadial* dimension = m.Add(m.edge, 0.0, 0.5);
  CBackReferenceMap* map = m.model.GetBackReferenceMap();
  EXPECT_TRUE(map->HasReferences(m.edge, dimension));
  EXPECT_TRUE(dimension->IsAssociated());
  EXPECT_TRUE(dimension->ReferencesEntity(m.edge));

  // The dimension must take over the arc before the edge is gone; from here on its radius and
  // points come from that stored arc, and it can still be drawn.
  m.edge->Erase();
  EXPECT_EQ(dimension->GetArcEdge(), nullptr);
  EXPECT_FALSE(dimension->IsAssociated());
  EXPECT_NEAR(dimension->GetArc().radius, 3.0, 1e-9);
  DimensionView view;
  dimension->DrawAnnotation(&view);
  ASSERT_EQ(view.text.texts.size(), 1u);
  DimensionRadialExpectNear(dimension->ComputeRadialPoints().p[1], CPoint3d(3, 0, 0));

  // A copy of a free dimension keeps its geometry.
  auto* copy = static_cast<CDimensionRadial*>(dimension->Clone());
  EXPECT_NEAR(copy->GetArc().radius, 3.0, 1e-9);
  DimensionRadialExpectNear(copy->ComputeRadialPoints().p[0], CPoint3d(1.5, 0, 0));
  delete copy;

  // Erase sets: a free dimension joins at once.
  CEntitySet set;
  // There is no edge left to wait for, so the dimension joins even an empty set. The second call
  // gives false because it is already in.
  EXPECT_TRUE(dimension->CollectForErase(&set));
  EXPECT_FALSE(dimension->CollectForErase(&set));
}

TEST(DimensionRadialTest, AnEdgeThatStopsBeingAnArcIsDropped) {
  RadialModel m;
  CDimensionRadial* dimension = m.Add(m.edge);
  auto* line = new CCurve;
  // The edge itself lives on. The dimension has to notice the change of curve, since without an
  // arc it has nothing to measure.
  m.edge->SetCurve(line);
  EXPECT_EQ(dimension->GetArcEdge(), nullptr);
  DimensionRadialExpectNear(dimension->GetReferencePoint(), CPoint3d(0, 0, 0));
  // Copying without the edge marks the next write, or lets go at once.
  CDimensionRadial* marked = m.Add(m.curves->edges[0]);
  CEntitySet none;
  // The set is empty, so the edge is not in it. With true the edge stays for now and the mark is
  // set; with false it is dropped at once.
  marked->DetachFromSet(&none, true);
  EXPECT_TRUE(marked->GetDetachOnWrite());
  EXPECT_NE(marked->GetArcEdge(), nullptr);
  marked->DetachFromSet(&none, false);
  EXPECT_EQ(marked->GetArcEdge(), nullptr);
  // The edge's curves go by hand: the fixture knows only its edges.
  m.edge->SetCurve(nullptr);
  line->Erase();
  m.curve->Erase();
}

TEST(DimensionRadialTest, SetLeaderPointByDistanceOrRatio) {
  RadialModel m;
  CDimensionRadial* dimension = m.Add(m.edge);
  struct Case {
    CPoint3d point;
    bool byRatio;
    bool keepOutside;
    bool diameter;
    double param;
    double ratio;
  };
  // With byRatio off, the distance is set against the radius 3: 1.5 / 3 = 0.5 and 6 / 3 = 2, or
  // -(6 - 3) = -3 when a point outside is not kept as a ratio. With byRatio on, the same distance
  // of 6 gives 1.5, -3 or 0, depending on the other two flags.
  const Case cases[] = {
      {{0, 1.5, 0}, false, false, false, M_PI / 2, 0.5}, {{0, 6, 0}, false, true, false, M_PI / 2, 2.0},
      {{0, 6, 0}, false, false, false, M_PI / 2, -3.0},  {{6, 0, 0}, true, true, false, 0.0, 1.5},
      {{6, 0, 0}, true, false, false, 0.0, -3.0},       {{6, 0, 0}, true, false, true, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    // Has to be set before the leader point, whose ratio depends on it: the last two rows differ
    // in nothing else and expect -3 and 0.
    dimension->SetIsDiameter(c.diameter);
    dimension->SetLeaderPoint(c.point, c.byRatio, c.keepOutside);
    EXPECT_NEAR(dimension->GetLeaderPosParam(), c.param, 1e-9);
    EXPECT_NEAR(dimension->GetLeaderPosRatio(), c.ratio, 1e-9);
  }
}

TEST(DimensionRadialTest, TransformsMoveAFreeArcAndKeepTheLeaderWhereItWas) {
  RadialModel m;
  CDimensionRadial* dimension = m.Add(nullptr);
  dimension->SetArc(CArc3d(CPoint3d(), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1), 0, M_PI));
  dimension->SetLeaderPosParam(M_PI / 2);
  dimension->SetLeaderPosRatio(-1.0);  // 1 beyond the arc
  // A shift moves the centre and leaves the leader's angle and its distance from the arc as they
  // were.
  dimension->TransformWithMode(CTransform::Translation(CVector3d(5, 0, 0)), 0, 2);
  DimensionRadialExpectNear(dimension->GetArc().center, CPoint3d(5, 0, 0));
  EXPECT_NEAR(dimension->GetLeaderPosParam(), M_PI / 2, 1e-9);
  EXPECT_NEAR(dimension->GetLeaderPosRatio(), -1.0, 1e-9);
  // Scaled about its own centre, the arc grows from radius 2 to 4 and the leader's distance beyond
  // it from 1 to 2. As a negative ratio is a length, it has to be scaled too.
  dimension->TransformWithMode(CTransform::ScalingAboutPoint(CPoint3d(5, 0, 0), 2, 2, 2), 0, 2);
  EXPECT_NEAR(dimension->GetArc().radius, 4.0, 1e-9);
  EXPECT_NEAR(dimension->GetLeaderPosRatio(), -2.0, 1e-9);
}

// A picker whose lines miss and whose points lie inside, so a pick is decided by the section cut
// or by the text. It records what it was asked on the way.
class RadialPicker : public RecordingPickHelper {
 public:
  using RecordingPickHelper::RecordingPickHelper;
  int GetPickKind() override { return mode; }
  int TestSegment(const CPoint3d& a, const CPoint3d& b) override {
    segments.emplace_back(a, b);
    return 0;
  }
  int TestPoint(const CPoint3d&) override {
    ++points;
    return 1;
  }
  // Cuts away whatever lies left of a given x. The default is so far out that nothing in these
  // tests is cut.
  bool IsCutAwayBySection(const CPoint3d& p) override { return p.x < cutBelowX; }
  int mode = 1;
  double cutBelowX = -1e9;
  int points = 0;
  std::vector<std::pair<CPoint3d, CPoint3d>> segments;
};

TEST(DimensionRadialTest, PickingTestsTheLinesThenTheText) {
  RadialModel m;
  for (bool diameter : {false, true}) {
    SCOPED_TRACE(diameter ? "diameter" : "radius");
    CDimensionRadial* dimension = m.Add(m.edge, 0.0, 1.5, diameter);
    DimensionView view;
    RadialPicker point(view);
    point.answer = 7;
    EXPECT_EQ(dimension->Pick(&point, 0), 7);
    // A radius at this ratio is tested as one line, a diameter as two. All of them miss, so the 7
    // above must be the text's answer.
    EXPECT_EQ(point.segments.size(), diameter ? 2u : 1u);
    RadialPicker window(view);
    window.mode = 2;
    window.answer = 5;
    EXPECT_EQ(dimension->Pick(&window, 0), 5);
    // A window asks about points instead: two for a radius, three for a diameter. All lie inside,
    // so the pick goes on to the text and returns its 5.
    EXPECT_EQ(window.points, diameter ? 3 : 2);
    // The opposite tip cut away hides only a diameter; a radius is then picked by its text.
    RadialPicker cut(view);
    // The opposite tip is at (-3, 0, 0) and falls under the cut, while the arrow tip at x = 3 and
    // the leader point at x = 4.5 do not.
    cut.cutBelowX = 0;
    EXPECT_EQ(dimension->Pick(&cut, 0), diameter ? 2 : 1);
  }
}

// --- stored records ---------------------------------------------------------------------------------------

// Radial records without an edge (generation 6000 base records): leader at
// 0.25 with ratio -1.5, a diameter, and the arc about (1, 2, 3) of radius 2,
// normal z, from 0 to 1.5; class version 1 stores no y axis, 2 does.
std::vector<std::string> DimensionRadialPythonRecords() {
  // The null after the base record takes the place of the edge. The arc follows as centre, normal,
  // x axis and the two angles; its radius is the length of the x axis (2, 0, 0). The list starts
  // at class version 1, so the index is the version minus one.
  return mirova::testing::HexLines(mirova::testing::RunPython(R"(
import struct
null = struct.pack('<H', 0)
element = struct.pack('<H', 0) + null + struct.pack('<BBBBBB', 0, 1, 1, 0, 0, 0) + null
base = element + b'\xff\xfe\xff\x00' + null + struct.pack('<Bi', 0, 0)
fields = base + null + struct.pack('<ddB', 0.25, -1.5, 1)
arc = struct.pack('<3d3d3ddd', 1, 2, 3, 0, 0, 1, 2, 0, 0, 0, 1.5)
for record in [fields + arc, fields + arc + struct.pack('<3d', 0, 2, 0)]:
    print(record.hex())
)"));
}

// Reads a record as the model reader does: the curves of the edges it brings
// are settled afterwards, or let go of when the read fails.
void ReadRecord(CDimensionRadial* dimension, const std::string& bytes) {
  // The registry is shared by all reads, so records left from an earlier one must not be settled
  // together with this one's.
  CurveLoadRegistry::GetRecords().DeleteAll();
  Load(bytes, [&](CArchive& archive) { dimension->Serialize(archive); });
  // Comes after the whole load, when the edge and its curve have both been read; the arc of a read
  // edge is asked for after this step.
  CurveLoadRegistry::Resolve(false);
}

// Returns the cause of the failure, or -1 if the read went through. The curves are not resolved,
// as a broken read may have brought in just part of them; clearing the registry afterwards keeps
// them out of the next read.
int FailedReadCause(CDimensionRadial* dimension, const std::string& bytes) {
  CurveLoadRegistry::GetRecords().DeleteAll();
  const int cause = mirova::serialization::testing::CauseOf(
      bytes, [&](CArchive& archive) { dimension->Serialize(archive); });
  CurveLoadRegistry::GetRecords().DeleteAll();
  return cause;
}

// The edge a record brought goes with the dimension (and its ends and curve with it).
void DiscardRead(CDimensionRadial* dimension) {
  // Fetched before the erase, while the dimension can still name its edge. It is null for a record
  // without one, and an edge with a parent is left alone, since that belongs to the parent.
  CEdge* edge = dimension->GetArcEdge();
  dimension->Erase();
  if (edge != nullptr && edge->GetParent() == nullptr) edge->Erase();
}

TEST(DimensionRadialArchiveTest, RecordsOfBothClassVersionsAndRoundTrips) {
  const std::vector<std::string> records = DimensionRadialPythonRecords();
  ASSERT_EQ(records.size(), 2u);
  RadialModel m;
  CDimensionRadial* written = m.Add(nullptr, 0.25, -1.5, true);
  written->SetArc(CArc3d(CPoint3d(1, 2, 3), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1), 0, 1.5));
  {
    ScopedGeneration generation(6000);
    // Class version 2 is what the writer gives here, so the record with the y axis is the one to
    // match.
    EXPECT_EQ(Store([&](CArchive& archive) { written->Serialize(archive); }), records[1]);
  }
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    ScopedFormatVersions versions(6000, {{"CDimensionRadial", version}});
    auto* read = new CDimensionRadial;
    Load(records[version - 1], [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetArcEdge(), nullptr);
    EXPECT_EQ(read->GetLeaderPosParam(), 0.25);
    EXPECT_EQ(read->GetLeaderPosRatio(), -1.5);
    EXPECT_TRUE(read->IsDiameter());
    const CArc3d arc = read->GetArc();
    DimensionRadialExpectNear(arc.center, CPoint3d(1, 2, 3));
    EXPECT_NEAR(arc.radius, 2.0, 1e-12);
    // Version 1 holds no y axis, so it has to be worked out as normal times x axis: (0, 0, 1) x
    // (2, 0, 0) = (0, 2, 0), the same vector that version 2 stores.
    DimensionRadialExpectNear(CPoint3d() + arc.yAxis, CPoint3d(0, 2, 0));
    EXPECT_EQ(arc.endAngle, 1.5);
    DiscardRead(read);
  }

  // With its edge, the edge goes as an object and the arc stays out; marked
  // for a detached write, a null edge and the arc go, once.
  CDimensionRadial* attached = m.Add(m.edge, 0.5, 0.75);
  std::string withEdge;
  std::string detached;
  {
    ScopedGeneration generation(21000);
    withEdge = Store([&](CArchive& archive) { attached->Serialize(archive); });
    CEntitySet none;
    // The mark is set between the two writes, so the same dimension gives both forms of the
    // record. The second write uses the mark up, and a further one would contain the edge again.
    attached->DetachFromSet(&none, true);
    detached = Store([&](CArchive& archive) { attached->Serialize(archive); });
    EXPECT_FALSE(attached->GetDetachOnWrite());
  }
  // Detaching concerned the written record alone; the dimension in the model still has its edge.
  EXPECT_EQ(attached->GetArcEdge(), m.edge);
  EXPECT_NE(detached, withEdge);
  {
    ScopedFormatVersions versions(21000);
    auto* read = new CDimensionRadial;
    ReadRecord(read, detached);
    EXPECT_EQ(read->GetArcEdge(), nullptr);
    // This radius comes from the arc stored in the record, as there is no edge to take it from.
    EXPECT_NEAR(read->GetArc().radius, 3.0, 1e-9);
    EXPECT_EQ(read->GetLeaderPosRatio(), 0.75);
    DiscardRead(read);
  }
  {
    ScopedFormatVersions versions(21000);
    auto* read = new CDimensionRadial;
    ReadRecord(read, withEdge);
    ASSERT_NE(read->GetArcEdge(), nullptr);
    EXPECT_TRUE(read->IsAssociated());
    // Here the record has no arc of its own, so the radius can come just from the curve of the
    // edge that was read, which ReadRecord has settled.
    EXPECT_NEAR(read->GetArc().radius, 3.0, 1e-9);
    EXPECT_EQ(read->GetLeaderPosParam(), 0.5);
    DiscardRead(read);
  }
  // Cut short, a record fails with the archive's error and leaves nothing behind.
  for (size_t length = 0; length < withEdge.size(); length += 5) {
    ScopedFormatVersions versions(21000);
    auto* read = new CDimensionRadial;
    // Any cause but -1 will do, since where the read breaks off depends on the length. The full
    // record is not among the lengths tried.
    EXPECT_NE(FailedReadCause(read, withEdge.substr(0, length)), -1);
    DiscardRead(read);
  }
}

TEST(DimensionRadialTest, ValidityChecks) {
  RadialModel m;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(CDimensionRadial*)> damage;
    // A value that is not a number gives 2 in both calls. The lost back reference gives 1 when
    // reported and 0 from the repairing call, unlike in the linear dimension, where it is 2 both
    // times.
    int report;
    int repair;
    const char* message;
  };
  // The ratio and the angle share one message, so the log does not tell which of the two was
  // damaged.
  const Case cases[] = {
      {"sound", [](CDimensionRadial*) {}, 0, 0, ""},
      {"ratio", [&](CDimensionRadial* d) { d->SetLeaderPosRatio(nan); }, 2, 2, "The ratio value for"},
      {"param", [&](CDimensionRadial* d) { d->SetLeaderPosParam(nan); }, 2, 2, "The ratio value for"},
      {"lost back reference",
       [&](CDimensionRadial* d) { m.model.GetBackReferenceMap()->RemoveBackReference(m.edge, d); }, 1, 0,
       "The back reference to the arc edge for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDimensionRadial* dimension = m.Add(m.edge);
    c.damage(dimension);
    // The log outlives a case, and a message left from the row before could satisfy the search
    // below.
    ValidityLog::Clear();
    {
      ValidityContext context;
      EXPECT_EQ(dimension->CheckValidity(ValidityMode::kReport, &context), c.report);
    }
    EXPECT_NE(ValidityLog::GetText().ToUtf8().find(c.message), std::string::npos) << ValidityLog::GetText().ToUtf8();
    {
      ValidityContext context;
      EXPECT_EQ(dimension->CheckValidity(ValidityMode::kRepair, &context), c.repair);
    }
    // Holds for each row: the repair has put a lost entry back, and the other kinds of damage did
    // not touch it.
    EXPECT_TRUE(m.model.GetBackReferenceMap()->HasReferences(m.edge, dimension));
    ValidityLog::Clear();
    // The edge is shared by all rows, so each dimension goes before the next one is attached to
    // it.
    m.root->EraseEntity(dimension);
  }
}

}  // namespace

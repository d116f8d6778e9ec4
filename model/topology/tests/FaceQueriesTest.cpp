/*
 * Checks what CFace answers about itself: area, point and loop classification, facing, materials,
 * nearest elements, depth ranges, ray hits and picks. Most tests run a table of cases against one
 * of two shapes, a 10 x 10 wall with a hole and an optional window, or a square tilted so that z
 * equals y, and the expected values can be worked out from their coordinates. Facing and
 * perspective depth are compared with a numpy script instead: inputs are written one line per
 * trial, and the results are read back in the same order. Picks go through a fake picker whose
 * answers are set up by two helpers, with section planes kept alive beside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/transform.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/core/relationship.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/perimeter_finder.h"
#include "model/topology/tests/QueryFakes.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using namespace topologytest;

CTransform FaceQueriesMove(double x, double y, double z = 0) { return CTransform::Translation(CVector3d(x, y, z)); }

// A w x h rectangle of free topology in z = 0, counter-clockwise about +z.
CFace* FreeRectangle(double x0, double y0, double x1, double y1, std::vector<CEdge*>& edges) {
  CVertex* v[4] = {new CVertex(CPoint3d(x0, y0, 0)), new CVertex(CPoint3d(x1, y0, 0)),
                   new CVertex(CPoint3d(x1, y1, 0)), new CVertex(CPoint3d(x0, y1, 0))};
  CEdge* ring[4];
  // The edges are handed back because making the face does not place them anywhere; the caller has
  // to add them to a component or a perimeter finder along with the face. The first one is the
  // bottom side, which later tests rely on.
  for (int i = 0; i < 4; ++i) edges.push_back(ring[i] = new CEdge(v[i], v[(i + 1) % 4]));
  return new CFace(4, ring, CPlane3d(0, 0, 1, 0));
}

// A 10 x 10 wall in z = 0 facing +z in the root component, with a 4 x 4 hole
// from (4, 4) to (8, 8); Glue cuts a 3 x 3 window at (0.5, 0.5).
struct FaceQueriesWall : testentities::TestModel {
  FaceQueriesWall() {
    std::vector<CEdge*> edges;
    face = FreeRectangle(0, 0, 10, 10, edges);
    for (CEdge* edge : edges) root->AddEntity(edge);
    root->AddEntity(face);
    CVertex* v[4] = {new CVertex(CPoint3d(4, 4, 0)), new CVertex(CPoint3d(8, 4, 0)), new CVertex(CPoint3d(8, 8, 0)),
                     new CVertex(CPoint3d(4, 8, 0))};
    CEdge* ring[4];
    for (int i = 0; i < 4; ++i) root->AddEntity(ring[i] = new CEdge(v[i], v[(i + 1) % 4]));
    // Takes 4 x 4 = 16 from the wall's 100, which leaves the area of 84 used below. The ring's
    // edges are in the root by then, like those of the outer loop.
    face->AddInnerLoop(new CLoop(ring, 4, CVector3d(0, 0, 1)));
  }
  // The window takes effect through several links: a definition that cuts openings, whose
  // perimeter lies in its finder, an instance that places it, and a relationship that ties the
  // instance to the face. It covers 0.5 to 3.5 in x and y, clear of the hole that starts at 4.
  void Glue() {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Window", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    definition->GetBehavior()->SetCutsOpening(true);
    std::vector<CEdge*> edges;
    CPerimeterFinder* finder = definition->GetPerimeterFinder();
    finder->AdoptFace(FreeRectangle(0, 0, 3, 3, edges));
    for (CEdge* edge : edges) finder->AdoptEdge(edge);
    auto* instance = new CComponentInstance;
    root->AddEntity(instance);
    definition->AddInstance(instance);
    instance->SetTransform(FaceQueriesMove(0.5, 0.5));
    root->GetRelationshipMap()->AddRelationship(new CRelationship(face, instance));
  }
  CFace* face;
};

TEST(FaceQueriesTest, AreaIsOuterLoopsLessHolesAndOpenings) {
  struct Case {
    const char* name;
    bool glued;
    double scale;
    double area;
  };
  // The wall less its hole is 100 - 16 = 84, and the window takes another 9, leaving 75. Lengths
  // scaled by s scale areas by s * s: 75 * 4 = 300 and 84 * 0.25 = 21.
  const Case cases[] = {
      {"square with a hole", false, 1, 84},
      {"and a glued window", true, 1, 75},
      {"scaled by 2", true, 2, 300},
      {"scaled by 0.5 without window", false, 0.5, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceQueriesWall wall;
    if (c.glued) wall.Glue();
    const CTransform scaling = CTransform::Scaling(c.scale, c.scale, c.scale);
    // An unscaled case passes no transform at all, so both ways of calling are covered.
    EXPECT_NEAR(wall.face->ComputeArea(c.scale != 1 ? &scaling : nullptr), c.area, 1e-9);
  }
  Topology t;
  auto* bare = new CFace;
  // Made without the fixture's help, so it is listed with the fixture's faces by hand. With no
  // loops it has area zero, and classifying a point gives a code of its own instead of outside.
  t.faces.push_back(bare);
  EXPECT_EQ(bare->ComputeArea(), 0.0);
  EXPECT_EQ(bare->ClassifyPoint(CPoint3d(0, 0, 0), 0.001, false), FacePointClass::kNoLoops);
}

TEST(FaceQueriesTest, PointsClassifyAgainstPlaneBoundsLoopsAndOpenings) {
  struct Case {
    const char* name;
    CPoint3d point;
    bool ignoreOpenings;
    int code;
  };
  // The tolerance is 0.001, so a point 0.0005 above the plane still counts as on it and one at
  // 0.002 does not. The window behaves like a hole: its inside is outside the face and its border
  // at x = 0.5 is an edge, unless openings are ignored.
  const Case cases[] = {
      {"inside", {2, 6, 0}, false, FacePointClass::kInside},
      {"on an outer corner", {0, 0, 0}, false, FacePointClass::kOnVertex},
      {"on an outer edge", {5, 0, 0}, false, FacePointClass::kOnEdge},
      {"on a hole's edge", {6, 4, 0}, false, FacePointClass::kOnEdge},
      {"on a hole's corner", {8, 8, 0}, false, FacePointClass::kOnVertex},
      {"inside the hole", {6, 6, 0}, false, FacePointClass::kOutside},
      {"outside the box", {12, 5, 0}, false, FacePointClass::kOutside},
      {"0.002 above the plane", {2, 6, 0.002}, false, FacePointClass::kOffPlane},
      {"0.0005 above the plane", {2, 6, 0.0005}, false, FacePointClass::kInside},
      {"in the opening", {2, 2, 0}, false, FacePointClass::kOutside},
      {"on the opening's edge", {0.5, 2, 0}, false, FacePointClass::kOnEdge},
      {"in the opening, openings ignored", {2, 2, 0}, true, FacePointClass::kInside},
  };
  FaceQueriesWall wall;
  wall.Glue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wall.face->ClassifyPoint(c.point, 0.001, c.ignoreOpenings), c.code);
  }
}

TEST(FaceQueriesTest, LoopsClassifyAsNestedInsideAroundOrNeither) {
  struct Case {
    const char* name;
    std::vector<CPoint3d> corners;
    int code;
  };
  // The loop is classified as a whole. Kinside needs it clear of the boundary and not around the
  // hole, and kOutside means that it encloses the face. A loop that touches or crosses the
  // boundary, or encloses the hole, is kNotNested.
  const Case cases[] = {
      {"a hole inside", {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, FacePointClass::kInside},
      {"round the face", {{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}}, FacePointClass::kOutside},
      {"crossing the boundary", {{5, -1, 0}, {6, -1, 0}, {6, 1, 0}, {5, 1, 0}}, FacePointClass::kNotNested},
      {"starting on the boundary", {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, FacePointClass::kNotNested},
      {"round the hole", {{3, 3, 0}, {9, 3, 0}, {9, 9, 0}, {3, 9, 0}}, FacePointClass::kNotNested},
      {"off the plane", {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1}}, FacePointClass::kOffPlane},
  };
  FaceQueriesWall wall;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Topology t;
    std::vector<CVertex*> at;
    // Each loop is built as the outer loop of a face of its own, in a fixture that shares nothing
    // with the wall.
    for (const CPoint3d& p : c.corners) at.push_back(t.Vertex(p.x, p.y, p.z));
    const CLoop* loop = t.Face(at)->GetOuterLoop();
    EXPECT_EQ(wall.face->ClassifyLoop(loop, false), c.code);
  }
  // Against the outer loop only, the hole's corners do not count.
  Topology t;
  const CLoop* roundHole = t.Face({t.Vertex(3, 3), t.Vertex(9, 3), t.Vertex(9, 9), t.Vertex(3, 9)})->GetOuterLoop();
  // The same loop was kNotNested in the table, where the hole was taken into account.
  EXPECT_EQ(wall.face->ClassifyLoop(roundHole, true), FacePointClass::kInside);
  // Placed by a transform: moved out of the face's plane.
  const CTransform up = FaceQueriesMove(0, 0, 1);
  // The loop itself still lies in z = 0; the transform lifts it to z = 1 for the test alone.
  EXPECT_EQ(wall.face->ClassifyLoop(roundHole, true, &up), FacePointClass::kOffPlane);
  EXPECT_EQ(wall.face->ClassifyLoop(nullptr, true), FacePointClass::kNoLoops);
}

TEST(FaceQueriesTest, ProjectionAxisKeepsTheTwoSmallerNormalComponents) {
  struct Case {
    CPlane3d plane;
    int axis;
  };
  const double r = std::sqrt(0.5);
  // The code depends on the largest component regardless of sign: 1 for x, 2 for y and 0 for z. On
  // a tie the earlier axis wins, so (r, r, 0) gives 1 and (0, r, -r) gives 2. For (0.6, 0, 0.8) z
  // is largest, giving 0.
  const Case cases[] = {{{1, 0, 0, 0}, 1}, {{0, -1, 0, 0}, 2}, {{0, 0, 1, 0}, 0},
                        {{r, r, 0, 0}, 1}, {{0, r, -r, 0}, 2}, {{0.6, 0, 0.8, 0}, 0}};
  for (const Case& c : cases) {
    CFace face;
    face.SetPlane(c.plane);
    EXPECT_EQ(face.GetProjectionAxis(), c.axis) << c.plane.a << ' ' << c.plane.b << ' ' << c.plane.c;
  }
}

// Random faces, rotated and moved instances and cameras of both kinds;
// numpy decides which side the viewer sees.
TEST(FaceQueriesTest, FrontFacingAgreesWithNumpy) {
  // A fixed seed makes the same trials come up in each run with a given library.
  std::mt19937 rng(5454);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged, so the script works on the
  // same numbers as the face.
  input.precision(17);
  struct Trial {
    std::unique_ptr<Topology> topology;
    CFace* face;
    std::unique_ptr<CComponentInstance> instance;
    bool perspective;
    CPoint3d eye, target;
  };
  // The trials own their topology and instances through pointers, so the faces stay valid when the
  // vector grows and until the results are compared.
  std::vector<Trial> trials;
  for (int k = 0; k < 40; ++k) {
    Trial trial;
    trial.topology = std::make_unique<Topology>();
    Topology& t = *trial.topology;
    CPoint3d corners[3];
    // The order in which the three arguments draw from the generator is unspecified. That does no
    // harm, as the script is given the stored values.
    for (CPoint3d& p : corners) p = CPoint3d(unit(rng) * 3, unit(rng) * 3, unit(rng) * 3);
    trial.face = t.Face({t.Vertex(corners[0].x, corners[0].y, corners[0].z),
                         t.Vertex(corners[1].x, corners[1].y, corners[1].z),
                         t.Vertex(corners[2].x, corners[2].y, corners[2].z)});
    CVector3d axis(unit(rng), unit(rng), unit(rng));
    axis.Normalize();
    const double angle = unit(rng) * M_PI;
    const CVector3d shift(unit(rng) * 5, unit(rng) * 5, unit(rng) * 5);
    // Together with k % 2 below, all four combinations of placed or not and perspective or
    // parallel turn up within every six trials.
    const bool placed = k % 3 != 0;
    if (placed) {
      trial.instance = std::make_unique<CComponentInstance>();
      // The rightmost factor acts first: the face is rotated about the origin and then shifted, as
      // the script does with p @ R.T + shift.
      trial.instance->SetTransform(FaceQueriesMove(shift.x, shift.y, shift.z) *
                                        CTransform::Rotation(CPoint3d(0, 0, 0), axis, angle));
    }
    trial.perspective = k % 2 == 0;
    trial.eye = CPoint3d(unit(rng) * 20, unit(rng) * 20, unit(rng) * 20);
    trial.target = CPoint3d(unit(rng), unit(rng), unit(rng));
    for (const CPoint3d& p : corners) input << p.x << ' ' << p.y << ' ' << p.z << ' ';
    // A face without an instance is written with angle and shift zero, which makes the script's
    // placement the identity. The line then has 23 numbers in either case.
    input << axis.x << ' ' << axis.y << ' ' << axis.z << ' ' << (placed ? angle : 0.0) << ' ';
    input << (placed ? shift.x : 0.0) << ' ' << (placed ? shift.y : 0.0) << ' ' << (placed ? shift.z : 0.0) << ' ';
    input << trial.eye.x << ' ' << trial.eye.y << ' ' << trial.eye.z << ' ';
    input << trial.target.x << ' ' << trial.target.y << ' ' << trial.target.z << ' ' << trial.perspective << '\n';
    trials.push_back(std::move(trial));
  }
  // The script rotates by Rodrigues' formula and takes the normal from the placed corners. In
  // perspective the side depends on where the eye lies relative to the plane, in a parallel view
  // on the viewing direction alone. The margin says how far the decision is from zero.
  const char* script = R"(
import sys
import numpy as np
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v:
        continue
    p = np.array(v[0:9]).reshape(3, 3)
    k = np.array(v[9:12]); angle = v[12]; shift = np.array(v[13:16])
    eye = np.array(v[16:19]); target = np.array(v[19:22]); perspective = v[22] != 0
    K = np.array([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    R = np.eye(3) + np.sin(angle) * K + (1 - np.cos(angle)) * K @ K
    q = p @ R.T + shift
    n = np.cross(q[1] - q[0], q[2] - q[0])
    if perspective:
        front = np.dot(n, eye - q[0]) > 0
    else:
        front = np.dot(n, target - eye) < 0
    margin = abs(np.dot(n, eye - q[0]) if perspective else np.dot(n, target - eye)) / np.linalg.norm(n)
    print(int(front), repr(float(margin)))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (size_t k = 0; k < trials.size(); ++k) {
    SCOPED_TRACE(k);
    int front = 0;
    double margin = 0;
    // Read before the skip below, so that the results stay in step with the trials.
    ASSERT_TRUE(results >> front >> margin);
    // The face is seen almost edge-on here, and rounding could decide the side either way.
    if (margin < 1e-6) continue;
    Trial& trial = trials[k];
    QueryView view;
    view.Look(trial.eye, trial.target, trial.perspective);
    CInstancePath path;
    if (trial.instance) path.PushInstance(trial.instance.get());
    EXPECT_EQ(trial.face->IsFrontFacing(&view, &path), front != 0);
    // Without an instance the path is empty, so leaving it out must give the same answer.
    if (!trial.instance) {
      EXPECT_EQ(trial.face->IsFrontFacing(&view), front != 0);
    }
  }
}

TEST(FaceQueriesTest, TheSideSeenChoosesTheMaterialAndColour) {
  testentities::TestModel model;
  Square s;  // facing +z
  auto* front = new CMaterial;
  auto* back = new CMaterial;
  front->SetColor(mirova::utils::CColor(200, 0, 0, 255));
  back->SetColor(mirova::utils::CColor(0, 0, 200, 255));
  s.face->SetMaterial(front);
  s.face->SetBackMaterial(back);
  QueryView view;
  view.options.SetRenderMode(2);
  // Seen from above, the side is the front, as the normal points to +z. The second view looks up
  // from z = -5 and sees the back.
  view.Look(CPoint3d(0.5, 0.5, 5), CPoint3d(0.5, 0.5, 0), true);
  EXPECT_EQ(s.face->GetEffectiveMaterial(&view), front);
  EXPECT_EQ(s.face->GetDisplayColor(&view).GetPacked(), front->GetDisplayColor().GetPacked());
  view.Look(CPoint3d(0.5, 0.5, -5), CPoint3d(0.5, 0.5, 0), false);
  EXPECT_EQ(s.face->GetEffectiveMaterial(&view), back);
  EXPECT_EQ(s.face->GetDisplayColor(&view).GetPacked(), back->GetDisplayColor().GetPacked());
  // Drawn inside an instance turned upside down, the front is seen from below.
  view.modelTransform = CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(1, 0, 0), M_PI);
  EXPECT_EQ(s.face->GetEffectiveMaterial(&view), front);
  // The face goes before the materials it still refers to.
  s.face->Erase();
  front->Erase();
  back->Erase();
}

TEST(FaceQueriesTest, RepeatedVerticesLineIntervalsAndDistances) {
  // A loop that passes one vertex twice: two triangles meeting at a corner.
  Topology t;
  CVertex* o = t.Vertex(0, 0);
  // The vertex o is listed twice, and both triangles run counter-clockwise.
  CFace* bowtie = t.Face({o, t.Vertex(1, -1), t.Vertex(1, 1), o, t.Vertex(-1, 1), t.Vertex(-1, -1)});
  EXPECT_TRUE(bowtie->HasRepeatedVertex());
  FaceQueriesWall wall;
  EXPECT_FALSE(wall.face->HasRepeatedVertex());

  // Along y = 6 the wall is crossed by its hole from x = 4 to 8.
  std::vector<double> stretches;
  ASSERT_TRUE(wall.face->GetLineIntervals(CLine3d(CPoint3d(-5, 6, 0), CUnitVector3d(1, 0, 0)), stretches));
  // The values are distances along the line from x = -5, taken in pairs. The wall's x = 0, 4, 8
  // and 10 become 5, 9, 13 and 15, so the line lies in the face over 5 to 9 and 13 to 15.
  const std::vector<double> expected = {5, 9, 13, 15};
  ASSERT_EQ(stretches.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(stretches[i], expected[i], 1e-9);
  stretches.clear();
  // The first line runs parallel to the wall one unit above it; the second lies in its plane but
  // passes beyond the top side. Neither has a stretch to report.
  EXPECT_FALSE(wall.face->GetLineIntervals(CLine3d(CPoint3d(0, 6, 1), CUnitVector3d(1, 0, 0)), stretches));
  EXPECT_FALSE(wall.face->GetLineIntervals(CLine3d(CPoint3d(0, 12, 0), CUnitVector3d(1, 0, 0)), stretches));

  CEdge* bottom = wall.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
  // The farthest corners are those of the top side, 10 above the bottom one.
  EXPECT_NEAR(wall.face->GetMaxDistanceFromLine(bottom), 10, 1e-12);
  EXPECT_NEAR(wall.face->GetDistanceToElement(CPoint3d(3, 4, 0), bottom->GetStartVertex()), 5, 1e-12);
  // The distance is taken to the edge's whole line: the point lies 20 beyond the end at x = 10 and
  // still gets 4.
  EXPECT_NEAR(wall.face->GetDistanceToElement(CPoint3d(30, 4, 0), bottom), 4, 1e-12);
  CFace bare;
  EXPECT_EQ(bare.GetMaxDistanceFromLine(bottom), 0.0);
}

TEST(FaceQueriesTest, NearestElementIsAVertexThenAnEdgeInteriorThenTheFace) {
  FaceQueriesWall wall;
  CEdge* bottom = wall.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
  CVertex* holeCorner = wall.face->GetLoopAt(1)->GetFirstEdgeUse()->GetStartVertex();
  struct Case {
    const char* name;
    CPoint3d point;
    CEntity* expected;
  };
  // An offset of 0.0005 still finds the vertex or edge and 0.002 does not. The face is the answer
  // when neither is near, even for the last point, which lies outside it.
  const Case cases[] = {
      {"at a corner", {0.0005, 0, 0}, bottom->GetStartVertex()},
      {"on the edge", {5, 0.0005, 0}, bottom},
      {"at a hole's corner", holeCorner->GetPosition(), holeCorner},
      {"inside", {2, 2, 0}, wall.face},
      {"beside the edge", {5, 0.002, 0}, wall.face},
      {"on the edge's line beyond its end", {-0.5, 0, 0}, wall.face},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wall.face->FindNearestElement(c.point), c.expected);
  }
  CFace bare;
  // A face without loops gives null and not itself.
  EXPECT_EQ(bare.FindNearestElement(CPoint3d(0, 0, 0)), nullptr);
}

TEST(FaceQueriesTest, CullingNeedsFacesWithoutXRayOrBackEdges) {
  QueryView view;
  EXPECT_FALSE(FaceCullingApplies(nullptr));
  view.options.SetRenderMode(0);
  EXPECT_FALSE(FaceCullingApplies(&view));
  view.options.SetRenderMode(2);
  EXPECT_TRUE(FaceCullingApplies(&view));
  view.options.SetModelTransparency(true);
  EXPECT_FALSE(FaceCullingApplies(&view));
  // Switched off again, so that the next check depends on the back edges alone.
  view.options.SetModelTransparency(false);
  view.options.SetDrawBackEdges(true);
  EXPECT_FALSE(FaceCullingApplies(&view));
}

// A square tilted about x: z = y over 0 <= x, y <= 2, seen from above.
struct Slope : Topology {
  Slope() { face = Face({Vertex(0, 0, 0), Vertex(2, 0, 0), Vertex(2, 2, 2), Vertex(0, 2, 2)}); }
  CFace* face;
};

TEST(FaceQueriesTest, GeometryFiltersTestTheFaceBox) {
  Slope s;  // z from 0 to 2
  EXPECT_TRUE(s.face->PassesGeomFilter(nullptr));
  // The planes lie at z = 1 and z = 3. The slope's box reaches from 0 to 2, so part of it is above
  // the first, which is enough to pass, and none of it is above the second.
  mirova::geometry::CGeomFilterAbovePlane below1(CPlane3d(0, 0, 1, -1));
  mirova::geometry::CGeomFilterAbovePlane above3(CPlane3d(0, 0, 1, -3));
  EXPECT_TRUE(s.face->PassesGeomFilter(&below1));
  EXPECT_FALSE(s.face->PassesGeomFilter(&above3));
}

// The four corners go round the rectangle in the plane at height z. Passing x0 greater than x1
// reverses their direction, which one case below makes use of.
IModelView::ViewCorners Corners(const CPoint3d& eye, const CUnitVector3d& direction, double z, double x0, double y0,
                                double x1, double y1, bool perspective) {
  IModelView::ViewCorners corners;
  corners.eyeLine = CLine3d(eye, direction);
  corners.corners[0] = CPoint3d(x0, y0, z);
  corners.corners[1] = CPoint3d(x1, y0, z);
  corners.corners[2] = CPoint3d(x1, y1, z);
  corners.corners[3] = CPoint3d(x0, y1, z);
  corners.perspective = perspective;
  return corners;
}

TEST(FaceQueriesTest, DepthRangeOfWholeAndPartlyVisibleFaces) {
  const CUnitVector3d down(0, 0, -1);
  struct Case {
    const char* name;
    IModelView::ViewCorners corners;
    bool ok;
    double nearest, farthest;
  };
  // In the downward views from z = 10 the depth is 10 - z, and z equals y on the slope. The band
  // from y = 0.9 to 1.3 thus gives 10 - 1.3 = 8.7 and 10 - 0.9 = 9.1. A successful case with zeros
  // stands for a view that misses the face. In the last one, the ray from (0, 0, 1) through (-5,
  // -5, 0) meets z = y at t = -1/4, behind the eye.
  const Case cases[] = {
      {"wholly in view", Corners({0, 0, 10}, down, 10, -5, -5, 5, 5, false), true, 8, 10},
      // The plane rises above the eye within a wider view.
      {"plane above the eye at a corner", Corners({0, 0, 10}, down, 10, -20, -20, 20, 20, false), false, 0, 0},
      {"the view's corner over the face", Corners({0, 0, 10}, down, 10, -1, -1, 1, 1, false), true, 9, 10},
      // x from 0.5 to 1.5 and y from 0.5 to 1.5: corners' hits give both.
      {"the view inside the face", Corners({1, 1, 10}, down, 10, 0.5, 0.5, 1.5, 1.5, false), true, 8.5, 9.5},
      // A sliver across the middle, y from 0.9 to 1.3: where the edges x = 0
      // and x = 2 cross the view's sides.
      {"a band across", Corners({1, 1, 10}, down, 10, -5, 0.9, 5, 1.3, false), true, 8.7, 9.1},
      {"reversed corners", Corners({1, 1, 10}, down, 10, 5, 0.9, -5, 1.3, false), true, 8.7, 9.1},
      {"wholly outside", Corners({10, -2, 10}, down, 10, 9, -3, 11, -1, false), true, 0, 0},
      {"plane behind the eye", Corners({1, 1, 10}, CUnitVector3d(0, 0, 1), 10, 0, 0, 2, 2, false), false, 0, 0},
      {"a corner ray behind the eye", Corners({0, 0, 1}, down, 0, -5, -5, 5, 5, true), false, 0, 0},
  };
  Slope s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueryView view;
    view.corners = c.corners;
    double nearest = 0, farthest = 0;
    ASSERT_EQ(s.face->GetDepthRange(&view, nearest, farthest), c.ok);
    if (!c.ok) continue;
    if (c.nearest == 0) {
      // A face out of view is no failure: the call returns true with an empty range, in which
      // nearest exceeds farthest.
      EXPECT_GT(nearest, farthest);
      continue;
    }
    EXPECT_NEAR(nearest, c.nearest, 1e-9);
    EXPECT_NEAR(farthest, c.farthest, 1e-9);
  }
  // A vertical face contains the parallel view direction: no crossing.
  Topology t;
  CFace* wall = t.Face({t.Vertex(0, 0, 0), t.Vertex(1, 0, 0), t.Vertex(1, 0, 1), t.Vertex(0, 0, 1)});
  QueryView view;
  view.corners = Corners({0, 0, 10}, down, 10, -5, -5, 5, 5, false);
  double nearest = 0, farthest = 0;
  EXPECT_FALSE(wall->GetDepthRange(&view, nearest, farthest));
  // This view was given no corners, so no range can be worked out.
  QueryView blind;
  EXPECT_FALSE(s.face->GetDepthRange(&blind, nearest, farthest));
}

// Perspective views looking down on the slope from random eyes; numpy clips
// the face by the view's pyramid and measures the depths of what is left.
TEST(FaceQueriesTest, PerspectiveDepthRangeAgreesWithNumpy) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> unit(-1, 1);
  Slope s;
  std::ostringstream input;
  input.precision(17);
  std::vector<IModelView::ViewCorners> views;
  for (int k = 0; k < 30; ++k) {
    // The eye stays between z = 5 and 7, above the slope's highest point at 2.
    const CPoint3d eye(1 + unit(rng) * 2, 1 + unit(rng) * 2, 6 + unit(rng));
    CVector3d look(unit(rng) * 0.2, unit(rng) * 0.2, -1);
    look.Normalize();
    const CUnitVector3d direction(look);
    CUnitVector3d x, y;
    CUnitVector3d::GetArbitraryAxes(direction, x, y);
    // Half the width of the view one unit in front of the eye, from 0.05 to 0.65, so narrow views
    // within the face and wide ones over its border both occur.
    const double half = 0.05 + 0.3 * (unit(rng) + 1);
    IModelView::ViewCorners corners;
    corners.eyeLine = CLine3d(eye, direction);
    corners.perspective = true;
    // The signs go round the rectangle, so neighbouring corners span a side plane of the pyramid,
    // which the script relies on when it pairs i with i + 1.
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      corners.corners[i] = eye + direction * 1.0 + x * (signs[i][0] * half) + y * (signs[i][1] * half);
      input << corners.corners[i].x << ' ' << corners.corners[i].y << ' ' << corners.corners[i].z << ' ';
    }
    input << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << direction.x << ' ' << direction.y << ' ' << direction.z
          << '\n';
    views.push_back(corners);
  }
  // The script cuts the square by one side plane after another, turning each normal towards the
  // centre of the view. Depth is measured along the viewing direction and not as distance from the
  // eye. It changes linearly over the face, so its extremes lie at corners of the clipped polygon.
  const char* script = R"(
import sys
import numpy as np
face = np.array([[0, 0, 0], [2, 0, 0], [2, 2, 2], [0, 2, 2]], dtype=float)
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v:
        continue
    corners = np.array(v[0:12]).reshape(4, 3)
    eye = np.array(v[12:15]); d = np.array(v[15:18])
    poly = list(face)
    # Keep the part inside each side plane of the pyramid.
    centre = corners.mean(axis=0)
    for i in range(4):
        n = np.cross(corners[i] - eye, corners[(i + 1) % 4] - eye)
        if np.dot(n, centre - eye) < 0:
            n = -n
        out = []
        for j in range(len(poly)):
            a = poly[j]; b = poly[(j + 1) % len(poly)]
            da = np.dot(n, a - eye); db = np.dot(n, b - eye)
            if da >= 0:
                out.append(a)
            if (da >= 0) != (db >= 0):
                out.append(a + (b - a) * da / (da - db))
        poly = out
        if not poly:
            break
    if not poly:
        print('none')
    else:
        depths = [np.dot(p - eye, d) for p in poly]
        print(repr(float(min(depths))), repr(float(max(depths))))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  int compared = 0;
  for (size_t k = 0; k < views.size(); ++k) {
    SCOPED_TRACE(k);
    std::string first;
    ASSERT_TRUE(results >> first);
    QueryView view;
    view.corners = views[k];
    double nearest = 0, farthest = 0;
    ASSERT_TRUE(s.face->GetDepthRange(&view, nearest, farthest));
    // A line holds either this word or two numbers, so the second value is read only once the
    // first has turned out to be a number.
    if (first == "none") {
      EXPECT_GT(nearest, farthest);
      continue;
    }
    double second = 0;
    ASSERT_TRUE(results >> second);
    EXPECT_NEAR(nearest, std::stod(first), 1e-6);
    EXPECT_NEAR(farthest, second, 1e-6);
    ++compared;
  }
  // Guards against a run in which nearly all views miss the face and hardly any depth is compared.
  EXPECT_GT(compared, 10);
}

TEST(FaceQueriesTest, RaysMeetTheFaceWithinTheTolerance) {
  struct Case {
    const char* name;
    CPoint3d origin;
    CUnitVector3d direction;
    double end;
    bool hidden;
    bool skipHidden;
    bool hits;
  };
  const CUnitVector3d down(0, 0, -1);
  const double open = CRay3d::kUnbounded;
  // The wall is 5 below most origins, so an end at 4.9995 is short by less than the tolerance and
  // one at 4.998 by more. Behind the origin, 0.0005 is still accepted and 0.001 no longer. The
  // border of the hole counts as part of the face.
  const Case cases[] = {
      {"straight down", {2, 6, 5}, down, open, false, false, true},
      {"through the hole", {6, 6, 5}, down, open, false, false, false},
      {"on the hole's edge", {6, 4, 5}, down, open, false, false, true},
      {"ending 0.0005 short", {2, 6, 5}, down, 4.9995, false, false, true},
      {"ending 0.002 short", {2, 6, 5}, down, 4.998, false, false, false},
      {"starting 0.001 beyond", {2, 6, -0.001}, down, open, false, false, false},
      {"starting 0.0005 beyond", {2, 6, -0.0005}, down, open, false, false, true},
      {"pointing away", {2, 6, 5}, CUnitVector3d(0, 0, 1), open, false, false, false},
      {"along the plane", {-5, 6, 0}, CUnitVector3d(1, 0, 0), open, false, false, false},
      {"hidden, skipped", {2, 6, 5}, down, open, true, true, false},
      {"hidden, not skipped", {2, 6, 5}, down, open, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a wall of its own, as hiding it changes the face.
    FaceQueriesWall wall;
    wall.face->SetHidden(c.hidden);
    QueryView view;
    CPoint3d hit;
    double distance = -1;
    ASSERT_EQ(wall.face->IntersectRay(CRay3d(c.origin, c.direction, c.end), &view, hit, distance, c.skipHidden),
              c.hits);
    if (!c.hits) continue;
    EXPECT_NEAR(hit.z, 0, 1e-12);
    // The distance keeps its sign: the ray that starts at z = -0.0005, just past the wall, reports
    // -0.0005.
    EXPECT_NEAR(distance, c.origin.z, 1e-12);
  }
}

}  // namespace

namespace {

double DistanceToSegment2d(const CPoint3d& p, const CPoint3d& a, const CPoint3d& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double squared = dx * dx + dy * dy;
  // Projects p onto the segment's line; the clamp then keeps the foot between the ends. A segment
  // of no length gives t = 0 and so the distance to a. Heights are ignored.
  double t = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// A point pick looking straight down at (x, y) with an aperture of 0.1, and
// the pick volume round it.
void AimAt(FakePicker& picker, double x, double y) {
  picker.mode = PickMode::kPoint;
  // The planes face outward, so a point inside gives each a value of zero or less. For x = 5 the
  // first two leave 4.9 to 5.1, and the last keeps what is below z = 5.
  picker.volume = std::vector<CPlane3d>{CPlane3d(-1, 0, 0, x - 0.1), CPlane3d(1, 0, 0, -x - 0.1),
                                        CPlane3d(0, -1, 0, y - 0.1), CPlane3d(0, 1, 0, -y - 0.1),
                                        CPlane3d(0, 0, 1, -5)};
  picker.ray = CLine3d(CPoint3d(x, y, 5), CUnitVector3d(0, 0, -1));
  const CPoint3d at(x, y, 0);
  // The point is captured by value because the picker calls these answers after AimAt has
  // returned.
  picker.pointAnswer = [at](const CPoint3d& p) { return std::hypot(p.x - at.x, p.y - at.y) < 0.1 ? 1 : 0; };
  picker.segmentAnswer = [at](const CPoint3d& a, const CPoint3d& b) { return DistanceToSegment2d(at, a, b) < 0.1; };
}

// A region pick over the rectangle: window picks need a segment inside it,
// crossing picks a segment that meets it.
void Region(FakePicker& picker, int mode, double x0, double y0, double x1, double y1) {
  picker.mode = mode;
  auto inside = [=](const CPoint3d& p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
  picker.pointAnswer = [=](const CPoint3d& p) { return inside(p) ? 1 : 0; };
  picker.segmentAnswer = [=](const CPoint3d& a, const CPoint3d& b) {
    if (mode != PickMode::kCrossing) return inside(a) && inside(b) ? 1 : 0;
    // Crossing is tested at 101 points along the segment, so a region should cover more than a
    // hundredth of it. The case below spans x from 4 to 5 of a side of length 10, which takes in
    // about ten of them.
    for (int i = 0; i <= 100; ++i) {
      const double t = i / 100.0;
      if (inside(CPoint3d(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0))) return 1;
    }
    return 0;
  };
}

// Section planes that outlive the clippers of a test.
struct Sections {
  CSectionClipper* With(const CPlane3d& equation) {
    planes.emplace_back();
    planes.back().SetPlane(equation);
    // The clipper is given the address of the plane. A deque leaves its elements in place when it
    // grows at the end, so earlier planes stay valid; a vector might move them.
    clipper.PushSectionPlane(&planes.back());
    return &clipper;
  }
  // Declared before the clipper, and therefore destroyed after it.
  std::deque<CSectionPlane> planes;
  CSectionClipper clipper;
};

}  // namespace

TEST(FaceQueriesTest, PicksByModeThroughTheSectionPlanes) {
  // The values index the array of expected entities further down, so the two must keep the same
  // order. For kNothing no hit is recorded, which also happens with picks that succeed, such as a
  // window round the face.
  enum Expect { kNothing, kTheFace, kBottomEdge, kRightEdge, kCorner };
  struct Case {
    const char* name;
    std::function<void(FakePicker&)> aim;
    std::optional<CPlane3d> section;
    int result;
    Expect hit;
  };
  // A ray that meets the face gives the face, even on its border; edges and corners come in when
  // the ray passes beside it within 0.1. A section plane keeps the side where its value is
  // positive: for (1, 0, 0, -5) that is x > 5. A face with value zero throughout, lying in the
  // plane, counts as cut away. At x = 4.95 the ray meets the removed part, but the cut at x = 5 is
  // within the aperture, so the face is still hit.
  const Case cases[] = {
      {"through the inside", [](FakePicker& p) { AimAt(p, 2, 6); }, {}, PickResult::kHit, kTheFace},
      {"through the boundary edge", [](FakePicker& p) { AimAt(p, 5, 0); }, {}, PickResult::kHit, kTheFace},
      {"through the hole", [](FakePicker& p) { AimAt(p, 6, 6); }, {}, PickResult::kMissed, kNothing},
      {"beside the bottom edge", [](FakePicker& p) { AimAt(p, 5, -0.05); }, {}, PickResult::kHit, kBottomEdge},
      {"beside the corner", [](FakePicker& p) { AimAt(p, -0.05, -0.05); }, {}, PickResult::kHit, kCorner},
      {"well beside", [](FakePicker& p) { AimAt(p, 5, -1); }, {}, PickResult::kMissed, kNothing},
      {"refused", [](FakePicker& p) { AimAt(p, 5, 5), p.accepts = false; }, {}, PickResult::kMissed, kNothing},
      {"out of bounds", [](FakePicker& p) { AimAt(p, 5, 5), p.inBounds = false; }, {}, PickResult::kMissed, kNothing},
      {"window round the face",
       [](FakePicker& p) { Region(p, PickMode::kWindow, -1, -1, 11, 11); }, {}, PickResult::kHit, kNothing},
      {"window over part of it",
       [](FakePicker& p) { Region(p, PickMode::kWindow, -1, -1, 5, 11); }, {}, PickResult::kMissed, kNothing},
      {"crossing over the bottom edge",
       [](FakePicker& p) { Region(p, PickMode::kCrossing, 4, -1, 5, -0.5 + 0.6); }, {}, PickResult::kHit, kBottomEdge},
      {"select all, out of bounds",
       [](FakePicker& p) { Region(p, PickMode::kSelectAll, -1e9, -1e9, 1e9, 1e9), p.inBounds = false; }, {},
       PickResult::kHit, kNothing},
      {"another mode", [](FakePicker& p) { AimAt(p, 5, 5), p.mode = 7; }, {}, PickResult::kMissed, kNothing},
      {"cut away whole", [](FakePicker& p) { AimAt(p, 5, 5); }, CPlane3d(0, 0, 1, -1), PickResult::kCutAway, kNothing},
      {"lying in the section plane", [](FakePicker& p) { AimAt(p, 5, 5); }, CPlane3d(0, 0, -1, 0),
       PickResult::kCutAway, kNothing},
      {"kept side of a cut", [](FakePicker& p) { AimAt(p, 7, 2); }, CPlane3d(1, 0, 0, -5), PickResult::kHit,
       kTheFace},
      {"beside the cut, on the cut-away side", [](FakePicker& p) { AimAt(p, 4.95, 2); }, CPlane3d(1, 0, 0, -5),
       PickResult::kHit, kTheFace},
      {"beside the right edge of a cut face", [](FakePicker& p) { AimAt(p, 10.05, 2); }, CPlane3d(1, 0, 0, -5),
       PickResult::kHit, kRightEdge},
      {"in the cut-away part", [](FakePicker& p) { AimAt(p, 2, 2); }, CPlane3d(1, 0, 0, -5), PickResult::kMissed,
       kNothing},
      {"window round what the cut leaves", [](FakePicker& p) { Region(p, PickMode::kWindow, 4.9, -1, 11, 11); },
       CPlane3d(1, 0, 0, -5), PickResult::kHit, kNothing},
      {"window round the cut-away part", [](FakePicker& p) { Region(p, PickMode::kWindow, -1, -1, 5.5, 11); },
       CPlane3d(1, 0, 0, -5), PickResult::kMissed, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceQueriesWall wall;
    CEdge* bottom = wall.face->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
    // The use after the bottom side is the right one, as the outer loop runs counter-clockwise
    // from (0, 0).
    CEdge* right = wall.face->GetOuterLoop()->GetFirstEdgeUse()->GetNext()->GetEdge();
    Sections sections;
    FakePicker picker;
    c.aim(picker);
    // The sections are declared before the picker and so outlive its pointer to the clipper.
    if (c.section) picker.clipper = sections.With(*c.section);
    EXPECT_EQ(wall.face->Pick(&picker, picker.mode), c.result);
    const CEntity* expected[] = {nullptr, wall.face, bottom, right, bottom->GetStartVertex()};
    if (c.hit == kNothing) {
      EXPECT_TRUE(picker.hits.empty());
    } else {
      ASSERT_EQ(picker.hits.size(), 1u);
      EXPECT_EQ(picker.hits[0], expected[c.hit]);
    }
  }
}

TEST(FaceQueriesTest, TheRayStepReportsCutsAndMisses) {
  FaceQueriesWall wall;
  Sections sections;
  FakePicker picker;
  // A fresh picker has no ray yet, which counts as a miss.
  EXPECT_EQ(wall.face->PickRay(&picker), PickResult::kMissed);  // no ray
  AimAt(picker, 5, 5);
  // Replaces the downward ray set by AimAt; the rest of the aim stays.
  picker.ray = CLine3d(CPoint3d(5, 5, 5), CUnitVector3d(1, 0, 0));
  EXPECT_EQ(wall.face->PickRay(&picker), PickResult::kMissed);  // parallel to the plane
  AimAt(picker, 2, 6);
  EXPECT_EQ(wall.face->PickRay(&picker), PickResult::kHit);
  picker.clipper = sections.With(CPlane3d(1, 0, 0, -6));
  // The ray still meets the wall at x = 2, but the plane keeps x > 6. This step tells a cut from a
  // miss, while a whole pick in the removed part of a partly cut face reports a miss.
  EXPECT_EQ(wall.face->PickRay(&picker), PickResult::kCutAway);
  // AimAt leaves the clipper alone, so the section still applies; x = 6.0005 is just on the kept
  // side, and y = 2 is below the hole.
  AimAt(picker, 6.0005, 2);
  EXPECT_EQ(wall.face->PickRay(&picker), PickResult::kHit);
}

TEST(FaceQueriesTest, SegmentsCrossTheFaceInsideThePickVolume) {
  // A box round x0..x1 from the pick's point of view: four sides and a near
  // plane above the face, each facing out.
  auto volume = [](double x0, double x1) {
    // With x0 = -1 and x1 = 1 the first two planes leave x from -1 to 1. The next two leave y from
    // -20 to 20, wide enough not to matter here.
    return std::vector<CPlane3d>{CPlane3d(-1, 0, 0, x0), CPlane3d(1, 0, 0, -x1), CPlane3d(0, -1, 0, -20),
                                 CPlane3d(0, 1, 0, -20), CPlane3d(0, 0, 1, -5)};
  };
  struct Case {
    const char* name;
    double x0, x1;
    bool crosses;
  };
  const Case cases[] = {
      {"over the left edge", -1, 1, true},
      {"over the inside", 1, 3, true},
      {"beside the face", -3, -1, false},
      {"beyond the segment", 20, 21, false},
  };
  FaceQueriesWall wall;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePicker picker;
    picker.volume = volume(c.x0, c.x1);
    // The segment runs along y = 2, below the hole, from x = -5 to 15. Between -3 and -1 it passes
    // through the volume but the face is not there, and from 20 on there is no segment either.
    EXPECT_EQ(wall.face->SegmentCrossesFace(&picker, CPoint3d(-5, 2, 0), CPoint3d(15, 2, 0)), c.crosses);
  }
}

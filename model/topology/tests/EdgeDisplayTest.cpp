#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/transform.h"
#include "model/components/layer.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/line_stipple.h"
#include "model/styles/line_width.h"
#include "model/topology/edge.h"
#include "model/topology/tests/QueryFakes.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using namespace topologytest;

// Two faces of the unit cube meeting at the edge from (1, 1, 0) to (1, 1, 1):
// x = 1 facing +x and y = 1 facing +y, walking the edge opposite ways.
struct CubeCorner : Topology {
  CubeCorner() {
    CVertex* low = Vertex(1, 1, 0);
    CVertex* high = Vertex(1, 1, 1);
    east = Face({Vertex(1, 0, 0), low, high, Vertex(1, 0, 1)});
    north = Face({low, Vertex(0, 1, 0), Vertex(0, 1, 1), high});
    edge = low->FindEdgeTo(high);
  }
  CFace *east, *north;
  CEdge* edge;
};

TEST(EdgeDisplayTest, ProfilesFollowTheFacesSeenAroundTheEdge) {
  Square lone;
  CEdge* single = lone.a->FindEdgeTo(lone.b);
  EXPECT_EQ(single->ComputeProfileNormals(), CEdge::kProfileStateSingle);
  EXPECT_TRUE(single->IsProfile(CVector3d(0, 0, -1)));

  TwoFaces flat;
  EXPECT_EQ(flat.shared->ComputeProfileNormals(), CEdge::kProfileStateNone);
  EXPECT_FALSE(flat.shared->IsProfile(CVector3d(0.3, 0.2, -1)));

  // The answer no view changes, worked out from a stale cache: only an edge
  // whose faces the view decides between has none.
  CubeCorner corner;
  for (CEdge* edge : {single, flat.shared, corner.edge}) edge->ResetProfileState();
  EXPECT_EQ(single->IsProfileWhateverTheView(), std::optional<bool>(true));
  EXPECT_EQ(flat.shared->IsProfileWhateverTheView(), std::optional<bool>(false));
  EXPECT_EQ(corner.edge->IsProfileWhateverTheView(), std::nullopt);
  EXPECT_EQ(corner.edge->GetProfileState(), CEdge::kProfileStateNew);

  struct Case {
    const char* name;
    CPoint3d eye;
    CPoint3d target;
    bool perspective;
    bool profile;
  };
  const Case cases[] = {
      {"one face in front, one behind", {5, -5, 0.5}, {0, 0, 0.5}, false, true},
      {"both faces seen", {5, 5, 0.5}, {0, 0, 0.5}, false, false},
      {"both faces from behind", {-5, -5, 0.5}, {0, 0, 0.5}, false, false},
      {"one face edge on", {1, -5, 0.5}, {1, 0, 0.5}, false, true},
      {"perspective, one in front", {5, -5, 0.5}, {4, -4, 0.5}, true, true},
      {"perspective, both seen", {5, 5, 0.5}, {-5, 5, 0.5}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubeCorner cube;
    QueryView view;
    view.Look(c.eye, c.target, c.perspective);
    EXPECT_EQ(cube.edge->IsProfileInContext(&view), c.profile);
    EXPECT_EQ(cube.edge->GetProfileState(), CEdge::kProfileStateNew);
  }
  // The cache answers until it is reset.
  CubeCorner cube;
  EXPECT_TRUE(cube.edge->IsProfile(CVector3d(-1, 1, 0)));  // the construction normals: (0, 0, 1) twice
  cube.edge->ResetProfileState();
  EXPECT_TRUE(cube.edge->IsProfile(CVector3d(-1, 1, 0)));
  EXPECT_FALSE(cube.edge->IsProfile(CVector3d(-1, -1, 0)));
  // The pair found is kept until the next one; a copy starts afresh.
  const CVector3d first = cube.edge->GetFirstNormal();
  const CVector3d second = cube.edge->GetSecondNormal();
  // The two walls' normals: level and square to each other.
  EXPECT_NEAR(first.x * second.x + first.y * second.y, 0, 1e-12);
  EXPECT_NEAR(std::abs(first.x) + std::abs(first.y) + std::abs(second.x) + std::abs(second.y), 2, 1e-12);
  EXPECT_EQ(first.z, 0);
  cube.edge->ResetProfileState();
  EXPECT_EQ(cube.edge->GetFirstNormal(), first);
  std::unique_ptr<CEntity> copy(cube.edge->Clone());
  EXPECT_EQ(static_cast<CEdge*>(copy.get())->GetProfileState(), CEdge::kProfileStateNew);
  EXPECT_EQ(static_cast<CEdge*>(copy.get())->GetFirstNormal(), CVector3d(0, 0, 1));
  EXPECT_EQ(static_cast<CEdge*>(copy.get())->GetSecondNormal(), CVector3d(0, 0, 1));
}

// Nearly every edge of a large model lies between two faces: its pair is read
// from them, while an edge of three or more faces keeps the pair it found.
// The eye ray scaled to unit length as a perspective view's profile test
// scales it.
CVector3d UnitRay(const CVector3d& ray) {
  const double length = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
  return CVector3d(ray.x / length, ray.y / length, ray.z / length);
}

TEST(EdgeDisplayTest, TheUnscaledRayAnswersAsTheUnitRayOrNotAtAll) {
  CubeCorner corner;
  TwoFaces flat;
  Square lone;
  for (CEdge* edge : {corner.edge, flat.shared, lone.a->FindEdgeTo(lone.b)}) edge->ResetProfileState();
  // The view does not decide these, so the view's ray does not answer them.
  EXPECT_EQ(flat.shared->IsProfileAlongRay(CVector3d(0.3, 0.2, -1)), std::nullopt);
  EXPECT_EQ(lone.a->FindEdgeTo(lone.b)->IsProfileAlongRay(CVector3d(0, 0, -1)), std::nullopt);
  EXPECT_EQ(corner.edge->IsProfileAlongRay(CVector3d(0, 0, 0)), std::nullopt);

  // Rays at lengths from far below to far above 1, swept across the east
  // face's edge-on tolerance (x over the length near 0.001) and across the
  // sides of both faces: wherever it answers, the unscaled ray gives the
  // unit ray's answer, and only a tie within the tolerance's rounding goes
  // unanswered.
  const double tolerance = 0.001;
  int answered = 0;
  int unanswered = 0;
  for (const double length : {1e-3, 1.0, 7.3, 1e4}) {
    // x runs through the tolerance in steps of a part in 10^4 of it, and
    // through the tie itself in steps of a few parts in 10^11.
    for (const double step : {1e-4, 3e-11}) {
      for (int i = -400; i <= 400; ++i) {
        for (const double sign : {1.0, -1.0}) {
          for (const double y : {-0.8, -1e-6, 3e-4, 0.6}) {
            const double x = sign * tolerance * (1.0 + i * step);
            const double z = std::sqrt(1.0 - x * x - y * y);
            const CVector3d ray(x * length, y * length, -z * length);
            const bool expected = corner.edge->IsProfile(UnitRay(ray));
            const std::optional<bool> answer = corner.edge->IsProfileAlongRay(ray);
            if (!answer) {
              ++unanswered;
              continue;
            }
            ++answered;
            ASSERT_EQ(*answer, expected) << "ray " << ray.x << ", " << ray.y << ", " << ray.z;
          }
        }
      }
    }
  }
  // Most rays are answered, even this close to the tie.
  EXPECT_GT(answered, 4 * unanswered);
  EXPECT_GT(unanswered, 0);
  const CVector3d tie(tolerance, 0.5, -std::sqrt(1.0 - tolerance * tolerance - 0.25));
  EXPECT_EQ(corner.edge->IsProfileAlongRay(tie), std::nullopt);
  EXPECT_EQ(corner.edge->IsProfileAlongRay(CVector3d(0.5, 0.5, -0.7)), std::optional<bool>(false));
  EXPECT_EQ(corner.edge->IsProfileAlongRay(CVector3d(-0.5, 0.5, -0.7)), std::optional<bool>(true));
}

// A ray moved by less than its steadiness, in any direction, gets the
// ray's own answer; the steadiness is no smaller than it need be, as a
// move a little past it toward a face's edge-on changes the answer; and
// where the view does not decide, or a face is edge-on, there is none.
TEST(EdgeDisplayTest, ARayMovedWithinItsSteadinessKeepsItsAnswer) {
  CubeCorner corner;
  TwoFaces flat;
  Square lone;
  for (CEdge* edge : {corner.edge, flat.shared, lone.a->FindEdgeTo(lone.b)}) edge->ResetProfileState();
  EXPECT_EQ(flat.shared->GetProfileSteadiness(CVector3d(0.3, 0.2, -1), 0.0), 0.0);
  EXPECT_EQ(lone.a->FindEdgeTo(lone.b)->GetProfileSteadiness(CVector3d(0, 0, -1), 0.0), 0.0);
  EXPECT_EQ(corner.edge->GetProfileSteadiness(CVector3d(0, 0, 0), 0.0), 0.0);
  const CVector3d edgeOn(0.0005, 0.6, -0.8);
  EXPECT_EQ(corner.edge->GetProfileSteadiness(edgeOn, 0.0), 0.0);
  EXPECT_TRUE(corner.edge->IsProfile(UnitRay(edgeOn)));

  const CVector3d normals[] = {corner.edge->GetFirstNormal(), corner.edge->GetSecondNormal()};
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto uniform = [&] { return unit(random) * 2.0 - 1.0; };
  const auto dot = [](const CVector3d& u, const CVector3d& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
  int profiles = 0;
  int others = 0;
  for (int i = 0; i < 400; ++i) {
    // Lengths from 10^-3 to 10^4, some rays near a face's edge-on.
    const double length = std::pow(10.0, -3.0 + 7.0 * unit(random));
    CVector3d ray(uniform(), uniform(), uniform());
    if (i % 4 == 0) ray.x *= 0.01;
    ray = UnitRay(ray) * length;
    const bool answer = corner.edge->IsProfile(UnitRay(ray));
    const double room = corner.edge->GetProfileSteadiness(ray, 0.0);
    ASSERT_GE(room, 0.0);
    if (room == 0.0) continue;
    (answer ? profiles : others) += 1;
    for (int move = 0; move < 20; ++move) {
      const CVector3d toward = UnitRay(CVector3d(uniform(), uniform(), uniform()));
      const CVector3d moved = ray + toward * (room * (move % 2 == 0 ? 0.999 : unit(random)));
      ASSERT_EQ(corner.edge->IsProfile(UnitRay(moved)), answer) << "ray " << ray.x << ", " << ray.y << ", " << ray.z;
    }
    if (answer) continue;
    // Toward the nearer face's edge-on: a tenth past the room reaches it.
    const CVector3d* nearer = &normals[0];
    for (const CVector3d& normal : normals)
      if (std::abs(dot(ray, normal)) < std::abs(dot(ray, *nearer))) nearer = &normal;
    const double side = dot(ray, *nearer) > 0 ? -1.0 : 1.0;
    EXPECT_TRUE(corner.edge->IsProfile(UnitRay(ray + *nearer * (side * 1.1 * room))));
  }
  EXPECT_GT(profiles, 20);
  EXPECT_GT(others, 20);
}

// Asked both at once, an edge gives to the bit the answer and the steadiness
// it gives asked each alone: for an edge the view decides, whether its pair
// is read from its two faces or held for its three, for one it does not
// (one face, or two in a plane), and for rays of every length, edge-on,
// tied and of no length.
TEST(EdgeDisplayTest, AnswerAndSteadinessAskedTogetherAreEachAskedAlone) {
  CubeCorner corner;
  CubeCorner finned;
  CVertex* low = finned.edge->GetStartVertex();
  CVertex* high = finned.edge->GetEndVertex();
  finned.Face({low, finned.Vertex(0, 0, low->GetPosition().z), finned.Vertex(0, 0, high->GetPosition().z), high});
  TwoFaces flat;
  Square lone;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto uniform = [&] { return unit(random) * 2.0 - 1.0; };
  const double tolerance = 0.001;
  std::vector<CVector3d> rays = {CVector3d(0, 0, 0), CVector3d(tolerance, 0.5, -std::sqrt(0.75 - 1e-6)),
                                 CVector3d(0.0005, 0.6, -0.8), CVector3d(0.5, 0.5, -0.7), CVector3d(-0.5, 0.5, -0.7)};
  for (int i = 0; i < 300; ++i) {
    CVector3d ray(uniform(), uniform(), uniform());
    if (i % 3 == 0) ray.x *= 0.002;
    rays.push_back(UnitRay(ray) * std::pow(10.0, -3.0 + 7.0 * unit(random)));
  }
  for (CEdge* edge : {corner.edge, finned.edge, flat.shared, lone.a->FindEdgeTo(lone.b)}) {
    for (const CVector3d& ray : rays) {
      for (const double reach : {0.0, 2.5, 1e5}) {
        edge->ResetProfileState();
        double steadiness = -1.0;
        const std::optional<bool> answer = edge->IsProfileAlongRay(ray, reach, steadiness);
        EXPECT_EQ(answer, edge->IsProfileAlongRay(ray)) << "ray " << ray.x << ", " << ray.y << ", " << ray.z;
        EXPECT_EQ(steadiness, edge->GetProfileSteadiness(ray, reach))
            << "ray " << ray.x << ", " << ray.y << ", " << ray.z << " reach " << reach;
      }
    }
  }
  // The rays reach both sides: a steady answer, and an edge-on one with none.
  double steadiness = -1.0;
  EXPECT_EQ(corner.edge->IsProfileAlongRay(CVector3d(0.5, 0.5, -0.7), 0.0, steadiness), std::optional<bool>(false));
  EXPECT_GT(steadiness, 0.0);
  EXPECT_EQ(corner.edge->IsProfileAlongRay(CVector3d(0.0005, 0.6, -0.8), 0.0, steadiness), std::optional<bool>(true));
  EXPECT_EQ(steadiness, 0.0);
}

// Two faces hinged on the edge from (0, 0, 0) to (0, 1, 0), one flat on
// x > 0 and the other turned `degrees` about the edge from its plane:
// whichever face was made first, and so whichever use the walk around the
// edge starts from, the edge finds the same pair in the same order; a fold
// has one, a flat hinge none.
TEST(EdgeDisplayTest, ATwoFaceEdgesPairIsTheSameWhicheverFaceCameFirst) {
  struct Hinge : Topology {
    Hinge(double degrees, bool flatFirst) {
      const double a = degrees * M_PI / 180;
      CVertex* low = Vertex(0, 0, 0);
      CVertex* high = Vertex(0, 1, 0);
      // Made first, so that it runs the same way whichever face comes first.
      edge = Edge(low, high);
      const auto flat = [&] { Face({low, Vertex(1, 0, 0), Vertex(1, 1, 0), high}); };
      const auto turned = [&] {
        Face({high, Vertex(-std::cos(a), 1, std::sin(a)), Vertex(-std::cos(a), 0, std::sin(a)), low});
      };
      if (flatFirst) {
        flat();
        turned();
      } else {
        turned();
        flat();
      }
    }
    CEdge* edge;
  };
  for (const double degrees : {-150.0, -90.0, -30.0, -1.0, 0.0, 1.0, 30.0, 90.0, 150.0}) {
    SCOPED_TRACE(degrees);
    Hinge flatFirst(degrees, true);
    Hinge turnedFirst(degrees, false);
    ASSERT_EQ(flatFirst.edge->GetUseCount(), 2);
    const int32_t state = flatFirst.edge->ComputeProfileNormals();
    EXPECT_EQ(state, degrees == 0.0 ? CEdge::kProfileStateNone : CEdge::kProfileStateNew);
    EXPECT_EQ(turnedFirst.edge->ComputeProfileNormals(), state);
    if (state != CEdge::kProfileStateNew) continue;
    EXPECT_EQ(turnedFirst.edge->GetFirstNormal(), flatFirst.edge->GetFirstNormal());
    EXPECT_EQ(turnedFirst.edge->GetSecondNormal(), flatFirst.edge->GetSecondNormal());
    EXPECT_NE(flatFirst.edge->GetFirstNormal(), flatFirst.edge->GetSecondNormal());
  }
}

TEST(EdgeDisplayTest, AnEdgeBetweenTwoFacesHoldsNoPairOfItsOwn) {
  const size_t held = CEdge::GetHeldNormalPairCount();
  CubeCorner cube;
  ASSERT_EQ(cube.edge->ComputeProfileNormals(), CEdge::kProfileStateNew);
  EXPECT_EQ(CEdge::GetHeldNormalPairCount(), held);
  // The two walls' normals, one along x and one along y.
  const CVector3d first = cube.edge->GetFirstNormal();
  const CVector3d second = cube.edge->GetSecondNormal();
  EXPECT_EQ(std::abs(first.x) + std::abs(second.x), 1);
  EXPECT_EQ(std::abs(first.y) + std::abs(second.y), 1);
  EXPECT_EQ(first.x * second.x + first.y * second.y + first.z + second.z, 0);
  EXPECT_TRUE(cube.edge->IsProfile(CVector3d(-1, 1, 0)));
  EXPECT_FALSE(cube.edge->IsProfile(CVector3d(-1, -1, 0)));
  {
    // A fin into the corner on the same edge: three faces around it.
    CubeCorner finned;
    CVertex* low = finned.edge->GetStartVertex();
    CVertex* high = finned.edge->GetEndVertex();
    finned.Face({low, finned.Vertex(0, 0, low->GetPosition().z), finned.Vertex(0, 0, high->GetPosition().z), high});
    ASSERT_EQ(finned.edge->GetUseCount(), 3);
    ASSERT_EQ(finned.edge->ComputeProfileNormals(), CEdge::kProfileStateNew);
    EXPECT_EQ(CEdge::GetHeldNormalPairCount(), held + 1);
    EXPECT_NE(finned.edge->GetFirstNormal(), finned.edge->GetSecondNormal());
  }
  {
    // Six fins around one edge, each turned 20 degrees from the last: more
    // uses than the walk keeps on the stack. The pair found is two of the
    // fins' own normals, held beside the edge.
    Topology fan;
    CVertex* low = fan.Vertex(0, 0, 0);
    CVertex* high = fan.Vertex(0, 0, 1);
    for (int i = 0; i < 6; ++i) {
      const double a = i * 20 * M_PI / 180;
      fan.Face({low, fan.Vertex(std::cos(a), std::sin(a), 0), fan.Vertex(std::cos(a), std::sin(a), 1), high});
    }
    CEdge* edge = low->FindEdgeTo(high);
    ASSERT_EQ(edge->GetUseCount(), 6);
    ASSERT_EQ(edge->ComputeProfileNormals(), CEdge::kProfileStateNew);
    EXPECT_EQ(CEdge::GetHeldNormalPairCount(), held + 1);
    const auto isFinNormal = [](const CVector3d& n) {
      return std::abs(n.z) < 1e-12 && std::abs(n.x * n.x + n.y * n.y - 1) < 1e-9;
    };
    EXPECT_TRUE(isFinNormal(edge->GetFirstNormal()));
    EXPECT_TRUE(isFinNormal(edge->GetSecondNormal()));
    EXPECT_NE(edge->GetFirstNormal(), edge->GetSecondNormal());
  }
  EXPECT_EQ(CEdge::GetHeldNormalPairCount(), held);
}

TEST(EdgeDisplayTest, VisibilityFollowsTheEdgeSettingsUnlessFlagged) {
  struct Case {
    const char* name;
    int32_t renderMode;
    int32_t edgeDisplay;
    bool silhouettes;
    bool flagged;
    bool hidden;
    bool visible;
  };
  const Case cases[] = {
      {"shaded with edges", 2, 1, false, false, false, true},
      {"shaded without edges", 2, 0, false, false, false, false},
      {"shaded without edges, flagged", 2, 0, false, true, false, true},
      {"shaded with profiles only", 2, 0, true, false, false, true},
      {"wireframe without edges", 1, 0, false, false, false, true},
      {"hidden edge", 2, 1, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Square s;
    CEdge* edge = s.a->FindEdgeTo(s.b);
    QueryView view;
    view.options.SetRenderMode(c.renderMode);
    view.options.SetEdgeDisplayMode(c.edgeDisplay);
    view.options.SetDrawSilhouettes(c.silhouettes);
    edge->SetSelectedBit(c.flagged);
    edge->SetHidden(c.hidden);
    EXPECT_EQ(edge->IsVisible(&view), c.visible);
  }
  CEdge loose;
  EXPECT_FALSE(loose.IsVisible(nullptr));
}

TEST(EdgeDisplayTest, SoftEdgesThatTheSettingsHideAreNotPicked) {
  struct Case {
    const char* name;
    std::function<void(CEdge&, QueryView&, FakePicker&)> set;
    int result;
  };
  const Case cases[] = {
      {"soft, not a profile", [](CEdge&, QueryView&, FakePicker&) {}, 0},
      {"flagged 0x40", [](CEdge& e, QueryView&, FakePicker&) { e.SetSelectedBit(true); }, 1},
      {"a profile", [](CEdge&, QueryView& v, FakePicker&) { v.Look({5, -5, 0.5}, {0, 0, 0.5}, false); }, 1},
      {"soft edges shown", [](CEdge&, QueryView& v, FakePicker&) { v.options.SetHideSoftEdges(false); }, 1},
      {"hidden geometry drawn", [](CEdge&, QueryView& v, FakePicker&) { v.options.SetDrawHiddenGeometry(true); }, 1},
      {"picked regardless", [](CEdge&, QueryView&, FakePicker& p) { p.regardless = true; }, 1},
      {"context pick", [](CEdge&, QueryView&, FakePicker& p) { p.contextQuery = true, p.pickKind = 2; }, 1},
      {"other pick kind", [](CEdge&, QueryView&, FakePicker& p) { p.contextQuery = true, p.pickKind = 1; }, 0},
      {"not soft", [](CEdge& e, QueryView&, FakePicker&) { e.SetFlagBit3(false); }, 1},
      {"refused", [](CEdge&, QueryView&, FakePicker& p) { p.regardless = true, p.accepts = false; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubeCorner cube;
    cube.edge->SetFlagBit3(true);
    QueryView view;
    view.Look({5, 5, 0.5}, {0, 0, 0.5}, false);
    FakePicker picker;
    picker.view = &view;
    picker.segmentAnswer = [](const CPoint3d&, const CPoint3d&) { return 1; };
    c.set(*cube.edge, view, picker);
    EXPECT_EQ(cube.edge->Pick(&picker, 1), c.result);
  }
}

TEST(EdgeDisplayTest, RaysMeetTheEdgeWithinTheTolerance) {
  struct Case {
    const char* name;
    CPoint3d origin;
    double end;
    bool hidden;
    bool skipHidden;
    bool hits;
  };
  const double open = CRay3d::kUnbounded;
  const Case cases[] = {
      {"straight through", {5, 0, 5}, open, false, false, true},
      {"0.0005 beside", {5, 0.0005, 5}, open, false, false, true},
      {"0.002 beside", {5, 0.002, 5}, open, false, false, false},
      {"starting beyond the edge", {5, 0, -1}, open, false, false, false},
      {"starting 0.0005 beyond", {5, 0, -0.0005}, open, false, false, true},
      {"ending 0.0005 short", {5, 0, 5}, 4.9995, false, false, true},
      {"ending 0.002 short", {5, 0, 5}, 4.998, false, false, false},
      {"hidden, skipped", {5, 0, 5}, open, true, true, false},
      {"hidden, not skipped", {5, 0, 5}, open, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Topology t;
    CEdge* edge = t.Edge(t.Vertex(0, 0), t.Vertex(10, 0));
    edge->SetHidden(c.hidden);
    QueryView view;
    CPoint3d hit;
    double distance = -1;
    ASSERT_EQ(edge->IntersectRay(CRay3d(c.origin, CUnitVector3d(0, 0, -1), c.end), &view, hit, distance, c.skipHidden),
              c.hits);
    if (!c.hits) continue;
    EXPECT_NEAR(hit.x, 5, 1e-9);
    EXPECT_NEAR(hit.y, 0, 1e-12);
    EXPECT_NEAR(distance, c.origin.z, 1e-9);
  }
  // Parallel to the eye line there is no depth; across it, the eye line's
  // point nearest the edge.
  Topology t;
  CEdge* edge = t.Edge(t.Vertex(0, 0), t.Vertex(10, 0));
  double nearest = -1, farthest = -1;
  EXPECT_FALSE(edge->GetDepthRange(CLine3d(CPoint3d(0, 1, 0), CUnitVector3d(1, 0, 0)), nearest, farthest));
  ASSERT_TRUE(edge->GetDepthRange(CLine3d(CPoint3d(3, 1, 7), CUnitVector3d(0, 0, -1)), nearest, farthest));
  EXPECT_NEAR(nearest, 7, 1e-12);
  EXPECT_NEAR(farthest, 7, 1e-12);
}

TEST(EdgeDisplayTest, ColoursComeFromTheLineStyleOrTheAxes) {
  testentities::TestModel model;
  const CColor styleColor(10, 200, 30, 255);
  const CColor foreground(1, 2, 3, 255);
  const CColor axis(255, 0, 0, 255);
  auto* style = new CCustomLineStyle(1, u"Dashes", CLineWidth(1), CLineStipple(), 1.0, styleColor);
  auto* uncoloured = new CCustomLineStyle(1, u"Plain", CLineWidth(1), CLineStipple(), 1.0, CColor());
  CLayer* tagged = model.Layers().CreateNamedLayer(u"Styled");
  tagged->SetLineStyle(style);
  CLayer* plain = model.Layers().CreateNamedLayer(u"Plain");
  plain->SetLineStyle(uncoloured);
  struct Case {
    const char* name;
    int32_t mode;
    CLayer* tag;
    CCustomLineStyle* viewDefault;
    CColor expected;
  };
  const Case cases[] = {
      {"tag's line style", 1, tagged, nullptr, styleColor},
      {"uncoloured style: the foreground", 1, plain, style, foreground},
      {"no tag: the view's default style", 1, nullptr, style, styleColor},
      {"axis colours", 2, tagged, nullptr, axis},
      {"by material: the foreground", 0, tagged, nullptr, foreground},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Square s;
    CEdge* edge = s.a->FindEdgeTo(s.b);
    edge->SetLayer(c.tag);
    QueryView view;
    view.options.SetEdgeColorMode(c.mode);
    view.options.SetForegroundColor(foreground);
    view.axisColor = axis;
    view.defaultLineStyle = c.viewDefault;
    EXPECT_EQ(edge->GetDisplayColor(&view).GetPacked(), c.expected.GetPacked());
  }
  tagged->SetLineStyle(nullptr);
  plain->SetLineStyle(nullptr);
  delete style;
  delete uncoloured;
}

TEST(EdgeDisplayTest, EndsStretchAlongAStraightContinuationSeenFromTheSide) {
  struct Case {
    const char* name;
    double angleToView;  // degrees between the edge and the view direction
    double pixelSize;
    bool neighbour;
    double endX;
  };
  const Case cases[] = {
      {"60 degrees to the view", 60, 0.01, true, 1.03},
      {"30 degrees to the view", 30, 0.01, true, 1.0},
      {"shorter than twice the pixels", 60, 0.2, true, 1.0},
      {"no continuation", 60, 0.01, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Topology t;
    CVertex* start = t.Vertex(0, 0);
    CVertex* end = t.Vertex(1, 0);
    CEdge* edge = t.Edge(start, end);
    if (c.neighbour) t.Edge(end, t.Vertex(2, 0));
    t.Edge(start, t.Vertex(0, 1));  // a corner at the start: nothing to stretch there
    QueryView view;
    const double angle = c.angleToView * M_PI / 180;
    const CPoint3d target(0.5, 0, 0);
    view.Look(CPoint3d(0.5 - 10 * std::cos(angle), 0, 10 * std::sin(angle)), target, false);
    view.extensionPixels = 3;
    view.pixelSize = c.pixelSize;
    CPoint3d a = start->GetPosition(), b = end->GetPosition();
    edge->ExtendEndsAlongNeighbours(a, b, &view);
    EXPECT_NEAR(a.x, 0, 1e-12);
    EXPECT_NEAR(b.x, c.endX, 1e-12);
    EXPECT_NEAR(b.y, 0, 1e-12);
  }
}

}  // namespace

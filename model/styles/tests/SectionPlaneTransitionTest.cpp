// Section planes gliding through a scene change: pairing, sliding in and out,
// turning over, and the cut display while a plane leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_point.h"
#include "model/components/definition_list.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/tests/transition_view_fake.h"
#include "model/styles/section_plane.h"
#include "model/styles/section_plane_transition.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using testentities::TestModel;
using transitiontest::NoticeRecorder;
using transitiontest::TransitionView;

// The root spans (0, 0, 0) to (10, 20, 30); a group placed in the root spans
// (100, 0, 0) to (104, 4, 4) and has no plane.
struct SectionModel {
  // view takes the address of m.model, which works because m is declared first and so is built
  // first; keep that order.
  SectionModel() : view(&m.model) {
    m.root->AddEntity(new CConstructionPoint(CPoint3d(0, 0, 0)));
    m.root->AddEntity(new CConstructionPoint(CPoint3d(10, 20, 30)));
    group = new CComponentDefinition;
    m.root->GetDefinitionList()->Add(group);
    // In the group's own coordinates the box is centred on (102, 2, 2); the shift by -100 puts it
    // at 0 to 4 on each axis of the root.
    group->AddEntity(new CConstructionPoint(CPoint3d(100, 0, 0)));
    group->AddEntity(new CConstructionPoint(CPoint3d(104, 4, 4)));
    auto* instance = new CComponentInstance;
    group->AddInstance(instance);
    m.root->AddEntity(instance);
    // Placed inside the root's own box, so that the root's bounds stay those
    // of its two points.
    instance->SetTransform(mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(-100, 0, 0)));
  }
  static CSectionPlane* AddPlane(CComponent* component, const CPlane3d& plane) {
    auto* section = new CSectionPlane;
    component->AddEntity(section);
    section->SetPlane(plane);
    return section;
  }

  TestModel m;
  TransitionView view;
  CComponentDefinition* group = nullptr;
};

// The tolerance absorbs rounding, since expected equations such as d = -(15 - rootHalf) come out
// of square roots.
bool SectionPlaneTransitionSame(const CPlane3d& a, const CPlane3d& b) { return a.IsEqual(b, true, 1e-9); }

::testing::AssertionResult PlaneIs(const CSectionPlane* section, const CPlane3d& expected) {
  const CPlane3d& p = section->GetPlane();
  if (SectionPlaneTransitionSame(p, expected)) return ::testing::AssertionSuccess();
  // Prints both equations, because EXPECT_TRUE on a plain bool would not show how far apart the
  // planes are.
  return ::testing::AssertionFailure() << "(" << p.a << ", " << p.b << ", " << p.c << ", " << p.d << ") instead of ("
                                       << expected.a << ", " << expected.b << ", " << expected.c << ", " << expected.d
                                       << ")";
}

TEST(SectionPlaneTransitionTest, PairingFollowsComponentsFromTheEndOfTheCurrentList) {
  SectionModel s;
  CSectionPlane* rootA = SectionModel::AddPlane(s.m.root, CPlane3d(0, 0, 1, -5));
  CSectionPlane* rootB = SectionModel::AddPlane(s.m.root, CPlane3d(1, 0, 0, -2));
  CSectionPlane* groupC = SectionModel::AddPlane(s.group, CPlane3d(0, 1, 0, -1));
  CSectionPlane loose;  // no parent: never moved
  // A null first in a move means the plane comes in, a null second means it leaves. The order of
  // the moves is part of what is checked.
  struct Case {
    const char* what;
    std::vector<CSectionPlane*> current, scene;
    std::vector<std::pair<CSectionPlane*, CSectionPlane*>> moves;
  };
  // In the fifth case groupC is taken first, being last in the current list, and leaves because
  // the scene has no plane for its component. rootA then pairs with rootB, and loose yields
  // nothing. Planes that only the scene has are also taken from the end, so rootB comes in before
  // rootA.
  const Case cases[] = {
      {"a new plane in one component", {rootA}, {rootB}, {{rootA, rootB}}},
      {"the same plane", {rootA}, {rootA}, {}},
      {"dropped", {rootA}, {}, {{rootA, nullptr}}},
      {"added", {}, {groupC}, {{nullptr, groupC}}},
      {"from the end, leftovers last", {rootA, groupC}, {rootB, &loose}, {{groupC, nullptr}, {rootA, rootB}}},
      {"two scene planes in one component", {}, {rootA, rootB}, {{nullptr, rootB}, {nullptr, rootA}}},
      {"a current plane without parent", {&loose}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies are needed because the call empties both lists it is given, while the table is const.
    std::vector<CSectionPlane*> current = c.current;
    std::vector<CSectionPlane*> scene = c.scene;
    const auto transitions = BuildSectionPlaneTransitions(current, scene, &s.view, true);
    EXPECT_TRUE(current.empty());
    EXPECT_TRUE(scene.empty());
    // Stops here on a mismatch, since the loop below indexes c.moves by the number of transitions.
    ASSERT_EQ(transitions.size(), c.moves.size());
    for (size_t i = 0; i < transitions.size(); ++i) {
      EXPECT_EQ(transitions[i]->From, c.moves[i].first) << i;
      EXPECT_EQ(transitions[i]->To, c.moves[i].second) << i;
    }
  }
  // No transition exists without any plane, between a plane and itself, or towards a plane that
  // has no parent.
  EXPECT_EQ(CSectionPlaneTransition::Create(nullptr, nullptr, &s.view, true), nullptr);
  EXPECT_EQ(CSectionPlaneTransition::Create(rootA, rootA, &s.view, true), nullptr);
  EXPECT_EQ(CSectionPlaneTransition::Create(rootA, &loose, &s.view, true), nullptr);
}

TEST(SectionPlaneTransitionTest, PlanesGlideSlideOutAndSlideIn) {
  SectionModel s;
  // A plane holds the points where ax + by + cz + d = 0, so a is z = 5, b is x = 2 and g is y = 1.
  const CPlane3d a(0, 0, 1, -5);
  const CPlane3d b(1, 0, 0, -2);
  const CPlane3d g(0, 1, 0, -1);
  CSectionPlane* rootA = SectionModel::AddPlane(s.m.root, a);
  CSectionPlane* rootB = SectionModel::AddPlane(s.m.root, b);
  CSectionPlane* groupG = SectionModel::AddPlane(s.group, g);
  const CPoint3d rootCentre(5, 10, 15);
  // Half the diagonal is sqrt(1400) / 2, about 18.71, for the root and sqrt(48) / 2, about 3.46,
  // for the group. A plane that far from the centre clears the whole box whatever its normal.
  const double rootHalf = std::sqrt(10.0 * 10 + 20 * 20 + 30 * 30) / 2;
  const CPoint3d groupCentre(102, 2, 2);
  const double groupHalf = std::sqrt(16.0 * 3) / 2;

  // A to B: B starts where A is and ends on its own equation.
  {
    auto t = CSectionPlaneTransition::Create(rootA, rootB, &s.view, true);
    ASSERT_NE(t, nullptr);
    // The normals of a and b are perpendicular, not opposite, so the way from one to the other is
    // clear and no turn vector is needed.
    EXPECT_FALSE(t->TurnVector.IsValid());
    t->Step(0.0);
    EXPECT_TRUE(PlaneIs(rootB, a));
    t->Step(0.5);
    // Halfway from the z axis to the x axis is 45 degrees, so both components are sqrt(0.5).
    const CPlane3d half = rootB->GetPlane();
    EXPECT_NEAR(half.GetNormal().x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(half.GetNormal().z, std::sqrt(0.5), 1e-12);
    // Halfway between the two centre projections (5, 10, 5) and (2, 10, 15).
    EXPECT_NEAR(half.DistanceTo(CPoint3d(3.5, 10, 10)), 0.0, 1e-12);
    t->Finish();
    EXPECT_TRUE(PlaneIs(rootB, b));
    EXPECT_TRUE(PlaneIs(rootA, a));
  }
  // The scene drops A: active again for the slide, out to half the diagonal
  // behind the centre, then its own equation again and inactive.
  {
    s.m.root->SetActiveSectionPlane(nullptr);  // what activating the scene did
    auto t = CSectionPlaneTransition::Create(rootA, nullptr, &s.view, true);
    ASSERT_NE(t, nullptr);
    // Create only notes that the plane has to be activated; the first Step does it and clears the
    // flag.
    EXPECT_TRUE(t->ActivatePending);
    t->Step(0.0);
    EXPECT_EQ(s.m.root->GetActiveSectionPlane(), rootA);
    EXPECT_FALSE(t->ActivatePending);
    EXPECT_TRUE(PlaneIs(rootA, a));
    t->Step(1.0);
    // Out means z = 15 - 18.71 = -3.71, below the root's lowest point at z = 0, so the plane has
    // left the model before it is switched off.
    EXPECT_TRUE(PlaneIs(rootA, CPlane3d(0, 0, 1, -(15 - rootHalf))));
    EXPECT_NEAR(rootA->GetPlane().DistanceTo(rootCentre), rootHalf, 1e-9);
    t->Finish();
    EXPECT_TRUE(PlaneIs(rootA, a));
    EXPECT_EQ(s.m.root->GetActiveSectionPlane(), nullptr);
  }
  // The scene adds G to the group: it comes in from half the group's
  // diagonal behind the group's centre.
  {
    s.group->SetActiveSectionPlane(groupG);
    auto t = CSectionPlaneTransition::Create(nullptr, groupG, &s.view, true);
    ASSERT_NE(t, nullptr);
    t->Step(0.0);
    // The start is y = 2 - 3.46 = -1.46, outside the group's range of 0 to 4. The group's own box
    // counts here, not the root's.
    EXPECT_TRUE(PlaneIs(groupG, CPlane3d(0, 1, 0, -(2 - groupHalf))));
    t->Step(1.0);
    EXPECT_TRUE(PlaneIs(groupG, g));
    t->Finish();
    EXPECT_TRUE(PlaneIs(groupG, g));
    EXPECT_EQ(s.group->GetActiveSectionPlane(), groupG);
    EXPECT_NEAR(CPlane3d(0, 1, 0, -(2 - groupHalf)).DistanceTo(groupCentre), groupHalf, 1e-12);
  }
}

TEST(SectionPlaneTransitionTest, APlaneTurningOverSwingsThroughTheViewDirection) {
  SectionModel s;
  // Both equations describe z = 5 with opposite normals. Every arc between them is equally short,
  // so the transition needs TurnVector to choose one.
  const CPlane3d up(0, 0, 1, -5);
  const CPlane3d down(0, 0, -1, 5);
  CSectionPlane* from = SectionModel::AddPlane(s.m.root, up);
  CSectionPlane* to = SectionModel::AddPlane(s.m.root, down);
  struct Case {
    const char* what;
    CPoint3d eye, target;
    CUnitVector3d cameraUp;
  };
  // Up along the normal falls back on the view's x axis; a tilted up does not.
  const Case cases[] = {
      {"looking along +y, z up", {0, -50, 10}, {0, 0, 10}, {0, 0, 1}},
      {"looking along -x, z up", {50, 5, 10}, {0, 5, 10}, {0, 0, 1}},
      {"looking down, y up", {5, 10, 80}, {5, 10, 0}, {0, 1, 0}},
      {"looking down a slope", {5, -40, 60}, {5, 10, 0}, {0, 0.8, 0.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The camera has to be in place before Create, because TurnVector is expected to be valid as
    // soon as the transition exists.
    s.view.definition.SetCameraLookAt(c.eye, c.target, c.cameraUp);
    auto t = CSectionPlaneTransition::Create(from, to, &s.view, true);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->TurnVector.IsValid());
    t->Step(0.5);
    const CUnitVector3d n = to->GetPlane().GetNormal();
    const CUnitVector3d d = s.view.definition.GetCamera().GetDirection();
    EXPECT_NEAR(n.z, 0.0, 1e-12);
    EXPECT_NEAR(n.x * n.x + n.y * n.y, 1.0, 1e-12);
    // Looking straight down, d is (0, 0, -1) and its product with a horizontal normal is 0, so the
    // bound includes 0.
    EXPECT_GE(n.x * d.x + n.y * d.y + n.z * d.z, 0.0);
    // Still through the middle of the model.
    EXPECT_NEAR(to->GetPlane().DistanceTo(CPoint3d(5, 10, 5)), 0.0, 1e-9);
    // The fractions go 0.5, 0.25, 0.75: a step depends on the fraction passed in, not on the step
    // before it. An even swing gives z = cos 45 degrees, about 0.71, at a quarter.
    t->Step(0.25);
    EXPECT_GT(to->GetPlane().GetNormal().z, 0.5);
    t->Step(0.75);
    EXPECT_LT(to->GetPlane().GetNormal().z, -0.5);
    t->Finish();
    EXPECT_TRUE(PlaneIs(to, down));
  }
}

TEST(SectionPlaneTransitionTest, HiddenCutsShowWhileAPlaneLeavesAndNothingIsPosted) {
  for (bool cutsShown : {false, true}) {
    SCOPED_TRACE(cutsShown);
    SectionModel s;
    CRenderingOptions& options = *s.m.model.GetRenderingOptions();
    options.SetSectionDisplayMode(cutsShown ? 3 : 1);
    CSectionPlane* leaving = SectionModel::AddPlane(s.m.root, CPlane3d(0, 0, 1, -5));
    // Created after the setup, so that only notices from the transition itself are counted.
    NoticeRecorder posted(kSectionTransitionNotification);
    auto t = CSectionPlaneTransition::Create(leaving, nullptr, &s.view, cutsShown);
    ASSERT_NE(t, nullptr);
    t->Step(0.0);
    EXPECT_EQ(options.GetSectionDisplayMode(), 3);
    t->Step(0.5);
    EXPECT_EQ(options.GetSectionDisplayMode(), 3);
    t->Finish();
    EXPECT_EQ(options.GetSectionDisplayMode(), cutsShown ? 3 : 1);
    // With cuts shown, the two steps and the finish account for the three notices. With cuts
    // hidden the plane still moves, but silently.
    EXPECT_EQ(posted.payloads.size(), cutsShown ? 3u : 0u);
    if (cutsShown) {
      EXPECT_EQ(posted.payloads.front(), leaving);
    }
  }
  // Finished before any step: the display is left as it was.
  SectionModel s;
  CRenderingOptions& options = *s.m.model.GetRenderingOptions();
  options.SetSectionDisplayMode(1);
  CSectionPlane* leaving = SectionModel::AddPlane(s.m.root, CPlane3d(0, 0, 1, -5));
  auto t = CSectionPlaneTransition::Create(leaving, nullptr, &s.view, false);
  // Without a step the display mode was never switched to 3, so Finish has to leave the 1 alone.
  t->Finish();
  EXPECT_EQ(options.GetSectionDisplayMode(), 1);
}

}  // namespace

/*
 * Builds shadow volumes from small models and checks their geometry, then the Z-pass+ projection
 * and the stencil set-up that go with them. A scene fixture fills the render parameters, lets the
 * master build and hands back its builder, whose side quads, caps and fins are compared with
 * hand-made expectations. The projection tests skip the model and work straight in eye space with
 * a known camera matrix. The stencil test logs the setters called through a helper. Which faces
 * the sun lights decides the expected sides, so the sun given to a scene matters as much as its
 * shapes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "graphics/shadows/shadow_master.h"
#include "graphics/shadows/shadow_shaders.h"
#include "graphics/shadows/shadow_volumes.h"
#include "graphics/shadows/shadow_zpass_plus.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

// A master over a model with face shadows on and a perspective view.
struct ShadowVolumesScene : testentities::TestModel {
  explicit ShadowVolumesScene(const CVector3d& sun = CVector3d(0.3, 0.2, 0.9),
                              const CPoint3d& eye = CPoint3d(8, -12, 10))
      : view(eye, CPoint3d(0, 0, 1), CUnitVector3d(0, 0, 1)) {
    model.GetShadowInfo()->SetSunDirectionQuiet(CUnitVector3d(sun.x, sun.y, sun.z));
    model.GetShadowInfo()->SetDisplayOnAllFacesQuiet(true);
    model.GetRenderingOptions()->SetMaterialTransparency(true);
    view.SetViewportSize(200, 100);
    master.SetModel(&model);
  }
  // Fills the parameters afresh and invalidates everything first, so the result owes nothing to an
  // earlier build. The returned reference comes from the scene's master and must not be kept past
  // the scene. params stays in the scene so that a test can build again without the invalidation.
  ShadowVolumesBuilder& Build(bool edgesCast = false) {
    InitShadowRenderParams(params);
    FillFullShadowParams(params, &model, &view, true, false);
    params.edgesCastShadows = edgesCast;
    master.InvalidateAll();
    EXPECT_TRUE(master.BuildShadowVolumes(params));
    return master.GetVolumesBuilder();
  }
  CFace* Face(const std::vector<CVertex*>& corners) { return operationstest::AddFace(root, corners); }

  CViewDefinition view;
  // Declared here, in a class derived from the one with the model, the master is destroyed before
  // the model it was given.
  ShadowMaster master;
  ShadowRenderParams params;
};

using ShadowVolumesSegment = std::pair<std::vector<double>, std::vector<double>>;

// The upper edge of every side quad, its ends in a fixed order, counted.
std::map<ShadowVolumesSegment, int> ShadowVolumesUpperEdges(const ShadowVertexArrayQuadsAsTris& sides) {
  std::map<ShadowVolumesSegment, int> edges;
  for (size_t i = 0; i < sides.GetQuadCount(); ++i) {
    CPoint3d u0, l0, l1, u1;
    // The corners run upper, lower, lower, upper; only the two upper ones lie on the casting edge.
    sides.GetQuad(i, u0, l0, l1, u1);
    std::vector<double> a{u0.x, u0.y, u0.z}, b{u1.x, u1.y, u1.z};
    // Ordering the ends makes the two directions of an edge one key, so quads standing on it from
    // either side are counted together.
    if (b < a) std::swap(a, b);
    ++edges[{a, b}];
  }
  return edges;
}

// Orders the ends just as the counting does, so a case may name them either way round. The
// comparison is exact, which works because the cases use coordinates such as 0.5 and 1.5 that a
// float holds without rounding.
ShadowVolumesSegment ShadowVolumesEdge(const CPoint3d& p, const CPoint3d& q) {
  std::vector<double> a{p.x, p.y, p.z}, b{q.x, q.y, q.z};
  if (b < a) std::swap(a, b);
  return {a, b};
}

TEST(ShadowVolumes, SidesStandOnTheEdgesWhereTheFacesVotesDoNotCancel) {
  struct Case {
    const char* name;
    std::function<void(ShadowVolumesScene&)> make;
    CVector3d sun;
    std::map<ShadowVolumesSegment, int> sides;
    size_t caps;
  };
  auto cube = [](ShadowVolumesScene& s) { solidtest::AddBox(s.root, 1, 1, 1); };
  auto transparent = [](ShadowVolumesScene& s) {
    auto* glass = new CMaterial;
    glass->SetName(u"Glass");
    glass->SetTransparency(0.3);
    glass->SetUseTransparency(true);
    s.root->GetMaterialManager()->AddMaterial(glass);
    for (CFace* face : solidtest::AddBox(s.root, 1, 1, 1)) face->SetMaterial(glass);
  };
  // Lit from +x, +y and +z: each edge between a lit and an unlit face twice.
  const std::map<ShadowVolumesSegment, int> silhouette = {
      {ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(1, 0, 1)), 2},
      {ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(0, 1, 1)), 2},
      {ShadowVolumesEdge(CPoint3d(1, 0, 0), CPoint3d(1, 0, 1)), 2},
      {ShadowVolumesEdge(CPoint3d(0, 1, 0), CPoint3d(0, 1, 1)), 2},
      {ShadowVolumesEdge(CPoint3d(1, 0, 0), CPoint3d(1, 1, 0)), 2},
      {ShadowVolumesEdge(CPoint3d(0, 1, 0), CPoint3d(1, 1, 0)), 2}};
  // An edge carries the sum of its faces' votes. The border of a lone lit face gives 1, a lit and
  // an unlit face that meet give 2, and two lit faces running the edge in opposite directions
  // cancel, so the edge is absent. The opaque cube thus has six edges with two quads each, 12 in
  // all.
  const Case cases[] = {
      {"a unit cube under an oblique sun", cube, CVector3d(0.3, 0.2, 0.9), silhouette, 0},
      {"two coplanar lit faces",
       [](ShadowVolumesScene& s) {
         CVertex* v[6];
         // Vertices 0 to 2 lie at y = 0 and 3 to 5 at y = 1. The faces share v[1] and v[4]: the
         // first runs from 1 to 4, the second from 4 to 1, so the middle edge drops out.
         for (int i = 0; i < 6; ++i) v[i] = new CVertex(CPoint3d(i % 3, i / 3, 1));
         s.Face({v[0], v[1], v[4], v[3]});
         s.Face({v[1], v[2], v[5], v[4]});
       },
       CVector3d(0.3, 0.2, 0.9),
       {{ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(1, 0, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(1, 0, 1), CPoint3d(2, 0, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(2, 0, 1), CPoint3d(2, 1, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(1, 1, 1), CPoint3d(2, 1, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 1, 1), CPoint3d(1, 1, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(0, 1, 1)), 1}},
       0},
      {"three lit faces running one edge the same way",
       [](ShadowVolumesScene& s) {
         CVertex* a = new CVertex(CPoint3d(0, 0, 1));
         CVertex* b = new CVertex(CPoint3d(1, 0, 1));
         // Each face starts with a to b, so three votes add up on that edge instead of cancelling.
         // With dz the rise of the third corner, the normal is (0, -dz, 1) and its product with
         // the sun is 0.98, 0.93 and 1.03, so all three are lit.
         for (const double z : {1.0, 1.5, 0.5}) s.Face({a, b, new CVertex(CPoint3d(0.5, 1, z))});
       },
       CVector3d(0.1, 0.1, 0.98),
       {{ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(1, 0, 1)), 3},
        {ShadowVolumesEdge(CPoint3d(1, 0, 1), CPoint3d(0.5, 1, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(1, 0, 1), CPoint3d(0.5, 1, 1.5)), 1},
        {ShadowVolumesEdge(CPoint3d(1, 0, 1), CPoint3d(0.5, 1, 0.5)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(0.5, 1, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(0.5, 1, 1.5)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(0.5, 1, 0.5)), 1}},
       0},
      {"a wall whose upright edges run along the light",
       [](ShadowVolumesScene& s) {
         // The wall lies in the plane y = 0 and the sun stands straight above it. An upright edge
         // swept along the light covers no area, which leaves quads only on the lower and upper
         // edges.
         s.Face({new CVertex(CPoint3d(0, 0, 1)), new CVertex(CPoint3d(1, 0, 1)), new CVertex(CPoint3d(1, 0, 2)),
                 new CVertex(CPoint3d(0, 0, 2))});
       },
       CVector3d(0, 0, 1),
       {{ShadowVolumesEdge(CPoint3d(0, 0, 1), CPoint3d(1, 0, 1)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 0, 2), CPoint3d(1, 0, 2)), 1}},
       0},
      {"X-ray", [&](ShadowVolumesScene& s) {
         cube(s);
         s.model.GetRenderingOptions()->SetModelTransparency(true);
       },
       CVector3d(0.3, 0.2, 0.9), {}, 0},
      // Only the lit sides carry the glass; the back sides have no material.
      {"a see-through cube caps its lit faces", transparent, CVector3d(0.3, 0.2, 0.9), silhouette, 6},
      {"a section plane at z = 0.5 through a see-through cube",
       [&](ShadowVolumesScene& s) {
         transparent(s);
         auto* plane = new CSectionPlane;
         // -z + 0.5 is positive below z = 0.5, and that is the half that stays. An edge on the cut
         // borders just one remaining face, so it counts once.
         plane->SetPlane(mirova::geometry::CPlane3d(0, 0, -1, 0.5));
         s.root->AddEntity(plane);
         s.root->SetActiveSectionPlane(plane);
       },
       CVector3d(0.3, 0.2, 0.9),
       // The cut line once round, the silhouette edges below it twice; the
       // top is cut away, the lit sides capped from what is left of them.
       {{ShadowVolumesEdge(CPoint3d(0, 0, 0.5), CPoint3d(1, 0, 0.5)), 1},
        {ShadowVolumesEdge(CPoint3d(1, 0, 0.5), CPoint3d(1, 1, 0.5)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 1, 0.5), CPoint3d(1, 1, 0.5)), 1},
        {ShadowVolumesEdge(CPoint3d(0, 0, 0.5), CPoint3d(0, 1, 0.5)), 1},
        {ShadowVolumesEdge(CPoint3d(1, 0, 0), CPoint3d(1, 0, 0.5)), 2},
        {ShadowVolumesEdge(CPoint3d(0, 1, 0), CPoint3d(0, 1, 0.5)), 2},
        {ShadowVolumesEdge(CPoint3d(1, 0, 0), CPoint3d(1, 1, 0)), 2},
        {ShadowVolumesEdge(CPoint3d(0, 1, 0), CPoint3d(1, 1, 0)), 2}},
       4},
      {"material transparency off: no caps", [&](ShadowVolumesScene& s) {
         transparent(s);
         // Comes after the fixture has turned material transparency on, and overrides it; the
         // glass cube then casts like an opaque one.
         s.model.GetRenderingOptions()->SetMaterialTransparency(false);
       },
       CVector3d(0.3, 0.2, 0.9), silhouette, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowVolumesScene s(c.sun);
    c.make(s);
    const ShadowVolumesBuilder& b = s.Build();
    EXPECT_EQ(ShadowVolumesUpperEdges(b.pass2Sides), c.sides);
    EXPECT_EQ(b.pass2Caps.GetTriangleCount(), c.caps);
    // None of the cases has a caster that faces the camera, so pass three stays empty.
    EXPECT_EQ(b.pass3Sides.GetQuadCount(), 0u);
  }
}

TEST(ShadowVolumes, CameraFacingCastersAloneAreRebuiltEveryFrameAndASunMoveKeepsPassOne) {
  ShadowVolumesScene s;
  solidtest::AddBox(s.root, 1, 1, 1, CTransform::Translation(CVector3d(3, 0, 0)));
  CComponentDefinition* tree = CComponentDefinition::CreateNamed(u"Tree", DefinitionKind::kComponent);
  s.root->GetDefinitionList()->Add(tree);
  tree->GetBehavior()->SetAlwaysFaceCamera(true);
  solidtest::AddBox(tree, 1, 1, 1);
  auto* instance = new CComponentInstance;
  s.root->AddEntity(instance);
  tree->AddInstance(instance);
  instance->SetTransform(CTransform::Translation(CVector3d(-3, 0, 0)));
  // The notification posted below has to find the master attached.
  s.master.Attach();

  const ShadowVolumesBuilder& b = s.Build();
  EXPECT_TRUE(b.hasCameraFacingCasters);
  // The fixed box goes to pass two and the tree to pass three, each with six silhouette edges
  // counted twice.
  EXPECT_EQ(b.pass2Sides.GetQuadCount(), 12u);
  EXPECT_EQ(b.pass3Sides.GetQuadCount(), 12u);
  EXPECT_TRUE(b.IsPass1Valid());
  EXPECT_TRUE(b.IsPass2Valid());
  // Stays invalid straight after a build, which makes each frame rebuild the casters that turn
  // with the camera.
  EXPECT_FALSE(b.IsPass3Valid());

  ShadowNotificationPayload payload{ShadowChange::kTime, s.model.GetShadowInfo()};
  CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
  EXPECT_TRUE(b.IsPass1Valid());
  EXPECT_FALSE(b.IsPass2Valid());
  // Calls the master directly, since Build would invalidate pass one as well. Still 12 quads in
  // pass three means that it was refilled, not added to.
  EXPECT_TRUE(s.master.BuildShadowVolumes(s.params));
  EXPECT_TRUE(b.IsPass2Valid());
  EXPECT_EQ(b.pass3Sides.GetQuadCount(), 12u);
  s.master.Detach();
}

// Every lower corner lies on z = height straight along the light from its
// upper corner.
void ShadowVolumesExpectExtruded(const ShadowVertexArrayQuadsAsTris& quads, double height, const CVector3d& light) {
  // Without this an empty array would pass, as the loop would check nothing.
  ASSERT_GT(quads.GetQuadCount(), 0u);
  for (size_t i = 0; i < quads.GetQuadCount(); ++i) {
    CPoint3d u0, l0, l1, u1;
    quads.GetQuad(i, u0, l0, l1, u1);
    for (const auto& [upper, lower] : {std::pair{u0, l0}, std::pair{u1, l1}}) {
      EXPECT_NEAR(lower.z, height, 1e-5);
      // t cancels the length of the light, which need not be 1 but must have a z part. From (0, 0,
      // 2) down to -1 along (-0.3, -0.2, -0.9), t is 3.33 and the lower corner is at x = -1.
      const double t = (lower.z - upper.z) / light.z;
      EXPECT_NEAR(lower.x, upper.x + light.x * t, 1e-4);
      EXPECT_NEAR(lower.y, upper.y + light.y * t, 1e-4);
    }
  }
}

TEST(ShadowVolumes, SidesReachTheReceiverOrTheEyeBelowItWhileFinsStayOnTheReceiver) {
  for (const double eyeZ : {10.0, -5.0}) {
    SCOPED_TRACE(eyeZ);
    ShadowVolumesScene s(CVector3d(0.3, 0.2, 0.9), CPoint3d(8, -12, eyeZ));
    solidtest::AddBox(s.root, 1, 1, 1, CTransform::Translation(CVector3d(0, 0, 2)));
    s.root->AddEntity(new CEdge(new CVertex(CPoint3d(3, 0, 2)), new CVertex(CPoint3d(3, 2, 2))));
    const ShadowVolumesBuilder& b = s.Build(true);
    const CVector3d light = s.params.lightDirection;
    EXPECT_DOUBLE_EQ(-s.params.receiverPlane.d, -1.0);
    // With the eye at -5 the sides must go down to -5, with the eye at 10 only to the receiver at
    // -1.
    ShadowVolumesExpectExtruded(b.pass2Sides, std::min(eyeZ, -1.0), light);

    // One fin: five quads and its top, two pixels wide at its middle.
    ASSERT_EQ(b.finQuads.GetQuadCount(), 5u);
    ASSERT_EQ(b.finCaps.GetQuadCount(), 1u);
    CPoint3d u0, l0, l1, u1;
    for (size_t i = 1; i < 5; ++i) {
      b.finQuads.GetQuad(i, u0, l0, l1, u1);
      EXPECT_NEAR(l0.z, -1.0, 1e-5);
      EXPECT_NEAR(l1.z, -1.0, 1e-5);
    }
    b.finCaps.GetQuad(0, u0, l0, l1, u1);
    const CPoint3d eye(8, -12, eyeZ), mid(3, 1, 2);
    CVector3d look = CPoint3d(0, 0, 1) - eye;
    look.Normalize();
    const CVector3d toMid = mid - eye;
    const double depth = toMid.x * look.x + toMid.y * look.y + toMid.z * look.z;
    // The visible height at this depth is 2 * depth * tan(15 degrees), spread over the 100 rows of
    // the viewport. For the eye at z = 10 the depth is 268 / 17 = 15.76, a pixel is 0.0845 and the
    // fin 0.169 wide.
    const double pixel = 2 * depth * std::tan(15 * M_PI / 180) / 100;
    const CVector3d across = u0 - u1;
    EXPECT_NEAR(std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z), 2 * pixel, 1e-5);
  }
}

TEST(ShadowVolumes, IndexedAndPlainSideQuadsExtrudeAlikeAndReextrusionRoundTrips) {
  ShadowVertexArrayQuadsAsTris indexed(true), plain(false);
  const CPoint3d a(0, 0, 2), b(1, 0, 2), c(1, 1, 3);
  for (ShadowVertexArrayQuadsAsTris* q : {&indexed, &plain}) {
    q->AddSideQuad(a, b);
    q->AddSideQuad(b, c);
  }
  EXPECT_EQ(indexed.GetPointCount(), 3u);
  const CVector3d light(-0.3, -0.2, -0.9), tilted(-0.3, -0.9, -0.01);
  // Returns the number of upper points and adds as many lower ones; b is shared, so 3 become 6.
  const int32_t n = indexed.PrepareExtrusion();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(indexed.GetPointCount(), 6u);
  plain.Extrude(plain.PrepareExtrusion(), light, -1.0);
  indexed.Extrude(n, light, -1.0);
  for (size_t i = 0; i < 2; ++i) {
    CPoint3d p[4], q[4];
    indexed.GetQuad(i, p[0], p[1], p[2], p[3]);
    plain.GetQuad(i, q[0], q[1], q[2], q[3]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p[k], q[k]) << i << " " << k;
  }
  ShadowVolumesExpectExtruded(indexed, -1.0, light);

  // A light tilted for one frame and back leaves the same vertices.
  std::vector<CPoint3d> before;
  for (size_t i = 0; i < indexed.GetPointCount(); ++i) before.push_back(indexed.GetPoint3d(i));
  indexed.Extrude(n, tilted, -1.0);
  // Point 3 is the first lower one. Under the tilted light t is 300 instead of 3.33, which throws
  // it to x = -90.
  EXPECT_NE(indexed.GetPoint3d(3), before[3]);
  indexed.Extrude(n, light, -1.0);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(indexed.GetPoint3d(i), before[i]);
  // A count the points do not hold changes nothing.
  indexed.Extrude(4, tilted, -1.0);
  // Four upper points would need eight in all, and there are six; a count of zero must be ignored
  // too.
  indexed.Extrude(0, tilted, -1.0);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(indexed.GetPoint3d(i), before[i]);
}

// --- Z-pass+ ----------------------------------------------------------------------

// Eye space = model space: the eye at the origin looking down -z.
struct ShadowVolumesZpp {
  ShadowVolumesZpp() {
    const double n = frustum.nearPlane, f = frustum.farPlane;
    const double l = frustum.left, r = frustum.right, b = frustum.bottom, t = frustum.top;
    // Column-major perspective matrix; the -1 in element 11 makes w = -z. The near corner (1,
    // 0.75, -1) comes out at x = 1 and y = 1.
    const double m[16] = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b),
                          -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
    for (int i = 0; i < 16; ++i) camera.a[i] = m[i];
  }
  // Resets the result first, so values from an earlier call cannot pass a check. The identity
  // transform fits because model and eye space are the same.
  bool Compute(const CBoundingBox3d& bounds, const CVector3d& light, bool tweak = true) {
    result = ZpassPlusResult();
    return ComputeZpassPlusProjection(result, bounds, CTransform(), frustum, camera, light, tweak);
  }
  // x and y after the divide.
  std::pair<double, double> Project(const CPoint3d& p) const {
    const double* m = result.projection;
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return {(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w, (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w};
  }

  ShadowFrustum frustum{1.0, 100.0, -1.0, 1.0, -0.75, 0.75};
  mirova::geometry::CMatrix4x4 camera;
  ZpassPlusResult result;
};

TEST(ShadowVolumes, ZpassPlusIsWantedOnlyWhenTheNearPlaneMayLieInShadow) {
  struct Case {
    const char* name;
    CBoundingBox3d bounds;
    CVector3d light;
    bool expected;
  };
  // The eye looks down -z, so down runs away from it and up towards it.
  const CVector3d down(0.3, 0.2, -0.9), up(0.3, 0.2, 0.9);
  const Case cases[] = {
      {"empty bounds", CBoundingBox3d(), down, false},
      {"nothing beyond the near plane", CBoundingBox3d(-1, 1, -1, 1, -0.8, -0.2), up, false},
      {"all beyond, the light going away", CBoundingBox3d(-1, 1, -1, 1, -10, -5), down, false},
      {"all beyond, the light line far from the eye", CBoundingBox3d(100, 101, -1, 1, -10, -5), CVector3d(0, 0, 1),
       false},
      {"the eye inside the bounds", CBoundingBox3d(-2, 2, -2, 2, -2, 2), down, true},
      {"all beyond, lit straight towards the eye", CBoundingBox3d(-1, 1, -1, 1, -10, -5), CVector3d(0, 0, 1), true},
      {"all beyond, the light sliding them off the view", CBoundingBox3d(-1, 1, -1, 1, -10, -5), up, false},
  };
  ShadowVolumesZpp z;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z.Compute(c.bounds, c.light), c.expected);
    // The direction is filled in, unscaled, even when the projection is not wanted.
    EXPECT_EQ(z.result.lightDirection, c.light);
    EXPECT_FALSE(z.result.tweaked);
  }
}

TEST(ShadowVolumesZpp, ProjectionSlidesPointsAlongTheLightOntoOnePixel) {
  ShadowVolumesZpp z;
  for (const CVector3d light : {CVector3d(0.3, 0.2, -0.9), CVector3d(-0.4, 0.1, 0.8)}) {
    ASSERT_TRUE(z.Compute(CBoundingBox3d(-2, 2, -2, 2, -2, 2), light));
    CVector3d e = light;
    e.Normalize();
    const CPoint3d p(0.3, -0.2, -1.5);
    const auto a = z.Project(p), b = z.Project(p + e * 0.7);
    EXPECT_NEAR(a.first, b.first, 1e-12);
    EXPECT_NEAR(a.second, b.second, 1e-12);
    // A point of the near rectangle lands where the camera puts it.
    const auto corner = z.Project(CPoint3d(1, 0.75, -1));
    EXPECT_NEAR(corner.first, 1.0, 1e-12);
    EXPECT_NEAR(corner.second, 1.0, 1e-12);
  }
  // Light away from the viewer: the depth reaches 1.01 times the farthest
  // corner behind the eye beyond the near distance.
  ASSERT_TRUE(z.Compute(CBoundingBox3d(-2, 2, -2, 2, -2, 2), CVector3d(0.3, 0.2, -0.9)));
  // The farthest corner behind the eye is at z = 2, so the depth is 1 + 2.02 = 3.02 and the
  // element 0.662.
  EXPECT_NEAR(z.result.projection[10], 2 / (1 + 1.01 * 2), 1e-12);
  ASSERT_TRUE(z.Compute(CBoundingBox3d(-2, 2, -2, 2, -2, 2), CVector3d(0.3, 0.2, 0.9)));
  // Towards the viewer the depth is far minus near, 99, and the sign turns over.
  EXPECT_NEAR(z.result.projection[10], -2 / (100.0 - 1), 1e-12);
}

TEST(ShadowVolumesZpp, ALightLevelWithTheViewIsTiltedOnlyWithTheTweak) {
  ShadowVolumesZpp z;
  const CBoundingBox3d around(-2, 2, -2, 2, -2, 2);
  const CVector3d level(1, 0, -0.005);
  ASSERT_TRUE(z.Compute(around, level, true));
  EXPECT_TRUE(z.result.tweaked);
  const CVector3d& tilted = z.result.lightDirection;
  // Dividing by the length makes this the z part of the unit vector; the light came in at about
  // -0.005 and is brought to -0.01.
  EXPECT_NEAR(tilted.z / std::sqrt(tilted.x * tilted.x + tilted.y * tilted.y + tilted.z * tilted.z), -0.01, 1e-6);
  z.Compute(around, level, false);
  EXPECT_FALSE(z.result.tweaked);
  EXPECT_EQ(z.result.lightDirection, level);
}

// --- stencil set-up -------------------------------------------------------------

// Answers writable colour and depth; logs the stencil pass's set-up calls.
class ShadowVolumesStateHelper : public mirova::testing::NullDrawingHelper {
 public:
  bool GetDepthMask() const override { return true; }
  void GetColorMask(bool* r, bool* g, bool* b, bool* a) const override { *r = *g = *b = *a = true; }
  void SetColorMask(bool r, bool g, bool b, bool a) override { log += "mask " + Bits({r, g, b, a}) + ";"; }
  void SetDepthMask(bool on) override { log += "depth " + Bits({on}) + ";"; }
  void SetStencilTestEnabled(bool on) override { log += "stencil " + Bits({on}) + ";"; }
  void SetStencilFunc(uint32_t f, int ref, uint32_t mask) override {
    log += "func " + std::to_string(f) + " " + std::to_string(ref) + " " + std::to_string(mask) + ";";
  }
  void SetFrontFace(uint32_t face) override { log += "front " + std::to_string(face) + ";"; }
  static std::string Bits(std::initializer_list<bool> bits) {
    std::string s;
    for (bool b : bits) s += b ? '1' : '0';
    return s;
  }
  std::string log;
};

TEST(ShadowVolumes, StencilOnlySetUpWritesOnlyTheStencilAndTheSaverPutsItBack) {
  ShadowVolumesStateHelper helper;
  {
    ShadowDrawerUtils::FullShadowsStateSaver saver(&helper);
    helper.log.clear();
    saver.SetUpStencilOnly();
    // Comparing the whole log fixes the order and rules out further calls to these setters.
    EXPECT_EQ(helper.log, "mask 0000;depth 0;stencil 1;func 519 0 0;front 2305;");
    // Cleared again so that what follows can only come from the destructor.
    helper.log.clear();
  }
  // The saver restores what the helper answered when it was made.
  EXPECT_NE(helper.log.find("depth 1;"), std::string::npos);
  // A search is enough here, as SaversRestoreInTheirOrder covers the order of restoring.
  EXPECT_NE(helper.log.find("mask 1111;"), std::string::npos);
}

}  // namespace
}  // namespace vellomar::graphics

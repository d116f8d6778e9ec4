/*
 * Builds ground shadows for small models and checks the triangles, lines and passes that come out,
 * then checks the helper functions on their own. The build tests share one path: a scene is
 * changed first, Build fills the parameters from that finished state and runs the master, and the
 * test reads the master's two builders. Results are compared by total area, lowest z and triangle
 * winding rather than by vertex lists, so the way a face is split into triangles does not matter.
 * Only the planar matrix test needs an outside program, python3 with numpy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "graphics/shadows/shadow_drawers.h"
#include "graphics/shadows/shadow_master.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/layer_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/polygon_clipper.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// Sums half the length of each triangle's edge cross product, so winding has no effect and
// overlapping triangles count twice. When minZ is given it receives the lowest corner; with no
// triangles it stays at 1e300.
double ShadowBuildersTestArea(const ShadowVertexArrayTriangles& triangles, double* minZ = nullptr) {
  double area = 0.0;
  if (minZ != nullptr) *minZ = 1e300;
  for (size_t i = 0; i < triangles.GetTriangleCount(); ++i) {
    CPoint3d a, b, c;
    triangles.GetTriangle(i, a, b, c);
    const CVector3d u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
    area += 0.5 * std::sqrt(std::pow(u.y * v.z - u.z * v.y, 2) + std::pow(u.z * v.x - u.x * v.z, 2) +
                            std::pow(u.x * v.y - u.y * v.x, 2));
    if (minZ != nullptr) *minZ = std::min({*minZ, a.z, b.z, c.z});
  }
  return area;
}

// The cross product of two edges from the first corner, not normalised: its length is twice the
// area, and its sign follows the winding, which is what the callers test.
CVector3d ShadowBuildersTestNormal(const ShadowVertexArrayTriangles& triangles, size_t i) {
  CPoint3d a, b, c;
  triangles.GetTriangle(i, a, b, c);
  const CVector3d u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
  return CVector3d(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}

// The fixture's 10 x 10 face in z = 0, the sun high, a master on the model
// and a view from above.
struct ShadowBuildersScene : operationstest::Wall {
  // Material transparency is switched on here because the see-through cases depend on it; the case
  // that wants it off does so itself. The master is given its model but not attached, so it hears
  // of no later change.
  ShadowBuildersScene() : Wall(false), view(CPoint3d(3, -20, 15), CPoint3d(3, 3, 0), mirova::geometry::CUnitVector3d(0, 0, 1)) {
    model.GetShadowInfo()->SetSunDirectionQuiet(mirova::geometry::CUnitVector3d(0.2, -0.3, 0.9));
    model.GetRenderingOptions()->SetMaterialTransparency(true);
    master.SetModel(&model);
  }
  // Call this after the last change to the model or its options. The parameters are filled from
  // the model and view as they stand, and everything is invalidated by hand because the master is
  // not attached. A failed ASSERT leaves only this method, so the calling test still runs on.
  void Build() {
    InitShadowRenderParams(params);
    FillGroundShadowParams(params, &model, &view, false);
    master.InvalidateAll();
    ASSERT_TRUE(master.BuildGroundShadows(params));
  }
  // Each corner becomes a new vertex, so a quad shares no vertex or edge with other faces, even
  // where they touch. Tests that need a shared edge pass common vertices to AddFace instead.
  CFace* Quad(CComponent* holder, const std::vector<CPoint3d>& corners) {
    std::vector<CVertex*> v;
    for (const CPoint3d& p : corners) v.push_back(new CVertex(p));
    return operationstest::AddFace(holder, v);
  }

  CViewDefinition view;
  ShadowMaster master;
  ShadowRenderParams params;
};

// Compares the two builders after the same build: the zpp one keeps every caster at full size, the
// ground one only what lies above z = 0.
TEST(ShadowBuilders, GroundCopyIsClippedAboveTheGroundWhileTheCastersStayWhole) {
  struct Case {
    const char* name;
    std::function<void(ShadowBuildersScene&)> make;
    // Expected pass 1 totals. The fixture's own face adds 100 to zppArea and nothing to
    // groundArea, since it lies in the ground plane itself.
    double zppArea, groundArea;
    size_t zppLines, groundLines;
    size_t cached;
  };
  // The hole measures 3 x 3, so 100 - 9 = 91 remains. The straddling quad is 1 wide and runs from
  // z = -1 to 1: its whole area of 2 gives 102 on one side, and the upper half gives 1 on the
  // other. An edge at 0.0005 is already too near the plane for the ground copy, yet still counts
  // as a caster. Of the last two edges only the one at z = 2 to 3 survives the clip.
  const Case cases[] = {
      {"a face with a hole in z = 0", [](ShadowBuildersScene& s) { s.Hole(2, 2, 5, 5); }, 91.0, 0.0, 0, 0, 1},
      {"a face straddling z = 0",
       [](ShadowBuildersScene& s) {
         s.Quad(s.root, {CPoint3d(0, 0, -1), CPoint3d(1, 0, -1), CPoint3d(1, 0, 1), CPoint3d(0, 0, 1)});
       },
       102.0, 1.0, 0, 0, 0},
      {"an edge 0.0005 above the ground",
       [](ShadowBuildersScene& s) {
         s.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0.0005)), new CVertex(CPoint3d(1, 0, 0.0005))));
       },
       100.0, 0.0, 1, 0, 0},
      {"an edge below and one above",
       [](ShadowBuildersScene& s) {
         s.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, -2)), new CVertex(CPoint3d(1, 0, -2))));
         s.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 2)), new CVertex(CPoint3d(1, 0, 3))));
       },
       100.0, 0.0, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowBuildersScene s;
    c.make(s);
    s.Build();
    ShadowZpassPlusBuilder& zpp = s.master.GetZppBuilder();
    ShadowGroundSharedBuilder& ground = s.master.GetGroundBuilder();
    double minZ = 0.0;
    EXPECT_NEAR(ShadowBuildersTestArea(zpp.pass1Triangles), c.zppArea, 1e-9);
    EXPECT_NEAR(ShadowBuildersTestArea(ground.pass1Triangles, &minZ), c.groundArea, 1e-9);
    // With no triangles minZ stays at 1e300 and the bound would prove nothing, so it is tested
    // only where some area is left.
    if (c.groundArea > 0.0) {
      EXPECT_GE(minZ, -1e-9);
    }
    EXPECT_EQ(zpp.pass1Lines.GetLineCount(), c.zppLines);
    EXPECT_EQ(ground.pass1Lines.GetLineCount(), c.groundLines);
    EXPECT_EQ(s.master.GetInstanceCache().size(), c.cached);
    // None of these scenes has a soft edge or a definition that turns toward the sun or camera, so
    // pass 1 must be enough.
    EXPECT_FALSE(zpp.UsesPass2());
    EXPECT_FALSE(zpp.UsesPass3());
  }
}

// A face that only its back lets cast (class 3), placed plainly and
// mirrored: either way its triangles face away from its placed normal.
TEST(ShadowBuilders, OneSidedFacesKeepTheirWindingInMirroredInstances) {
  // The front is see-through at 0.5, above the 0.3 that still casts, and the back has no material,
  // so only the back casts.
  ShadowBuildersScene s;
  auto* glass = new CMaterial;
  glass->SetUseTransparency(true);
  glass->SetTransparency(0.5);
  s.root->GetMaterialManager()->AddMaterial(glass);
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Pane", DefinitionKind::kComponent);
  s.root->GetDefinitionList()->Add(definition);
  CFace* face = s.Quad(definition, {CPoint3d(0, 0, 1), CPoint3d(1, 0, 1), CPoint3d(1, 1, 1), CPoint3d(0, 1, 1)});
  face->SetMaterial(glass);
  // Scaling x by -1 reverses the winding of the placed corners, so the builder has to turn the
  // triangles round again for the second placement. The face normal runs along z and is the same
  // in both.
  const CTransform placements[] = {CTransform::Translation(CVector3d(2, 0, 0)),
                                   CTransform::Translation(CVector3d(5, 0, 0)) * CTransform::Scaling(-1, 1, 1)};
  for (const CTransform& t : placements) s.Place(definition, s.root, t);
  s.Build();
  const ShadowVertexArrayTriangles& oriented = s.master.GetZppBuilder().orientedTriangles;
  // Two triangles for each of the two placements; the loop below relies on this when it picks a
  // placement with i / 2.
  ASSERT_EQ(oriented.GetTriangleCount(), 4u);
  // The build leaves the cast class in the face's visit mark.
  EXPECT_EQ(face->GetVisitMark(), 3);
  const CVector3d n(face->GetNormal().x, face->GetNormal().y, face->GetNormal().z);
  for (size_t i = 0; i < 4; ++i) {
    const CVector3d placed = placements[i / 2].TransformVector(n);
    const CVector3d got = ShadowBuildersTestNormal(oriented, i);
    // A negative dot product means the triangle faces away from the placed normal. Only the sign
    // counts, as neither vector needs unit length.
    EXPECT_LT(got.x * placed.x + got.y * placed.y + got.z * placed.z, 0.0) << i;
  }
}

// Shows what brings passes 2 and 3 into use: a definition whose shadow faces the sun goes to pass
// 2, one that only faces the camera goes to pass 3, and a soft edge alone is enough for pass 2.
TEST(ShadowBuilders, SunAndCameraPassesOnlyForFacingDefinitions) {
  struct Case {
    const char* name;
    bool faceCamera, faceSun, soft;
    bool pass2, pass3;
  };
  // The sun case sets both flags, and the sun one wins: pass 2 is used and pass 3 is not.
  const Case cases[] = {{"plain", false, false, false, false, false},
                        {"facing the camera", true, false, false, false, true},
                        {"facing the sun", true, true, false, true, false},
                        {"a soft edge", false, false, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowBuildersScene s;
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Tree", DefinitionKind::kComponent);
    s.root->GetDefinitionList()->Add(definition);
    definition->GetBehavior()->SetAlwaysFaceCamera(c.faceCamera);
    definition->GetBehavior()->SetShadowsFaceSun(c.faceSun);
    // An upright 1 x 1 quad, so the model holds 101 units of casting area together with the
    // fixture's face.
    s.Quad(definition, {CPoint3d(0, 0, 1), CPoint3d(1, 0, 1), CPoint3d(1, 0, 2), CPoint3d(0, 0, 2)});
    s.Place(definition, s.root, CTransform::Translation(CVector3d(3, 3, 0)));
    if (c.soft) {
      // Two non-casting faces sharing a soft edge a-b.
      CVertex* a = new CVertex(CPoint3d(0, 0, 1));
      CVertex* b = new CVertex(CPoint3d(1, 0, 1));
      // The second face runs from b to a, against the first, so both use the same edge in opposite
      // directions. That edge exists only once the faces are added, which is why the flag is set
      // last.
      const std::vector<CFace*> faces = {
          operationstest::AddFace(s.root, {a, b, new CVertex(CPoint3d(1, 1, 1)), new CVertex(CPoint3d(0, 1, 1))}),
          operationstest::AddFace(s.root, {b, a, new CVertex(CPoint3d(0, -1, 2)), new CVertex(CPoint3d(1, -1, 2))})};
      // Without casting faces the extra area stays out of pass 1, and the soft edge is the only
      // reason left for pass 2.
      for (CFace* face : faces) face->SetFlagBit1(false);
      a->FindEdgeTo(b)->SetFlagBit3(true);
    }
    s.Build();
    ShadowZpassPlusBuilder& zpp = s.master.GetZppBuilder();
    EXPECT_EQ(zpp.UsesPass2(), c.pass2);
    EXPECT_EQ(zpp.UsesPass3(), c.pass3);
    // In the soft edge case pass 2 is in use but holds no triangles; its work is in softEdges.
    EXPECT_EQ(zpp.pass2Triangles.GetTriangleCount() > 0, c.faceSun);
    EXPECT_EQ(zpp.pass3Triangles.GetTriangleCount() > 0, c.faceCamera && !c.faceSun);
    // The limit lies between 100, the fixture's face alone, and 101 with the quad. A definition
    // that turns must leave pass 1, otherwise its shadow would be drawn from the unturned position
    // too.
    EXPECT_EQ(ShadowBuildersTestArea(zpp.pass1Triangles) > 100.5, !c.faceCamera);
    EXPECT_EQ(zpp.softEdges.size(), c.soft ? 1u : 0u);
  }
}

// Asks for the cast classes directly, without a build. The same face can differ between the volume
// and ground answers, and the ground answer also depends on the double-sided argument.
TEST(ShadowBuilders, CastClassesFollowMaterialsOptionsAndTags) {
  struct Case {
    const char* name;
    std::function<void(ShadowBuildersScene&, CFace*, CMaterial*)> setup;
    int volume, ground, groundDoubleSided;
  };
  // The limit for see-through is included: 0.3 still casts and 0.31 no longer does, except from
  // its back in the double-sided ground answer. X-ray stops the volume class but leaves the ground
  // class alone. A value of 0.9 has no effect while material transparency is off or colours come
  // from tags. Hiding the face or its tag, or switching its casting off, gives 0 in all three.
  const Case cases[] = {
      {"no material", [](auto&, auto*, auto*) {}, 4, 1, 1},
      {"see-through 0.3", [](auto&, CFace* f, CMaterial* m) { m->SetTransparency(0.3), f->SetMaterial(m); }, 5, 1, 1},
      {"see-through 0.31", [](auto&, CFace* f, CMaterial* m) { m->SetTransparency(0.31), f->SetMaterial(m); }, 0, 0, 3},
      {"back see-through", [](auto&, CFace* f, CMaterial* m) { m->SetTransparency(0.5), f->SetBackMaterial(m); }, 4, 1, 2},
      {"x-ray", [](ShadowBuildersScene& s, auto*, auto*) { s.model.GetRenderingOptions()->SetModelTransparency(true); },
       0, 1, 1},
      {"material transparency off",
       [](ShadowBuildersScene& s, CFace* f, CMaterial* m) {
         m->SetTransparency(0.9), f->SetMaterial(m);
         s.model.GetRenderingOptions()->SetMaterialTransparency(false);
       },
       4, 1, 1},
      {"colour by tag without a material",
       [](ShadowBuildersScene& s, CFace* f, CMaterial* m) {
         m->SetTransparency(0.9), f->SetMaterial(m);
         s.model.GetRenderingOptions()->SetDisplayColorByLayer(true);
       },
       4, 1, 1},
      {"hidden", [](auto&, CFace* f, auto*) { f->SetHidden(true); }, 0, 0, 0},
      {"casting switched off", [](auto&, CFace* f, auto*) { f->SetFlagBit1(false); }, 0, 0, 0},
      {"hidden tag",
       [](ShadowBuildersScene& s, CFace* f, auto*) {
         auto* tag = new CLayer;
         tag->SetName(u"Hidden");
         s.Layers().Add(tag);
         tag->SetHidden(true);
         f->SetLayer(tag);
       },
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShadowBuildersScene s;
    // Faces up, lit from above: the front is the lit side.
    CFace* face = s.Quad(s.root, {CPoint3d(0, 0, 1), CPoint3d(1, 0, 1), CPoint3d(1, 1, 1), CPoint3d(0, 1, 1)});
    // Made and registered for every case, though only some put it on the face.
    auto* material = new CMaterial;
    material->SetUseTransparency(true);
    s.root->GetMaterialManager()->AddMaterial(material);
    // Has to run before the parameters and the context are made, because several cases change the
    // rendering options those are filled from.
    c.setup(s, face, material);
    InitShadowRenderParams(s.params);
    FillGroundShadowParams(s.params, &s.model, &s.view, false);
    ShadowBuildContext context(s.params);
    EXPECT_EQ(GetVolumeCastClass(face, context, s.params), c.volume);
    EXPECT_EQ(GetGroundCastClass(face, false, context, s.params), c.ground);
    EXPECT_EQ(GetGroundCastClass(face, true, context, s.params), c.groundDoubleSided);
  }
}

// The square's four corners need just two triangles. The face with a hole cannot be covered by a
// fan from one corner, and is checked by its area alone: 100 - 9 = 91.
TEST(ShadowBuilders, CapsCoverTheFaceByFanOrTessellator) {
  ShadowBuildersScene s;
  CFace* square = s.Quad(s.root, {CPoint3d(0, 0, 0), CPoint3d(2, 0, 0), CPoint3d(2, 2, 0), CPoint3d(0, 2, 0)});
  CFace* holed = s.face;
  s.Hole(6, 2, 9, 5);
  for (bool flip : {false, true}) {
    for (CFace* face : {square, holed}) {
      PolygonClipper polygon(face, nullptr, false);
      ShadowVertexArrayTriangles caps;
      AddFaceCapTriangles(polygon, caps, CTransform::Translation(CVector3d(0, 0, 1)), flip);
      EXPECT_NEAR(ShadowBuildersTestArea(caps), face == square ? 4.0 : 91.0, 1e-9);
      // Both faces lie flat, so the sign of z tells the winding: upward normally, downward when
      // flipped. Area alone would not notice a wrong flip.
      for (size_t i = 0; i < caps.GetTriangleCount(); ++i) EXPECT_EQ(ShadowBuildersTestNormal(caps, i).z < 0, flip);
      if (face == square) {
        EXPECT_EQ(caps.GetTriangleCount(), 2u);
      }
    }
  }
}

TEST(ShadowBuilders, EdgeAndInstanceTestsAtTheirThresholds) {
  // Both direction products 0: counted as both below the threshold.
  ShadowSoftEdge level{CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CVector3d(0, 0, 1), CVector3d(0, 0, -1), false};
  EXPECT_TRUE(IsSunSilhouette(level, CVector3d(0, 0, -1)));
  // Here the light crosses the edge in the first check and runs along it in the second; neither
  // makes a silhouette.
  ShadowSoftEdge ridge{CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CVector3d(0, 1, 0), CVector3d(0, -1, 0), false};
  EXPECT_FALSE(IsSunSilhouette(ridge, CVector3d(0, 0.2, -1)));
  EXPECT_FALSE(IsSunSilhouette(ridge, CVector3d(1, 0, 0)));

  const mirova::geometry::CPlane3d ground(0, 0, 1, 0);
  // The clip drops a segment this close to the plane as a whole, the same height as in the ground
  // copy test above.
  CPoint3d p(0, 0, 0.0005), q(1, 0, 0.0005);
  EXPECT_FALSE(ClipSegmentAbovePlane(p, q, ground));
  // The points are changed in place: the lower end moves up to the crossing at z = 0.
  p = CPoint3d(0, 0, -1), q = CPoint3d(0, 0, 3);
  EXPECT_TRUE(ClipSegmentAbovePlane(p, q, ground));
  EXPECT_DOUBLE_EQ(p.z, 0.0);

  // A sun-facing definition turns about its z axis toward the light; a turn
  // below the tolerance is not applied.
  ShadowBuildersScene s;
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Tree", DefinitionKind::kComponent);
  s.root->GetDefinitionList()->Add(definition);
  definition->GetBehavior()->SetAlwaysFaceCamera(true);
  definition->GetBehavior()->SetShadowsFaceSun(true);
  CComponentInstance* instance = s.Place(definition, s.root, CTransform::Translation(CVector3d(1, 2, 0)));
  // Seen from above the light (1, 1, -1) points along (1, 1), so the y axis becomes (0.7071,
  // 0.7071). The other direction passed, (0, 1, 0), would have left it unturned. The origin must
  // stay put, as the turn is about the instance's own axis.
  const CTransform turned =
      ComputeShadowInstanceTransform(instance, CVector3d(0, 1, 0), CVector3d(1, 1, -1), CTransform());
  const mirova::geometry::CUnitVector3d y = turned.GetYAxis();
  EXPECT_NEAR(y.x, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(y.y, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(turned.GetOrigin().x, 1.0, 1e-12);
  // This light is only about 0.0005 radians off the present y axis, so the transform comes back as
  // it was.
  const CTransform kept =
      ComputeShadowInstanceTransform(instance, CVector3d(0, 1, 0), CVector3d(0.0005, 1, -1), CTransform());
  EXPECT_TRUE(kept.IsEqual(instance->GetTransform(), 1e-12));
}

// The planar shadow matrix against numpy's projection of points along the
// light onto the plane.
TEST(ShadowBuilders, PlanarShadowMatrixMatchesNumpy) {
  struct Case {
    double plane[4];
    double light[3];
  };
  // The second plane is z = 2, with points on both sides of it. For (0, 0, 1) the distance along
  // the light is negative, so the matrix must project backwards as well.
  const Case cases[] = {{{0, 0, 1, 0}, {0.3, -0.4, -0.866}},
                        {{0, 0, 1, -2}, {-0.5, 0.1, -0.7}},
                        {{0.6, 0, 0.8, 1}, {0.2, 0.3, -0.9}}};
  // The script below repeats these points; both lists must keep the same values and order, since
  // results are matched by position.
  const double points[][3] = {{0, 0, 1}, {1, 2, 3}, {-4, 5, 0.5}, {2, -1, 7}};
  std::ostringstream input;
  // 17 digits carry a double through text unchanged, so rounding in the input cannot use up the
  // 1e-9 tolerance.
  input.precision(17);
  for (const Case& c : cases) {
    for (double v : c.plane) input << v << ' ';
    for (double v : c.light) input << v << ' ';
    input << '\n';
  }
  const auto expected = mirova::testing::RunPython(
      "import sys\nimport numpy as np\n"
      "pts = np.array([[0,0,1],[1,2,3],[-4,5,0.5],[2,-1,7]], dtype=float)\n"
      "for line in sys.stdin:\n"
      "    v = [float(t) for t in line.split()]\n"
      "    n, d, L = np.array(v[:3]), v[3], np.array(v[4:7])\n"
      "    for p in pts:\n"
      "        t = -(n @ p + d) / (n @ L)\n"
      "        print(*(p + t * L))\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream lines(*expected);
  for (const Case& c : cases) {
    double m[16];
    MakePlanarShadowMatrix(mirova::geometry::CPlane3d(c.plane[0], c.plane[1], c.plane[2], c.plane[3]),
                           CVector3d(c.light[0], c.light[1], c.light[2]), 0.0, m);
    for (const auto& p : points) {
      double out[4] = {0, 0, 0, 0};
      // The matrix is stored by columns, with the translation in m[12] to m[15]. The result is
      // homogeneous and has to be divided by out[3]. For (1, 2, 3), the plane z = 0 and the first
      // light, t is 3 / 0.866 = 3.464, which gives about (2.039, 0.614, 0).
      for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
      for (int k = 0; k < 3; ++k) {
        double want = 0.0;
        lines >> want;
        EXPECT_NEAR(out[k] / out[3], want, 1e-9) << p[0] << ' ' << p[1] << ' ' << p[2];
      }
    }
  }
}

}  // namespace
}  // namespace vellomar::graphics

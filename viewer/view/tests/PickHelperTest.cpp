#include "viewer/view/pick_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "common/utils/dpi_scale.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/view_extents_finder.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::testing::RecordingDesignView;

CEdge* PickTestEdge(CComponent* holder, CVertex* from, CVertex* to) {
  if (CEdge* found = from->FindEdgeTo(to)) return found;
  auto* made = new CEdge(from, to);
  holder->AddEntity(made);
  return made;
}

CFace* PickTestFace(CComponent* holder, const std::vector<CVertex*>& at) {
  auto* face = new CFace;
  face->SetPlane(CPlane3d(at[0]->GetPosition(), at[1]->GetPosition(), at[2]->GetPosition()));
  auto* loop = new CLoop;
  loop->SetOuter(true);
  face->AddLoop(loop);
  CEdgeUse* last = nullptr;
  for (size_t i = 0; i < at.size(); ++i) {
    CEdge* side = PickTestEdge(holder, at[i], at[(i + 1) % at.size()]);
    last = new CEdgeUse(side, side->GetStartVertex() != at[i], last, loop);
  }
  holder->AddEntity(face);
  return face;
}

// The box from `low` with the sizes, faces facing out, in the order -z, +z,
// -y, +y, -x, +x.
std::vector<CFace*> PickTestBox(CComponent* holder, const CPoint3d& low, double sx, double sy, double sz) {
  std::array<CVertex*, 8> v{};
  const double xs[8] = {0, sx, sx, 0, 0, sx, sx, 0};
  const double ys[8] = {0, 0, sy, sy, 0, 0, sy, sy};
  const double zs[8] = {0, 0, 0, 0, sz, sz, sz, sz};
  for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(low.x + xs[i], low.y + ys[i], low.z + zs[i]));
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<CFace*> faces;
  for (const auto& q : quads) faces.push_back(PickTestFace(holder, {v[q[0]], v[q[1]], v[q[2]], v[q[3]]}));
  return faces;
}

class PickHelperTest : public ::testing::Test {
 protected:
  PickHelperTest() {
    view.renderer.definition.SetViewportSize(400, 300);
    LookFrom(CPoint3d(0.5, -10, 0.5), CPoint3d(0.5, 0, 0.5));
    model.GetRenderingOptions()->SetRenderMode(2);
    view.SetModel(&model);
  }
  ~PickHelperTest() override {
    view.SetModel(nullptr);
    mirova::utils::SetDpiScaleFactor(1.0f);
  }
  void LookFrom(const CPoint3d& eye, const CPoint3d& target) {
    view.renderer.definition.SetCamera(CCamera(eye, target, CUnitVector3d(0, 0, 1)));
  }
  CComponent* Root() { return model.GetRootComponent(); }
  // The pixel a model point shows at.
  void PixelOf(const CPoint3d& point, int& x, int& y) {
    CPoint3d screen;
    ASSERT_TRUE(view.GetViewDefinitionConst()->WorldToScreen(point, screen));
    x = static_cast<int>(std::lround(screen.x));
    y = static_cast<int>(std::lround(screen.y));
  }
  std::vector<CEntity*> KeptLeaves(const CPickHelper& helper) {
    std::vector<CEntity*> out;
    for (int i = 0; i < helper.GetKeptCount(); ++i) out.push_back(helper.GetHits()[i].GetLeaf());
    return out;
  }

  CVellomarModel model{true};
  RecordingDesignView view;
};

TEST_F(PickHelperTest, ApertureDefaultsToSixPixelsTimesTheScale) {
  struct Case {
    float scale;
    int given;
    int expected;
  };
  for (const Case& c : {Case{1.0f, 0, 6}, Case{2.0f, 0, 12}, Case{1.5f, -3, 9}, Case{2.0f, 4, 4}}) {
    mirova::utils::SetDpiScaleFactor(c.scale);
    CPickHelper helper(&view, 200, 150, c.given);
    EXPECT_EQ(helper.GetAperture(), c.expected) << c.scale << " " << c.given;
    EXPECT_EQ(helper.GetPickKind(), 1);
    EXPECT_FALSE(helper.IsRectanglePick());
    double left, right, top, bottom;
    helper.GetPickRectangle(left, right, top, bottom);
    EXPECT_DOUBLE_EQ(right - left, c.expected);
    EXPECT_DOUBLE_EQ(bottom - top, c.expected);
  }
}

TEST_F(PickHelperTest, ARectangleWithASharedCoordinateIsOnePixelWide) {
  CPickHelper helper(&view, 120, 40, 120, 90, 3);
  double left, right, top, bottom;
  helper.GetPickRectangle(left, right, top, bottom);
  EXPECT_DOUBLE_EQ(left, 119.5);
  EXPECT_DOUBLE_EQ(right, 120.5);
  EXPECT_DOUBLE_EQ(top, 40.0);
  EXPECT_DOUBLE_EQ(bottom, 90.0);
  EXPECT_TRUE(helper.IsRectanglePick());
  EXPECT_EQ(helper.GetPickKind(), 3);
}

TEST_F(PickHelperTest, TheFilterIsTheViewsWhileThePickLivesAndGoesWithIt) {
  {
    CPickHelper helper(&view, 200, 150, 0);
    EXPECT_NE(view.GetFilter(), nullptr);
    EXPECT_EQ(view.GetActivePick(), &helper);
  }
  EXPECT_EQ(view.GetFilter(), nullptr);
  EXPECT_EQ(view.GetActivePick(), nullptr);
}

TEST_F(PickHelperTest, ACubePickedAtAFaceCentreAnswersTheFrontFaceAndHidesTheBackOne) {
  const std::vector<CFace*> faces = PickTestBox(Root(), CPoint3d(0, 0, 0), 1, 1, 1);
  int x = 0, y = 0;
  PixelOf(CPoint3d(0.5, 0, 0.5), x, y);
  CPickHelper helper(&view, x, y, 0);
  helper.Pick(Root());
  // Front (-y) and back (+y) faces are both under the pixel; the back one
  // lies behind the front face.
  EXPECT_EQ(helper.GetSortedCount(), 2);
  ASSERT_EQ(helper.GetKeptCount(), 1);
  EXPECT_EQ(helper.GetHits()[0].GetLeaf(), faces[2]);
  EXPECT_EQ(helper.GetBestFace(), faces[2]);
  EXPECT_EQ(helper.GetBestEdge(), nullptr);
  ASSERT_TRUE(helper.HasFrontFace());
  // Turned to face the eye.
  const CPlane3d& front = helper.GetFrontFace();
  EXPECT_GT(front.a * 0.5 + front.b * -10 + front.c * 0.5 + front.d, 0.0);

  // See-through keeps everything behind the front face.
  model.GetRenderingOptions()->SetModelTransparency(true);
  CPickHelper through(&view, x, y, 0);
  through.Pick(Root());
  EXPECT_EQ(KeptLeaves(through), (std::vector<CEntity*>{faces[2], faces[3]}));
}

TEST_F(PickHelperTest, AnEdgeAtTheCursorSortsBeforeItsFaceAndBehindTheFrontFaceIsDropped) {
  const std::vector<CFace*> faces = PickTestBox(Root(), CPoint3d(0, 0, 0), 1, 1, 1);
  // Looking down the x = 0 side face at a slant, the pixel over the front
  // bottom edge (0..1 at y = 0, z = 0) also lies on the bottom and front
  // faces.
  LookFrom(CPoint3d(0.5, -6, 3), CPoint3d(0.5, 0, 0));
  int x = 0, y = 0;
  PixelOf(CPoint3d(0.5, 0, 0), x, y);
  CPickHelper helper(&view, x, y, 0);
  helper.Pick(Root());
  ASSERT_GE(helper.GetKeptCount(), 2);
  CEntity* first = helper.GetHits()[0].GetLeaf();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetType(), EntityType::kEdge);
  EXPECT_EQ(helper.GetBestEdge(), first);
  auto* edge = static_cast<CEdge*>(first);
  EXPECT_NEAR(edge->GetStartVertex()->GetPosition().y, 0.0, 1e-12);
  EXPECT_NEAR(edge->GetEndVertex()->GetPosition().z + edge->GetStartVertex()->GetPosition().z, 0.0, 1e-12);
  // Nothing kept lies on the far side (y = 1).
  for (CEntity* leaf : KeptLeaves(helper)) {
    if (leaf->GetType() == EntityType::kEdge) {
      auto* kept = static_cast<CEdge*>(leaf);
      EXPECT_LT(kept->GetStartVertex()->GetPosition().y + kept->GetEndVertex()->GetPosition().y, 2.0);
    }
    EXPECT_NE(leaf, faces[3]);
  }
}

TEST_F(PickHelperTest, CompareHitsPutsEdgesOnAFaceFirstThenDepthThenEdgesBeforeFaces) {
  const std::vector<CFace*> faces = PickTestBox(Root(), CPoint3d(0, 0, 0), 1, 1, 1);
  CEdge* onFront = nullptr;
  // An edge of the front face (y = 0): the bottom front edge.
  Root()->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (onFront != nullptr || element->GetType() != EntityType::kEdge) return;
    auto* edge = static_cast<CEdge*>(element);
    if (edge->GetStartVertex()->GetPosition().y == 0 && edge->GetEndVertex()->GetPosition().y == 0) onFront = edge;
  });
  ASSERT_NE(onFront, nullptr);
  CPickHelper helper(&view, 200, 150, 0);
  auto hit = [](CEntity* leaf, double n, double f) {
    PickHit h;
    h.path = {leaf};
    h.nearDepth = n;
    h.farDepth = f;
    return h;
  };
  // Lying on the face wins over a slightly larger depth.
  EXPECT_TRUE(helper.CompareHits(hit(onFront, 0.5001, 0.5001), hit(faces[2], 0.5, 0.5)));
  EXPECT_FALSE(helper.CompareHits(hit(faces[2], 0.5, 0.5), hit(onFront, 0.5001, 0.5001)));
  // Not on the back face: depth decides.
  EXPECT_FALSE(helper.CompareHits(hit(onFront, 0.6, 0.6), hit(faces[3], 0.5, 0.5)));
  // Equal within 1e-6: the edge first, two faces keep their order.
  EXPECT_TRUE(helper.CompareHits(hit(onFront, 0.7 + 5e-7, 0.7), hit(faces[3], 0.7, 0.7)));
  EXPECT_FALSE(helper.CompareHits(hit(faces[3], 0.7, 0.7), hit(onFront, 0.7 + 5e-7, 0.7)));
  EXPECT_FALSE(helper.CompareHits(hit(faces[4], 0.7, 0.7), hit(faces[5], 0.7, 0.7)));
  EXPECT_FALSE(helper.CompareHits(hit(faces[5], 0.7, 0.7), hit(faces[4], 0.7, 0.7)));
  // The far depth breaks a tie of near depths.
  EXPECT_TRUE(helper.CompareHits(hit(faces[4], 0.7, 0.8), hit(faces[5], 0.7, 0.9)));
}

TEST_F(PickHelperTest, WindowAndCrossingPicksOfABoxHalfInside) {
  PickTestBox(Root(), CPoint3d(0, 0, 0), 1, 1, 1);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  PixelOf(CPoint3d(-0.5, 0, 1.5), x0, y0);
  PixelOf(CPoint3d(0.5, 0, -0.5), x1, y1);
  // In the root, each element counts on its own: the window takes those
  // wholly inside (the x = 0 side and its four edges), the crossing also
  // those it touches.
  CPickHelper window(&view, x0, y0, x1, y1, 2);
  EXPECT_EQ(window.Pick(Root()), 5);
  for (const PickHit& hit : window.GetHits()) {
    CBoundingBox3d box = static_cast<CDrawingElement*>(hit.GetLeaf())->GetBounds();
    EXPECT_NEAR(box.xmax, 0.0, 1e-12);
  }
  CPickHelper crossing(&view, x0, y0, x1, y1, 3);
  EXPECT_GT(crossing.Pick(Root()), 5);
  // Wholly inside, the window takes all six faces and twelve edges.
  PixelOf(CPoint3d(1.5, 0, -0.5), x1, y1);
  CPickHelper whole(&view, x0, y0, x1, y1, 2);
  EXPECT_EQ(whole.Pick(Root()), 18);
}

TEST_F(PickHelperTest, PickPointReturnsThePointOnTheFrontFaceUnderThePixel) {
  PickTestBox(Root(), CPoint3d(0, 0, 0), 1, 1, 1);
  int x = 0, y = 0;
  PixelOf(CPoint3d(0.3, 0, 0.6), x, y);
  CPickHelper helper(&view, x, y, 0);
  CPoint3d point;
  ASSERT_TRUE(helper.PickPoint(point));
  const mirova::geometry::CLine3d ray = view.GetPickRay(x, y);
  // Where the ray meets y = 0.
  const double t = -ray.origin.y / ray.direction.y;
  EXPECT_NEAR(point.x, ray.origin.x + t * ray.direction.x, 1e-9);
  EXPECT_NEAR(point.y, 0.0, 1e-9);
  EXPECT_NEAR(point.z, ray.origin.z + t * ray.direction.z, 1e-9);
  EXPECT_NEAR(view.PickPoint(x, y).Distance(point), 0.0, 1e-9);
}

TEST_F(PickHelperTest, ANestedInstanceRecordsTheTopLevelInstanceAndPickPointFindsTheNestedFace) {
  CComponentDefinition* inner = CComponentDefinition::CreateNamed(u"Inner", DefinitionKind::kComponent);
  CComponentDefinition* outer = CComponentDefinition::CreateNamed(u"Outer", DefinitionKind::kComponent);
  Root()->GetDefinitionList()->Add(inner);
  Root()->GetDefinitionList()->Add(outer);
  const std::vector<CFace*> faces = PickTestBox(inner, CPoint3d(0, 0, 0), 1, 1, 1);
  auto* nested = new CComponentInstance;
  outer->AddEntity(nested);
  inner->AddInstance(nested);
  nested->SetTransform(CTransform::Translation(CVector3d(1, 2, 0)));
  auto* top = new CComponentInstance;
  Root()->AddEntity(top);
  outer->AddInstance(top);
  top->SetTransform(CTransform::Translation(CVector3d(-1, -1, 0)));
  // The inner box now spans 0..1 in x, 1..2 in y and 0..1 in z.
  int x = 0, y = 0;
  PixelOf(CPoint3d(0.25, 1, 0.75), x, y);
  CPickHelper helper(&view, x, y, 0);
  ASSERT_GT(helper.Pick(Root()), 0);
  EXPECT_EQ(helper.GetHits()[0].path, (std::vector<CEntity*>{top}));

  CPickHelper full(&view, x, y, 0);
  CPoint3d point;
  ASSERT_TRUE(full.PickPoint(point));
  EXPECT_EQ(full.GetHits()[0].path, (std::vector<CEntity*>{top, nested, faces[2]}));
  const mirova::geometry::CLine3d ray = view.GetPickRay(x, y);
  const double t = (1.0 - ray.origin.y) / ray.direction.y;
  EXPECT_NEAR(point.x, ray.origin.x + t * ray.direction.x, 1e-9);
  EXPECT_NEAR(point.y, 1.0, 1e-9);
  EXPECT_NEAR(point.z, ray.origin.z + t * ray.direction.z, 1e-9);

  // With the top instance open, the point is still in the world and the
  // path still starts at the root.
  model.PushEditPath(top);
  CPickHelper open(&view, x, y, 0);
  CPoint3d inside;
  ASSERT_TRUE(open.PickPoint(inside));
  EXPECT_NEAR(inside.Distance(point), 0.0, 1e-9);
  EXPECT_EQ(open.GetHits()[0].path, (std::vector<CEntity*>{top, nested, faces[2]}));
  CPickHelper picked(&view, x, y, 0);
  ASSERT_GT(picked.Pick(model.GetActiveComponent()), 0);
  EXPECT_EQ(picked.GetHits()[0].path, (std::vector<CEntity*>{nested}));
  EXPECT_EQ(view.GetEditPathDepth(), 0);
  EXPECT_FALSE(view.HasTransform());
  model.PopEditPath();
}

TEST_F(PickHelperTest, PickPointOverEmptySpaceUsesTheBoxCornersAndTheGround) {
  // Looking along +y through the centre pixel, a corner's parameter along
  // the line is its y; the box lies off to the side, out of the aperture.
  struct Case {
    CPoint3d low;
    CPoint3d high;
    double expected;
  };
  const Case cases[] = {
      // Half-way (105) is beyond the diagonal.
      {CPoint3d(10, 100, 10), CPoint3d(10.1, 110, 10.1), std::sqrt(0.01 + 100.0 + 0.01)},
      // Half-way (20) is within it.
      {CPoint3d(10, 10, 10), CPoint3d(10.1, 30, 10.1), 20.0},
      // Wholly behind the eye: the origin of the line itself.
      {CPoint3d(10, -110, 10), CPoint3d(10.1, -100, 10.1), 0.0},
  };
  for (const Case& c : cases) {
    CVellomarModel holder{true};
    holder.GetRootComponent()->AddEntity(new CEdge(new CVertex(c.low), new CVertex(c.high)));
    view.SetModel(&holder);
    LookFrom(CPoint3d(0, 0, 10), CPoint3d(0, 1, 10));
    const CPoint3d result = view.PickPoint(200, 150);
    const mirova::geometry::CLine3d ray = view.GetPickRay(200, 150);
    EXPECT_NEAR(result.Distance(ray.origin), c.expected, 1e-9) << c.low.y;
    EXPECT_NEAR(ray.direction.y, 1.0, 1e-12);
    view.SetModel(&model);
  }
  // Looking down at a slant: the ground is nearer than half-way through the
  // box below it.
  CVellomarModel holder{true};
  holder.GetRootComponent()->AddEntity(
      new CEdge(new CVertex(CPoint3d(20, 0, -100)), new CVertex(CPoint3d(22, 5, -40))));
  view.SetModel(&holder);
  LookFrom(CPoint3d(0, 0, 10), CPoint3d(0, 1, 0));
  const CPoint3d result = view.PickPoint(200, 150);
  EXPECT_NEAR(result.z, 0.0, 1e-9);
  EXPECT_NEAR(result.y, 1.0, 1e-9);
  view.SetModel(&model);
}

TEST_F(PickHelperTest, AnImageFaceOfThePreferredSideTakesTheBestFaceSlot) {
  // A plain face at y = 1 in front of a 4 x 2 picture at y = 2; see-through
  // keeps both. A picture treated as glued is preferred when it faces the eye.
  PickTestFace(Root(), {new CVertex(CPoint3d(-1, 1, -1)), new CVertex(CPoint3d(2, 1, -1)),
                        new CVertex(CPoint3d(2, 1, 2)), new CVertex(CPoint3d(-1, 1, 2))});
  CComponentDefinition* picture = CComponentDefinition::CreateNamed(u"Picture", DefinitionKind::kImage);
  Root()->GetDefinitionList()->Add(picture);
  CFace* pictureFace = PickTestFace(picture, {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(4, 0, 0)),
                                              new CVertex(CPoint3d(4, 2, 0)), new CVertex(CPoint3d(0, 2, 0))});
  auto* image = new CImage;
  Root()->AddEntity(image);
  picture->AddInstance(image);
  image->SetTreatAsGlued(true);
  model.GetRenderingOptions()->SetModelTransparency(true);
  int x = 0, y = 0;
  PixelOf(CPoint3d(0.5, 2, 0.5), x, y);
  struct Case {
    double turn;  // about x: +90 degrees faces the eye, -90 turns away
    double z;     // where the picture's first edge goes, so that it spans -0.5..1.5
    bool facing;
  };
  for (const Case& c : {Case{M_PI / 2, -0.5, true}, Case{-M_PI / 2, 1.5, false}}) {
    image->SetTransform(CTransform::Translation(CVector3d(-1.5, 2, c.z)) *
                        CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(1, 0, 0), c.turn));
    CPickHelper helper(&view, x, y, 0);
    helper.SetFullPath(true);
    helper.Pick(Root());
    EXPECT_EQ(image->GetViewSide(), c.facing);
    ASSERT_NE(helper.GetBestFace(), nullptr);
    EXPECT_EQ(helper.GetBestFace() == pictureFace, c.facing);
    EXPECT_EQ(helper.GetHits()[helper.GetBestFaceIndex()].GetLeaf(), helper.GetBestFace());
  }
  // Always pickable wins whichever way it faces.
  image->SetAlwaysPickable(true);
  CPickHelper helper(&view, x, y, 0);
  helper.SetFullPath(true);
  helper.Pick(Root());
  EXPECT_EQ(helper.GetBestFace(), pictureFace);
}

TEST_F(PickHelperTest, GeometryCutAwayBySectionAnswersTwoAndCountsForNothing) {
  // A face at y = 0 under the pixel, cut away by a section plane keeping
  // y > 0.5 (or y < 0.5 when turned).
  PickTestBox(Root(), CPoint3d(0, 0, 0), 1, 1, 1);
  int x = 0, y = 0;
  PixelOf(CPoint3d(0.5, 0, 0.5), x, y);
  CSectionPlane plane;
  plane.SetPlane(CPlane3d(0, 1, 0, -0.5));
  CSectionPlane turned;
  turned.SetPlane(CPlane3d(0, -1, 0, 0.5));
  int answers[2] = {0, 0};
  CSectionPlane* planes[2] = {&plane, &turned};
  for (int k = 0; k < 2; ++k) {
    view.PushSectionPlane(planes[k]);
    CPickHelper helper(&view, x, y, 0);
    answers[k] = helper.TestPoint(CPoint3d(0.5, 0, 0.5));
    view.PopSectionPlane();
  }
  // One side keeps the point, the other cuts it away.
  EXPECT_EQ(std::min(answers[0], answers[1]), 1);
  EXPECT_EQ(std::max(answers[0], answers[1]), 2);
  CSectionPlane* cutting = answers[0] == 2 ? &plane : &turned;

  view.PushSectionPlane(cutting);
  CPickHelper helper(&view, x, y, 0);
  EXPECT_EQ(helper.TestPoint(CPoint3d(0.5, 0, 0.5)), 2);
  EXPECT_EQ(helper.GetHits().size(), 0u);
  // The extents finder leaves out what the section cuts away.
  CViewExtentsFinder finder(&view);
  EXPECT_EQ(finder.TestSegment(CPoint3d(0, 0, 0), CPoint3d(1, 0.2, 0)), 2);
  EXPECT_EQ(finder.GetCount(), 0);
  EXPECT_EQ(finder.TestSegment(CPoint3d(0, 0, 0), CPoint3d(0, 1, 0)), 1);
  EXPECT_EQ(finder.GetCount(), 2);
  EXPECT_NEAR(std::min(finder.GetBox().ymin, finder.GetBox().ymax), 0.5, 1e-9);
  view.PopSectionPlane();
}

}  // namespace

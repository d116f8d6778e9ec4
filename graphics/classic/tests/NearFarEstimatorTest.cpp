// Near and far fitted to what a frame would draw: the clipping of box faces
// against a numpy reference, and whole estimations over models built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/gl/frustum.h"
#include "graphics/classic/near_far_estimator.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/near_far_switch.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/components/layer.h"
#include "model/core/layer_manager.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
namespace nf = NearFarPlaneEstimator;

// The eye at the origin looking down -z: distances are -z.
CViewDefinition ViewDownZ() {
  CViewDefinition view;
  view.SetViewportSize(800, 600);
  view.SetCameraLookAt(CPoint3d(0, 0, 0), CPoint3d(0, 0, -1), CUnitVector3d(0, 1, 0));
  view.SetNearFar(1, 1000, false);
  return view;
}

// Switches the accurate planes on for one test and back after it.
class NearFarTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = nf::SetUseAccurateNearFarPlanes(true); }
  void TearDown() override { nf::SetUseAccurateNearFarPlanes(previous_); }

 private:
  bool previous_ = false;
};

// A quad across x and y at height z, in the holder.
CFace* Quad(CComponent* holder, double x0, double x1, double y0, double y1, double z) {
  return operationstest::AddFace(holder, {new CVertex(CPoint3d(x0, y0, z)), new CVertex(CPoint3d(x1, y0, z)),
                                          new CVertex(CPoint3d(x1, y1, z)), new CVertex(CPoint3d(x0, y1, z))});
}

// The face and its edges on the tag.
void Tag(CFace* face, CLayer* tag) {
  face->SetLayer(tag);
  face->GetLoopAt(0)->ForEachEdgeUse([tag](CEdgeUse* use) {
    use->GetEdge()->SetLayer(tag);
    return true;
  });
}

struct Estimated {
  double nearPlane;
  double farPlane;
};

Estimated Estimate(CVellomarModel& model, const CBoundingBox3d& box1 = CBoundingBox3d(),
                   const CBoundingBox3d& box2 = CBoundingBox3d()) {
  Scene scene(&model);
  scene.Update();
  CViewDefinition view = ViewDownZ();
  scene.EstimateNearFarPlanes(view, box1, box2);
  return {view.GetNearPlane(), view.GetFarPlane()};
}

TEST_F(NearFarTest, NothingMeasurableLeavesTheViewAlone) {
  testentities::TestModel empty;
  const Estimated none = Estimate(empty.model);
  EXPECT_EQ(none.nearPlane, ViewDownZ().GetNearPlane());
  EXPECT_EQ(none.farPlane, ViewDownZ().GetFarPlane());

  // Geometry only behind the eye.
  testentities::TestModel behind;
  Quad(behind.root, -1, 1, -1, 1, 50);
  const Estimated back = Estimate(behind.model);
  EXPECT_EQ(back.nearPlane, ViewDownZ().GetNearPlane());
  EXPECT_EQ(back.farPlane, ViewDownZ().GetFarPlane());

  // The switch off: even drawn geometry changes nothing.
  testentities::TestModel front;
  Quad(front.root, -1, 1, -1, 1, -100);
  nf::SetUseAccurateNearFarPlanes(false);
  const Estimated off = Estimate(front.model);
  EXPECT_EQ(off.nearPlane, ViewDownZ().GetNearPlane());
  EXPECT_EQ(off.farPlane, ViewDownZ().GetFarPlane());
}

TEST_F(NearFarTest, DrawnGroupsSetTheRangeAndHiddenOnesAreSkipped) {
  testentities::TestModel m;
  Quad(m.root, -1, 1, -1, 1, -100);
  // Behind the eye, in a group of its own: adds nothing.
  Tag(Quad(m.root, -1, 1, -1, 1, 40), m.Layers().CreateNamedLayer(u"Behind"));
  // Nearer, on a hidden tag.
  CLayer* tag = m.Layers().CreateNamedLayer(u"Hidden");
  tag->SetHidden(true);
  Tag(Quad(m.root, -1, 1, -1, 1, -10), tag);
  const Estimated e = Estimate(m.model);
  EXPECT_NEAR(e.nearPlane, 0.95 * 100, 1e-9);
  EXPECT_NEAR(e.farPlane, 100, 1e-9);

  // The caller's boxes are measured too.
  const Estimated boxed = Estimate(m.model, CBoundingBox3d(-1, 1, -1, 1, -300, -200));
  EXPECT_NEAR(boxed.nearPlane, 0.95 * 100, 1e-9);
  EXPECT_NEAR(boxed.farPlane, 300, 1e-9);
}

TEST_F(NearFarTest, EyeInsideAGroupsBox) {
  struct Case {
    const char* name;
    double farWall;      // depth of the wall ahead
    double nearTriangle;  // depth of a small triangle ahead, 0 for none
    double nearPlane;
  };
  const Case cases[] = {
      // Nothing near the eye: the range is the wall alone, widened to 1000:1.
      {"wall only", 100, 0, 100.0 / 1000},
      // The nearest vertex inside the frustum sets near when far/near is wide enough.
      {"vertex near", 200000, 100, 0.95 * 100},
      // A vertex so close that 0.95 of it falls below 0.1.
      {"vertex at the eye", 200000, 0.05, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testentities::TestModel m;
    // A box around the eye: a wall ahead and one behind, far wider than the view.
    Quad(m.root, -1e6, 1e6, -1e6, 1e6, -c.farWall);
    Quad(m.root, -1e6, 1e6, -1e6, 1e6, 1000);
    if (c.nearTriangle > 0) {
      const double z = -c.nearTriangle;
      operationstest::AddFace(m.root, {new CVertex(CPoint3d(0, 0, z)), new CVertex(CPoint3d(0.01, 0, z)),
                                       new CVertex(CPoint3d(0, 0.01, z))});
    }
    const Estimated e = Estimate(m.model);
    EXPECT_NEAR(e.farPlane, c.farWall, 1e-6 * c.farWall);
    EXPECT_NEAR(e.nearPlane, c.nearPlane, 1e-6);
  }
}

TEST_F(NearFarTest, FlatAndPixelSmallBoxes) {
  SceneGraph graph;
  testentities::TestModel m;
  graph.SetModel(&m.model);
  const CViewDefinition view = ViewDownZ();
  FrameParams params;
  params.minGroupPixels = 4;
  graph.BeginFrame(nullptr, &view, params);
  NearFarEstimate unused;
  nf::NearFarPlaneEstimatorTraversal traversal(unused);
  traversal.Start(&graph, nullptr);
  // Two pixels wide at depth 100: culled; forty pixels: kept, across the sides or inside.
  const double pixel = graph.GetMatrixState().PixelsToModelSize(1, CPoint3d(0, 0, -100));
  EXPECT_TRUE(nf::CullTest(traversal, CBoundingBox3d(0, pixel, 0, pixel, -100, -100)).first);
  EXPECT_EQ(nf::CullTest(traversal, CBoundingBox3d(0, 40 * pixel, 0, 40 * pixel, -100, -100)),
            std::make_pair(false, 1));
  EXPECT_EQ(nf::CullTest(traversal, CBoundingBox3d(0, 1000, 0, 1000, -100, -100)), std::make_pair(false, 0));
  EXPECT_TRUE(nf::CullTest(traversal, CBoundingBox3d(0, 40, 0, 40, 100, 100)).first);

  // A slab 0.0005 thick, tilted out of the frustum on one side: measured by
  // its -x face alone, which here reaches the same depths as the box.
  MatrixState& matrices = graph.GetMatrixState();
  const CBoundingBox3d slab(0, 0.0005, -1000, 1000, -500, -50);
  NearFarEstimate estimate;
  const int flags = nf::Update(estimate, matrices, nullptr, slab, 0);
  double nearOne = 0, farOne = 0;
  ASSERT_TRUE(nf::DepthRangeOfFaces(matrices.GetFrustum(), slab, {1}, nearOne, farOne));
  EXPECT_EQ(flags, estimate.nearChangedBit | estimate.farChangedBit);
  EXPECT_EQ(estimate.nearDistance, nearOne);
  EXPECT_EQ(estimate.farDistance, farOne);
  EXPECT_NEAR(farOne, 500, 1e-9);
  EXPECT_NEAR(nearOne, 50, 1e-9);
  // Inside the current range: nothing widens.
  EXPECT_EQ(nf::Update(estimate, matrices, nullptr, CBoundingBox3d(-1, 1, -1, 1, -200, -100), 1), flags);
}

// Random quads against random frusta and random boxes against the same
// frusta, each compared with numpy's Sutherland-Hodgman.
TEST_F(NearFarTest, ClippingMatchesNumpy) {
  std::mt19937 random(117);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Clip {
    std::vector<double> planes;
    std::vector<CPoint3d> polygon;
  };
  std::vector<Clip> clips;
  std::ostringstream input;
  input.precision(17);
  MatrixState matrices;
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 300; ++i) {
    CViewDefinition view;
    view.SetViewportSize(400 + 400 * std::abs(unit(random)), 300 + 300 * std::abs(unit(random)));
    view.SetCameraLookAt(CPoint3d(10 * unit(random), 10 * unit(random), 10 * unit(random)),
                         CPoint3d(unit(random), unit(random), unit(random)), CUnitVector3d(0, 0, 1));
    view.SetNearFar(0.5, 100, true);
    matrices.InitFromViewDefinition(view);
    matrices.InvalidateCaches();
    const mirova::gl::Frustum& frustum = matrices.GetFrustum();
    ASSERT_NE(frustum.farPlaneAbsent, 0);
    Clip clip;
    for (int p = 0; p < 5; ++p)
      for (int k = 0; k < 4; ++k) clip.planes.push_back(frustum.planes[p][k]);
    const CPoint3d centre(8 * unit(random), 8 * unit(random), 8 * unit(random));
    for (int k = 0; k < 4; ++k)
      clip.polygon.push_back(CPoint3d(centre.x + 6 * unit(random), centre.y + 6 * unit(random),
                                      centre.z + 6 * unit(random)));
    input << 5;
    for (double v : clip.planes) input << ' ' << v;
    input << ' ' << clip.polygon.size();
    for (const CPoint3d& p : clip.polygon) input << ' ' << p.x << ' ' << p.y << ' ' << p.z;
    input << '\n';
    clips.push_back(clip);
  }
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const auto expected = mirova::testing::RunPython(
      "import runpy\nrunpy.run_path('" + std::string(source) +
          "/graphics/classic/tests/clip_polygon_expected.py', run_name='__main__')\n",
      input.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream lines(*expected);
  for (const Clip& clip : clips) {
    int code = -1;
    size_t count = 0;
    lines >> code >> count;
    double planes[5][4];
    for (int p = 0; p < 5; ++p)
      for (int k = 0; k < 4; ++k) planes[p][k] = clip.planes[static_cast<size_t>(p * 4 + k)];
    std::vector<CPoint3d> polygon = clip.polygon;
    ASSERT_EQ(nf::ClipPolygon(planes, 5, polygon), code);
    ++seen[code];
    ASSERT_EQ(polygon.size(), count);
    for (const CPoint3d& p : polygon) {
      double x = 0, y = 0, z = 0;
      lines >> x >> y >> z;
      EXPECT_NEAR(p.x, x, 1e-9);
      EXPECT_NEAR(p.y, y, 1e-9);
      EXPECT_NEAR(p.z, z, 1e-9);
    }
  }
  // The random cases reach every outcome.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

}  // namespace
}  // namespace vellomar::graphics

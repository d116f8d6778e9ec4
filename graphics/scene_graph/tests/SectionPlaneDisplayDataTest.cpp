// The display data of section planes: the rectangle over the component's
// projected box, the dashed outline, the symbol and the label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_builder.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "graphics/scene_graph/text_drawing_helper.h"
#include "model/components/component_definition.h"
#include "model/core/tests/TestModel.h"
#include "model/styles/section_plane.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::gl::VertexCache;

// A position in the plane's own frame, where z is zero.
struct XY {
  double x, y;
};

XY At(const VertexCache& cache, size_t i) {
  const float* p = &cache.GetData()[i * cache.GetStride() + static_cast<size_t>(cache.GetPositionOffset())];
  // Checked on each vertex read, so every use of At also tests that the geometry lies flat in the
  // frame. EXPECT is required here because ASSERT can't be used in a function that returns a
  // value.
  EXPECT_EQ(p[2], 0.0f);
  return {p[0], p[1]};
}

struct PlaneModel {
  explicit PlaneModel(bool withCube) {
    // One diagonal edge is enough to stand for the cube: its bounding box is the unit cube, and
    // the builder works from the component's box.
    if (withCube) m.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 1, 1))));
  }
  CSectionPlane* AddPlane(const CPlane3d& equation, const char16_t* symbol) {
    auto* plane = new CSectionPlane;
    plane->SetPlane(equation);
    plane->SetSymbol(symbol);
    m.root->AddEntity(plane);
    return plane;
  }
  testentities::TestModel m;
};

// The node holds a raw pointer to the plane, so the tests declare the model first and it outlives
// the node. The display data is left in the node and goes away with it.
std::unique_ptr<SectionPlaneNode> SectionPlaneDisplayDataBuilt(const CSectionPlane* plane) {
  auto node = std::make_unique<SectionPlaneNode>(nullptr, plane, SectionPlaneProperty{});
  SectionPlaneBuilder::BuildDisplayData(node.get());
  return node;
}

TEST(SectionPlaneDisplayDataTest, TiltedPlaneThroughACube) {
  PlaneModel model(true);
  CPlane3d tilted;
  tilted.Set(1, 2, 3, -2);
  CSectionPlane* plane = model.AddPlane(tilted, u"A");
  // Read back from the plane because the checks below need a unit normal. Dividing 1, 2, 3, -2 by
  // the square root of 14 gives d of about -0.535 and an origin of about (0.143, 0.286, 0.429),
  // which satisfies x + 2y + 3z = 2.
  const CPlane3d& equation = plane->GetPlane();
  const auto node = SectionPlaneDisplayDataBuilt(plane);
  const SectionPlaneDisplayData* data = node->GetDisplayData();
  ASSERT_NE(data, nullptr);

  // The frame: origin the plane's point nearest the world origin, z its normal.
  const auto& f = data->planeFrame;
  const CPoint3d origin = f.TransformPoint(CPoint3d(0, 0, 0));
  const CPoint3d xTip = f.TransformPoint(CPoint3d(1, 0, 0));
  const CPoint3d yTip = f.TransformPoint(CPoint3d(0, 1, 0));
  const CPoint3d zTip = f.TransformPoint(CPoint3d(0, 0, 1));
  const double n[3] = {equation.a, equation.b, equation.c};
  EXPECT_NEAR(origin.x, -equation.d * n[0], 1e-9);
  EXPECT_NEAR(origin.y, -equation.d * n[1], 1e-9);
  EXPECT_NEAR(origin.z, -equation.d * n[2], 1e-9);
  EXPECT_NEAR(zTip.x - origin.x, n[0], 1e-9);
  EXPECT_NEAR(zTip.y - origin.y, n[1], 1e-9);
  EXPECT_NEAR(zTip.z - origin.z, n[2], 1e-9);

  // The cube's corners measured along the frame's axes: the in-plane
  // coordinates of their projections.
  const double ax[3] = {xTip.x - origin.x, xTip.y - origin.y, xTip.z - origin.z};
  // The in-plane axes are taken from the frame itself, so the test doesn't prescribe how the frame
  // is turned about its normal.
  const double ay[3] = {yTip.x - origin.x, yTip.y - origin.y, yTip.z - origin.z};
  double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {double(corner & 1), double((corner >> 1) & 1), double((corner >> 2) & 1)};
    double u = 0, v = 0;
    for (int k = 0; k < 3; ++k) {
      // The dot product of the corner's offset from the frame's origin with each axis; the part
      // along the normal drops out, which is the projection onto the plane.
      u += (p[k] - (k == 0 ? origin.x : k == 1 ? origin.y : origin.z)) * ax[k];
      v += (p[k] - (k == 0 ? origin.x : k == 1 ? origin.y : origin.z)) * ay[k];
    }
    xmin = std::min(xmin, u), xmax = std::max(xmax, u), ymin = std::min(ymin, v), ymax = std::max(ymax, v);
  }
  // A tenth of the mean of width and height, the same on all four sides: a box of 2 by 1 would
  // grow by 0.15 each way.
  const double margin = ((xmax - xmin) + (ymax - ymin)) / 2 * 0.1;
  // Starts at the smallest x and y and runs counterclockwise; the outline checks below rely on
  // this order.
  const XY expected[] = {{xmin - margin, ymin - margin},
                         {xmax + margin, ymin - margin},
                         {xmax + margin, ymax + margin},
                         {xmin - margin, ymax + margin}};
  ASSERT_EQ(data->face.GetVertexCount(), 4u);
  EXPECT_EQ(data->face.GetMode(), 6u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(At(data->face, i).x, expected[i].x, 1e-6) << i;
    EXPECT_NEAR(At(data->face, i).y, expected[i].y, 1e-6) << i;
  }

  // The outline: ten breaks per side, the first side from corner 0 to 1.
  ASSERT_EQ(data->outline.GetVertexCount(), 40u);
  // Taken in pairs, these are five dashes: a long one from each corner, 0 to 0.4125 and 0.5875 to
  // 1, and three short ones of 0.025 around the middle, with gaps of 0.025 between them.
  const double t[] = {0, 0.4125, 0.4375, 0.4625, 0.4875, 0.5125, 0.5375, 0.5625, 0.5875, 1};
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(At(data->outline, i).x, expected[0].x + t[i] * (expected[1].x - expected[0].x), 1e-5) << i;
    // Vertices 30 to 39 belong to the fourth side, which runs from corner 3 back to corner 0 and
    // closes the rectangle.
    EXPECT_NEAR(At(data->outline, 30 + i).y, expected[3].y + t[i] * (expected[0].y - expected[3].y), 1e-5) << i;
  }

  // The cube's diagonal times 0.025, about 0.0433, which makes the symbol's radius about 0.0306.
  // The marker's size follows the component's box, not the rectangle drawn on the plane.
  const double h = std::sqrt(3.0) * 0.025;
  EXPECT_NEAR(data->symbolRadius, h / std::sqrt(2.0), 1e-12);
  EXPECT_EQ(data->symbolLines.GetVertexCount(), 104u);
  ASSERT_EQ(data->symbolDiameter.GetVertexCount(), 2u);
  EXPECT_NEAR(At(data->symbolDiameter, 1).x, data->symbolRadius, 1e-6);
  // The arrowhead's apex and the left base line after the half circle.
  EXPECT_NEAR(At(data->symbolLines, 1).y, h, 1e-6);
  // Six vertices come first, then 24 segments of two vertices each for the half circle, so the
  // base line starts at index 54 and this is its second end, 55.
  EXPECT_NEAR(At(data->symbolLines, 6 + 2 * 24 + 1).x, -h, 1e-6);

  // Inactive: no fill; active: 27 triangles, the first of each run degenerate.
  EXPECT_EQ(data->symbolFill.GetVertexCount(), 0u);
  plane->Activate();
  // Activating the plane doesn't touch display data that is already built, so a second node is
  // built to see the fill.
  const auto active = SectionPlaneDisplayDataBuilt(plane);
  const VertexCache& fill = active->GetDisplayData()->symbolFill;
  ASSERT_EQ(fill.GetVertexCount(), 81u);
  int degenerate = 0;
  for (size_t i = 0; i < 81; i += 3) {
    const XY a = At(fill, i), b = At(fill, i + 1), c = At(fill, i + 2);
    // The cross product of two sides is twice the triangle's area; a value this close to zero
    // means that its corners lie on one line.
    if (std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) < 1e-12) ++degenerate;
  }
  EXPECT_EQ(degenerate, 3);
}

// With no extent to project, width and height are zero and so is the margin, which is why all four
// corners meet at the frame's origin.
TEST(SectionPlaneDisplayDataTest, EmptyComponentGivesAPointAtThePlane) {
  PlaneModel model(false);
  CPlane3d plane;
  plane.Set(0, 0, 1, -2);
  const auto node = SectionPlaneDisplayDataBuilt(model.AddPlane(plane, u"1"));
  const SectionPlaneDisplayData* data = node->GetDisplayData();
  ASSERT_NE(data, nullptr);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(At(data->face, i).x, 0.0);
    EXPECT_EQ(At(data->face, i).y, 0.0);
  }
  // A component holding only a plane is bounded by the origin and the plane's
  // nearest point, (0, 0, 2): the marker is sized by that diagonal of 2.
  EXPECT_NEAR(data->symbolRadius, 2.0 * 0.05 * 0.5 / std::sqrt(2.0), 1e-12);
  // The plane z = 2 has its nearest point to the world origin at (0, 0, 2), and that is where the
  // frame sits.
  EXPECT_NEAR(data->planeFrame.TransformPoint(CPoint3d(0, 0, 0)).z, 2.0, 1e-12);
}

// A component without a model has to give the same rectangle as the root of the model created
// first, so that model must stay alive throughout.
TEST(SectionPlaneDisplayDataTest, ComponentOutsideAModelStandsForTheActiveModel) {
  PlaneModel model(true);
  const auto inRoot = SectionPlaneDisplayDataBuilt(model.AddPlane(CPlane3d(), u"1"));
  CComponentDefinition& loose = *new CComponentDefinition;
  auto* plane = new CSectionPlane;
  loose.AddEntity(plane);
  // Guards the premise: if the definition belonged to a model, the comparison below would test
  // something else.
  ASSERT_EQ(loose.GetModel(), nullptr);
  const auto inLoose = SectionPlaneDisplayDataBuilt(plane);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(At(inLoose->GetDisplayData()->face, i).x, At(inRoot->GetDisplayData()->face, i).x);
    EXPECT_EQ(At(inLoose->GetDisplayData()->face, i).y, At(inRoot->GetDisplayData()->face, i).y);
  }
  EXPECT_GT(inLoose->GetDisplayData()->symbolRadius, 0.0);
  // Neither object belongs to the model, so the test disposes of them by hand. The plane is taken
  // out first, so that the two are erased as separate objects.
  loose.RemoveEntity(plane);
  plane->Erase();
  loose.Erase();
}

TEST(SectionPlaneDisplayDataTest, LabelIsTheSymbolsFirstThreeCharacters) {
  PlaneModel model(true);
  const auto node = SectionPlaneDisplayDataBuilt(model.AddPlane(CPlane3d(), u"ABCD"));
  const SectionPlaneDisplayData* data = node->GetDisplayData();
  mirova::imageutils::ImageRep abc;
  // The reference image is rendered with the same helper, so the test compares the text and
  // settings used for the label without depending on the fonts installed.
  ASSERT_TRUE(RenderTextToAlphaImage(u"ABC", mirova::utils::ScaleForDpi(72), true, false, &abc));
  // The sizes must match before the pixels are compared, because memcmp takes its length from the
  // reference image and would read past the end of a smaller label. One byte per pixel makes that
  // length width times height.
  ASSERT_EQ(data->labelImage->GetWidth(), abc.GetWidth());
  ASSERT_EQ(data->labelImage->GetHeight(), abc.GetHeight());
  EXPECT_EQ(std::memcmp(data->labelImage->GetPixels(), abc.GetPixels(),
                        static_cast<size_t>(abc.GetWidth()) * static_cast<size_t>(abc.GetHeight())),
            0);
  ASSERT_NE(data->labelTextureInfo, nullptr);
  EXPECT_TRUE(data->labelReady);
  EXPECT_EQ(data->labelTextureInfo->reserved, 0u);
  EXPECT_EQ(data->labelTextureInfo->scaleX, 1.0);
  EXPECT_EQ(data->labelTextureInfo->scaleY, 1.0);
  // The texture info points at the image owned by the display data, so the two have to live and be
  // replaced together.
  EXPECT_EQ(data->labelTextureInfo->image, data->labelImage.get());
  EXPECT_EQ(data->labelTextureInfo->flags, 0);

  const auto unlabelled = SectionPlaneDisplayDataBuilt(model.AddPlane(CPlane3d(), u""));
  EXPECT_EQ(unlabelled->GetDisplayData()->labelTextureInfo, nullptr);
  EXPECT_FALSE(unlabelled->GetDisplayData()->labelReady);
  // The image object exists even without a label, so a null check on it can't tell whether there
  // is something to draw; labelReady and labelTextureInfo can.
  EXPECT_EQ(unlabelled->GetDisplayData()->labelImage->GetWidth(), 0);
  EXPECT_EQ(unlabelled->GetDisplayData()->labelTexture, 0u);

  // A node without a plane gets nothing.
  SectionPlaneNode bare(nullptr, nullptr, SectionPlaneProperty{});
  SectionPlaneBuilder::BuildDisplayData(&bare);
  EXPECT_EQ(bare.GetDisplayData(), nullptr);
}

TEST(SectionPlaneDisplayDataTest, CutNeedsRebuildUntilBuiltOnTheCurrentSlice) {
  PlaneModel model(true);
  CSectionPlane* plane = model.AddPlane(CPlane3d(), u"1");
  SectionCut cut(nullptr, plane);
  EXPECT_TRUE(cut.NeedsRebuild());
  // The slice has to exist before the cut is marked as built, since the mark holds for the slice
  // the plane has at that time. No builder runs here; the flag is set by hand.
  plane->EnsureSlice();
  cut.SetBuilt(true);
  EXPECT_FALSE(cut.NeedsRebuild());
  // Only the plane is touched, yet the cut becomes stale: it notices the dropped slice when asked,
  // without being told.
  plane->ClearSlice();
  EXPECT_TRUE(cut.NeedsRebuild());
  plane->EnsureSlice();
  cut.SetBuilt(false);
  EXPECT_TRUE(cut.NeedsRebuild());
}

}  // namespace
}  // namespace vellomar::graphics

// What the entity groups prepare: edge and polyline lines, and the two face
// caches with their names and, where a texture may use them, their texture
// coordinates.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/gl/vertex_cache.h"
#include "graphics/scene_graph/edge_builder.h"
#include "graphics/scene_graph/face_builder.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/polyline_builder.h"
#include "graphics/scene_graph/tests/MaterialTestModel.h"
#include "model/components/material.h"
#include "model/components/polyline3d.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

// Lines are stored as separate segments, two vertices each with none shared: 12 cube edges give 24
// vertices, and a polyline of n points gives 2(n - 1).
TEST(GroupFillsTest, EdgeAndPolylineLines) {
  topologytest::Cube cube;
  EdgeGroup edges;
  for (const CEdge* edge : cube.edges) edges.GetItems().push_back(edge);
  ASSERT_EQ(edges.GetItems().size(), 12u);
  EdgeBuilder::FillGroup(edges);
  const mirova::gl::VertexCache& lines = edges.GetLines();
  EXPECT_EQ(lines.GetMode(), 1u);
  ASSERT_EQ(lines.GetVertexCount(), 24u);
  // Start then end of each edge, in item order.
  const CPoint3d& end = cube.edges[3]->GetEndVertex()->GetPosition();
  // Vertex 7 is 2 * 3 + 1, the end of the edge at index 3. The stride counts floats, as the data
  // is indexed by float. Exact comparison works because the cube's coordinates are 0 or 1.
  const float* record = &lines.GetData()[7 * lines.GetStride() + static_cast<size_t>(lines.GetPositionOffset())];
  EXPECT_EQ(record[0], end.x);
  EXPECT_EQ(record[1], end.y);
  EXPECT_EQ(record[2], end.z);
  // Bounded over every point when first asked.
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(lines.GetBounds().GetMin(axis), 0.0);
    EXPECT_EQ(lines.GetBounds().GetMax(axis), 1.0);
  }
  EdgeGroup none;
  EdgeBuilder::FillGroup(none);
  EXPECT_EQ(none.GetLines().GetVertexCount(), 0u);
  // A default box supplies the expected limits, so the test does not depend on how an empty box
  // stores them.
  const mirova::geometry::CBoundingBox3d empty;
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(none.GetLines().GetBounds().GetMin(axis), empty.GetMin(axis));
    EXPECT_EQ(none.GetLines().GetBounds().GetMax(axis), empty.GetMax(axis));
  }

  struct Case {
    int points;
    size_t vertices;
  };
  // One point makes no segment and so no vertices; five points make four segments, hence 8.
  for (const Case c : {Case{1, 0}, Case{2, 2}, Case{5, 8}}) {
    CPolyline3d polyline;
    // The points lie on a parabola, so no three are in line and each segment has its own
    // direction.
    for (int i = 0; i < c.points; ++i) polyline.AddPoint(CPoint3d(i, i * i, 0));
    PolylineGroup group;
    group.GetItems().push_back(&polyline);
    PolylineBuilder::FillGroup(group);
    EXPECT_EQ(group.GetLines().GetVertexCount(), c.vertices) << c.points << " points";
  }
}

// A name is built from the side, the definition's name and the material's name, with Default for
// no material. The root component adds no name of its own, which the second and third cases show.
TEST(GroupFillsTest, FaceCachesAreNamedAfterDefinitionAndMaterials) {
  operationstest::Wall wall;
  CComponentDefinition* door = CComponentDefinition::CreateNamed(u"Door", DefinitionKind::kComponent);
  wall.root->GetDefinitionList()->Add(door);
  CMaterial oak;
  oak.SetName(u"Oak");

  struct Case {
    const CComponent* component;
    const CMaterial* front;
    const CMaterial* back;
    const char16_t* frontName;
    const char16_t* backName;
  };
  const Case cases[] = {
      {door, &oak, nullptr, u"FrontFaces_Door_Oak", u"BackFaces_Door_Default"},
      {wall.root, &oak, nullptr, u"FrontFaces_Oak", u"BackFaces_Default"},
      {wall.root, nullptr, nullptr, u"FrontFaces_Default", u"BackFaces_Default"},
  };
  for (const Case& c : cases) {
    FaceGroup group;
    // The same wall face serves each case: only the group's materials and the component passed in
    // change the names.
    group.GetItems().push_back(wall.face);
    group.GetProperty().frontMaterial = c.front;
    group.GetProperty().backMaterial = c.back;
    FaceBuilder::FillGroup(group, c.component, true);
    EXPECT_EQ(group.GetFrontFaces().GetName(), mirova::utils::mirova_ustring(c.frontName));
    EXPECT_EQ(group.GetBackFaces().GetName(), mirova::utils::mirova_ustring(c.backName));
  }
}

// The back cache must hold the front's vertices in the same order with each normal negated,
// whether it was filled at once or on first use.
TEST(GroupFillsTest, BackCacheMirrorsTheFrontWithOppositeNormals) {
  operationstest::Wall wall;
  // The hole and the glued window keep the wall from being cut as a single convex polygon, while
  // the plain square can be fanned, so one group holds both kinds of face.
  wall.Hole(1, 1, 3, 4);
  wall.Glue(wall.Window(2, 3), operationstest::Move(6, 5));
  topologytest::Square square;
  // The fan is chosen by the loop's convex flag, so that has to be up to date before the fill.
  square.face->RefreshConvexFlags();
  testing::MaterialModel materials;

  // Texture coordinates when asked for or when the group's own material has
  // a texture image; the triangles the same either way.
  struct Case {
    bool asked;
    const CMaterial* back;
    bool coordinates;
  };
  // Only the back material varies, yet both caches are expected to follow it: coordinates are
  // stored for both sides or for neither. Brick stands for a material without a texture image,
  // wood for one with it.
  const Case cases[] = {{true, nullptr, true}, {false, nullptr, false}, {false, materials.brick, false},
                        {false, materials.wood, true}};
  // Set by the first case, then compared with the later ones.
  std::vector<float> positions;
  for (const Case& c : cases) {
    FaceGroup group;
    group.GetItems() = {wall.face, square.face};
    group.GetProperty().backMaterial = c.back;
    FaceBuilder::FillGroup(group, wall.root, c.asked);
    // Without texture coordinates the back's records wait for their first use.
    EXPECT_EQ(group.AreBackFacesDeferred(), !c.coordinates);
    // Has to be read before GetBackFaces below, which fills records that were put off and so ends
    // the deferral.
    EXPECT_EQ(group.GetBackFacesAsFilled().GetVertexCount() == 0, !c.coordinates);
    const mirova::gl::VertexCache& front = group.GetFrontFaces();
    const mirova::gl::VertexCache& back = group.GetBackFaces();
    EXPECT_FALSE(group.AreBackFacesDeferred());
    EXPECT_EQ(front.GetMode(), 4u);
    EXPECT_EQ(front.GetTextureCoordinateOffset() >= 0, c.coordinates);
    EXPECT_EQ(back.GetTextureCoordinateOffset() >= 0, c.coordinates);
    // Three floats of position and three of normal make 6; texture coordinates add three more.
    EXPECT_EQ(front.GetStride(), c.coordinates ? 9u : 6u);
    // The square alone gives two triangles, 6 vertices, so more than that shows the wall was cut
    // too.
    ASSERT_GT(front.GetVertexCount(), 6u);
    EXPECT_EQ(front.GetVertexCount() % 3, 0u);
    ASSERT_EQ(back.GetVertexCount(), front.GetVertexCount());
    const size_t stride = front.GetStride();
    std::vector<float> these;
    for (size_t i = 0; i < front.GetVertexCount(); ++i) {
      const float* f = &front.GetData()[i * stride];
      const float* b = &back.GetData()[i * stride];
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(f[front.GetPositionOffset() + k], b[back.GetPositionOffset() + k]) << i;
        EXPECT_EQ(f[front.GetNormalOffset() + k], -b[back.GetNormalOffset() + k]) << i;
        these.push_back(f[front.GetPositionOffset() + k]);
      }
      // Both faces look along +z, so each front normal is exactly 1 there.
      EXPECT_EQ(f[front.GetNormalOffset() + 2], 1.0f);
    }
    if (positions.empty()) positions = these;
    EXPECT_EQ(these, positions);
    EXPECT_TRUE(group.GetFacing().IsKnown());
    // The square's fan comes last: (0,0), (1,0), (1,1), then (0,0), (1,1), (0,1).
    const float* last = &front.GetData()[(front.GetVertexCount() - 1) * stride + front.GetPositionOffset()];
    // The last vertex is the third corner of the square's second triangle, (0,1). Finding it here
    // also shows that faces are stored in item order.
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_EQ(last[1], 1.0f);
  }
}

}  // namespace
}  // namespace vellomar::graphics

/*
 * Checks two things about classic rendering: that geometry packets draw under their own state and
 * then put the helper's state back, and that the shape builders emit vertices in a fixed order.
 * The packet tests copy helper.state before Draw, read the state recorded with the draw in
 * helper.draws, and compare helper.state with the copy afterwards. Lines and face sides repeat
 * this with a helper that throws from the draw, so restoring is tested during unwinding too. The
 * builder tests fill a VertexCache and read its raw floats back as points.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/geometry/bounding_box3d.h"
#include "common/gl/vertex_cache.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/classic/shape_builders.h"
#include "graphics/classic/tests/StatefulDrawingHelper.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;
using mirova::gl::VertexCache;
using vellomar::graphics::FaceSideRenderPacket;
using vellomar::graphics::LinesRenderPacket;
using vellomar::graphics::classictest::StatefulDrawingHelper;

// Owned by the test; the packets share it.
std::unique_ptr<VertexCache> GeometryPacketsSegment() {
  auto cache = std::make_unique<VertexCache>();
  vellomar::graphics::BuildSegment(*cache, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), false);
  return cache;
}

TEST(GeometryPackets, NullGeometryDrawsNothingAndTouchesNothing) {
  StatefulDrawingHelper helper;
  // A copy, not a reference, since the closing comparison needs the values from before both
  // packets ran.
  const StatefulDrawingHelper::State before = helper.state;
  LinesRenderPacket lines;
  // Set so that a packet which changed state before looking at its geometry would be caught: plain
  // lines change the draw mode, and the texture below changes the binding.
  lines.plainLines = true;
  lines.Draw(helper);
  FaceSideRenderPacket face;
  face.texture = 5;
  face.Draw(helper);
  EXPECT_TRUE(helper.draws.empty());
  EXPECT_EQ(helper.state, before);
}

TEST(GeometryPackets, LinesDrawInTheirStateAndRestoreItEvenWhenDrawingThrows) {
  auto cache = GeometryPacketsSegment();
  struct Case {
    double stippleFactorScale;
    bool plainLines;
    bool throws;
  };
  // The third case repeats the second with a throwing draw, so a difference between the two can
  // come only from the exception path.
  const Case cases[] = {{1.0, false, false}, {2.0, true, false}, {2.0, true, true}};
  for (const Case& c : cases) {
    StatefulDrawingHelper helper;
    helper.throwOnDraw = c.throws;
    const StatefulDrawingHelper::State before = helper.state;
    LinesRenderPacket packet;
    // Ownership stays with the test's cache, which is why three packets in turn can draw the same
    // segment.
    packet.SetSharedGeometry(cache.get());
    packet.color = mirova::utils::CColor(10, 20, 30, 255);
    packet.width = 4.0;
    packet.stipple = mirova::gl::LineStipplePattern(0x3333);
    packet.stippleFactorScale = c.stippleFactorScale;
    packet.plainLines = c.plainLines;
    if (c.throws)
      EXPECT_THROW(packet.Draw(helper), std::runtime_error);
    else
      packet.Draw(helper);
    // The draw is recorded even when it throws, so the count is one in each case. It is an ASSERT
    // because draws[0] is read next.
    ASSERT_EQ(helper.draws.size(), 1u);
    const StatefulDrawingHelper::State& during = helper.draws[0].state;
    EXPECT_EQ(during.lineWidthScale, 4.0);
    EXPECT_EQ(during.lineStipple, 0x3333);
    // The packet multiplies the factor it finds instead of replacing it: a scale of 2.0 doubles
    // the helper's own factor, and 1.0 leaves it alone.
    EXPECT_EQ(during.stippleFactor, before.stippleFactor * c.stippleFactorScale);
    EXPECT_EQ(during.color, mirova::utils::CColor(10, 20, 30, 255).GetPacked());
    // Plain lines switch the draw mode to 2 for the draw; other lines keep the mode that was
    // already set.
    EXPECT_EQ(during.drawMode, c.plainLines ? 2 : before.drawMode);
    EXPECT_EQ(helper.state, before) << "scale " << c.stippleFactorScale << " throws " << c.throws;
  }
}

TEST(GeometryPackets, FaceSidesDrawInTheirStateAndRestoreItEvenWhenDrawingThrows) {
  auto cache = GeometryPacketsSegment();
  // The state is compared with this array by pointer, not by content, so the array must outlive
  // the packets that refer to it.
  const uint8_t stipple[128] = {0xAA};
  struct Case {
    int texture;
    int offsetKind;
    float offset;
    bool throws;
  };
  // Each offset kind goes with the offset it must produce: kind 3 gives 1.0, kind 0 gives 4.0 and
  // kind 5 gives -2.5. Texture 0 makes the first case the untextured one, and the last case
  // combines a texture with a throwing draw.
  const Case cases[] = {{0, 3, 1.0f, false}, {9, 0, 4.0f, false}, {9, 5, -2.5f, true}};
  for (const Case& c : cases) {
    StatefulDrawingHelper helper;
    helper.throwOnDraw = c.throws;
    const StatefulDrawingHelper::State before = helper.state;
    FaceSideRenderPacket packet;
    packet.SetSharedGeometry(cache.get());
    packet.lightingEnabled = false;
    packet.cullFace = 1029;
    packet.frontFace = 2304;
    packet.color = mirova::utils::CColor(200, 100, 50, 128);
    packet.texture = c.texture;
    // Width and height differ so that swapping them would show in the matrix: 1 / 2.0 gives the
    // 0.5 and 1 / 4.0, negated, gives the -0.25 expected below.
    packet.textureWidth = 2.0;
    packet.textureHeight = 4.0;
    packet.polygonStipple = stipple;
    packet.alphaFunc = 516;
    packet.alphaRef = 0.0f;
    packet.depthMask = false;
    packet.polygonOffsetKind = c.offsetKind;
    if (c.throws)
      EXPECT_THROW(packet.Draw(helper), std::runtime_error);
    else
      packet.Draw(helper);
    ASSERT_EQ(helper.draws.size(), 1u);
    const StatefulDrawingHelper::Draw& draw = helper.draws[0];
    EXPECT_FALSE(draw.state.lighting);
    EXPECT_EQ(draw.state.cullFace, 1029u);
    EXPECT_EQ(draw.state.frontFace, 2304u);
    EXPECT_EQ(draw.state.polygonStipple, stipple);
    EXPECT_EQ(draw.state.alphaFunc, 516u);
    EXPECT_FALSE(draw.state.depthMask);
    EXPECT_TRUE(draw.state.offsetFill);
    // The one value chosen by the kind is used for both factor and units, negative values
    // included.
    EXPECT_EQ(draw.state.offsetFactor, c.offset);
    EXPECT_EQ(draw.state.offsetUnits, c.offset);
    EXPECT_EQ(draw.state.color, packet.color.GetPacked());
    if (c.texture == 0) {
      // Untextured: the texture matrix is never pushed.
      EXPECT_EQ(draw.state.textureDepth, before.textureDepth);
      // Without a texture the packet leaves the texturing switch as it found it; it does not turn
      // it off.
      EXPECT_EQ(draw.state.texturing, before.texturing);
      EXPECT_TRUE(draw.textureMatrix.IsIdentity());
    } else {
      EXPECT_TRUE(draw.state.texturing);
      EXPECT_EQ(draw.state.texture, c.texture);
      // The matrix is pushed for the draw, so the depth is one greater here. The comparison at the
      // end of the loop includes the depth and so proves the matching pop.
      EXPECT_EQ(draw.state.textureDepth, before.textureDepth + 1);
      // One repeat per texture size, t running down.
      EXPECT_DOUBLE_EQ(draw.textureMatrix.a[0], 0.5);
      EXPECT_DOUBLE_EQ(draw.textureMatrix.a[5], -0.25);
      EXPECT_DOUBLE_EQ(draw.textureMatrix.a[10], 1.0);
    }
    // Everything as found, except that texture 0 is bound on the way out.
    StatefulDrawingHelper::State expected = before;
    // The throwing case expects this too, so the unbinding has to happen while the exception
    // passes through.
    expected.texture = 0;
    EXPECT_EQ(helper.state, expected) << "texture " << c.texture << " throws " << c.throws;
  }
}

TEST(GeometryPackets, OwnedGeometryGoesWithThePacketSharedStays) {
  auto shared = GeometryPacketsSegment();
  {
    // Packets are counted, so this one lives on the heap and is not deleted by hand. The one
    // AddRef is matched by the Release, after which the pointer must not be used.
    auto* packet = new LinesRenderPacket();
    packet->SetSharedGeometry(shared.get());
    packet->AddRef();
    packet->Release();
  }
  // Reads the cache after the packet has let go of it; had the packet deleted shared geometry,
  // this would touch freed memory.
  EXPECT_EQ(shared->GetVertexCount(), 2u);
  // Under LeakSanitizer an owned cache that stayed behind would show.
  auto* owner = new FaceSideRenderPacket();
  // release() gives the cache up to the packet. Passing get() instead would leave two owners and
  // delete the cache twice.
  owner->SetGeometry(GeometryPacketsSegment().release());
  // Has to be checked before Release, which may end the packet's life.
  EXPECT_TRUE(owner->ownsGeometry);
  owner->AddRef();
  owner->Release();
}

// Reads positions back in vertex order, whatever other attributes the cache interleaves with them.
std::vector<CPoint3d> GeometryPacketsPositions(const VertexCache& cache) {
  std::vector<CPoint3d> points;
  const auto& data = cache.GetData();
  for (size_t i = 0; i < cache.GetVertexCount(); ++i) {
    // Stride and offset count floats, not bytes: with a stride of 7 and an offset of 4, vertex 2
    // would start at float 18.
    const size_t at = i * cache.GetStride() + static_cast<size_t>(cache.GetPositionOffset());
    points.emplace_back(data[at], data[at + 1], data[at + 2]);
  }
  return points;
}

TEST(ShapeBuilders, BoxEdgesByFacing) {
  CBoundingBox3d box;
  box.Add(CPoint3d(0, 0, 0));
  box.Add(CPoint3d(1, 2, 3));
  struct Case {
    CPoint3d eye;
    // True asks for edges that touch a face turned to the eye, false for the remaining ones, so
    // for one eye the two counts add up to 12: 0 + 12 inside the box, 9 + 3 beyond a corner.
    bool wantVisible;
    size_t edges;
  };
  // From inside no face faces the eye; from beyond a corner three faces do,
  // and nine edges touch them.
  const Case cases[] = {{CPoint3d(0.5, 1, 1.5), true, 0},  {CPoint3d(0.5, 1, 1.5), false, 12},
                        {CPoint3d(10, 20, 30), true, 9},   {CPoint3d(10, 20, 30), false, 3},
                        {CPoint3d(-5, -5, -5), true, 9},   {CPoint3d(0.5, 1, 10), true, 4}};
  for (const Case& c : cases) {
    VertexCache cache;
    vellomar::graphics::BuildBoxEdgesByFacing(cache, box, c.eye, c.wantVisible, false);
    EXPECT_EQ(cache.GetVertexCount(), 2 * c.edges) << c.eye.x << " " << c.wantVisible;
    EXPECT_EQ(cache.GetMode(), static_cast<uint32_t>(mirova::gl::kLines));
  }
  // From +x+y+z the hidden three meet at the minimum corner, in table order.
  VertexCache hidden;
  vellomar::graphics::BuildBoxEdgesByFacing(hidden, box, CPoint3d(10, 20, 30), false, false);
  // Each pair is one edge. The second runs from (0, 2, 0) back to the corner, so the direction of
  // an edge is pinned as well as its place in the list.
  const std::vector<CPoint3d> expected = {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(0, 2, 0),
                                          CPoint3d(0, 0, 0), CPoint3d(0, 0, 0), CPoint3d(0, 0, 3)};
  EXPECT_EQ(GeometryPacketsPositions(hidden), expected);
}

TEST(ShapeBuilders, ShapesKeepTheirVertexOrder) {
  CBoundingBox3d box;
  box.Add(CPoint3d(0, 0, 0));
  box.Add(CPoint3d(1, 1, 1));
  VertexCache wire;
  vellomar::graphics::BuildBoxWireframe(wire, box, false);
  const auto corners = GeometryPacketsPositions(wire);
  // Twelve edges of two vertices each, four edges to an axis: x edges fill 0 to 7, y edges 8 to 15
  // and z edges 16 to 23.
  ASSERT_EQ(corners.size(), 24u);
  // Along x, then y, then z.
  EXPECT_EQ(corners[0], CPoint3d(0, 0, 0));
  EXPECT_EQ(corners[1], CPoint3d(1, 0, 0));
  EXPECT_EQ(corners[8], CPoint3d(0, 0, 0));
  EXPECT_EQ(corners[9], CPoint3d(0, 1, 0));
  EXPECT_EQ(corners[22], CPoint3d(1, 1, 0));
  EXPECT_EQ(corners[23], CPoint3d(1, 1, 1));

  VertexCache quad;
  vellomar::graphics::BuildOffsetQuad(quad, CPoint3d(0, 0, 0), CPoint3d(4, 0, 0), CVector3d(0, 1, 0), false);
  // The offset is applied to both sides of the segment, so (0, 1, 0) makes a quad 2 high. The
  // corners go round the outline, as a triangle fan needs; a zigzag order would fold it.
  const std::vector<CPoint3d> expectedQuad = {CPoint3d(0, -1, 0), CPoint3d(0, 1, 0), CPoint3d(4, 1, 0),
                                              CPoint3d(4, -1, 0)};
  EXPECT_EQ(GeometryPacketsPositions(quad), expectedQuad);
  EXPECT_EQ(quad.GetMode(), static_cast<uint32_t>(mirova::gl::kTriangleFan));
  // The bounds cover the offset corners: the segment alone would reach only y = 0.
  EXPECT_EQ(quad.GetBounds().GetMax(), CPoint3d(4, 1, 0));

  VertexCache rectangle;
  vellomar::graphics::BuildTexturedRectangle(rectangle, CPoint3d(1, 2, 0), CPoint3d(3, 5, 0), false);
  const std::vector<CPoint3d> expectedRectangle = {CPoint3d(1, 2, 0), CPoint3d(3, 2, 0), CPoint3d(3, 5, 0),
                                                   CPoint3d(1, 5, 0)};
  EXPECT_EQ(GeometryPacketsPositions(rectangle), expectedRectangle);
  const auto& data = rectangle.GetData();
  const size_t st = static_cast<size_t>(rectangle.GetTextureCoordinateOffset());
  // Vertex 2 carries (1, 1, 1).
  EXPECT_EQ(data[2 * rectangle.GetStride() + st], 1.0f);
  EXPECT_EQ(data[2 * rectangle.GetStride() + st + 1], 1.0f);
  // Vertex 3 is back at the x of the first corner, so its first texture coordinate returns to 0.
  EXPECT_EQ(data[3 * rectangle.GetStride() + st], 0.0f);
}

}  // namespace

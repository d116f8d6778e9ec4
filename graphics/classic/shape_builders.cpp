/*
 * Fills vertex caches with a few plain shapes and, in the Draw forms, draws them at once. Each
 * builder first calls Init with the primitive kind, then reserves room, then appends its vertices,
 * so a builder decides the whole layout of the cache it is given. The Draw forms pass the matching
 * builder as a lambda to DrawTemporary with the dynamic flag set, and the cache lives just for
 * that draw. Box shapes rest on the corner numbering of GetCorner, where the pairs and tables
 * below take bit 0 as x, bit 1 as y and bit 2 as z.
 */
#include "graphics/classic/shape_builders.h"

#include <memory>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

namespace shapebuilderdetail {

// Coordinates narrow from double to float here, so points far from the origin lose detail:
// 16777217 is stored as 16777216.
void AddPoint(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& p) {
  cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

struct BoxEdge {
  int a;
  int b;
  // Signed axes of the two faces that meet at the edge: 1 +x, -2 -y, ...
  int face0;
  int face1;
};

// The first four edges lie at the low z end, the next four at the high end, and the last four run
// along z. Edge {1, 3} joins corners 001 and 011, so it has high x and low z, which gives the
// faces 1 and -3.
constexpr BoxEdge kBoxEdges[12] = {{0, 1, -2, -3}, {1, 3, 1, -3},  {3, 2, 2, -3},  {2, 0, -1, -3},
                                   {4, 5, -2, 3},  {5, 7, 1, 3},   {7, 6, 2, 3},   {6, 4, -1, 3},
                                   {0, 4, -1, -2}, {1, 5, 1, -2},  {3, 7, 1, 2},   {2, 6, -1, 2}};

// The sign of the outward axis times the vector from eye to edge tells the side. For the unit box
// and an eye at (0.5, -10, 0.5), the edge 0-1 gives (0, 10, -0.5): face -2 yields -10 and faces
// the eye, face -3 yields 0.5 and does not. A face seen exactly edge-on yields 0 and counts as
// turned away.
bool FacesEye(int signedAxis, const mirova::geometry::CVector3d& toEdge) {
  const int axis = signedAxis < 0 ? -signedAxis : signedAxis;
  const double component = axis == 1 ? toEdge.x : axis == 2 ? toEdge.y : toEdge.z;
  const double dot = signedAxis < 0 ? -component : component;
  return dot < 0.0;
}

// Built into a temporary cache that goes also when drawing throws.
template <class Build>
void DrawTemporary(mirova::gl::IDrawingHelper& helper, Build build) {
  auto cache = std::make_unique<mirova::gl::VertexCache>();
  build(*cache);
  // The cache is freed when this function returns, so the helper must be done with the pointer by
  // then.
  helper.DrawVertexCache(cache.get());
}

}  // namespace shapebuilderdetail

void BuildTexturedRectangle(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& corner0,
                            const mirova::geometry::CPoint3d& corner1, bool dynamic) {
  cache.Init(mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates, mirova::gl::kTriangleFan,
             dynamic);
  cache.Reserve(4);
  // The corners go round the rectangle, as a fan needs. Only x and y of the two corners are read;
  // their z is ignored.
  const double xs[4] = {corner0.x, corner1.x, corner1.x, corner0.x};
  const double ys[4] = {corner0.y, corner0.y, corner1.y, corner1.y};
  const float ss[4] = {0, 1, 1, 0};
  const float ts[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    cache.AddNormal(0, 0, 1);
    const float st[3] = {ss[i], ts[i], 1};
    cache.AddTextureCoordinate(st, 3);
    shapebuilderdetail::AddPoint(cache, mirova::geometry::CPoint3d(xs[i], ys[i], 0));
  }
}

void BuildBoxWireframe(mirova::gl::VertexCache& cache, const mirova::geometry::CBoundingBox3d& box, bool dynamic) {
  cache.Init(0, mirova::gl::kLines, dynamic);
  cache.Reserve(24);
  // The two corner numbers of a pair differ in one bit: by 1 along x, by 2 along y, by 4 along z.
  constexpr int kPairs[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                 {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& pair : kPairs) {
    shapebuilderdetail::AddPoint(cache, box.GetCorner(pair[0]));
    shapebuilderdetail::AddPoint(cache, box.GetCorner(pair[1]));
  }
}

void BuildBoxEdgesByFacing(mirova::gl::VertexCache& cache, const mirova::geometry::CBoundingBox3d& box,
                           const mirova::geometry::CPoint3d& eye, bool wantVisible, bool dynamic) {
  cache.Init(0, mirova::gl::kLines, dynamic);
  // Room for all twelve edges; the filter below usually leaves fewer.
  cache.Reserve(24);
  for (const shapebuilderdetail::BoxEdge& edge : shapebuilderdetail::kBoxEdges) {
    const mirova::geometry::CPoint3d a = box.GetCorner(edge.a);
    const mirova::geometry::CPoint3d b = box.GetCorner(edge.b);
    // The edge's midpoint lies on both of its faces, so one vector serves both tests.
    const mirova::geometry::CVector3d toEdge((a.x + b.x) / 2 - eye.x, (a.y + b.y) / 2 - eye.y,
                                             (a.z + b.z) / 2 - eye.z);
    const bool visible =
        shapebuilderdetail::FacesEye(edge.face0, toEdge) || shapebuilderdetail::FacesEye(edge.face1, toEdge);
    // Calls with true and with false split the twelve edges without overlap. From an eye inside
    // the box no face is turned to it, so all edges fall to the false call.
    if (visible != wantVisible) continue;
    shapebuilderdetail::AddPoint(cache, a);
    shapebuilderdetail::AddPoint(cache, b);
  }
}

void BuildSegment(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& p,
                  const mirova::geometry::CPoint3d& q, bool dynamic) {
  cache.Init(0, mirova::gl::kLines, dynamic);
  cache.Reserve(2);
  shapebuilderdetail::AddPoint(cache, p);
  shapebuilderdetail::AddPoint(cache, q);
}

void BuildOffsetQuad(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& p,
                     const mirova::geometry::CPoint3d& q, const mirova::geometry::CVector3d& offset, bool dynamic) {
  cache.Init(0, mirova::gl::kTriangleFan, dynamic);
  cache.Reserve(4);
  // The quad is twice the offset wide; a zero offset collapses it to a line without area.
  shapebuilderdetail::AddPoint(cache, p - offset);
  shapebuilderdetail::AddPoint(cache, p + offset);
  shapebuilderdetail::AddPoint(cache, q + offset);
  shapebuilderdetail::AddPoint(cache, q - offset);
}

void DrawTexturedRectangle(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CPoint3d& corner0,
                           const mirova::geometry::CPoint3d& corner1) {
  shapebuilderdetail::DrawTemporary(helper, [&](mirova::gl::VertexCache& cache) {
    BuildTexturedRectangle(cache, corner0, corner1, true);
  });
}

void DrawBoxWireframe(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CBoundingBox3d& box) {
  shapebuilderdetail::DrawTemporary(helper,
                                    [&](mirova::gl::VertexCache& cache) { BuildBoxWireframe(cache, box, true); });
}

void DrawBoxEdgesByFacing(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CBoundingBox3d& box,
                          const mirova::geometry::CPoint3d& eye, bool wantVisible) {
  shapebuilderdetail::DrawTemporary(helper, [&](mirova::gl::VertexCache& cache) {
    BuildBoxEdgesByFacing(cache, box, eye, wantVisible, true);
  });
}

void DrawSegment(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CPoint3d& p,
                 const mirova::geometry::CPoint3d& q) {
  shapebuilderdetail::DrawTemporary(helper, [&](mirova::gl::VertexCache& cache) { BuildSegment(cache, p, q, true); });
}

void DrawOffsetQuad(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CPoint3d& p,
                    const mirova::geometry::CPoint3d& q, const mirova::geometry::CVector3d& offset) {
  shapebuilderdetail::DrawTemporary(
      helper, [&](mirova::gl::VertexCache& cache) { BuildOffsetQuad(cache, p, q, offset, true); });
}

}  // namespace vellomar::graphics

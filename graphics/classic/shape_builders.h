// Simple shapes into a vertex cache (rectangles, box wireframes, segments,
// quads) for the packets and stages, and their immediate forms that draw a
// temporary cache at once. The last argument of each builder is handed to
// VertexCache::Init as its dynamic flag.
#pragma once

namespace mirova::geometry {
class CBoundingBox3d;
class CPoint3d;
class CVector3d;
}  // namespace mirova::geometry
namespace mirova::gl {
class IDrawingHelper;
class VertexCache;
}  // namespace mirova::gl

namespace vellomar::graphics {

// A fan of four corners in z = 0 with normal +z and texture coordinates
// running from (0, 0) at corner0 to (1, 1) at corner1.
void BuildTexturedRectangle(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& corner0,
                            const mirova::geometry::CPoint3d& corner1, bool dynamic);
// The twelve edges as line pairs: along x, then y, then z.
void BuildBoxWireframe(mirova::gl::VertexCache& cache, const mirova::geometry::CBoundingBox3d& box, bool dynamic);
// The box edges with at least one face toward the eye (wantVisible), or
// with neither face toward it.
void BuildBoxEdgesByFacing(mirova::gl::VertexCache& cache, const mirova::geometry::CBoundingBox3d& box,
                           const mirova::geometry::CPoint3d& eye, bool wantVisible, bool dynamic);
void BuildSegment(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& p,
                  const mirova::geometry::CPoint3d& q, bool dynamic);
// A fan p - offset, p + offset, q + offset, q - offset.
void BuildOffsetQuad(mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& p,
                     const mirova::geometry::CPoint3d& q, const mirova::geometry::CVector3d& offset, bool dynamic);

void DrawTexturedRectangle(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CPoint3d& corner0,
                           const mirova::geometry::CPoint3d& corner1);
void DrawBoxWireframe(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CBoundingBox3d& box);
void DrawBoxEdgesByFacing(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CBoundingBox3d& box,
                          const mirova::geometry::CPoint3d& eye, bool wantVisible);
void DrawSegment(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CPoint3d& p,
                 const mirova::geometry::CPoint3d& q);
void DrawOffsetQuad(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CPoint3d& p,
                    const mirova::geometry::CPoint3d& q, const mirova::geometry::CVector3d& offset);

}  // namespace vellomar::graphics

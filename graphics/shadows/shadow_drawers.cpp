/*
 * Draws shadow vertex arrays through the GL state cache and flattens the ground builder's casters
 * onto the ground plane. The ground drawer multiplies a planar projection onto the model-view
 * matrix, then sends the triangles of the three passes and, when edges cast, their lines. Geometry
 * whose use depends on the light is chosen while drawing: oriented triangles and crease edges by a
 * facing test, soft edges by a flag stored beforehand. The builder must therefore be up to date
 * before drawing starts, as nothing is built here.
 */
#include "graphics/shadows/shadow_drawers.h"

#include "common/geometry/matrix4x4.h"
#include "common/geometry/point3d.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/shadows/shadow_builders.h"
#include "graphics/shadows/shadow_render_params.h"
#include "graphics/shadows/shadow_vertex_array.h"
#include "graphics/shadows/shadow_vertex_attrib_helper.h"

namespace vellomar::graphics {

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

namespace {

constexpr uint32_t kShadowDrawersModelView = 5888;

mirova::gl::GLStateCache* ShadowDrawersStateCache(mirova::gl::IDrawingHelper& helper) {
  mirova::gl::IGLContext* context = helper.GetGLContext();
  return context != nullptr ? context->GetStateCache() : nullptr;
}

}  // namespace

// An empty array returns before any state is touched. After that the saved line mode is restored
// on every way out, including the return for a missing state cache.
void ShadowVertexArrayBaseDrawer::Draw(mirova::gl::IDrawingHelper& helper) {
  if (array_ == nullptr || array_->GetPointCount() == 0) return;
  const int saved = helper.GetLineDrawMode();
  helper.SetLineDrawMode(2);
  mirova::utils::ScopeExit restore([&] { helper.SetLineDrawMode(saved); });
  mirova::gl::GLStateCache* cache = ShadowDrawersStateCache(helper);
  if (cache == nullptr) return;
  cache->Apply();
  if (mirova::gl::ShaderProgram* program = cache->GetShaderProgram()) program->ApplyUniformsThunk();
  // The helper is prepared for this drawer's primitive mode before it is fetched, since the next
  // line uses it without a null test.
  array_->EnsureAttribHelper(GetPrimitiveMode());
  array_->GetAttribHelper()->DrawAll();
}

// For the plane z = 0 and light (1,0,1) with w = 0, k is 1, out[8] is -1 and out[10] is 0, so the
// point (5,0,2) lands on (3,0,0). With w = 0 the resulting w is k times the old one, so a light
// parallel to the plane gives k = 0 and no finite image.
void MakePlanarShadowMatrix(const mirova::geometry::CPlane3d& plane, const CVector3d& light, double w, double out[16]) {
  const double p[4] = {plane.a, plane.b, plane.c, plane.d};
  const double l[4] = {light.x, light.y, light.z, w};
  const double k = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[4 * c + r] = (r == c ? k : 0.0) - l[r] * p[c];
}

// A non-null light marks pass 1, the only pass that also draws the oriented triangles, soft edges
// and crease edges. The result is false when nothing was attempted; true does not promise that a
// primitive was drawn, as the light tests may reject all of them.
bool ShadowGroundDrawer::DrawPass(mirova::gl::IDrawingHelper& helper, int pass, bool lines, const CVector3d* light) {
  if (builder_ == nullptr) return false;
  // Nothing to draw builds no program.
  const bool pass1 = light != nullptr;
  const bool empty = lines ? builder_->PassLines(pass).GetPointCount() == 0 &&
                                 (!pass1 || (builder_->softEdges.empty() && builder_->creaseEdges.empty()))
                           : builder_->PassTriangles(pass).GetPointCount() == 0 &&
                                 (!pass1 || builder_->orientedTriangles.GetTriangleCount() == 0);
  if (empty || !program_.IsUsable()) return false;
  mirova::gl::GLStateCache* cache = ShadowDrawersStateCache(helper);
  if (cache == nullptr) return false;
  ApplyShadowGroundShaderUniforms(helper, program_);
  // Made before the new program is set, so that the program to put back is still the current one;
  // its scope covers both returns below.
  ShaderProgramRestorer restorer(*cache);
  cache->SetShaderProgram(&program_);
  if (!lines) {
    ShadowVertexArrayTrianglesDrawer(&builder_->PassTriangles(pass)).Draw(helper);
    if (light != nullptr) DrawOrientedTriangles(helper, *light);
    return true;
  }
  ShadowVertexArrayLinesDrawer(&builder_->PassLines(pass)).Draw(helper);
  if (light == nullptr) return true;
  if (!builder_->softEdges.empty()) {
    helper.Begin(1);
    for (const ShadowSoftEdge& record : builder_->softEdges)
      if (record.sunSilhouette) {
        helper.Vertex(record.start);
        helper.Vertex(record.end);
      }
    helper.End();
  }
  if (!builder_->creaseEdges.empty()) {
    helper.Begin(1);
    for (const ShadowCreaseEdge& record : builder_->creaseEdges) {
      const double d0 = light->x * record.normal0.x + light->y * record.normal0.y + light->z * record.normal0.z;
      const double d1 = light->x * record.normal1.x + light->y * record.normal1.y + light->z * record.normal1.z;
      // Both faces must face against the light. With light (0,0,-1), normals (0,0,1) and (0,1,0)
      // give -1 and 0, and the edge is left out because an edge-on face does not count.
      if (d0 < 0.0 && d1 < 0.0) {
        helper.Vertex(record.start);
        helper.Vertex(record.end);
      }
    }
    helper.End();
  }
  return true;
}

void ShadowGroundDrawer::DrawPass1(mirova::gl::IDrawingHelper& helper, bool lines, const CVector3d& light) {
  DrawPass(helper, 1, lines, &light);
}

void ShadowGroundDrawer::DrawPass2(mirova::gl::IDrawingHelper& helper, bool lines) {
  DrawPass(helper, 2, lines, nullptr);
}

void ShadowGroundDrawer::DrawPass3(mirova::gl::IDrawingHelper& helper, bool lines) {
  DrawPass(helper, 3, lines, nullptr);
}

void ShadowGroundDrawer::DrawOrientedTriangles(mirova::gl::IDrawingHelper& helper, const CVector3d& light) {
  if (builder_ != nullptr) DrawTrianglesFacingLight(helper, builder_->orientedTriangles, light);
}

void DrawTrianglesFacingLight(mirova::gl::IDrawingHelper& helper, const ShadowVertexArrayTriangles& triangles,
                              const CVector3d& light) {
  CPoint3d p0, p1, p2;
  for (size_t i = 0; i < triangles.GetTriangleCount(); ++i) {
    triangles.GetTriangle(i, p0, p1, p2);
    const CVector3d a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const CVector3d b(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z);
    // The normal follows the winding: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), which light
    // (0,0,-1) meets with -1, so the triangle is drawn. Reversing the vertices would drop it.
    CVector3d n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    // A triangle without area has no normal to test and is skipped.
    if (!n.Normalize()) continue;
    if (n.x * light.x + n.y * light.y + n.z * light.z >= 0.0) continue;
    helper.Begin(4);
    helper.Vertex(p0);
    helper.Vertex(p1);
    helper.Vertex(p2);
    helper.End();
  }
}

void ShadowGroundDrawer::Draw(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params) {
  if (builder_ == nullptr || !builder_->clipToGround) return;
  double s[16];
  // The light is negated to keep w positive: for light (0,0,-1) over z = 0 the negated vector
  // gives k = 1, while the original would give k = -1 and a negative w, which clipping rejects.
  MakePlanarShadowMatrix(params.groundPlane, CVector3d(-params.lightDirection.x, -params.lightDirection.y,
                                                       -params.lightDirection.z),
                         0.0, s);
  helper.PushMatrix(kShadowDrawersModelView);
  mirova::utils::ScopeExit pop([&] { helper.PopMatrix(kShadowDrawersModelView); });
  mirova::geometry::CMatrix4x4 shadow;
  for (int i = 0; i < 16; ++i) shadow.a[i] = s[i];
  helper.MultMatrix(kShadowDrawersModelView, shadow);
  // The facing tests use lightDirection2, whereas the projection above uses lightDirection.
  DrawPass1(helper, false, params.lightDirection2);
  DrawPass2(helper, false);
  DrawPass3(helper, false);
  if (params.edgesCastShadows) {
    DrawPass1(helper, true, params.lightDirection2);
    DrawPass2(helper, true);
    DrawPass3(helper, true);
  }
}

}  // namespace vellomar::graphics

/*
 * Builds a projection that slides shadow casters along the light onto the near plane, and draws
 * the casters through it. ComputeZpassPlusProjection works in eye space: cheap tests on the box
 * corners come first, then the matrix, and finally BoundsMayShadowNearPlane compares two clipped
 * extents. The drawer does not call these functions; it keeps a flag, a matrix and a light
 * direction handed over through SetState, without which Draw and DrawDebug do nothing. Both go
 * through DrawCaps, which reads geometry from builders the drawer only points to, so those must
 * still exist when it draws.
 */
#include "graphics/shadows/shadow_zpass_plus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/geometry/transform.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/utils/color.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/shadows/shadow_builders.h"
#include "graphics/shadows/shadow_drawers.h"
#include "graphics/shadows/shadow_render_params.h"
#include "graphics/shadows/shadow_volumes.h"

namespace vellomar::graphics {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

constexpr uint32_t kZpassPlusProjection = 5889;
constexpr uint32_t kZpassPlusKeep = 7680;
constexpr uint32_t kZpassPlusIncrWrap = 34055;

struct ZpassPlusVec4 {
  double v[4];
};

// Matrices here are column-major: row r of column c is m[4 * c + r]. The point's w is taken as 1.
ZpassPlusVec4 ZpassPlusApply(const double m[16], const CPoint3d& p) {
  ZpassPlusVec4 r{};
  for (int row = 0; row < 4; ++row) r.v[row] = m[row] * p.x + m[4 + row] * p.y + m[8 + row] * p.z + m[12 + row];
  return r;
}

// Computes a times b, so b acts on a point first. out must not be the same array as a or b,
// because its entries are written while theirs are still being read.
void ZpassPlusMultiply(const double a[16], const double b[16], double out[16]) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
      out[4 * c + r] = sum;
    }
}

// The 2D extent, after the w divide, of the box's six faces clipped to the
// view volume in clip space; false when nothing is left.
bool ZpassPlusClippedExtent(const CPoint3d corners[8], const double m[16], double extent[4]) {
  // Neighbouring indices in each ring differ in a single bit, so this relies on GetCorner giving
  // one bit to each axis. With another numbering the quads would cross themselves.
  static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  // The dot product of a row with (x, y, z, w) is zero or more on the inner side: the first row
  // keeps x + w >= 0, the second w - x >= 0.
  static const double kPlanes[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1},
                                       {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
  ZpassPlusVec4 projected[8];
  for (int i = 0; i < 8; ++i) projected[i] = ZpassPlusApply(m, corners[i]);
  bool any = false;
  extent[0] = extent[2] = HUGE_VAL;
  extent[1] = extent[3] = -HUGE_VAL;
  std::vector<ZpassPlusVec4> polygon, clipped;
  for (const auto& face : kFaces) {
    polygon.assign({projected[face[0]], projected[face[1]], projected[face[2]], projected[face[3]]});
    // Clipping comes before the divide because under a perspective matrix a corner behind the eye
    // has a negative w, and dividing by it would mirror the point. Each plane cuts what the
    // previous one left.
    for (const auto& plane : kPlanes) {
      clipped.clear();
      auto distance = [&plane](const ZpassPlusVec4& p) {
        return plane[0] * p.v[0] + plane[1] * p.v[1] + plane[2] * p.v[2] + plane[3] * p.v[3];
      };
      for (size_t i = 0; i < polygon.size(); ++i) {
        const ZpassPlusVec4& a = polygon[i];
        const ZpassPlusVec4& b = polygon[(i + 1) % polygon.size()];
        const double da = distance(a), db = distance(b);
        if (da >= 0.0) clipped.push_back(a);
        if ((da >= 0.0) != (db >= 0.0)) {
          // The distances lie on different sides of zero here, so the divisor cannot be 0. With da
          // = 3 and db = -1, t is 0.75.
          const double t = da / (da - db);
          ZpassPlusVec4 x{};
          for (int k = 0; k < 4; ++k) x.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
          clipped.push_back(x);
        }
      }
      polygon.swap(clipped);
      if (polygon.empty()) break;
    }
    for (const ZpassPlusVec4& p : polygon) {
      // The two x planes together already require w >= 0, so this mainly guards the divide against
      // a w of 0.
      if (p.v[3] <= 0.0) continue;
      const double x = p.v[0] / p.v[3], y = p.v[1] / p.v[3];
      extent[0] = std::min(extent[0], x);
      extent[1] = std::max(extent[1], x);
      extent[2] = std::min(extent[2], y);
      extent[3] = std::max(extent[3], y);
      any = true;
    }
  }
  return any;
}

void ZpassPlusCorners(const CBoundingBox3d& bounds, const CTransform& view, CPoint3d out[8]) {
  for (int i = 0; i < 8; ++i) out[i] = view.TransformPoint(bounds.GetCorner(i));
}

}  // namespace

bool ComputeZpassPlusProjection(ZpassPlusResult& result, const CBoundingBox3d& bounds, const CTransform& view,
                                const ShadowFrustum& frustum, const mirova::geometry::CMatrix4x4& cameraProjection,
                                const CVector3d& lightDirection, bool tweak) {
  // Set before any return, so the caller gets a direction even when the answer is false.
  result.lightDirection = lightDirection;
  CVector3d e = view.TransformVector(lightDirection);
  e.Normalize();
  if (bounds.xmin > bounds.xmax) return false;
  CPoint3d corners[8];
  ZpassPlusCorners(bounds, view, corners);
  const double n = frustum.nearPlane;
  bool allBeyond = true, noneBeyond = true;
  double behind = 0.0;
  for (const CPoint3d& c : corners) {
    allBeyond = allBeyond && -c.z >= n;
    noneBeyond = noneBeyond && -c.z <= n;
    // The eye looks down -z, so a positive z is behind it. The value stays 0 when no corner is
    // there.
    behind = std::max(behind, c.z);
  }
  if (noneBeyond) return false;
  if (allBeyond) {
    // Light travelling away from the viewer carries the shadows of casters beyond the near plane
    // further off, never back onto it.
    if (e.z < 0.0) return false;
    const CPoint3d centre = view.TransformPoint(bounds.GetCenter());
    CVector3d along = e;
    if (!along.Normalize()) return false;
    const mirova::geometry::CLine3d line(centre, mirova::geometry::CUnitVector3d(along.x, along.y, along.z));
    const CPoint3d q = line.ProjectPoint(CPoint3d(0.0, 0.0, 0.0));
    const double reach = std::max(std::fabs(frustum.left), std::fabs(frustum.right)) + n +
                         std::max(std::fabs(frustum.bottom), std::fabs(frustum.top));
    if (q.x * q.x + q.y * q.y + q.z * q.z > 0.5 * bounds.GetDiagonalSquared() + reach * reach) return false;
  }
  // A nearly level light would need an enormous slide, so its z is raised to 0.01 with the sign
  // kept, which limits the slope to about 100. The changed direction goes back to model space,
  // since the volumes must be swept along the same light as these caps.
  if (tweak && std::fabs(e.z) < 0.01) {
    e = CVector3d(e.x, e.y, e.z < 0.0 ? -0.01 : 0.01);
    e.Normalize();
    CVector3d back = view.Inverse().TransformVector(e);
    back.Normalize();
    result.lightDirection = back;
    result.tweaked = true;
  }
  // A light level with the near plane slides nothing onto it.
  if (std::fabs(e.z) < 1e-12) return false;

  const double l = frustum.left, r = frustum.right, b = frustum.bottom, t = frustum.top, f = frustum.farPlane;
  // Depth range measured from the near plane: back past the farthest corner behind the eye, with a
  // little slack, or forward to the far plane.
  const double depth = e.z < 0.0 ? n + 1.01 * behind : f - n;
  // Sideways slide per unit of depth. With n = 1 and e = (0.6, 0, 0.8), sx becomes -0.75; a point
  // at z = -5 is at -4 after the translation, so its x moves by +3, just where the light would
  // carry it.
  double sx = e.x / std::fabs(e.z), sy = e.y / std::fabs(e.z);
  if (e.z >= 0.0) {
    sx = -sx;
    sy = -sy;
  }
  const double translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, n, 1};
  const double shear[16] = {1, 0, 0, 0, 0, 1, 0, 0, sx, sy, e.z < 0.0 ? -1.0 : 1.0, 0, 0, 0, 0, 1};
  const double ortho[16] = {2.0 / (r - l), 0, 0, 0, 0, 2.0 / (t - b), 0, 0, 0, 0, -2.0 / depth, 0,
                            -(r + l) / (r - l), -(t + b) / (t - b), -1.0, 1};
  double st[16];
  // The near plane must be moved to z = 0 before the shear, so that points already on it do not
  // slide.
  ZpassPlusMultiply(shear, translate, st);
  ZpassPlusMultiply(ortho, st, result.projection);
  // The matrix stays filled in even when this last test answers false.
  return BoundsMayShadowNearPlane(bounds, view, frustum, cameraProjection, result.projection);
}

bool BoundsMayShadowNearPlane(const CBoundingBox3d& bounds, const CTransform& view, const ShadowFrustum& /*frustum*/,
                              const mirova::geometry::CMatrix4x4& cameraProjection, const double zppProjection[16]) {
  // Needed before the clipping: if the whole view volume sits inside the box, no face crosses it
  // and the extent would come back empty.
  if (bounds.Contains(view.Inverse().TransformPoint(CPoint3d(0.0, 0.0, 0.0)))) return true;
  CPoint3d corners[8];
  ZpassPlusCorners(bounds, view, corners);
  double a[4], b[4];
  if (!ZpassPlusClippedExtent(corners, cameraProjection.a, a)) return false;
  if (!ZpassPlusClippedExtent(corners, zppProjection, b)) return false;
  // Interval overlap in x and then y; extents that merely touch count as overlapping.
  return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3];
}

// --- drawer ---------------------------------------------------------------------

void ShadowZpassPlusDrawer::SetState(bool useZpp, const double projection[16], const CVector3d& lightDirection) {
  useZpp_ = useZpp;
  // Copies sixteen doubles, so the caller's array need not outlive the call. The size comes from
  // the member because the parameter is only a pointer.
  std::memcpy(projection_, projection, sizeof(projection_));
  lightDirection_ = lightDirection;
}

bool ShadowZpassPlusDrawer::DrawCaps(mirova::gl::IDrawingHelper& helper, bool caps, bool finCaps) {
  if (!program_.IsUsable()) return false;
  mirova::gl::IGLContext* context = helper.GetGLContext();
  mirova::gl::GLStateCache* cache = context != nullptr ? context->GetStateCache() : nullptr;
  if (cache == nullptr) return false;
  ApplyShadowVolumesShaderUniforms(helper, program_);
  // Created before the switch to this program, so that the restorer can see the one in use until
  // then.
  ShaderProgramRestorer restorer(*cache);
  cache->SetShaderProgram(&program_);
  if (caps && zppBuilder_ != nullptr) {
    ShadowVertexArrayTrianglesDrawer(&zppBuilder_->pass1Triangles).Draw(helper);
    ShadowVertexArrayTrianglesDrawer(&zppBuilder_->pass2Triangles).Draw(helper);
    ShadowVertexArrayTrianglesDrawer(&zppBuilder_->pass3Triangles).Draw(helper);
    // These triangles are selected by the light, so the direction given to SetState has to belong
    // to the same projection.
    DrawTrianglesFacingLight(helper, zppBuilder_->orientedTriangles, lightDirection_);
  }
  // A missing builder just skips its own geometry; the result is still true.
  if (finCaps && volumesBuilder_ != nullptr) ShadowVertexArrayQuadsDrawer(&volumesBuilder_->finCaps).Draw(helper);
  return true;
}

void ShadowZpassPlusDrawer::Draw(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params) {
  if (!useZpp_) return;
  helper.PushMatrix(kZpassPlusProjection);
  // Depth testing is switched on at the end whatever it was before, so callers must expect it
  // enabled.
  mirova::utils::ScopeExit pop([&] {
    helper.PopMatrix(kZpassPlusProjection);
    helper.SetDepthTestEnabled(true);
  });
  // Only the projection is replaced: the matrix starts from eye space, so the view transform must
  // still be in place.
  helper.LoadMatrix(kZpassPlusProjection, projection_);
  helper.SetStencilOp(kZpassPlusKeep, kZpassPlusIncrWrap, kZpassPlusKeep);
  helper.SetDepthTestEnabled(false);
  DrawCaps(helper, true, params.edgesCastShadows);
}

void ShadowZpassPlusDrawer::DrawDebug(mirova::gl::IDrawingHelper& helper, int flags) {
  // Flag 4 alone passes this test but draws nothing; 12 draws the caps, 20 the fin tops and 28
  // both.
  if ((flags & 4) == 0 || !useZpp_) return;
  helper.PushMatrix(kZpassPlusProjection);
  helper.LoadMatrix(kZpassPlusProjection, projection_);
  BlendStateSaver blend(&helper);
  // Read before anything is changed, so that the scope exit below can put these values back.
  const mirova::utils::CColor colour = helper.GetColor();
  const uint32_t cull = helper.GetCullFace();
  const uint32_t mode = helper.GetPolygonMode();
  mirova::utils::ScopeExit restore([&] {
    helper.PopMatrix(kZpassPlusProjection);
    helper.SetPolygonMode(mode);
    helper.SetCullFace(cull);
    helper.Color(colour);
  });
  const bool caps = (flags & 8) != 0, fins = (flags & 16) != 0;
  mirova::utils::CColor grey(128, 128, 128, 255), blue(0, 0, 255, 255);
  grey.SetAlpha(0.5);
  blue.SetAlpha(0.5);
  helper.Color(grey);
  helper.SetCullFace(0);
  helper.SetPolygonMode(6913);
  DrawCaps(helper, caps, fins);
  helper.SetPolygonMode(6914);
  helper.Color(blue);
  DrawCaps(helper, caps, fins);
}

}  // namespace vellomar::graphics

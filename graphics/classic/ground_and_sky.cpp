/*
 * Paints the sky and ground as coloured triangles whose vertices are already in view space, so
 * drawing happens under an identity model-view matrix. A view helper turns the camera into planes
 * and half-extents; intersecting those planes with depth planes gives the horizon and the lines
 * bounding the visible ground, and strips are built between them. The background pass runs with
 * depth testing off and may call the ground pass, which pushes the ground out to the far depth.
 * Otherwise the ground lies at its real depth. With transparency sort 2 and a sink, its middle
 * quad becomes a queued packet that owns its vertices. Changed helper state is restored by scope
 * guards on early returns too.
 */
#include "graphics/classic/ground_and_sky.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/gl/transform_clip_fog_shader.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/render_context.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::utils::CColor;

namespace {

constexpr uint32_t kGroundAndSkyModelView = 5888;
const CColor kGroundAndSkyWhite(255, 255, 255, 255);

void GroundAndSkyVertex(mirova::gl::VertexCache& cache, const CPoint3d& p, CColor c) {
  cache.AddColor(c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlphaF());
  cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// With a unit direction, the parameter is a distance from the line's origin, which is how the
// ranges from GetLineExtents are turned back into points.
CPoint3d GroundAndSkyAt(const CLine3d& line, double a) {
  return CPoint3d(line.origin.x + line.direction.x * a, line.origin.y + line.direction.y * a,
                  line.origin.z + line.direction.z * a);
}

// The direction turned a quarter turn counterclockwise in the screen plane. It must agree in sign
// with the across value in GetLineExtents, because callers multiply this vector by those values.
CVector3d GroundAndSkyAcross(const CLine3d& line) { return CVector3d(-line.direction.y, line.direction.x, 0.0); }

// The plane of constant view depth z, written as z - d = 0. The view looks down negative z, so
// callers pass negative depths.
CPlane3d GroundAndSkyDepthPlane(double z) { return CPlane3d(0.0, 0.0, 1.0, -z); }

CColor GroundAndSkyWithAlpha(CColor c, double alpha) {
  c.SetAlpha(alpha);
  return c;
}

// Depth writes off while the cache draws; the cache then goes.
void GroundAndSkyDrawShielded(mirova::gl::IDrawingHelper& helper, mirova::gl::VertexCache& cache) {
  const bool mask = helper.GetDepthMask();
  helper.SetDepthMask(false);
  mirova::utils::ScopeExit restore([&] { helper.SetDepthMask(mask); });
  helper.DrawVertexCache(&cache);
}

// What both drawer operations derive from the camera.
struct GroundAndSkyView {
  // Works out the ground and eye planes in view space, then the half-extents of the view at the
  // camera distance, so both drawing methods share one frame of reference.
  GroundAndSkyView(const CViewDefinition& view, const FrameParams* params) {
    const CCamera& camera = view.GetCamera();
    perspective = camera.Perspective;
    const mirova::geometry::CUnitVector3d d = camera.GetDirection();
    dir = CVector3d(d.x, d.y, d.z);
    // In a perspective view the eye's height decides the side; in a parallel view the eye's
    // position along the ray means nothing, so the direction decides, and a level view counts as
    // above.
    above = perspective ? camera.Eye.z >= 0.0 : dir.z <= kTolerance;
    distance = view.GetCameraTransform(transform);
    CVector3d u = transform.TransformVector(CVector3d(0.0, 0.0, 1.0));
    u.Normalize();
    up = u;
    origin = transform.TransformPoint(CPoint3d(0.0, 0.0, 0.0));
    const mirova::geometry::CUnitVector3d unitUp(up.x, up.y, up.z);
    groundPlane = CPlane3d(origin, unitUp);
    // Parallel to the ground but through the eye. Where it cuts a depth plane is the horizon at
    // that depth; it misses only when the view is straight up or down.
    eyePlane = CPlane3d(transform.TransformPoint(camera.Eye), unitUp);
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
    // A region given with the frame replaces the full frustum window, so the extents then follow
    // that region.
    if (params != nullptr && params->hasRegion) {
      xmin = params->region.xmin, xmax = params->region.xmax, ymin = params->region.ymin, ymax = params->region.ymax;
    } else {
      view.GetFrustumExtents(xmin, xmax, ymin, ymax, true);
    }
    // Perspective extents are measured at the near plane and grow in proportion to depth. With
    // near 1 and distance 20, a half-width of 0.3 becomes 6. A near value of 0 skips the division.
    if (perspective && view.GetNearPlane() != 0.0) {
      const double k = distance / view.GetNearPlane();
      xmin *= k, xmax *= k, ymin *= k, ymax *= k;
    }
    // The larger magnitude on each axis gives a rectangle centred on the view axis that still
    // covers an off-centre window: -2..5 gives 5, hence -5..5.
    w = std::max(std::fabs(xmin), std::fabs(xmax));
    h = std::max(std::fabs(ymin), std::fabs(ymax));
  }

  bool perspective;
  bool above;
  CVector3d dir;
  CTransform transform;
  double distance;
  // The model's z axis in view space, normalized because it becomes the normal of both planes.
  CVector3d up;
  CPoint3d origin;
  CPlane3d groundPlane;
  CPlane3d eyePlane;
  // Half-width and half-height at the camera distance; for perspective, callers rescale them to
  // the depth they draw at.
  double w;
  double h;
};

CColor GroundAndSkyFogColor(const CRenderingOptions& options) {
  return options.GetFogUseBkColor() ? options.GetBackgroundColor() : options.GetFogColor();
}

}  // namespace

// The sky colour counts only while the horizon is drawn and its packed value is not 0; otherwise
// the background colour stands in.
CColor GetSkyOrBackgroundColor(const CRenderingOptions& options) {
  return options.GetDrawHorizon() && options.GetSkyColor().GetPacked() != 0 ? options.GetSkyColor()
                                                                             : options.GetBackgroundColor();
}

// Fills the quad p0, p1, p2, p3 with colour a along p0-p1 and b along p3-p2, using two triangles a
// step, so ten steps give 60 vertices. The cache is initialized first, which means a count below 1
// leaves it with no vertices from here.
void AddGradientStrip(mirova::gl::VertexCache& cache, CColor a, CColor b, const CPoint3d& p0, const CPoint3d& p1,
                      const CPoint3d& p2, const CPoint3d& p3, int n) {
  cache.Init(mirova::gl::kVertexCacheColors, mirova::gl::kTriangles, false);
  if (n < 1) return;
  if (n == 1) {
    GroundAndSkyVertex(cache, p0, a), GroundAndSkyVertex(cache, p1, a), GroundAndSkyVertex(cache, p2, b);
    GroundAndSkyVertex(cache, p2, b), GroundAndSkyVertex(cache, p3, b), GroundAndSkyVertex(cache, p0, a);
    return;
  }
  CPoint3d e0 = p0, f0 = p1;
  CColor c0 = a;
  for (int i = 1; i <= n; ++i) {
    const double t = std::min(1.0, static_cast<double>(i) / n);
    // Position advances evenly but the colour weight is cubed: halfway along, t is 0.5 and the
    // weight 0.125. The colour therefore changes mostly near the p3-p2 edge, and this is why more
    // than one step is needed.
    const CColor ci = CColor::Lerp(b, a, t * t * t);
    const CPoint3d ei(p0.x + (p3.x - p0.x) * t, p0.y + (p3.y - p0.y) * t, p0.z + (p3.z - p0.z) * t);
    const CPoint3d fi(p1.x + (p2.x - p1.x) * t, p1.y + (p2.y - p1.y) * t, p1.z + (p2.z - p1.z) * t);
    GroundAndSkyVertex(cache, e0, c0), GroundAndSkyVertex(cache, f0, c0), GroundAndSkyVertex(cache, fi, ci);
    GroundAndSkyVertex(cache, fi, ci), GroundAndSkyVertex(cache, ei, ci), GroundAndSkyVertex(cache, e0, c0);
    // The end edge and its colour start the next step, so neighbouring steps share exact corners
    // and leave no cracks.
    e0 = ei, f0 = fi, c0 = ci;
  }
}

void AddScreenRect(mirova::gl::VertexCache& cache, CColor color, double w, double h, double z) {
  cache.Init(mirova::gl::kVertexCacheColors, mirova::gl::kTriangleFan, false);
  GroundAndSkyVertex(cache, CPoint3d(-w, -h, z), color);
  GroundAndSkyVertex(cache, CPoint3d(-w, h, z), color);
  GroundAndSkyVertex(cache, CPoint3d(w, h, z), color);
  GroundAndSkyVertex(cache, CPoint3d(w, -h, z), color);
}

// Projects the four corners of the rectangle at depth z onto the line and its perpendicular. For a
// line through (0, 1, z) along x, with w 4 and h 3, along runs -4..4 and across -4..2. The
// direction must have unit length for these to be distances.
void GetLineExtents(const CLine3d& line, double w, double h, double z, double& alongMin, double& alongMax,
                    double& acrossMin, double& acrossMax) {
  // Reversed starting limits let the first corner set all four results.
  alongMin = acrossMin = 1e300;
  alongMax = acrossMax = -1e300;
  const double corners[4][2] = {{-w, -h}, {-w, h}, {w, h}, {w, -h}};
  for (const auto& c : corners) {
    const CVector3d v(c[0] - line.origin.x, c[1] - line.origin.y, z - line.origin.z);
    const double along = v.x * line.direction.x + v.y * line.direction.y + v.z * line.direction.z;
    const double across = line.direction.x * v.y - line.direction.y * v.x;
    alongMin = std::min(alongMin, along), alongMax = std::max(alongMax, along);
    acrossMin = std::min(acrossMin, across), acrossMax = std::max(acrossMax, across);
  }
}

// Keeps pointers taken from the context, including the address of its frame parameters, so what
// they point to must outlive the drawer.
GroundAndSkyDrawer::GroundAndSkyDrawer(const RenderContext& context, RenderPacketSink* packetSink)
    : viewDefinition(context.viewDefinition),
      params(&context.params),
      options(context.GetRenderingOptions()),
      drawingHelper(context.drawingHelper),
      sink(packetSink) {}

void GroundAndSkyDrawer::DrawSkyAndGround(bool sky, bool ground) {
  if (!sky && !ground) return;
  if (viewDefinition == nullptr || options == nullptr || drawingHelper == nullptr) return;
  mirova::gl::IDrawingHelper& helper = *drawingHelper;
  const CColor savedColor = helper.GetColor();
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  const bool savedLighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(savedLighting); });
  GroundAndSkyView v(*viewDefinition, params);
  // Just inside the far plane, so that the background is not clipped by it.
  const double dFar = -0.9997 * viewDefinition->GetFarPlane();
  helper.PushMatrix(kGroundAndSkyModelView);
  mirova::utils::ScopeExit popMatrix([&] { helper.PopMatrix(kGroundAndSkyModelView); });
  helper.LoadIdentity(kGroundAndSkyModelView);

  const CColor skyC = GroundAndSkyWithAlpha(options->GetSkyColor(), 1.0);
  const CColor horizonC = options->GetEffectiveHorizonColor();
  // From below, the ground side is painted in the background colour, not the ground colour.
  const CColor groundC =
      GroundAndSkyWithAlpha(v.above ? options->GetGroundColor() : options->GetBackgroundColor(), 1.0);
  const CColor fogC = GroundAndSkyFogColor(*options);
  double w = v.w, h = v.h;
  const bool savedDepthTest = helper.IsDepthTestEnabled();
  // The background is painted regardless of the stored depth, so it has to be drawn before the
  // model. The nested ground pass leaves this setting alone and inherits it.
  helper.SetDepthTestEnabled(false);
  mirova::utils::ScopeExit restoreDepthTest([&] { helper.SetDepthTestEnabled(savedDepthTest); });

  if (v.perspective) {
    // Scales the extents from the camera distance to the far depth, with a tenth added so the
    // strips reach past the edges of the view.
    const double k = (-dFar / v.distance) * 1.1;
    w *= k, h *= k;
    CLine3d horizon;
    if (v.eyePlane.Intersect(GroundAndSkyDepthPlane(dFar), horizon)) {
      double aMin, aMax, cMin, cMax;
      GetLineExtents(horizon, w, h, dFar, aMin, aMax, cMin, cMax);
      // The sky takes the positive side of the horizon. If no corner of the view lies there, the
      // horizon is above the picture and no sky is drawn.
      if (cMax > 0.0 && sky) {
        const CVector3d n = GroundAndSkyAcross(horizon);
        const CPoint3d p0 = GroundAndSkyAt(horizon, aMin), p1 = GroundAndSkyAt(horizon, std::max(aMax, h));
        mirova::gl::VertexCache cache;
        // Under fog the horizon edge takes the fog colour, so the sky starts from the colour that
        // distant things fade into.
        AddGradientStrip(cache, options->GetDisplayFog() ? fogC : horizonC, skyC, p0, p1, p1 + n * cMax,
                         p0 + n * cMax, 1);
        GroundAndSkyDrawShielded(helper, cache);
      }
      // All three ground parts, forced: drawn opaque and whatever the ground options say. This
      // call returns without drawing when the eye is below the ground.
      if (ground) DrawGroundPlane(true, 7);
    } else {
      // Without a horizon the view is straight up or down, and one colour fills it. From below
      // looking down, neither case applies and nothing is drawn.
      const bool lookingUp = v.dir.z >= 0.0;
      bool draw = false;
      CColor color;
      if (ground && ((v.above && !lookingUp) || (!v.above && lookingUp))) {
        color = groundC, draw = true;
      } else if (sky && v.above && lookingUp) {
        color = skyC, draw = true;
      }
      if (draw) {
        mirova::gl::VertexCache cache;
        AddScreenRect(cache, color, w, h, v.origin.z);
        GroundAndSkyDrawShielded(helper, cache);
      }
    }
    return;
  }
  // A level parallel view sees the ground edge-on, as a line splitting the picture: sky on its
  // positive side, ground on its negative side.
  if (std::fabs(v.dir.z) < kTolerance) {
    CLine3d line;
    if (!v.groundPlane.Intersect(GroundAndSkyDepthPlane(dFar), line)) return;
    double aMin, aMax, cMin, cMax;
    GetLineExtents(line, w, h, dFar, aMin, aMax, cMin, cMax);
    const bool savedMask = helper.GetDepthMask();
    helper.SetDepthMask(false);
    mirova::utils::ScopeExit restoreMask([&] { helper.SetDepthMask(savedMask); });
    const CVector3d n = GroundAndSkyAcross(line);
    const CPoint3d p0 = GroundAndSkyAt(line, aMin), p1 = GroundAndSkyAt(line, aMax);
    if (sky) {
      mirova::gl::VertexCache cache;
      AddGradientStrip(cache, skyC, skyC, p0, p1, p1 + n * cMax, p0 + n * cMax, 1);
      helper.DrawVertexCache(&cache);
    }
    if (ground) {
      mirova::gl::VertexCache cache;
      AddGradientStrip(cache, groundC, groundC, p0, p1, p1 + n * cMin, p0 + n * cMin, 1);
      helper.DrawVertexCache(&cache);
    }
    return;
  }
  // A tilted parallel view has no horizon, so the whole picture is ground when looking down and
  // sky when looking up.
  bool draw = false;
  CColor color;
  if (v.dir.z < 0.0 && ground) {
    color = groundC, draw = true;
  } else if (v.dir.z >= 0.0 && sky) {
    color = skyC, draw = true;
  }
  if (!draw) return;
  mirova::gl::VertexCache cache;
  AddScreenRect(cache, color, w, h, dFar);
  GroundAndSkyDrawShielded(helper, cache);
}

// The bits of parts select strips: 4 from the horizon to the far plane, 2 between the far and near
// planes, 1 from the near plane to the edge of the view. With always set, the options that hide
// the ground or make it translucent are ignored.
void GroundAndSkyDrawer::DrawGroundPlane(bool always, int parts) {
  if (parts == 0 || viewDefinition == nullptr || options == nullptr || drawingHelper == nullptr) return;
  const int t = options->GetGroundTransparency();
  // A ground more than 95 percent transparent is not drawn at all unless forced.
  if (!((t <= 95 && options->GetDrawGround()) || always)) return;
  mirova::gl::IDrawingHelper& helper = *drawingHelper;
  const CColor savedColor = helper.GetColor();
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  const bool savedLighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(savedLighting); });
  GroundAndSkyView v(*viewDefinition, params);
  // From below, the ground appears only if drawing underground is enabled, and never in the forced
  // background pass.
  if (!v.above && !(options->GetDrawUnderground() && !always)) return;
  // Transparency up to 5 is treated as opaque; 6 gives alpha 0.94 and 50 gives 0.5.
  const bool translucent = t >= 6 && !always;
  const double alpha = translucent ? 1.0 - t / 100.0 : 1.0;
  const CColor groundA = GroundAndSkyWithAlpha(options->GetGroundColor(), alpha);
  // Slightly beyond the near plane and slightly before the far one, so geometry placed at these
  // depths is not clipped away.
  const double dNear = -1.0002 * viewDefinition->GetNearPlane();
  const double dFar = -0.9997 * viewDefinition->GetFarPlane();
  double f = 1.0, e = 1.0;
  if (v.perspective) {
    // Factors taking extents at the camera distance to the far and near depths. Parallel views
    // keep 1 for both, as their extents do not change with depth.
    f = -dFar / v.distance;
    e = -dNear / v.distance;
  } else if (std::fabs(v.up.z) < kTolerance) {
    return;
  }
  const double w = v.w, h = v.h;
  helper.PushMatrix(kGroundAndSkyModelView);
  mirova::utils::ScopeExit popMatrix([&] { helper.PopMatrix(kGroundAndSkyModelView); });
  helper.LoadIdentity(kGroundAndSkyModelView);
  const bool savedBlend = helper.IsBlendEnabled();
  uint32_t savedSrc = 0, savedDst = 0;
  helper.GetBlendFunc(&savedSrc, &savedDst);
  mirova::utils::ScopeExit restoreBlend([&] {
    helper.SetBlendEnabled(savedBlend);
    helper.SetBlendFunc(savedSrc, savedDst);
  });
  helper.SetBlendEnabled(translucent);

  // This depends on the sort mode and the sink, not on translucency, so an opaque middle quad is
  // queued as well.
  const bool sorted = options->GetTransparencySort() == 2 && sink != nullptr;
  auto submitQuad = [&](std::unique_ptr<mirova::gl::VertexCache>& cache, bool offsetKind1) {
    auto* packet = new (sink->GetPool(), GroundPlaneQuadRenderPacket::kPoolIndex)
        GroundPlaneQuadRenderPacket(cache.get());
    // The packet deletes the cache in its destructor, so the unique_ptr must let go here or the
    // vertices would be freed twice.
    cache.release();
    // Overrides the packet's default: depth peeling separates layers by the depth that faces
    // write.
    packet->depthMask = true;
    if (offsetKind1) packet->polygonOffsetKind = 1;
    sink->Submit(PacketQueue::kTransparentFaces, packet);
  };

  CLine3d horizon;
  // Looking straight up or down, the ground has a single depth and needs no strips; a rectangle
  // serves as the middle part, and the other parts have nothing to draw.
  if (!v.eyePlane.Intersect(GroundAndSkyDepthPlane(dFar), horizon)) {
    if ((parts & 2) == 0) return;
    const double z = always ? dFar : v.origin.z;
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    AddScreenRect(*cache, groundA, w, h, z);
    if (sorted) {
      submitQuad(cache, !always);
      return;
    }
    const bool savedFill = helper.IsPolygonOffsetFillEnabled();
    float savedFactor = 0.0f, savedUnits = 0.0f;
    helper.GetPolygonOffset(&savedFactor, &savedUnits);
    mirova::utils::ScopeExit restoreOffset([&] {
      helper.SetPolygonOffsetFillEnabled(savedFill);
      helper.SetPolygonOffset(savedFactor, savedUnits);
    });
    // Offsets the real ground in depth, using the same kind 1 that the queued packet gets; the
    // forced background is left without one.
    if (!always) {
      float factor = 0.0f, units = 0.0f;
      GetPolygonOffsetForKind(1, factor, units);
      helper.SetPolygonOffsetFillEnabled(true);
      helper.SetPolygonOffset(factor, units);
    }
    helper.DrawVertexCache(cache.get());
    return;
  }

  CLine3d farLine, nearLine;
  if (!v.groundPlane.Intersect(GroundAndSkyDepthPlane(dFar), farLine) ||
      !v.groundPlane.Intersect(GroundAndSkyDepthPlane(dNear), nearLine))
    return;
  double hAMin, hAMax, hCMin, hCMax, fAMin, fAMax, fCMin, fCMax, nAMin, nAMax, nCMin, nCMax;
  // Each line is measured against the view rectangle at its own depth, so the far lines use the
  // far scale and the near line the near scale.
  GetLineExtents(horizon, w * f, h * f, dFar, hAMin, hAMax, hCMin, hCMax);
  GetLineExtents(farLine, w * f, h * f, dFar, fAMin, fAMax, fCMin, fCMax);
  GetLineExtents(nearLine, w * e, h * e, dNear, nAMin, nAMax, nCMin, nCMax);
  const CVector3d n = GroundAndSkyAcross(horizon);
  // Seen from above, the ground lies on the negative side of the horizon, from below on the
  // positive side; the extremes are picked to match. This one is the reach from the horizon to the
  // edge of the view, at the camera distance.
  const double q = v.above ? hCMin / f : hCMax / f;
  const double nearEdge = v.above ? nCMin : nCMax;
  const double farEdge = v.above ? fCMax : fCMin;

  CColor hc = groundA, farC = groundA, nearC = groundA;
  if (v.perspective) {
    hc = CColor::Lerp(groundA, kGroundAndSkyWhite, 0.5);
    // Dividing by the depth scale brings points of different depths to the camera distance, where
    // their offsets from the horizon can be compared as they appear on screen.
    auto acrossFromHorizon = [&](const CPoint3d& o, double scale) {
      const CVector3d d(o.x / scale - horizon.origin.x / f, o.y / scale - horizon.origin.y / f,
                        o.z / scale - horizon.origin.z / f);
      return horizon.direction.x * d.y - horizon.direction.y * d.x;
    };
    const double x = acrossFromHorizon(farLine.origin, f);
    const double y = acrossFromHorizon(nearLine.origin, e);
    // The share of the way from the horizon to the edge of the view, clamped to 0..1. With q -5
    // and an offset of -4 it is 0.8. A zero q would divide by zero and gives 0 instead.
    const double s = q != 0.0 ? std::clamp(x / q, 0.0, 1.0) : 0.0;
    const double u = q != 0.0 ? std::clamp(y / q, 0.0, 1.0) : 0.0;
    farC = CColor::Lerp(groundA, hc, s);
    nearC = CColor::Lerp(groundA, hc, u);
  }
  // Sets one alpha on all strip colours after mixing, since the white mixed in has full alpha.
  hc = GroundAndSkyWithAlpha(hc, alpha);
  farC = GroundAndSkyWithAlpha(farC, alpha);
  nearC = GroundAndSkyWithAlpha(nearC, alpha);

  const bool savedFill = helper.IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  helper.GetPolygonOffset(&savedFactor, &savedUnits);
  mirova::utils::ScopeExit restoreOffset([&] {
    helper.SetPolygonOffsetFillEnabled(savedFill);
    helper.SetPolygonOffset(savedFactor, savedUnits);
  });
  if (!always) {
    float factor = 0.0f, units = 0.0f;
    GetPolygonOffsetForKind(0, factor, units);
    helper.SetPolygonOffsetFillEnabled(true);
    helper.SetPolygonOffset(factor, units);
  }
  const int viewportHeight = static_cast<int>(viewDefinition->GetViewportHeight());
  // Four pixels in view units: with h 5 and a viewport 150 high, a pixel is 10/150 and this is
  // 0.267. The far strip overlaps the middle one by this much to cover the seam. A zero viewport
  // height gives no overlap.
  double a = viewportHeight != 0 ? 8.0 * h / viewportHeight : 0.0;
  // The overlap must go away from the horizon, which from above is the negative side.
  if (v.above) a = -a;
  const bool savedMask = helper.GetDepthMask();
  // The far strip stands at the far depth in place of ground beyond it, so it must not leave depth
  // values behind.
  helper.SetDepthMask(false);
  mirova::utils::ScopeExit restoreMask([&] { helper.SetDepthMask(savedMask); });

  if ((parts & 4) != 0) {
    mirova::gl::VertexCache cache;
    if (v.perspective) {
      const CPoint3d p0 = GroundAndSkyAt(horizon, hAMin), p1 = GroundAndSkyAt(horizon, hAMax);
      const CPoint3d p2 = GroundAndSkyAt(farLine, fAMax) + n * (a * f);
      const CPoint3d p3 = GroundAndSkyAt(farLine, fAMin) + n * (a * f);
      AddGradientStrip(cache, options->GetDisplayFog() ? GroundAndSkyFogColor(*options) : hc, farC, p0, p1, p2, p3, 1);
    } else {
      const CPoint3d q0 = GroundAndSkyAt(farLine, fAMin) + n * a, q1 = GroundAndSkyAt(farLine, fAMax) + n * a;
      // Subtracting twice the overlap undoes the shift in q0 and q1 and adds the same margin past
      // the edge. With a -0.267 and farEdge 3, the strip ends 3.267 from the far line.
      const double edge = farEdge - 2.0 * a;
      AddGradientStrip(cache, farC, farC, q0 + n * edge, q1 + n * edge, q1, q0, 1);
    }
    helper.DrawVertexCache(&cache);
  }
  // An opaque ground writes depth and hides what lies below it; a translucent one must not, or
  // things drawn later beneath it would be lost.
  helper.SetDepthMask(!translucent);
  // For the forced background, near points are moved along their rays to the far depth. With near
  // 1 and far 100 the factor is about 99.95; their place on screen stays the same while the ground
  // falls behind the model.
  const double k = always ? f / e : 1.0;
  auto scaled = [k](const CPoint3d& p) { return CPoint3d(p.x * k, p.y * k, p.z * k); };
  const CPoint3d m0 = GroundAndSkyAt(farLine, fAMin), m1 = GroundAndSkyAt(farLine, fAMax);
  const CPoint3d m2 = scaled(GroundAndSkyAt(nearLine, nAMax)), m3 = scaled(GroundAndSkyAt(nearLine, nAMin));
  if ((parts & 2) != 0) {
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    // Ten steps let the cubed colour weight show as a curve across the ground's depth.
    AddGradientStrip(*cache, farC, nearC, m0, m1, m2, m3, 10);
    if (sorted)
      submitQuad(cache, false);
    else
      helper.DrawVertexCache(cache.get());
  }
  if ((parts & 1) != 0) {
    mirova::gl::VertexCache cache;
    // Starts from m2 and m3, the near edge of the middle strip, so the two parts meet without a
    // gap.
    AddGradientStrip(cache, nearC, groundA, m2, m3, scaled(GroundAndSkyAt(nearLine, nAMin) + n * nearEdge),
                     scaled(GroundAndSkyAt(nearLine, nAMax) + n * nearEdge), 1);
    helper.DrawVertexCache(&cache);
  }
}

CColor GetGroundShadowColor(const CRenderingOptions& options, int32_t dark) {
  // Maps dark 0, 50 and 100 to 0.2, 0.6 and 1.0, used both as the mixing weight and as the level
  // of the fallback grey.
  const double g = (dark * 0.8 + 20.0) / 100.0;
  const CColor grey(g, g, g, 1.0);
  const CColor base = options.GetDrawGround() ? options.GetGroundColor() : options.GetBackgroundColor();
  const CColor color = CColor::Lerp(base, CColor(0, 0, 0, 255), g);
  // An unset colour converts to nothing: it counts as lightness 0.
  auto lightness = [](CColor c) {
    double hue = 0.0, l = 0.0, s = 0.0;
    return c.ToHsl(hue, l, s) ? l : 0.0;
  };
  // On a nearly black base the mixed colour would be nearly black too and the shadow could not be
  // told apart, so the plain grey is returned.
  if (lightness(base) < 0.1 && lightness(color) < 0.1) return grey;
  return color;
}

// Takes ownership of the cache through quad, while geometry merely points at it for the base class
// to draw.
GroundPlaneQuadRenderPacket::GroundPlaneQuadRenderPacket(mirova::gl::VertexCache* cache) : quad(cache) {
  geometry = cache;
  lightingEnabled = false;
  cullFace = 0;
  depthMask = false;
  polygonOffsetKind = 0;
}

GroundPlaneQuadRenderPacket::~GroundPlaneQuadRenderPacket() {
  // Clears the borrowed pointer before the cache is deleted, so the base destructor does not find
  // a dangling one.
  if (geometry == quad && !ownsGeometry) geometry = nullptr;
  delete quad;
}

// The queue may be drawn under the camera's matrix, but these vertices are already in view space;
// without the identity they would be transformed twice.
void GroundPlaneQuadRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  helper.PushMatrix(kGroundAndSkyModelView);
  mirova::utils::ScopeExit pop([&] { helper.PopMatrix(kGroundAndSkyModelView); });
  helper.LoadIdentity(kGroundAndSkyModelView);
  FaceSideRenderPacket::Draw(helper);
}

void GroundPlaneQuadRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  auto* transforming = dynamic_cast<mirova::gl::TransformClipFogShader*>(&program);
  if (transforming == nullptr) {
    FaceSideRenderPacket::DrawWithProgram(cache, program);
    return;
  }
  float saved[16];
  // This shader holds its own matrices, so the replacement is made there. The saved one is put
  // back because packets drawn later with the same program rely on it.
  transforming->GetMatrix(kGroundAndSkyModelView, saved);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  transforming->SetMatrix(kGroundAndSkyModelView, identity);
  mirova::utils::ScopeExit restore([&] { transforming->SetMatrix(kGroundAndSkyModelView, saved); });
  FaceSideRenderPacket::DrawWithProgram(cache, program);
}

}  // namespace vellomar::graphics

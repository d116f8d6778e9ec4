/*
 * Draws lines that may run to infinity by cutting them to the visible region first and drawing the
 * finite strips that remain. A line is split into pieces, each a finite start plus either an end
 * point (w = 1) or a direction (w = 0). ClipInfiniteLine cuts a piece at the clip planes in the
 * line's own coordinates, then at the view volume in clip space, and maps the result back. The
 * helper path and the shader path share this, and both switch the clip planes off while drawing
 * and put them back afterwards.
 */
#include "graphics/classic/infinite_line_render_packet.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "common/geometry/matrix4x4.h"
#include "common/geometry/tolerance.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/homogeneous_segment_clipper.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

namespace infinitelinedetail {

constexpr double kPlaneTolerance = 1e-10;
constexpr int kClipPlaneCount = 6;

// Takes p as having w = 1 and ignores p[3], so a point with another w must be divided first.
double Side(const ClipPlaneEquation& plane, const HomogeneousPoint& p) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

HomogeneousPoint Times(const double m[16], const HomogeneousPoint& p) {
  HomogeneousPoint out{};
  // Column-major: m[12] to m[15] are scaled by w, so a translation moves a point but leaves a
  // direction (w = 0) as it is.
  for (int r = 0; r < 4; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
  return out;
}

HomogeneousPoint Along(const HomogeneousPoint& a, const HomogeneousPoint& s, double t) {
  return {a[0] + t * s[0], a[1] + t * s[1], a[2] + t * s[2], a[3] + t * s[3]};
}

HomogeneousPoint Minus(const HomogeneousPoint& b, const HomogeneousPoint& a) {
  return {b[0] - a[0], b[1] - a[1], b[2] - a[2], b[3] - a[3]};
}

// The line cases of an item: both ends open as two rays from the origin,
// one end open as a ray, else the segment.
mirova::geometry::CPoint3d PointOf(const mirova::geometry::CBoundedLine3d& line, double t) {
  return mirova::geometry::CPoint3d(line.origin.x + t * line.direction.x, line.origin.y + t * line.direction.y,
                                    line.origin.z + t * line.direction.z);
}

// The first argument of a piece is a finite point with w = 1, as ClipSegmentToPlane needs. That is
// why a line open at its start is sent from its bounded end along the reversed direction.
void ForEachPiece(const mirova::geometry::CBoundedLine3d& line,
                  const std::function<void(const HomogeneousPoint&, const HomogeneousPoint&)>& piece) {
  const mirova::geometry::CPoint3d o = line.origin;
  const mirova::geometry::CUnitVector3d& d = line.direction;
  if (!line.IsStartBounded() && !line.IsEndBounded()) {
    piece({o.x, o.y, o.z, 1}, {d.x, d.y, d.z, 0});
    piece({o.x, o.y, o.z, 1}, {-d.x, -d.y, -d.z, 0});
    return;
  }
  if (!line.IsEndBounded()) {
    const mirova::geometry::CPoint3d s = PointOf(line, line.start);
    piece({s.x, s.y, s.z, 1}, {d.x, d.y, d.z, 0});
    return;
  }
  if (!line.IsStartBounded()) {
    const mirova::geometry::CPoint3d e = PointOf(line, line.end);
    piece({e.x, e.y, e.z, 1}, {-d.x, -d.y, -d.z, 0});
    return;
  }
  const mirova::geometry::CPoint3d s = PointOf(line, line.start);
  const mirova::geometry::CPoint3d e = PointOf(line, line.end);
  piece({s.x, s.y, s.z, 1}, {e.x, e.y, e.z, 1});
}

void InitStrip(mirova::gl::VertexCache& cache) { cache.Init(0, mirova::gl::kLineStrip, true); }

}  // namespace infinitelinedetail

// Keeps the part of the piece where the plane equation is zero or more, moving whichever end lies
// outside; false means nothing is left. When the start of a ray is moved, b remains a direction,
// so later planes can still cut the open end.
bool ClipSegmentToPlane(const ClipPlaneEquation& plane, HomogeneousPoint& a, HomogeneousPoint& b) {
  using infinitelinedetail::kPlaneTolerance;
  const double ha = infinitelinedetail::Side(plane, a);
  if (std::fabs(b[3]) >= kPlaneTolerance) {
    const HomogeneousPoint bp = {b[0] / b[3], b[1] / b[3], b[2] / b[3], 1};
    const double hb = infinitelinedetail::Side(plane, bp);
    if (ha >= 0 && hb >= 0) return true;
    if (ha < 0 && hb < 0) return false;
    // The heights lie on different sides here, so the divisor is not zero. With ha = 3 and hb =
    // -1, t is 0.75 and b moves to three quarters of the way.
    const double t = ha / (ha - hb);
    const HomogeneousPoint p = infinitelinedetail::Along(a, infinitelinedetail::Minus(bp, a), t);
    if (ha >= 0)
      b = p;
    else
      a = p;
    return true;
  }
  // A ray from a along the direction b.
  const double rate = plane[0] * b[0] + plane[1] * b[1] + plane[2] * b[2];
  // The rate is the change in height per unit of t. Near zero the ray runs parallel to the plane,
  // and the side of its start decides for the whole ray.
  if (std::fabs(rate) < kPlaneTolerance) return ha >= 0;
  const double t = -ha / rate;
  // A negative t puts the plane behind the start: with ha = 4 and rate = 2 the ray only moves
  // further inside and is kept whole. With ha = 4 and rate = -2, t is 2 and the ray ends there.
  if (t < 0) return ha >= 0;
  const HomogeneousPoint p = {a[0] + t * b[0], a[1] + t * b[1], a[2] + t * b[2], 1};
  if (ha >= 0)
    b = p;
  else
    a = p;
  return true;
}

// Appends to out, and adds nothing when the piece is wholly outside, so callers check the vertex
// count before drawing. The ends are taken by value and the caller's stay unchanged.
void ClipInfiniteLine(const double clip[16], const std::vector<ClipPlaneEquation>& planes, HomogeneousPoint a,
                      HomogeneousPoint b, mirova::gl::VertexCache& out) {
  using infinitelinedetail::Along;
  using infinitelinedetail::Minus;
  for (const ClipPlaneEquation& plane : planes)
    if (!ClipSegmentToPlane(plane, a, b)) return;
  HomogeneousPoint ca = infinitelinedetail::Times(clip, a);
  HomogeneousPoint cb = infinitelinedetail::Times(clip, b);
  // Interpolating straight to a direction covers the whole ray, because w falls from 1 to 0: in
  // the line's coordinates t = 0.5 is the start plus 1 direction, t = 0.9 the start plus 9, and t
  // = 1 is infinity.
  HomogeneousPoint s = Minus(cb, ca);
  mirova::gl::HomogeneousSegmentClipper clipper;
  const int sides = clipper.ClipSegment(true, ca.data(), cb.data());
  if (sides == 0) return;
  if (sides == 2) {
    const double t0 = clipper.tEnter;
    const double t1 = clipper.tExit;
    // The far end is cut first because both cuts measure from the old ca; moving ca first would
    // shift the far end as well. The step is then recomputed, since the depth parameters below
    // refer to the shortened segment.
    if (t1 < 1) cb = Along(ca, s, t1);
    if (t0 > 0) ca = Along(ca, s, t0);
    s = Minus(cb, ca);
  }
  // An end whose w is still almost zero has no usable finite position, so the piece is dropped.
  if (std::fabs(cb[3]) < mirova::geometry::kToleranceSquared) return;
  mirova::gl::HomogeneousSegmentClipper depth;
  depth.depthLimit = 0.9999;
  depth.tEnter = 0.0;
  depth.tExit = 1.0;
  const int c = depth.ClipSegment(false, ca.data(), cb.data());
  std::vector<HomogeneousPoint> points;
  // Works on a copy, so ca stays unclamped for the crossing points computed from it below.
  auto clamped = [&](HomogeneousPoint p) {
    depth.ClampDepth(p.data());
    return p;
  };
  points.push_back(c == 1 ? ca : clamped(ca));
  // Parts past the depth limit are clamped to it instead of being cut off. The crossings become
  // extra points, so the strip bends exactly there and can have up to four points: start, entry,
  // exit, end.
  if (c == 2) {
    if (depth.tEnter > 0) points.push_back(Along(ca, s, depth.tEnter));
    if (depth.tExit < 1) points.push_back(Along(ca, s, depth.tExit));
    points.push_back(clamped(cb));
  } else {
    points.push_back(c == 1 ? cb : clamped(cb));
  }
  mirova::geometry::CMatrix4x4 forward;
  std::copy(clip, clip + 16, forward.a);
  mirova::geometry::CMatrix4x4 inverse;
  if (!forward.Invert(inverse)) inverse = mirova::geometry::CMatrix4x4();
  // The points go back to the line's own coordinates because drawing applies the matrices again.
  for (const HomogeneousPoint& p : points) {
    const HomogeneousPoint m = infinitelinedetail::Times(inverse.a, p);
    if (m[3] == 0) continue;
    out.AddPosition(static_cast<float>(m[0] / m[3]), static_cast<float>(m[1] / m[3]), static_cast<float>(m[2] / m[3]));
  }
}

void DrawInfiniteLine(mirova::gl::IDrawingHelper& helper, const HomogeneousPoint& a, const HomogeneousPoint& b) {
  std::vector<ClipPlaneEquation> planes;
  bool enabled[infinitelinedetail::kClipPlaneCount] = {};
  for (int i = 0; i < infinitelinedetail::kClipPlaneCount; ++i) {
    enabled[i] = helper.IsClipPlaneEnabled(i);
    if (!enabled[i]) continue;
    ClipPlaneEquation plane{};
    helper.GetClipPlane(i, plane.data());
    planes.push_back(plane);
  }
  mirova::geometry::CMatrix4x4 projection, modelView, clip;
  helper.GetMatrix(5889, projection.a);
  helper.GetMatrix(5888, modelView.a);
  // The model-view acts first and the projection second, which takes a point from the line's
  // coordinates straight to clip space.
  projection.Multiply(clip, modelView);
  auto cache = std::make_unique<mirova::gl::VertexCache>();
  infinitelinedetail::InitStrip(*cache);
  ClipInfiniteLine(clip.a, planes, a, b, *cache);
  // The planes were read above and the cut is already made. The guard below gives each plane its
  // own earlier flag, so one that was off stays off.
  for (int i = 0; i < infinitelinedetail::kClipPlaneCount; ++i) helper.SetClipPlaneEnabled(i, false);
  struct Restore {
    mirova::gl::IDrawingHelper& helper;
    const bool* enabled;
    ~Restore() {
      for (int i = 0; i < infinitelinedetail::kClipPlaneCount; ++i) helper.SetClipPlaneEnabled(i, enabled[i]);
    }
  } restore{helper, enabled};
  if (cache->GetVertexCount() >= 2) helper.DrawVertexCache(cache.get());
}

// The stored matrix and planes serve DrawWithProgram; Draw reads the current ones from the helper
// instead. A packet made here has no planes of its own, so only the view volume cuts its lines.
InfiniteLineRenderPacket::InfiniteLineRenderPacket(const double clip[16]) { std::copy(clip, clip + 16, clip_); }

InfiniteLineRenderPacket::InfiniteLineRenderPacket(const double clip[16], std::vector<ClipPlaneEquation> planes)
    : planes_(std::move(planes)) {
  std::copy(clip, clip + 16, clip_);
}

void InfiniteLineRenderPacket::AddLine(const mirova::geometry::CBoundedLine3d& line, const mirova::gl::LineStipplePattern& stipple,
                                       const mirova::utils::CColor& color, float widthScale) {
  lines_.push_back({line, stipple, color, widthScale});
}

void InfiniteLineRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  const mirova::utils::CColor savedColor = helper.GetColor();
  const mirova::gl::LineStipplePattern savedStipple = helper.GetLineStipple();
  const double savedWidth = helper.GetLineWidthScale();
  struct Restore {
    mirova::gl::IDrawingHelper& helper;
    mirova::utils::CColor color;
    mirova::gl::LineStipplePattern stipple;
    double width;
    ~Restore() {
      helper.SetLineWidthScale(width);
      helper.SetLineStipple(stipple);
      helper.Color(color);
    }
  } restore{helper, savedColor, savedStipple, savedWidth};
  // Each item sets stipple, colour and width, so nothing carries over from the line before; the
  // caller's values are saved once for the whole loop.
  for (const Item& item : lines_) {
    helper.SetLineStipple(item.stipple);
    helper.Color(item.color);
    helper.SetLineWidthScale(item.widthScale);
    infinitelinedetail::ForEachPiece(
        item.line, [&](const HomogeneousPoint& a, const HomogeneousPoint& b) { DrawInfiniteLine(helper, a, b); });
  }
}

void InfiniteLineRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  auto* saaw = dynamic_cast<mirova::gl::SaawShaderProgram*>(&program);
  // Any other kind of program draws nothing and keeps its state.
  if (saaw == nullptr) return;
  int32_t enabled[infinitelinedetail::kClipPlaneCount] = {};
  for (int i = 0; i < infinitelinedetail::kClipPlaneCount; ++i) {
    const int32_t* value = saaw->ClipPlaneEnabled().Get(i);
    // A plane with no value yet counts as off, and is set to 0 on restoring.
    enabled[i] = value != nullptr ? *value : 0;
    saaw->ClipPlaneEnabled().Set(i, 0);
  }
  struct Restore {
    mirova::gl::SaawShaderProgram& program;
    const int32_t* enabled;
    ~Restore() {
      for (int i = 0; i < infinitelinedetail::kClipPlaneCount; ++i) program.ClipPlaneEnabled().Set(i, enabled[i]);
    }
  } restore{*saaw, enabled};
  for (const Item& item : lines_) {
    infinitelinedetail::ForEachPiece(item.line, [&](const HomogeneousPoint& a, const HomogeneousPoint& b) {
      auto strip = std::make_unique<mirova::gl::VertexCache>();
      infinitelinedetail::InitStrip(*strip);
      ClipInfiniteLine(clip_, planes_, a, b, *strip);
      // Leaves this piece only: a line open at both ends still gets its second ray.
      if (strip->GetVertexCount() < 2) return;
      mirova::gl::DrawSaawLines(cache, *saaw, *strip, item.color, item.widthScale, cache.GetLineWidth(), item.stipple,
                                cache.GetLineStippleFactor());
    });
  }
}

}  // namespace vellomar::graphics

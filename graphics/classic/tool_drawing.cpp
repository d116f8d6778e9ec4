/*
 * Draws short-lived lines through the view's drawing helper, without packets or queues. The
 * rectangle's constructor and its corner setter both run the same bracket: begin, one or two
 * outlines, end; the matrices pushed at the beginning are popped at the end, so the two calls must
 * stay paired. The other two functions pass homogeneous points to DrawInfiniteLine, where w = 1 is
 * a position and w = 0 a direction. With no drawing helper nothing is drawn.
 */
#include "graphics/classic/tool_drawing.h"

#include <GL/gl.h>

#include "common/geometry/line3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "model/core/design_view.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_clipper.h"

namespace vellomar::graphics {

namespace tooldrawingdetail {

constexpr uint32_t kModelView = 5888;
constexpr uint32_t kProjection = 5889;
constexpr uint32_t kFrontBuffer = 1028;
constexpr uint32_t kBackBuffer = 1029;
constexpr uint16_t kSolid = 0xFFFF;

HomogeneousPoint AsPoint(const mirova::geometry::CPoint3d& p) { return {p.x, p.y, p.z, 1.0}; }

}  // namespace tooldrawingdetail

XorRectangle::XorRectangle(IModelView& view, Corner firstCorner, Corner secondCorner,
                           const mirova::gl::LineStipplePattern& stipple)
    : view_(&view), firstCorner_(firstCorner), secondCorner_(secondCorner), stipple_(stipple) {
  if (const CViewDefinition* definition = view.GetViewDefinitionConst()) {
    viewportWidth_ = static_cast<int>(definition->GetViewportWidth());
    viewportHeight_ = static_cast<int>(definition->GetViewportHeight());
  }
  // If the corners already differ, this outline appears at once and the first SetSecondCorner
  // erases it.
  BeginXorDrawing();
  DrawOutline();
  EndXorDrawing();
}

void XorRectangle::SetSecondCorner(Corner corner) {
  BeginXorDrawing();
  // Must run before the corner changes: XOR removes the old outline only when exactly the same
  // lines are drawn again. While the corners still coincide there is nothing to erase and this
  // call draws nothing.
  DrawOutline();
  secondCorner_ = corner;
  DrawOutline();
  EndXorDrawing();
}

void XorRectangle::BeginXorDrawing() {
  mirova::gl::IDrawingHelper* helper = view_->GetDrawingHelper();
  if (helper == nullptr) return;
  helper->SetLightingEnabled(false);
  helper->SetDrawBuffer(tooldrawingdetail::kFrontBuffer);
  // XOR with white inverts every colour bit, so the outline shows on most backgrounds and a second
  // pass brings the old pixels back.
  view_->SetColor(mirova::utils::CColor(0xFFFFFFFFu));
  helper->SetXORMode(true);
  helper->SetDepthTestEnabled(false);
  helper->SetDepthMask(false);
  view_->SetLineWidth(1.0);
  helper->PushMatrix(tooldrawingdetail::kModelView);
  helper->PushMatrix(tooldrawingdetail::kProjection);
  helper->LoadIdentity(tooldrawingdetail::kModelView);
  helper->LoadIdentity(tooldrawingdetail::kProjection);
  // One unit is one pixel, with the origin at the lower left.
  helper->SetOrtho(tooldrawingdetail::kProjection, 0, viewportWidth_, 0, viewportHeight_, -1.0, 1.0);
}

void XorRectangle::EndXorDrawing() {
  mirova::gl::IDrawingHelper* helper = view_->GetDrawingHelper();
  if (helper == nullptr) return;
  helper->PopMatrix(tooldrawingdetail::kProjection);
  helper->PopMatrix(tooldrawingdetail::kModelView);
  // From here on fixed values are set, not the ones found at the beginning.
  helper->SetDepthMask(true);
  helper->SetDepthTestEnabled(true);
  helper->SetXORMode(false);
  helper->SetDrawBuffer(tooldrawingdetail::kBackBuffer);
  glFlush();
}

void XorRectangle::DrawOutline() {
  mirova::gl::IDrawingHelper* helper = view_->GetDrawingHelper();
  if (helper == nullptr || firstCorner_ == secondCorner_) return;
  const mirova::gl::LineStipplePattern solid(tooldrawingdetail::kSolid);
  // Depends only on the corners and the stipple, so the erasing pass picks the same pattern as the
  // pass that drew the outline.
  const bool stippled = stipple_ != solid && secondCorner_.x < firstCorner_.x;
  if (stippled) helper->SetLineStipple(stipple_);
  // Off for the four sides only; the former setting returns at the end.
  const bool multisample = helper->IsMultisampleEnabled();
  helper->SetMultisampleEnabled(false);
  const int x1 = firstCorner_.x, x2 = secondCorner_.x;
  // Corners count y downward, the projection upward: in a viewport 300 high, y = 40 becomes 260.
  const int y1 = viewportHeight_ - firstCorner_.y, y2 = viewportHeight_ - secondCorner_.y;
  // Each pair of vertices is one side: the two horizontal ones, then the two vertical ones.
  helper->Begin(mirova::gl::kLines);
  helper->Vertex(x1, y1);
  helper->Vertex(x2, y1);
  helper->Vertex(x1, y2);
  helper->Vertex(x2, y2);
  helper->Vertex(x1, y1);
  helper->Vertex(x1, y2);
  helper->Vertex(x2, y1);
  helper->Vertex(x2, y2);
  helper->End();
  if (stippled) helper->SetLineStipple(solid);
  helper->SetMultisampleEnabled(multisample);
}

void DrawLineOnView(IModelView& view, const mirova::geometry::CLine3d& line,
                    const mirova::gl::LineStipplePattern& stipple, bool bothWays, mirova::utils::CColor color,
                    double width) {
  mirova::gl::IDrawingHelper* helper = view.GetDrawingHelper();
  if (helper == nullptr) return;
  helper->SetLightingEnabled(false);
  helper->SetLineStipple(stipple);
  view.SetLineWidth(width);
  view.SetColor(color);
  const HomogeneousPoint origin = tooldrawingdetail::AsPoint(line.origin);
  const mirova::geometry::CUnitVector3d& d = line.direction;
  // A second point with w = 0 lies at infinity along the direction, which makes the line a ray.
  DrawInfiniteLine(*helper, origin, {d.x, d.y, d.z, 0.0});
  if (bothWays) DrawInfiniteLine(*helper, origin, {-d.x, -d.y, -d.z, 0.0});
  helper->SetLineStipple(mirova::gl::LineStipplePattern(tooldrawingdetail::kSolid));
}

void DrawSegmentClipped(IModelView& view, const mirova::geometry::CPoint3d& start,
                        const mirova::geometry::CPoint3d& end) {
  if (start.IsWithin(end, mirova::geometry::kTolerance)) return;
  mirova::gl::IDrawingHelper* helper = view.GetDrawingHelper();
  if (helper == nullptr) return;
  const CSectionClipper* clipper = view.GetSectionClipper();
  // With no section planes the segment is drawn whole.
  if (clipper == nullptr || clipper->GetEntryCount() == 0) {
    DrawInfiniteLine(*helper, tooldrawingdetail::AsPoint(start), tooldrawingdetail::AsPoint(end));
    return;
  }
  // ClipSegment trims its arguments in place, so it works on copies of the caller's points.
  mirova::geometry::CPoint3d a = start, b = end;
  // False means that the planes leave nothing of the segment.
  if (!clipper->ClipSegment(a, b)) return;
  DrawInfiniteLine(*helper, tooldrawingdetail::AsPoint(a), tooldrawingdetail::AsPoint(b));
}

}  // namespace vellomar::graphics

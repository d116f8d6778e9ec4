// What marks the component being edited: the axes of the active component,
// drawn at once, and for every open instance on the edit path its axes and a
// box of dashed edges, recorded as lines packets in the instance's frame.
#pragma once

#include "common/geometry/transform.h"
#include "common/utils/color.h"
#include "graphics/classic/geometry_render_packet.h"

class CComponentCS;
class CComponentInstance;
class CViewDefinition;

namespace mirova::geometry {
class CPoint3d;
class CVector3d;
}  // namespace mirova::geometry

namespace vellomar::graphics {

class RenderPacketSink;

// A lines packet drawn in a placement's frame.
class ActiveComponentLinesRenderPacket : public LinesRenderPacket {
 public:
  static constexpr int kPoolIndex = 16;
  ActiveComponentLinesRenderPacket(const mirova::geometry::CTransform& transform, mirova::utils::CColor color,
                                   int width, float stippleFactorScale, mirova::gl::LineStipplePattern stipple);

  void Draw(mirova::gl::IDrawingHelper& helper) override;
  // The program must be the wide-line program; any other draws nothing. Its
  // model-view is put back also when drawing throws.
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;

  mirova::geometry::CTransform transform;
};

// The record's axes at its transform, pixelLength pixels long at the origin,
// their accent colours lerped toward the tint by 1 - t; nothing for a length
// of 0 or less. Every state it touches is restored, also when drawing throws.
void DrawComponentCS(const CComponentCS& axes, const CViewDefinition& view, mirova::gl::IDrawingHelper& helper,
                     mirova::utils::CColor tint, double t);
// One axis in the colour: a segment, or with ribbons a quad facing e whose
// width is the ribbon width times the axis length.
void DrawAxis(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CVector3d& e,
              const mirova::geometry::CPoint3d& from, const mirova::geometry::CPoint3d& to, bool ribbons,
              double ribbonWidth, mirova::utils::CColor color);

// The x, y and z axes (a blue cross for an instance that a relationship
// points to) of an ordinary component's open instance, 100 pixels long.
void DrawActivePathInstanceAxes(RenderPacketSink& sink, CComponentInstance& instance, const CViewDefinition& view,
                                mirova::utils::CColor tint, double t);
// The definition's box, 30 pixels larger every way, its edges toward the eye
// dark grey and the others light grey. Nothing for an empty box.
void DrawActivePathInstanceBox(RenderPacketSink& sink, CComponentInstance& instance, const CViewDefinition& view,
                               mirova::utils::CColor tint, double t);
// One solid segment 3 wide into the non-edge lines.
void EmitActivePathSegment(RenderPacketSink& sink, const mirova::geometry::CTransform& transform,
                           const mirova::geometry::CPoint3d& from, const mirova::geometry::CPoint3d& to,
                           mirova::utils::CColor color);

}  // namespace vellomar::graphics

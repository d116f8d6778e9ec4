/*
 * Shows which component is being edited, along two separate routes. DrawComponentCS draws one set
 * of axes straight through the drawing helper, changing its state and putting it back. The path
 * functions instead record geometry into packets for the sink, and each packet carries its own
 * copy of the transform, applied when it is drawn. The two stages at the end choose the inputs:
 * one walks the edit path up to the innermost instance, the other hands over the model's component
 * axes. Both routes take their axis lines from ForEachAxis and their colours from AxisColors.
 */
#include "graphics/classic/active_component_drawing.h"

#include <cmath>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/gl/transform_clip_fog_shader.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/placed_transform.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/shape_builders.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "model/components/component_cs.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

namespace activecomponentdetail {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

constexpr uint32_t kLessOrEqual = 515;

// The three accent colours lerped toward the tint.
struct AxisColors {
  AxisColors(CColor tint, double t) {
    const double brightness = CColor::GetAccentBrightness();
    red = CColor::Lerp(CColor::GetAccentRed(brightness), tint, t);
    green = CColor::Lerp(CColor::GetAccentGreen(brightness), tint, t);
    blue = CColor::Lerp(CColor::GetAccentBlue(brightness), tint, t);
  }
  CColor red, green, blue;
};

// Toward the viewer, in the frame of the transform.
CVector3d EyeDirectionIn(const CViewDefinition& view, const CTransform& transform) {
  // A perspective view looks at each origin from a different direction, so the origin counts
  // there. The result is turned into the transform's own frame because DrawAxis crosses it with
  // axis points given in that frame.
  const CCamera& camera = view.GetCamera();
  const CPoint3d origin = transform.GetOrigin();
  // A parallel view looks from everywhere along the view direction.
  const CVector3d e = camera.Perspective ? camera.Eye - origin : camera.Eye - camera.Target;
  mirova::geometry::CUnitVector3d local(e);
  transform.Inverse().TransformUnitVector(local);
  return CVector3d(local.x, local.y, local.z);
}

// The lines of one axes set: x, y, and z or the cross that stands for it.
template <class Emit>
void ForEachAxis(double length, bool crossZ, const AxisColors& colors, Emit&& emit) {
  // Emits three lines, or four with the cross. For a length of 100, q is 25, so the cross strokes
  // run between (25, 25, 0) and (-25, -25, 0) and between (-25, 25, 0) and (25, -25, 0), flat in
  // the xy plane and centred on the origin.
  const CPoint3d origin(0, 0, 0);
  emit(origin, CPoint3d(length, 0, 0), colors.red);
  emit(origin, CPoint3d(0, length, 0), colors.green);
  if (crossZ) {
    const double q = length / 4;
    emit(CPoint3d(q, q, 0), CPoint3d(-q, -q, 0), colors.blue);
    emit(CPoint3d(-q, q, 0), CPoint3d(q, -q, 0), colors.blue);
  } else {
    emit(origin, CPoint3d(0, 0, length), colors.blue);
  }
}

void SubmitLines(RenderPacketSink& sink, const CTransform& transform, std::unique_ptr<mirova::gl::VertexCache> cache,
                 CColor color, int width, float factor, uint16_t stipple) {
  // The packet is built with placement new in the sink's pool for this packet type, so the pool
  // index has to be the one of the class being constructed.
  auto* packet = new (sink.GetPool(), ActiveComponentLinesRenderPacket::kPoolIndex)
      ActiveComponentLinesRenderPacket(transform, color, width, factor, mirova::gl::LineStipplePattern(stipple));
  // release() ends the unique_ptr's ownership, so from here on the packet holds the geometry and
  // this function no longer frees it.
  packet->SetGeometry(cache.release());
  sink.Submit(PacketQueue::kLines, packet);
}

}  // namespace activecomponentdetail

ActiveComponentLinesRenderPacket::ActiveComponentLinesRenderPacket(const mirova::geometry::CTransform& transform,
                                                                   mirova::utils::CColor color, int width,
                                                                   float stippleFactorScale,
                                                                   mirova::gl::LineStipplePattern stipple)
    : transform(transform) {
  // These fields are inherited, and a constructor's initialiser list cannot name a base class's
  // members, so they are assigned in the body.
  this->color = color;
  this->width = width;
  this->stippleFactorScale = stippleFactorScale;
  this->stipple = stipple;
}

void ActiveComponentLinesRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  // Must stay a named local: the transform applies for as long as it lives, which has to span the
  // base class's Draw.
  const PushedTransform placed(helper, transform);
  LinesRenderPacket::Draw(helper);
}

void ActiveComponentLinesRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache,
                                                       mirova::gl::ShaderProgram& program) {
  // The placement is set on the shader itself, which needs the concrete type. With another program
  // the lines would land in the wrong frame, so they are left out.
  auto* shader = dynamic_cast<mirova::gl::TransformClipFogShader*>(&program);
  if (shader == nullptr) return;
  const ProgramTransform placed(*shader, transform);
  LinesRenderPacket::DrawWithProgram(cache, program);
}

void DrawAxis(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CVector3d& e,
              const mirova::geometry::CPoint3d& from, const mirova::geometry::CPoint3d& to, bool ribbons,
              double ribbonWidth, mirova::utils::CColor color) {
  const mirova::utils::CColor saved = helper.GetColor();
  helper.Color(color);
  mirova::utils::ScopeExit restore([&] { helper.Color(saved); });
  if (!ribbons) {
    DrawSegment(helper, from, to);
    return;
  }
  // The cross product of e and d is perpendicular to both, so the quad widens across the line of
  // sight. With e = (0, 0, 1), d = (10, 0, 0) and a ribbon width of 0.05, n is (0, 1, 0), scale is
  // 0.5 and the offset is (0, 0.5, 0).
  const mirova::geometry::CVector3d d = to - from;
  const double lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  // An axis no longer than 1e-10 counts as having length 0, which makes the scale 0 as well.
  const double length = lengthSquared <= 1e-20 ? 0.0 : std::sqrt(lengthSquared);
  const mirova::geometry::CUnitVector3d n(mirova::geometry::CVector3d(
      e.y * d.z - e.z * d.y, e.z * d.x - e.x * d.z, e.x * d.y - e.y * d.x));
  const double scale = length * ribbonWidth;
  DrawOffsetQuad(helper, from, to, mirova::geometry::CVector3d(n.x * scale, n.y * scale, n.z * scale));
}

void DrawComponentCS(const CComponentCS& axes, const CViewDefinition& view, mirova::gl::IDrawingHelper& helper,
                     mirova::utils::CColor tint, double t) {
  using mirova::geometry::CPoint3d;
  // Leaves before any helper state is touched. Below, each state is read before it is changed, and
  // the ScopeExit objects put the values back in reverse order on every way out.
  if (axes.axisLength <= 0) return;
  const uint32_t depthFunc = helper.GetDepthFunc();
  helper.SetDepthFunc(activecomponentdetail::kLessOrEqual);
  mirova::utils::ScopeExit restoreDepthFunc([&] { helper.SetDepthFunc(depthFunc); });
  const bool depthTest = helper.IsDepthTestEnabled();
  // With second unset the axes show through whatever lies in front of them. With it set, the
  // caller's depth test setting stays as it was; it is not forced on.
  if (!axes.second) helper.SetDepthTestEnabled(false);
  mirova::utils::ScopeExit restoreDepthTest([&] { helper.SetDepthTestEnabled(depthTest); });
  const bool lighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(false);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(lighting); });
  const double widthScale = helper.GetLineWidthScale();
  helper.SetLineWidthScale(3.0);
  mirova::utils::ScopeExit restoreWidth([&] { helper.SetLineWidthScale(widthScale); });

  const CPoint3d origin = axes.transform.GetOrigin();
  // Converts pixels to model units at the depth of the axes' origin, so the axes keep their size
  // on screen while the view zooms.
  const double length = view.PixelsToModelLength(axes.axisLength, origin);
  const mirova::geometry::CVector3d e = activecomponentdetail::EyeDirectionIn(view, axes.transform);
  // Lives until the function returns, so the rectangle at the end is drawn in the axes' frame too.
  const PushedTransform placed(helper, axes.transform);
  const activecomponentdetail::AxisColors colors(tint, t);
  activecomponentdetail::ForEachAxis(length, axes.glued, colors, [&](const CPoint3d& from, const CPoint3d& to,
                                                                     mirova::utils::CColor color) {
    DrawAxis(helper, e, from, to, axes.third, axes.value, color);
  });
  // The rectangle needs both flags; glued alone just swaps the z axis for the cross.
  if (!axes.glued || !axes.last) return;
  mirova::geometry::CBoundingBox3d bounds = axes.box;
  // Works on a copy of the box, stretched to take in the origin so that the rectangle reaches the
  // point where the axes meet.
  bounds.Add(CPoint3d(0, 0, 0));
  // The margin is a tenth of the diagonal measured before growing: a box of 3 by 4 by 0 has a
  // diagonal of 5 and grows by 0.5.
  bounds.Grow(bounds.GetDiagonal() * 0.1);
  const mirova::utils::CColor color = helper.GetColor();
  helper.Color(mirova::utils::CColor(0.5, 0.5, 0.5, 0.3));
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(color); });
  const bool blend = helper.IsBlendEnabled();
  // The fill colour has an alpha of 0.3, which shows as translucent only while blending is on.
  helper.SetBlendEnabled(true);
  mirova::utils::ScopeExit restoreBlend([&] { helper.SetBlendEnabled(blend); });
  const bool offsetFill = helper.IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  helper.GetPolygonOffset(&savedFactor, &savedUnits);
  // Factor, units and the enable flag are separate states, so all three are saved, and this is set
  // up before any of them changes.
  mirova::utils::ScopeExit restoreOffset([&] {
    helper.SetPolygonOffset(savedFactor, savedUnits);
    helper.SetPolygonOffsetFillEnabled(offsetFill);
  });
  float factor = 0.0f, units = 0.0f;
  GetPolygonOffsetForKind(5, factor, units);
  helper.SetPolygonOffsetFillEnabled(true);
  // The offset shifts the depth of the filled rectangle against geometry lying in the same plane,
  // which would otherwise flicker through it.
  helper.SetPolygonOffset(factor, units);
  DrawTexturedRectangle(helper, bounds.GetMin(), bounds.GetMax());
}

void EmitActivePathSegment(RenderPacketSink& sink, const mirova::geometry::CTransform& transform,
                           const mirova::geometry::CPoint3d& from, const mirova::geometry::CPoint3d& to,
                           mirova::utils::CColor color) {
  auto cache = std::make_unique<mirova::gl::VertexCache>();
  BuildSegment(*cache, from, to, true);
  // All 16 bits of the 0xFFFF pattern are set, so the line has no gaps.
  activecomponentdetail::SubmitLines(sink, transform, std::move(cache), color, 3, 1.0f, 0xFFFF);
}

void DrawActivePathInstanceAxes(RenderPacketSink& sink, CComponentInstance& instance, const CViewDefinition& view,
                                mirova::utils::CColor tint, double t) {
  const CComponentDefinition* definition = instance.GetDefinition();
  // Instances of other definition kinds get no axes, though DrawActivePathInstanceBox still gives
  // them a box.
  if (definition == nullptr || definition->GetKind() != DefinitionKind::kComponent) return;
  const mirova::geometry::CTransform& transform = definition->GetEditTransform();
  std::vector<CRelationship*> relationships;
  // The list itself is not used afterwards; one relationship is enough to choose the cross.
  const bool crossZ = instance.CollectRelationshipsTo(relationships) > 0;
  const double length = view.PixelsToModelLength(100, transform.GetOrigin());
  const activecomponentdetail::AxisColors colors(tint, t);
  activecomponentdetail::ForEachAxis(
      length, crossZ, colors,
      [&](const mirova::geometry::CPoint3d& from, const mirova::geometry::CPoint3d& to, mirova::utils::CColor color) {
        // A packet has a single colour, so every line becomes a packet of its own.
        EmitActivePathSegment(sink, transform, from, to, color);
      });
}

void DrawActivePathInstanceBox(RenderPacketSink& sink, CComponentInstance& instance, const CViewDefinition& view,
                               mirova::utils::CColor tint, double t) {
  CComponentDefinition* definition = instance.GetDefinition();
  if (definition == nullptr) return;
  const mirova::geometry::CTransform& transform = definition->GetEditTransform();
  mirova::geometry::CBoundingBox3d box = definition->GetBounds();
  // Comes before the empty test, so an ordinary component's box takes in its origin first, while
  // other kinds are tested with their bounds as they stand.
  if (definition->GetKind() == DefinitionKind::kComponent) box.Add(mirova::geometry::CPoint3d(0, 0, 0));
  // A minimum above the maximum marks a box that holds no point.
  if (box.xmin > box.xmax) return;
  const mirova::geometry::CPoint3d centre = transform.TransformPoint(box.GetCenter());
  const double pixels = view.PixelsToModelLength(30, centre);
  const mirova::geometry::CVector3d scale = transform.GetScaleFactors();
  // The box is in the definition's frame while the margin is in model units, so each axis is
  // divided by the transform's scale, which is applied again at drawing. A margin of 6 with an x
  // scale of 2 adds 3 here and shows as 6.
  box.GrowByVector(mirova::geometry::CVector3d(pixels / scale.x, pixels / scale.y, pixels / scale.z));
  // Brought into the box's frame, since the facing of the edges is worked out against the
  // untransformed box.
  const mirova::geometry::CPoint3d eye = transform.Inverse().TransformPoint(view.GetCamera().Eye);
  mirova::utils::CColor dark(64, 64, 64, 255), light(192, 192, 192, 255);
  dark.Blend(tint, t);
  light.Blend(tint, t);
  // One pass per shade, because a packet carries one colour: dark for the edges facing the eye,
  // light for the rest.
  const struct {
    bool facing;
    mirova::utils::CColor color;
  } sides[2] = {{true, dark}, {false, light}};
  for (const auto& side : sides) {
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    BuildBoxEdgesByFacing(*cache, box, eye, side.facing, true);
    // A side without edges submits no packet, and the unique_ptr frees the unused cache.
    if (cache->GetVertexCount() == 0) continue;
    // In binary 0x3333 repeats 0011, so the dashes are two steps on and two steps off.
    activecomponentdetail::SubmitLines(sink, transform, std::move(cache), side.color, 2, 0.5f, 0x3333);
  }
}

void ActiveComponentPathRenderStage::Draw(const RenderContext& context) {
  RenderPacketSink* sink = GetSink();
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (sink == nullptr || options == nullptr || context.viewDefinition == nullptr) return;
  const CInstancePath& path = context.model->GetEditPath();
  const int count = path.GetLength();
  if (count <= 0) return;
  const mirova::utils::CColor tint = options->GetBackgroundColor();
  const double fade = options->GetInactiveFade();
  const bool hidden = options->GetInactiveHidden();
  for (int i = 0; i < count; ++i) {
    CComponentInstance* instance = path.GetInstance(i);
    const bool innermost = i == count - 1;
    // A null entry is skipped and the walk goes on. With three instances and hiding on, just index
    // 2 is drawn; with hiding off, indices 0 and 1 use the fade and index 2 uses 1.0.
    if (instance == nullptr || (hidden && !innermost)) continue;
    const double factor = innermost ? 1.0 : fade;
    DrawActivePathInstanceAxes(*sink, *instance, *context.viewDefinition, tint, factor);
    DrawActivePathInstanceBox(*sink, *instance, *context.viewDefinition, tint, factor);
  }
}

void ActiveComponentAxisRenderStage::Draw(const RenderContext& context) {
  const CComponentCS* axes = context.model->GetComponentAxes();
  if (axes == nullptr || context.viewDefinition == nullptr || context.drawingHelper == nullptr) return;
  // The factor of 1.0 is the same one the path stage gives the innermost instance.
  DrawComponentCS(*axes, *context.viewDefinition, *context.drawingHelper, mirova::utils::CColor(255, 255, 255, 255),
                  1.0);
}

}  // namespace vellomar::graphics

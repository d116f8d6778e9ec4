/*
 * Turns section planes and their cuts into render packets for the current frame. Both drawers read
 * the options, the path state and the packet sink through a DrawerContext, leave early when
 * nothing is to show, settle colours and dash pattern, and submit packets allocated from the
 * sink's pool. Apart from the troubleshooting markers, the packets point at geometry held by the
 * display data or the cut, which therefore has to outlive them. The plane drawer also passes on
 * the camera directions in plane coordinates, and the cut drawer rebuilds a stale cut before it
 * uses the lines and fill.
 */
#include "graphics/classic/section_drawers.h"

#include <memory>

#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/drawer_rules.h"
#include "graphics/classic/section_cut_packets.h"
#include "graphics/classic/section_plane_packets.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_cut_builder.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {

namespace sectiondrawersdetail {

using mirova::utils::CColor;

// Deep enough for any real nesting; a cycle in a damaged model ends here.
constexpr int kMaxNesting = 64;

// Whether the component is the container or lies inside it through
// instances and their definitions.
bool IsInside(const CComponent* component, CComponent* container, int depth) {
  // Equality is tested before the null and depth limits, so the container itself counts as inside.
  // Containers at depths 0 to 64 have their entities scanned; at depth 65 only this comparison
  // still runs. An instance without a definition arrives here as a null container and gives false
  // for a real component.
  if (component == container) return true;
  if (container == nullptr || depth > kMaxNesting) return false;
  std::vector<CDrawingElement*> entities;
  container->GetEntityList().CopyToVector(entities);
  for (CDrawingElement* entity : entities) {
    auto* instance = dynamic_cast<CComponentInstance*>(entity);
    if (instance == nullptr) continue;
    if (IsInside(component, instance->GetDefinition(), depth + 1)) return true;
  }
  return false;
}

// Works on its own copy of the colour, so the caller's value stays as it was; on an unfaded path
// it comes back unchanged.
CColor Faded(CColor color, const InstancePathState& path) {
  if (path.IsFaded()) path.ApplyFade(color);
  return color;
}

}  // namespace sectiondrawersdetail

bool SectionPlaneDrawer::ShouldDraw(const SectionPlaneNode& node, const CSectionPlane& plane) const {
  const DrawerContext context(*this);
  if (!context.IsValid()) return false;
  const CRenderingOptions& options = context.Options();
  const SectionPlaneProperty& property = node.GetProperty();
  // Selection outranks every test below: a selected plane shows even when planes are switched off,
  // its layer is hidden or it is hidden itself. Draw marks it as ghosted in those three cases.
  if (property.selected) return true;
  if (!options.GetDisplaySectionPlanes()) return false;
  const CVellomarModel* model = context.Graph().GetModel();
  // With the root component active no plane is ruled out here and the walk through the model is
  // skipped. Otherwise the plane's parent must be the active component or be nested in it; a plane
  // whose parent is no component is left out.
  if (options.GetInactiveHidden() && model->GetActiveComponent() != model->GetRootComponent()) {
    const auto* parent = dynamic_cast<const CComponent*>(plane.GetParent());
    if (parent == nullptr || !sectiondrawersdetail::IsInside(parent, model->GetActiveComponent(), 0)) return false;
  }
  if (property.hidden && !options.GetDrawHiddenObjects()) return false;
  // The plane's own layer takes precedence over the one from the path; with neither, no layer can
  // hide the plane.
  const CLayer* tag = property.layer != nullptr ? property.layer : context.Path().GetLayer();
  return tag == nullptr || !tag->IsHidden();
}

void SectionPlaneDrawer::Draw(SectionPlaneNode* node) {
  using mirova::utils::CColor;
  if (node == nullptr || node->GetPlane() == nullptr || node->GetDisplayData() == nullptr) return;
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr || !ShouldDraw(*node, *node->GetPlane())) return;
  const CRenderingOptions& options = context.Options();
  const InstancePathState& path = context.Path();
  SectionPlaneDisplayData* data = node->GetDisplayData();
  const SectionPlaneProperty& property = node->GetProperty();

  MatrixState& matrices = context.Graph().GetMatrixState();
  // The packets draw inside planeFrame, so the camera axes are brought into plane coordinates once
  // here. The symbol code compares them directly with the plane's x and y axes and would pick the
  // wrong side if given untransformed directions.
  const mirova::geometry::CTransform toPlane = data->planeFrame.Inverse();
  const mirova::geometry::CVector3d eyeZ = matrices.GetEyeZAxis();
  const mirova::geometry::CVector3d view = toPlane.TransformVector(-eyeZ);
  const mirova::geometry::CVector3d up = toPlane.TransformVector(matrices.GetEyeUpAxis());

  const CColor fill = sectiondrawersdetail::Faded(options.GetSectionPlaneFillColor(), path);
  const bool selected = property.selected || (IsSelectionHighlightEnabled() && path.IsSelectedInherited());
  CColor line;
  // Selection outranks the active state. An active plane takes the active colour only while cuts
  // are displayed; with cuts off it gets the same line colour as an inactive one.
  if (selected)
    line = GetSelectionColor(property.selected, path, options);
  else if (property.active && options.GetDisplaySectionCuts())
    line = options.GetSectionActiveColor();
  else
    line = options.GetSectionInactiveColor();
  line = sectiondrawersdetail::Faded(line, path);
  const int clipIndex = context.Graph().GetSectionClip().GetLastIndex();
  const CLayer* tag = property.layer != nullptr ? property.layer : path.GetLayer();
  // Ghosted means hidden, by itself or through the path, or visible through selection alone: a
  // selected plane on a hidden layer, or one drawn while section planes are switched off.
  const bool ghosted = property.hidden || path.IsHiddenInherited() ||
                       (property.selected && ((tag != nullptr && tag->IsHidden()) || !options.GetDisplaySectionPlanes()));

  RenderPacketPool& pool = sink->GetPool();
  sink->Submit(PacketQueue::kLines, new (pool, SectionPlaneLinesRenderPacket::kPoolIndex) SectionPlaneLinesRenderPacket(
                                        data, line, ghosted, property.active, clipIndex, view));
  sink->Submit(PacketQueue::kSectionSymbolFills,
               new (pool, SectionPlaneSymbolFillRenderPacket::kPoolIndex)
                   SectionPlaneSymbolFillRenderPacket(data, line, ghosted, property.active, clipIndex, view));
  // The label and the diameter also get the up direction, because they are turned to stand upright
  // for the viewer; the lines and the fill need only the view.
  sink->Submit(PacketQueue::kSectionSymbolFills, new (pool, SectionPlaneSymbolTextRenderPacket::kPoolIndex)
                                                     SectionPlaneSymbolTextRenderPacket(data, line, clipIndex, view, up));
  sink->Submit(PacketQueue::kSectionSymbolLines, new (pool, SectionPlaneSymbolLineRenderPacket::kPoolIndex)
                                                     SectionPlaneSymbolLineRenderPacket(data, line, clipIndex, view, up));
  auto* face = new (pool, SectionPlaneFaceRenderPacket::kPoolIndex) SectionPlaneFaceRenderPacket(data, clipIndex);
  face->color = fill;
  face->cullFace = 0;
  // The face writes no depth, so it does not block what is drawn behind it later. With
  // transparency sort 2 it is marked as peeled, and its program draw then turns depth writing on
  // for that one call.
  face->depthMask = false;
  face->depthPeeled = options.GetTransparencySort() == 2;
  face->SetSharedGeometry(&data->face);
  sink->Submit(PacketQueue::kTransparentFaces, face);
}

void SectionCutDrawer::Draw(SectionCut* cut) {
  using mirova::utils::CColor;
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr || cut == nullptr) return;
  const CSectionPlane* plane = cut->GetPlane();
  const CRenderingOptions& options = context.Options();
  const InstancePathState& path = context.Path();
  if (plane == nullptr || plane->GetModel() == nullptr || !plane->IsActive()) return;
  // Switching the edges off ends the whole drawer, so the fill and the markers go with them.
  if (options.GetRenderMode() == 0 || path.IsHiddenByFade() || !options.GetDisplaySectionCuts() ||
      !options.GetSectionCutDrawEdges())
    return;
  // The rebuild comes after the visibility checks, so a cut that is not shown costs no slicing,
  // and before the vertex count is read, which would otherwise describe the old slice. A cut
  // without lines submits no fill and no markers either.
  if (cut->NeedsRebuild()) {
    SectionCutBuilder builder(nullptr, &options);
    builder.Build(*cut);
  }
  if (cut->GetLines().GetVertexCount() == 0) return;

  const bool selected = plane->IsSelected() || (IsSelectionHighlightEnabled() && path.IsSelectedInherited());
  const CColor selection = GetSelectionColor(plane->IsSelected(), path, options);
  const CColor cutColor = sectiondrawersdetail::Faded(selected ? selection : options.GetSectionDefaultCutColor(), path);
  CColor fillColor = options.GetSectionDefaultFillColor();
  // A selected cut is filled with the selection colour mixed half and half with white, so its
  // outline, in the full selection colour, still stands out against the fill.
  if (selected) {
    fillColor = selection;
    fillColor.Blend(CColor(255, 255, 255, 255), 0.5);
  }
  fillColor = sectiondrawersdetail::Faded(fillColor, path);
  bool transparentFill = false;
  // Alpha is set after the fade, so these values have the last word. Model transparency takes
  // precedence over see-through selection, which needs its own flag because the queue choice below
  // otherwise looks only at model transparency.
  if (options.GetModelTransparency()) {
    fillColor.SetAlpha(options.GetTransparencySort() == 2 ? options.GetXrayOpacity() : 0.5);
  } else if (options.GetSeeThroughSelected()) {
    fillColor.SetAlpha(0.6);
    transparentFill = true;
  }

  const int clipIndex = context.Graph().GetSectionClip().GetLastIndex();
  uint16_t stipple = DrawerStipple::kSolid;
  double factor = context.Params().lineStippleFactor;
  const int width = options.GetSectionCutWidth();
  // A cut hidden through its path is dashed, and the factor is divided by the width: a frame
  // factor of 1 with width 4 gives 0.25. Width 0 leaves the factor alone instead of dividing by
  // zero.
  if (path.IsHiddenInherited()) {
    stipple = DrawerStipple::kFineDashed;
    if (width != 0) factor /= width;
  }
  RenderPacketPool& pool = sink->GetPool();
  auto* outline = new (pool, SectionCutRenderPacket::kPoolIndex)
      SectionCutRenderPacket(clipIndex, cutColor, width, factor, mirova::gl::LineStipplePattern(stipple));
  outline->SetSharedGeometry(&cut->GetLines());
  sink->Submit(PacketQueue::kLines, outline);

  if (options.GetSectionCutFilled() && cut->GetFill().GetVertexCount() != 0) {
    auto* fill = new (pool, SectionFillRenderPacket::kPoolIndex) SectionFillRenderPacket(clipIndex);
    fill->lightingEnabled = false;
    fill->cullFace = 0;
    fill->color = fillColor;
    fill->SetSharedGeometry(&cut->GetFill());
    // A fill with reduced alpha has to go to the transparent queue, whichever of the two options
    // reduced it.
    sink->Submit(options.GetModelTransparency() || transparentFill ? PacketQueue::kTransparentFaces
                                                                   : PacketQueue::kOpaqueFaces,
                 fill);
  }

  const auto& points = cut->GetTroubleshootPoints();
  if (plane->GetTroubleshooting() && !points.empty()) {
    // Any two perpendicular directions in the section plane will do, since they only spread the
    // arms of the marker.
    mirova::geometry::CUnitVector3d u;
    mirova::geometry::CUnitVector3d v;
    mirova::geometry::CUnitVector3d::GetArbitraryAxes(plane->GetPlane().GetNormal(), u, v);
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    cache->Init(0, mirova::gl::kLines, false);
    MatrixState& matrices = context.Graph().GetMatrixState();
    const auto add = [&cache](const mirova::geometry::CPoint3d& p) {
      cache->AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    };
    for (const auto& p : points) {
      // The size is worked out per point, so each marker keeps its 16-pixel reach wherever it
      // lies.
      const double s = matrices.PixelsToModelSize(16, p);
      // The unit type would normalise the sums; the X must reach the corners.
      const mirova::geometry::CVector3d a((u.x + v.x) * s, (u.y + v.y) * s, (u.z + v.z) * s);
      const mirova::geometry::CVector3d b((v.x - u.x) * s, (v.y - u.y) * s, (v.z - u.z) * s);
      // Consecutive vertices pair up into lines, so these four make the two strokes of an X. With
      // p at the origin, u along x, v along y and s = 1, they run from (-1, 1) to (1, -1) and from
      // (-1, -1) to (1, 1).
      add(p + b);
      add(p - b);
      add(p - a);
      add(p + a);
    }
    auto* markers = new (pool, SectionCutRenderPacket::kPoolIndex) SectionCutRenderPacket(
        clipIndex, CColor(0, 0, 255, 255), 1, 1.0, mirova::gl::LineStipplePattern(DrawerStipple::kSolid));
    // This geometry belongs to no cut, so it is released to the packet instead of being shared
    // like the outline; the local pointer must not delete it on return.
    markers->SetGeometry(cache.release());
    sink->Submit(PacketQueue::kLines, markers);
  }
}

}  // namespace vellomar::graphics

/*
 * Settles for the edge and face drawers whether a group is drawn and with which colour, line
 * style, width, stipple and line packet. Methods that need the scene open a DrawerContext, which
 * reaches graph, path and options through the bound traversal, and they check that it is valid
 * before using it. A colour, width or stipple factor of 0 means "not set" and sends the search on
 * to the next source or the caller's fallback. For colour by axis, MakeLinesPacket takes its
 * arrays from BuildEdgeVertexCache, which colours each edge through GetAxisColor, and normally
 * keeps them in the group's cache for later packets.
 */
#include "graphics/classic/drawer_rules.h"

#include <array>
#include <cmath>
#include <memory>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/tolerance.h"
#include "common/gl/frustum.h"
#include "common/gl/vertex_cache.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "model/components/component.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/custom_line_style.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

namespace drawerrulesdetail {

using mirova::utils::CColor;

// Built once on first use and kept for the life of the program, so the pointer
// GetHiddenFaceStipple hands out stays valid.
const std::array<uint8_t, 128>& HiddenFaceGrid() {
  static const std::array<uint8_t, 128> grid = [] {
    std::array<uint8_t, 128> bits{};
    // Four bytes make one 32-pixel row. Row 8 fills bytes 32 to 35 with 0xFF, a full line; row 9
    // fills bytes 36 to 39 with 0x01, one set pixel in every eight.
    for (int row = 0; row < 32; ++row)
      for (int column = 0; column < 4; ++column) bits[static_cast<size_t>(row * 4 + column)] = row % 8 == 0 ? 0xFF : 0x01;
    return bits;
  }();
  return grid;
}

// The element's own layer wins outright: a visible own layer keeps the element drawn even when the
// path's layer is hidden.
const CLayer* TagOf(const BaseProperty& property, const InstancePathState& path) {
  return property.layer != nullptr ? property.layer : path.GetLayer();
}

bool HiddenByTag(const BaseProperty& property, const InstancePathState& path) {
  const CLayer* tag = TagOf(property, path);
  return tag != nullptr && tag->IsHidden();
}

// A null material gives the packed colour 0, which GetEdgeColor reads as "no colour" and replaces
// by the foreground.
CColor MaterialColor(const CMaterial* material) { return material != nullptr ? material->GetColor() : CColor(); }

}  // namespace drawerrulesdetail

const uint8_t* GetHiddenFaceStipple() { return drawerrulesdetail::HiddenFaceGrid().data(); }

// Without the 0x80 detail bit no option can ask for the effects. Display mode 0 needs them because
// EdgeEffects picks out profile and selected edges one by one there.
bool NeedsFancyEdges(int32_t detailMask, const CRenderingOptions& options) {
  if ((detailMask & 0x80) == 0) return false;
  return options.HasEdgeEffects(254) || (options.GetDrawSilhouettes() && options.GetSilhouetteWidth() != 1) ||
         options.GetEdgeDisplayMode() == 0;
}

// The element's own selection counts even with highlighting off, but a selection or lock inherited
// from the path counts only while it is on. A selected element on a locked path therefore gets the
// highlight colour when highlighting is off.
mirova::utils::CColor GetSelectionColor(bool selected, const InstancePathState& path,
                                        const CRenderingOptions& options) {
  const bool highlighting = IsSelectionHighlightEnabled();
  if (!selected && !(highlighting && path.IsSelectedInherited())) return mirova::utils::CColor();
  if (highlighting && path.IsLockedInherited()) return options.GetLockedColor();
  return options.GetHighlightColor();
}

// The tests run in the order frustum, size on screen, section planes, and the first that rejects
// the bounds ends the search. A classification of -1 means wholly outside.
bool IsGroupCulled(SceneGraph& graph, const mirova::geometry::CBoundingBox3d& bounds) {
  MatrixState& matrices = graph.GetMatrixState();
  if (graph.GetInstancePath().NeedsFrustumTest() && matrices.GetFrustum().ClassifyBox(bounds) == -1) return true;
  const int32_t least = graph.GetFrameParams().minGroupPixels;
  if (least > 0) {
    // Squares are compared to spare a square root. If the least pixels measure 0.6 in the model at
    // the box's centre, a box with diagonal 0.5 is culled, as 0.36 > 0.25. A least size of 0 turns
    // the test off.
    const double size = matrices.PixelsToModelSize(least, bounds.GetCenter());
    if (size * size > bounds.GetDiagonalSquared()) return true;
  }
  SectionClipState& clip = graph.GetSectionClip();
  return clip.NeedsSectionTest() && clip.ClassifyBounds(bounds) == -1;
}

bool HasHiddenLook(const BaseProperty& property, const InstancePathState& path) {
  if (property.hidden || path.IsHiddenInherited()) return true;
  const CLayer* tag = path.GetLayer();
  return !path.IsAtRoot() && tag != nullptr && tag->IsHidden();
}

// Selection comes first, so a selected group is drawn even when it is hidden or its layer is.
bool ObjectGroupShouldDraw(const BaseProperty& property, const InstancePathState& path,
                           const CRenderingOptions& options) {
  if (property.selected) return true;
  if (property.hidden && !options.GetDrawHiddenObjects()) return false;
  return !drawerrulesdetail::HiddenByTag(property, path);
}

// Selection is not asked here, so a selected group still disappears through fading, its hidden
// flag or a hidden layer.
bool GeometryGroupShouldDraw(const BaseProperty& property, const InstancePathState& path,
                             const CRenderingOptions& options) {
  if (path.IsHiddenByFade()) return false;
  if (property.hidden && !options.GetDrawHiddenGeometry()) return false;
  return !drawerrulesdetail::HiddenByTag(property, path);
}

// Options are fetched last and stay null if any link before them is missing, which is what IsValid
// tests. The graph may be set on an invalid context, so Graph, Path and Options are for use only
// after IsValid.
DrawerContext::DrawerContext(const BaseDrawer& drawer) : drawer_(&drawer) {
  BaseTraversal* traversal = drawer.GetTraversal();
  graph_ = traversal != nullptr ? traversal->GetSceneGraph() : nullptr;
  if (graph_ == nullptr || graph_->GetModel() == nullptr) return;
  options_ = graph_->GetModel()->GetRenderingOptions();
}

InstancePathState& DrawerContext::Path() const { return graph_->GetInstancePath(); }
const FrameParams& DrawerContext::Params() const { return graph_->GetFrameParams(); }
RenderPacketSink* DrawerContext::Sink() const { return drawer_->GetTraversal()->GetPacketSink(); }

// The order of the tests is the rule: see-through selection can drop even a selected edge, after
// that selection overrules every other reason to hide it, and only then do display mode, softness,
// fading, hidden flag and layer count.
bool EdgeDrawerBase::ShouldDraw(const EdgeProperty& property, bool backEdgePass) const {
  const DrawerContext context(*this);
  if (!context.IsValid()) return false;
  const CRenderingOptions& options = context.Options();
  const InstancePathState& path = context.Path();
  bool camouflaged = false;
  if (const CShadowInfo* shadows = context.Graph().GetModel()->GetShadowInfo(); shadows != nullptr) {
    const mirova::utils::CColor background = options.GetBackgroundColor();
    // With sun shading and a background equal to a face colour, faces can merge into the
    // background, so the edges of a see-through selection are kept.
    camouflaged = shadows->GetUseSunForAllShading() &&
                  (background == options.GetFaceFrontColor() || background == options.GetFaceBackColor());
  }
  if (options.GetSeeThroughSelected() && options.GetRenderMode() != 1 && !camouflaged && path.IsSelectedInherited())
    return false;
  if (property.selected) return true;
  if (options.GetEdgeDisplayMode() == 0 && !options.GetDrawSilhouettes()) return false;
  // Soft edges pass when silhouettes are on because some may turn out to be profiles, which is
  // only known edge by edge.
  if (property.soft && !options.GetDrawHiddenGeometry() && !backEdgePass && !options.GetDrawSilhouettes())
    return false;
  if (path.IsHiddenByFade()) return false;
  if (property.hidden && !options.GetDrawHiddenGeometry()) return false;
  return !drawerrulesdetail::HiddenByTag(property, path);
}

// Selection goes before the colour mode's own source, and fading is applied last so that it
// affects whichever colour was chosen.
mirova::utils::CColor EdgeDrawerBase::GetEdgeColor(const EdgeProperty& property) const {
  const DrawerContext context(*this);
  if (!context.IsValid()) return mirova::utils::CColor();
  const CRenderingOptions& options = context.Options();
  const InstancePathState& path = context.Path();
  const mirova::utils::CColor selection = GetSelectionColor(property.selected, path, options);
  const int32_t mode = options.GetEdgeColorMode();
  // In mode 2 an unselected edge returns 0 and a selected one its selection colour without fading.
  if (mode == 2 || selection.GetPacked() != 0) {
    if (mode == 2 || !path.IsFaded()) return selection;
    mirova::utils::CColor faded = selection;
    path.ApplyFade(faded);
    return faded;
  }
  mirova::utils::CColor color;
  if (mode == 1) {
    color = GetStyleColor(property, options.GetForegroundColor());
  } else {
    if (options.GetDisplayColorByLayer()) {
      const CLayer* tag = drawerrulesdetail::TagOf(property, path);
      color = tag != nullptr ? drawerrulesdetail::MaterialColor(tag->GetMaterial()) : mirova::utils::CColor();
    } else if (property.material != nullptr) {
      color = property.material->GetColor();
    } else {
      color = drawerrulesdetail::MaterialColor(path.GetMaterial());
    }
    // Covers a missing layer, a missing material and a material whose packed colour is 0 alike.
    if (color.GetPacked() == 0) color = options.GetForegroundColor();
  }
  if (path.IsFaded()) path.ApplyFade(color);
  return color;
}

// Turns the edge into model space and looks for a design axis parallel to it, in either direction.
// Edges along none of them, or too short to judge, take the foreground colour.
mirova::utils::CColor EdgeDrawerBase::GetAxisColor(const CEdge* edge) const {
  const DrawerContext context(*this);
  if (!context.IsValid() || edge == nullptr) return mirova::utils::CColor();
  const mirova::utils::CColor foreground = context.Options().GetForegroundColor();
  const mirova::geometry::CVector3d local =
      edge->GetEndVertex()->GetPosition() - edge->GetStartVertex()->GetPosition();
  mirova::geometry::CVector3d d = context.Graph().GetMatrixState().LocalToModelVector(local);
  const double lengthSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  const double length = lengthSquared <= mirova::geometry::kZeroLengthSquared ? 0.0 : std::sqrt(lengthSquared);
  if (length < 0.001) return foreground;
  // Short edges are scaled to unit length, or their small cross product would pass as parallel to
  // any axis. With length 0.01 at right angles to an axis the cross product would be 0.01, after
  // scaling it is 1. Longer edges keep their length.
  if (length < 1.0) d = mirova::geometry::CVector3d(d.x / length, d.y / length, d.z / length);
  const CDesignCS* axes = context.Graph().GetModel()->GetDesignAxes();
  for (int i = 0; i < 3; ++i) {
    mirova::geometry::CVector3d axis(i == 0 ? 1 : 0, i == 1 ? 1 : 0, i == 2 ? 1 : 0);
    if (axes != nullptr) {
      const mirova::geometry::CUnitVector3d& given = axes->GetAxis(i);
      axis = mirova::geometry::CVector3d(given.x, given.y, given.z);
    }
    const mirova::geometry::CVector3d cross(d.y * axis.z - d.z * axis.y, d.z * axis.x - d.x * axis.z,
                                            d.x * axis.y - d.y * axis.x);
    // The cross product with a unit axis vanishes for parallel vectors and ignores their sign, so
    // (0, -1, 0) still matches the second axis and turns green.
    if (cross.x * cross.x + cross.y * cross.y + cross.z * cross.z < mirova::geometry::kToleranceSquared) {
      if (i == 0) return mirova::utils::CColor::GetAccentRed(1.0);
      if (i == 1) return mirova::utils::CColor::GetAccentGreen(1.0);
      return mirova::utils::CColor::GetAccentBlue(1.0);
    }
  }
  return foreground;
}

// An edge without a layer uses the model's default layer here, not the path's layer as the
// visibility tests do. The path's line style comes in only when that layer has none.
const CCustomLineStyle* EdgeDrawerBase::GetLineStyle(const EdgeProperty& property) const {
  const DrawerContext context(*this);
  if (!context.IsValid()) return nullptr;
  const CLayer* tag = property.layer;
  if (tag == nullptr) {
    const CComponent* root = context.Graph().GetModel()->GetRootComponent();
    const CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr;
    tag = layers != nullptr ? layers->GetDefaultLayer() : nullptr;
  }
  const CCustomLineStyle* style = tag != nullptr ? tag->GetLineStyle() : nullptr;
  return style != nullptr ? style : context.Path().GetLineStyle();
}

mirova::utils::CColor EdgeDrawerBase::GetStyleColor(const EdgeProperty& property,
                                                    mirova::utils::CColor fallback) const {
  const DrawerContext context(*this);
  if (!context.IsValid() || !context.Options().GetLineStyleEdges()) return fallback;
  const CCustomLineStyle* style = GetLineStyle(property);
  if (style == nullptr || style->GetColor().GetPacked() == 0) return fallback;
  return style->GetColor();
}

double EdgeDrawerBase::GetLineWidth(const EdgeProperty& property, double fallback) const {
  const DrawerContext context(*this);
  if (!context.IsValid() || !context.Options().GetLineStyleEdges()) return fallback;
  const CCustomLineStyle* style = GetLineStyle(property);
  if (style == nullptr || style->GetWidth().GetWidth() == 0.0) return fallback;
  return style->GetWidth().GetWidth();
}

double EdgeDrawerBase::GetStippleFactor(const EdgeProperty& property, double fallback) const {
  const DrawerContext context(*this);
  if (!context.IsValid() || !context.Options().GetLineStyleEdges()) return fallback;
  const CCustomLineStyle* style = GetLineStyle(property);
  if (style == nullptr || style->GetStippleScale() == 0.0) return fallback;
  return style->GetStippleScale();
}

// The default pattern counts as "no choice made" and yields to the caller's fallback, as 0 does
// for colour, width and factor.
mirova::gl::LineStipplePattern EdgeDrawerBase::GetStipple(const EdgeProperty& property,
                                                          const mirova::gl::LineStipplePattern& fallback) const {
  const DrawerContext context(*this);
  if (!context.IsValid() || !context.Options().GetLineStyleEdges()) return fallback;
  const CCustomLineStyle* style = GetLineStyle(property);
  if (style == nullptr) return fallback;
  const mirova::gl::LineStipplePattern pattern = style->GetStipple().GetPatternKey();
  if (pattern == CLineStipple::DefaultPattern()) return fallback;
  return pattern;
}

// How much a width grows when raised to two: 1.0 gives 2.0 if atLeastTwo is set, while 3.0 gives
// 1.0. The width is a divisor, so it must not be 0.
double EdgeDrawerBase::ClampWidthRatio(double width, bool atLeastTwo) {
  return (width < 2.0 && atLeastTwo ? 2.0 : width) / width;
}

// A factor of -2 at width 4 becomes 0.5, and a ratio of 2 then halves it to 0.25, making up for
// the widened line. A positive factor is divided by the ratio alone.
double EdgeDrawerBase::EffectiveStippleFactor(double width, double ratio, double factor) {
  return (factor < 0.0 ? factor / -width : factor) / ratio;
}

// The caller owns the returned cache; until the release the unique_ptr frees it if adding a vertex
// throws. Null edges are skipped, so the cache may hold fewer vertices than reserved.
mirova::gl::VertexCache* EdgeDrawerBase::BuildEdgeVertexCache(const std::vector<const CEdge*>& edges,
                                                              float alpha) const {
  auto cache = std::make_unique<mirova::gl::VertexCache>();
  cache->Init(mirova::gl::kVertexCacheColors, mirova::gl::kLines, false);
  cache->Reserve(edges.size() * 2);
  const DrawerContext context(*this);
  for (const CEdge* edge : edges) {
    if (edge == nullptr) continue;
    mirova::utils::CColor color = GetAxisColor(edge);
    if (alpha != 1.0f) color.SetAlpha(static_cast<double>(alpha));
    // Fading comes after alpha is set, so it works on the packet's alpha and not on the axis
    // colour's own.
    if (context.IsValid() && context.Path().IsFaded()) context.Path().ApplyFade(color);
    float rgba[4];
    color.ToFloat4(rgba);
    for (const CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      const mirova::geometry::CPoint3d& p = vertex->GetPosition();
      cache->AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
      cache->AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }
  }
  return cache.release();
}

// Returns null without a sink, since the packet lives in the sink's pool.
LinesRenderPacket* EdgeDrawerBase::MakeLinesPacket(EdgeGroup& group, double width, double stippleFactor,
                                                   const mirova::gl::LineStipplePattern& stipple, float alpha) const {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return nullptr;
  auto* packet = new (sink->GetPool(), LinesRenderPacket::kPoolIndex) LinesRenderPacket();
  packet->width = width;
  packet->stippleFactorScale = stippleFactor;
  packet->stipple = stipple;
  const InstancePathState& path = context.Path();
  // The rotation of such a path follows the camera, so caching by rotation would add an entry for
  // each new view; the packet owns its array instead.
  if (path.IsInFaceCameraComponent()) {
    packet->SetGeometry(BuildEdgeVertexCache(group.GetItems(), alpha));
    return packet;
  }
  AxisColorKey key;
  const mirova::geometry::CMatrix4x4& top = context.Graph().GetMatrixState().GetTransform();
  // Axis colours depend on direction only, so the key takes the 3 by 3 part of the transform and
  // leaves out translation: column 1, row 2 copies a[6] to rotation[5]. Moved copies of a group
  // thus share one array.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) key.rotation[column * 3 + row] = top.a[column * 4 + row];
  key.alpha = alpha;
  key.fade = static_cast<float>(path.GetFadeFactor());
  AxisColorCache& cache = group.GetAxisColorCache();
  auto found = cache.find(key);
  if (found == cache.end()) {
    // Nothing owns the packet yet, so it must be deleted here if building or storing the array
    // throws.
    try {
      found = cache.emplace(key, std::unique_ptr<mirova::gl::VertexCache>(BuildEdgeVertexCache(group.GetItems(), alpha)))
                  .first;
    } catch (...) {
      delete packet;
      throw;
    }
  }
  // The group's cache keeps ownership, so the entry must outlive the packet's use of it.
  packet->SetSharedGeometry(found->second.get());
  return packet;
}

// Render mode 0 draws no faces at all, whatever the group's own state.
bool FaceDrawerBase::ShouldDraw(const FaceProperty& property) const {
  const DrawerContext context(*this);
  if (!context.IsValid() || context.Options().GetRenderMode() == 0) return false;
  return GeometryGroupShouldDraw(property, context.Path(), context.Options());
}

}  // namespace vellomar::graphics

/*
 * Draws a picture in which the colour of a pixel tells which edge or curve run is seen there. The
 * render stage sets up depth testing and a black current colour and walks the scene; the traversal
 * hands edge groups, face groups and section cuts to its drawers and other nodes to the base walk.
 * Faces and cut fills go in as occluders, edges as lines coloured by a running number.
 * EdgeDrawerNPR in npr_strokes.cpp counts its polylines separately and looks samples up by that
 * count, so both walks must skip and count alike.
 */
#include "graphics/classic/npr_item_buffer_traversal.h"

#include <memory>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_cut_builder.h"
#include "graphics/shadows/polygon_offset_kinds.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/styles/section_plane.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

namespace {

constexpr uint32_t kItemBufferCullNone = 0;
constexpr uint32_t kItemBufferCullBack = 1029;
constexpr uint32_t kItemBufferClockwise = 2304;
constexpr uint32_t kItemBufferCounterClockwise = 2305;
constexpr int kItemBufferPlainLines = 2;

// Both ends get the same colour, so interpolation along the line leaves the identifier unchanged.
void ItemBufferAddEdge(mirova::gl::VertexCache& cache, const CEdge* edge, int32_t id) {
  float rgba[4];
  mirova::utils::CColor(static_cast<unsigned int>(id)).ToFloat4(rgba);
  for (const CVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()}) {
    const mirova::geometry::CPoint3d& p = vertex->GetPosition();
    cache.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  }
}

}  // namespace

// Edge ids have been handed out by the time a cache arrives here, so a culled group still uses up
// its numbers and later groups keep theirs.
void DrawItemBufferCache(BaseDrawer& drawer, mirova::gl::VertexCache& cache) {
  BaseTraversal* traversal = drawer.GetTraversal();
  SceneGraph* graph = traversal != nullptr ? traversal->GetSceneGraph() : nullptr;
  mirova::gl::IDrawingHelper* helper = traversal != nullptr ? traversal->GetDrawingHelper() : nullptr;
  if (graph == nullptr || helper == nullptr || cache.GetVertexCount() == 0) return;
  if (IsGroupCulled(*graph, cache.GetBounds())) return;
  helper->DrawVertexCache(&cache);
}

// Gathers the whole group into one line cache, numbering as it goes, then draws it in one call.
// Say nextId_ is 10 and the group, not soft, holds a lone edge and a curve that splits into runs
// of 3 and 2 edges: the lone edge gets 10, the three edges share 11, the two share 12, and nextId_
// ends at 13.
void EdgeDrawerNPRItemBuffer::DrawEdgeGroup(EdgeGroup& group) {
  if (!ShouldDrawGroup(group)) return;
  const DrawerContext context(*this);
  const bool soft = group.GetProperty().soft;
  // In colour mode 2 an edge counts alone even when it lies on a curve. EdgeDrawerNPR makes this
  // choice from a packed group colour of zero; if the two disagreed, the numbers would drift apart
  // after the first curve with several edges in a run.
  const bool byCurve = context.Options().GetEdgeColorMode() != 2;
  mirova::gl::VertexCache cache;
  cache.Init(mirova::gl::kVertexCacheColors, mirova::gl::kLines, false);
  std::vector<CurveRun> runs;
  for (const CEdge* edge : group.GetItems()) {
    if (edge == nullptr) continue;
    const CCurve* curve = byCurve ? edge->GetCurve() : nullptr;
    if (curve == nullptr) {
      // A soft edge that is no outline is passed over without using a number, as in
      // EdgeDrawerNPR::DrawEdgeGroup.
      if (soft && !IsProfile(edge)) continue;
      ItemBufferAddEdge(cache, edge, nextId_++);
      continue;
    }
    // A curve is drawn once, from its first edge, run by run.
    if (edge->GetCurveFirstEdge() != edge) continue;
    // The split covers the whole curve, not just the edges listed in this group; a curve whose
    // first edge is not in the group is not drawn from here.
    SplitCurveIntoRuns(*curve, runs);
    for (const CurveRun& run : runs) {
      if (soft && !run.profile) continue;
      for (const CEdge* runEdge : run.edges) ItemBufferAddEdge(cache, runEdge, nextId_);
      ++nextId_;
    }
  }
  // Tested after the numbering, so nextId_ has advanced even when there is nothing to draw with.
  mirova::gl::IDrawingHelper* helper = GetTraversal()->GetDrawingHelper();
  if (helper == nullptr) return;
  const int mode = helper->GetLineDrawMode();
  helper->SetLineDrawMode(kItemBufferPlainLines);
  mirova::utils::ScopeExit restore([&] { helper->SetLineDrawMode(mode); });
  DrawItemBufferCache(*this, cache);
}

// Model transparency and mode 0 rule out occlusion before anything else; modes above 3 then
// occlude whatever the material. Otherwise the material decides. With colour by layer the side
// plays no part, and the face's own layer wins over the path's. Without it, a missing side
// material falls back to the path's. No material at all counts as opaque. For example, in mode 2
// with material transparency on, a null back material and a transparent path material, side 1
// gives false and hides nothing.
bool FaceDrawerNPRItemBuffer::ShouldDrawSide(const FaceGroup& group, int side) const {
  const DrawerContext context(*this);
  const CRenderingOptions& options = context.Options();
  if (options.GetModelTransparency() || options.GetRenderMode() == 0) return false;
  if (options.GetRenderMode() > 3) return true;
  const FaceProperty& property = group.GetProperty();
  const InstancePathState& path = context.Path();
  const CMaterial* material = nullptr;
  if (options.GetDisplayColorByLayer()) {
    const CLayer* layer = property.layer != nullptr ? property.layer : path.GetLayer();
    material = layer != nullptr ? layer->GetMaterial() : nullptr;
  } else {
    material = side == 0 ? property.frontMaterial : property.backMaterial;
    if (material == nullptr) material = path.GetMaterial();
  }
  return !(options.GetMaterialTransparency() && material != nullptr && material->IsTransparent());
}

void FaceDrawerNPRItemBuffer::DrawFaceGroup(FaceGroup& group) {
  const DrawerContext context(*this);
  if (!context.IsValid() || !ShouldDraw(group.GetProperty())) return;
  const bool front = ShouldDrawSide(group, 0);
  const bool back = ShouldDrawSide(group, 1);
  if (!front && !back) return;
  mirova::gl::IDrawingHelper* helper = GetTraversal()->GetDrawingHelper();
  if (helper == nullptr) return;
  // The path says which winding its front side has; the choice of sides below is made through
  // these two values.
  const bool counterClockwiseFront = context.Path().IsFrontCounterClockwise();
  const uint32_t ccw = counterClockwiseFront ? kItemBufferCounterClockwise : kItemBufferClockwise;
  const uint32_t cw = counterClockwiseFront ? kItemBufferClockwise : kItemBufferCounterClockwise;
  const uint32_t cull = helper->GetCullFace();
  const uint32_t frontFace = helper->GetFrontFace();
  // Put back after each group, because the one-sided case below counts on the back-face culling
  // that the stage set for the walk.
  mirova::utils::ScopeExit restore([&] {
    helper->SetFrontFace(frontFace);
    helper->SetCullFace(cull);
  });
  if (front && back) {
    helper->SetCullFace(kItemBufferCullNone);
    helper->SetFrontFace(ccw);
  } else {
    // One side is picked by naming its winding as the front and letting culling drop the other.
    // With a counter-clockwise front and just the back wanted, clockwise becomes the front face,
    // so triangles seen from their front are culled.
    helper->SetFrontFace(front ? ccw : cw);
  }
  // The triangles without their colours or textures: the stage draws black.
  DrawItemBufferCache(*this, group.GetFrontFaces());
}

// Draws the filled slice of an active section plane as an occluder. The fill goes straight to the
// helper, without the culling tests of DrawItemBufferCache.
void SectionCutDrawerNPRItemBuffer::DrawSectionCut(SectionCut* cut) {
  const DrawerContext context(*this);
  if (!context.IsValid() || cut == nullptr) return;
  const CRenderingOptions& options = context.Options();
  if (options.GetRenderMode() == 0 || options.GetModelTransparency() || context.Path().IsHiddenByFade() ||
      !options.GetDisplaySectionCuts() || !options.GetSectionCutFilled())
    return;
  const CSectionPlane* plane = cut->GetPlane();
  if (plane == nullptr || plane->GetModel() == nullptr || !plane->IsActive()) return;
  // A cut whose slice changed since it was built is built again, as for the
  // display lists, so a stale fill never hides strokes.
  if (cut->NeedsRebuild()) {
    SectionCutBuilder builder(nullptr, &options);
    builder.Build(*cut);
  }
  // The vertex count is read after the rebuild, which may have changed the fill.
  mirova::gl::IDrawingHelper* helper = GetTraversal()->GetDrawingHelper();
  if (helper == nullptr || cut->GetFill().GetVertexCount() == 0) return;
  const uint32_t cull = helper->GetCullFace();
  mirova::utils::ScopeExit restore([&] { helper->SetCullFace(cull); });
  // A slice can be seen from either side of its plane, so neither side is culled.
  helper->SetCullFace(kItemBufferCullNone);
  // The disabler lives to the end of the method and is destroyed first, before the cull mode is
  // put back.
  const ClipPlaneDisabler unclipped(helper, context.Graph().GetSectionClip().GetLastIndex());
  helper->DrawVertexCache(&cut->GetFill());
}

// The edge, face and cut drawers call through their traversal without a null test when they fetch
// the helper, so it has to be set before the first Visit.
void NPRItemBufferTraversal::Begin() {
  RecursiveTraversalImmediate::Begin();
  edgeDrawer_.SetTraversal(this);
  faceDrawer_.SetTraversal(this);
  sectionCutDrawer_.SetTraversal(this);
}

// Node kinds are tested as bits: a node passes when its kind shares a bit with the mask.
bool NPRItemBufferTraversal::ShouldVisit(BaseNode* node) { return (node->GetType() & kVisitMask) != 0; }

void NPRItemBufferTraversal::Visit(BaseNode* node) {
  if (node == nullptr) return;
  switch (node->GetType()) {
    case NodeKind::kEdgeGroup:
      edgeDrawer_.DrawEdgeGroup(static_cast<EdgeGroup&>(*node));
      break;
    case NodeKind::kFaceGroup:
    case NodeKind::kImageFaceGroup:
      faceDrawer_.DrawFaceGroup(static_cast<FaceGroup&>(*node));
      break;
    case NodeKind::kSectionCutNode:
      sectionCutDrawer_.DrawSectionCut(static_cast<SectionCut*>(node));
      break;
    default:
      RecursiveTraversalImmediate::Visit(node);
      break;
  }
}

void NPRItemBufferRenderStage::Render(const RenderContext& context) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  Scene* scene = GetScene();
  if (helper == nullptr || scene == nullptr) return;
  // Without this the numbers would run on from one picture to the next and no longer match a
  // stroke pass that resets its own counter.
  traversal_.GetEdgeDrawer().ResetIds();
  helper->SetClearColor(mirova::utils::CColor(0xFFFFFFFFu));
  helper->Clear(0x4100);

  // The state is read before it is changed. The scope exit puts it back after clipBack has popped,
  // since later locals are destroyed first.
  const bool depthTest = helper->IsDepthTestEnabled();
  const bool depthMask = helper->GetDepthMask();
  const uint32_t cull = helper->GetCullFace();
  const bool offsetFill = helper->IsPolygonOffsetFillEnabled();
  float offsetFactor = 0.0f, offsetUnits = 0.0f;
  helper->GetPolygonOffset(&offsetFactor, &offsetUnits);
  const bool lighting = helper->IsLightingEnabled();
  const mirova::utils::CColor color = helper->GetColor();
  mirova::utils::ScopeExit restore([&] {
    helper->Color(color);
    helper->SetLightingEnabled(lighting);
    helper->SetPolygonOffset(offsetFactor, offsetUnits);
    helper->SetPolygonOffsetFillEnabled(offsetFill);
    helper->SetCullFace(cull);
    helper->SetDepthMask(depthMask);
    helper->SetDepthTestEnabled(depthTest);
  });
  helper->SetDepthTestEnabled(true);
  helper->SetDepthMask(true);
  helper->SetCullFace(kItemBufferCullBack);
  helper->SetPolygonOffsetFillEnabled(true);
  // Faces sit behind the edges on them, so an edge is never hidden by its own face.
  float factor = 1.0f, units = 1.0f;
  GetPolygonOffsetForKind(3, factor, units);
  helper->SetPolygonOffset(factor, units);
  // Lighting would shade the lines, and their colours would no longer equal the identifiers.
  helper->SetLightingEnabled(false);
  // Faces are drawn without colours of their own and take this one; edge caches carry a colour for
  // each vertex.
  helper->Color(mirova::utils::CColor(0, 0, 0, 255));

  SectionClipState& clip = scene->GetSceneGraph().GetSectionClip();
  clip.PushNeedsTest(false);
  mirova::utils::ScopeExit clipBack([&] { clip.PopNeedsTest(); });
  scene->Traverse(traversal_);
}

}  // namespace vellomar::graphics

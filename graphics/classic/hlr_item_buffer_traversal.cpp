/*
 * Paints a picture in which a pixel's colour is the runtime id of the face that shows there. The
 * stage clears the target, sets up plain depth-tested drawing and sends its traversal through the
 * scene. The traversal hands face groups to its face drawer, which triangulates one face at a time
 * and draws it in a single flat colour.
 */
#include "graphics/classic/hlr_item_buffer_traversal.h"

#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "graphics/classic/npr_item_buffer_traversal.h"
#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/tesselator.h"
#include "model/topology/face.h"

namespace vellomar::graphics {

// Id 0x012345 gives red 69, green 35 and blue 1. Ids that differ only above bit 23 get the same
// colour, and the unsigned copy lets a negative id be split by plain shifts.
mirova::utils::CColor FaceIdColor(int32_t id) {
  const auto bits = static_cast<uint32_t>(id);
  return mirova::utils::CColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                               static_cast<int>((bits >> 16) & 0xFF), 255);
}

void FaceDrawerHLRItemBuffer::DrawFaceGroup(FaceGroup* group) {
  if (group == nullptr || !ShouldDraw(group->GetProperty())) return;
  const auto& faces = group->GetItems();
  const size_t count = faces.size();
  for (size_t i = 0; i < count; ++i) {
    const CFace* face = faces[i];
    if (face == nullptr) continue;
    TessellationOutput triangles;
    TessellateFaceToTriangles(*face, triangles);
    if (triangles.vertices.empty()) continue;
    float rgba[4];
    FaceIdColor(face->GetRuntimeId()).ToFloat4(rgba);
    mirova::gl::VertexCache cache;
    cache.Init(mirova::gl::kVertexCacheColors, mirova::gl::kTriangles, true);
    cache.Reserve(triangles.vertices.size());
    for (const TessellationVertex& vertex : triangles.vertices) {
      cache.AddPosition(vertex.position[0], vertex.position[1], vertex.position[2]);
      // All vertices of a face carry the same colour, so interpolation across a triangle cannot
      // produce another face's id.
      cache.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    // Frustum, least size and section planes on the face's own box.
    DrawItemBufferCache(*this, cache);
  }
}

void HLRItemBufferTraversal::Begin() {
  RecursiveTraversalImmediate::Begin();
  // The drawer is tied to this traversal at the start of a walk, before DrawFaceGroup needs it.
  faceDrawer_.SetTraversal(this);
}

bool HLRItemBufferTraversal::ShouldVisit(BaseNode* node) { return (node->GetType() & kVisitMask) != 0; }

void HLRItemBufferTraversal::Visit(BaseNode* node) {
  if (node == nullptr) return;
  const auto kind = node->GetType();
  // Face groups end here and do not reach the base visit; other nodes take the base class's usual
  // route.
  if (kind == NodeKind::kFaceGroup || kind == NodeKind::kImageFaceGroup) {
    faceDrawer_.DrawFaceGroup(static_cast<FaceGroup*>(node));
    return;
  }
  RecursiveTraversalImmediate::Visit(node);
}

void HLRItemBufferRenderStage::Render(const RenderContext& context) {
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  Scene* scene = GetScene();
  if (helper == nullptr || scene == nullptr) return;
  // Black decodes to id 0, which the reader of the picture takes as no face.
  helper->SetClearColor(mirova::utils::CColor(0, 0, 0, 255));
  helper->Clear(0x4100);
  const bool depthTest = helper->IsDepthTestEnabled();
  const bool depthMask = helper->GetDepthMask();
  const uint32_t cull = helper->GetCullFace();
  const bool lighting = helper->IsLightingEnabled();
  const bool texturing = helper->IsTexturingEnabled();
  const bool blend = helper->IsBlendEnabled();
  mirova::utils::ScopeExit restore([&] {
    helper->SetBlendEnabled(blend);
    helper->SetTexturingEnabled(texturing);
    helper->SetLightingEnabled(lighting);
    helper->SetCullFace(cull);
    helper->SetDepthMask(depthMask);
    helper->SetDepthTestEnabled(depthTest);
  });
  helper->SetDepthTestEnabled(true);
  helper->SetDepthMask(true);
  // Either side of a face hides what lies behind it.
  helper->SetCullFace(0);
  // The colours must reach the picture unchanged: if shading dimmed id 5 from red 5 to red 3, the
  // pixel would name face 3.
  helper->SetLightingEnabled(false);
  helper->SetTexturingEnabled(false);
  helper->SetBlendEnabled(false);
  scene->Traverse(traversal_);
}

}  // namespace vellomar::graphics

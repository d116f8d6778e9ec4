/*
 * Walks the scene graph and hands each node to the drawer for its kind. The drawers are members
 * that work through a pointer back to this traversal, which Begin gives them, so Begin has to run
 * before the first Visit. The flags for back edges and the photo stencil add a second drawer after
 * the main one, while the shadow flag is passed on to the face drawer.
 */
#include "graphics/classic/build_display_lists_traversal.h"

#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

// The definition drawer is registered here once and is not part of the list in Begin.
BuildDisplayListsTraversal::BuildDisplayListsTraversal() { SetDefinitionDrawer(&definitionDrawer_); }

void BuildDisplayListsTraversal::Begin() {
  RecursiveTraversalDisplayLists::Begin();
  // A drawer added to the class must join this list, or it has no traversal to work with.
  for (BaseDrawer* drawer : std::initializer_list<BaseDrawer*>{&edgeDrawerFancy_, &edgeDrawerSimple_, &edgeDrawerBackEdges_,
                                                               &faceDrawer_, &faceDrawerStencil_, &polylineDrawer_,
                                                               &constructionLineDrawer_, &constructionPointDrawer_,
                                                               &imageEdgeDrawer_, &sectionPlaneDrawer_,
                                                               &sectionCutDrawer_})
    drawer->SetTraversal(this);
}

void BuildDisplayListsTraversal::SetDrawShadowFaces(bool on) {
  // Kept twice: this copy answers the getter, the face drawer's copy affects what it draws.
  drawShadowFaces_ = on;
  faceDrawer_.SetShadowFlag(on);
}

bool BuildDisplayListsTraversal::ShouldVisit(BaseNode* /*node*/) { return true; }

void BuildDisplayListsTraversal::Visit(BaseNode* node) {
  if (node == nullptr) return;
  switch (node->GetType()) {
    case NodeKind::kEdgeGroup: {
      auto& group = static_cast<EdgeGroup&>(*node);
      // A scene graph without a model leaves the options null, and its groups that are not soft
      // then take the simple drawer.
      const CRenderingOptions* options =
          GetSceneGraph()->GetModel() != nullptr ? GetSceneGraph()->GetModel()->GetRenderingOptions() : nullptr;
      // Soft groups always go the fancy way, so that their profiles are found.
      if (group.GetProperty().soft ||
          (options != nullptr && NeedsFancyEdges(GetSceneGraph()->GetFrameParams().detailMask, *options)))
        edgeDrawerFancy_.Draw(group);
      else
        edgeDrawerSimple_.Draw(group);
      // Comes in addition to the fancy or simple drawer, not in place of it.
      if (drawBackEdges_) edgeDrawerBackEdges_.Draw(group);
      break;
    }
    case NodeKind::kFaceGroup: {
      auto& group = static_cast<FaceGroup&>(*node);
      faceDrawer_.Draw(group);
      if (drawPhotoStencil_) faceDrawerStencil_.Draw(group);
      break;
    }
    case NodeKind::kPolylineGroup:
      polylineDrawer_.Draw(static_cast<PolylineGroup&>(*node));
      break;
    case NodeKind::kImageEdgeGroup:
      imageEdgeDrawer_.Draw(static_cast<ImageEdgeGroup&>(*node));
      break;
    case NodeKind::kSectionPlaneNode:
      sectionPlaneDrawer_.Draw(static_cast<SectionPlaneNode*>(node));
      break;
    case NodeKind::kSectionCutNode:
      sectionCutDrawer_.Draw(static_cast<SectionCut*>(node));
      break;
    case NodeKind::kConstructionPointGroup:
      constructionPointDrawer_.Draw(static_cast<ConstructionPointGroup&>(*node));
      break;
    case NodeKind::kConstructionLineGroup:
      constructionLineDrawer_.Draw(static_cast<ConstructionLineGroup&>(*node));
      break;
    // Has a case of its own so that these groups do not fall through to the base class's Visit.
    case NodeKind::kImageFaceGroup:
      // Photos on faces come with their own packets.
      break;
    // Every kind not named above is left to the base traversal.
    default:
      RecursiveTraversalDisplayLists::Visit(node);
      break;
  }
}

}  // namespace vellomar::graphics

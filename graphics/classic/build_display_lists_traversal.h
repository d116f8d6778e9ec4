// The walk of the display-list build: every node kind is visited, and each
// group goes to the drawer that records its packets into the frame's sink.
#pragma once

#include "graphics/classic/display_list_drawers.h"
#include "graphics/classic/recursive_traversal_display_lists.h"
#include "graphics/classic/section_drawers.h"

namespace vellomar::graphics {

class BuildDisplayListsTraversal : public RecursiveTraversalDisplayLists {
 public:
  BuildDisplayListsTraversal();

  void Begin() override;
  void Visit(BaseNode* node) override;
  bool ShouldVisit(BaseNode* node) override;

  // Set per frame by the display-list stage, together with the face drawers'.
  void SetDrawBackEdges(bool on) { drawBackEdges_ = on; }
  void SetDrawShadowFaces(bool on);
  void SetDrawPhotoStencil(bool on) { drawPhotoStencil_ = on; }
  bool GetDrawBackEdges() const { return drawBackEdges_; }
  bool GetDrawShadowFaces() const { return drawShadowFaces_; }
  bool GetDrawPhotoStencil() const { return drawPhotoStencil_; }

 private:
  bool drawBackEdges_ = false;
  bool drawShadowFaces_ = false;
  bool drawPhotoStencil_ = false;
  ComponentDefinitionFullDrawer definitionDrawer_;
  EdgeDrawerFancy edgeDrawerFancy_;
  EdgeDrawerSimple edgeDrawerSimple_;
  EdgeDrawerBackEdges edgeDrawerBackEdges_;
  FaceDrawer faceDrawer_;
  FaceDrawerStencil faceDrawerStencil_;
  PolylineDrawer polylineDrawer_;
  ConstructionLineDrawer constructionLineDrawer_;
  ConstructionPointDrawer constructionPointDrawer_;
  ImageEdgeDrawer imageEdgeDrawer_;
  SectionPlaneDrawer sectionPlaneDrawer_;
  SectionCutDrawer sectionCutDrawer_;
};

}  // namespace vellomar::graphics

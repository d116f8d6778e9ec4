// The model group of a frame: the stages that draw the model, in their fixed
// order, run only while the renderer draws the model.
#pragma once

#include "graphics/classic/render_stages.h"

namespace vellomar::graphics {

class RenderModel : public GroupRenderStage {
 public:
  // `annotations` is the view's stage (may be null, not owned).
  RenderModel(ShadowMaster* shadowMaster, const ItemBuffer* itemBuffer, RenderStage* annotations);

  bool ShouldRender(const RenderContext& context) override;
  // Sets the ground-plane masks and the display-list switch around the run
  // of the children, and clears the switch on every way out.
  void Render(const RenderContext& context) override;

  BuildDisplayListsRenderStage& GetBuildDisplayLists() { return buildDisplayLists_; }
  NPREdgesRenderStage& GetNPREdges() { return nprEdges_; }
  DrawGroundPlaneRenderStage& GetFirstGroundPlane() { return groundPlaneFirst_; }
  DrawGroundPlaneRenderStage& GetSecondGroundPlane() { return groundPlaneSecond_; }
  GroundShadowsRenderStage& GetGroundShadows() { return groundShadows_; }
  RenderOpaqueStage& GetOpaque() { return opaque_; }
  TransparencyRenderStage& GetTransparency() { return transparency_; }

 private:
  NorthDirectionRenderStage northDirection_;
  GroundShadowsRenderStage groundShadows_;
  BuildDisplayListsRenderStage buildDisplayLists_;
  RenderOpaqueStage opaque_;
  MatchPhotoForegroundStencilRenderStage matchPhotoForegroundStencil_;
  MatchPhotoForegroundRenderStage matchPhotoForeground_;
  EdgesRenderStage edges_;
  OtherStuffRenderStage otherStuff_;
  SectionPlaneSymbolFillAndTextRenderStage sectionSymbolFillAndText_;
  SectionPlaneSymbolLinesRenderStage sectionSymbolLines_;
  ActiveComponentPathRenderStage activeComponentPath_;
  NonEdgeLinesRenderStage nonEdgeLines_;
  DrawGroundPlaneRenderStage groundPlaneFirst_;
  TransparencyRenderStage transparency_;
  DrawGroundPlaneRenderStage groundPlaneSecond_;
  BackEdgesRenderStage backEdges_;
  NPREdgesRenderStage nprEdges_;
  SelectionHighlightRenderStage selectionHighlight_;
  CameraBoundsRenderStage cameraBounds_;
  ActiveComponentAxisRenderStage activeComponentAxis_;
};

}  // namespace vellomar::graphics

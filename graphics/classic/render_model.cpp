#include "graphics/classic/render_model.h"

#include "common/gl/gl_context.h"
#include "common/gl/vertex_attrib_helper.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/stage_timer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

namespace rendermodeldetail {

// Display lists are a process-wide switch of the vertex arrays; no frame may
// leave it on for code that draws outside the model group.
class DisplayListScope {
 public:
  explicit DisplayListScope(bool enabled) { mirova::gl::SetDisplayListsEnabled(enabled); }
  DisplayListScope(const DisplayListScope&) = delete;
  DisplayListScope& operator=(const DisplayListScope&) = delete;
  ~DisplayListScope() { mirova::gl::SetDisplayListsEnabled(false); }
};

bool ContextSupportsDisplayLists(const RenderContext& context) {
  if (context.drawingHelper == nullptr) return false;
  mirova::gl::IGLContext* glContext = context.drawingHelper->GetGLContext();
  if (glContext == nullptr || glContext->GetCapabilities() == nullptr) return false;
  return glContext->GetCapabilities()->SupportsDisplayLists();
}

}  // namespace rendermodeldetail

RenderModel::RenderModel(ShadowMaster* shadowMaster, const ItemBuffer* itemBuffer, RenderStage* annotations) {
  Push(&northDirection_);
  Push(&groundShadows_);
  Push(&buildDisplayLists_);
  Push(&opaque_);
  Push(&matchPhotoForegroundStencil_);
  Push(&matchPhotoForeground_);
  Push(&edges_);
  Push(&otherStuff_);
  Push(&sectionSymbolFillAndText_);
  Push(&sectionSymbolLines_);
  Push(&activeComponentPath_);
  Push(&nonEdgeLines_);
  Push(annotations);
  Push(&groundPlaneFirst_);
  Push(&transparency_);
  Push(&groundPlaneSecond_);
  Push(&backEdges_);
  Push(&nprEdges_);
  Push(&selectionHighlight_);
  Push(&cameraBounds_);
  Push(&activeComponentAxis_);
  groundShadows_.SetShadowMaster(shadowMaster);
  opaque_.SetShadowMaster(shadowMaster);
  nprEdges_.SetItemBuffer(itemBuffer);
}

bool RenderModel::ShouldRender(const RenderContext& context) { return context.drawModel; }

void RenderModel::Render(const RenderContext& context) {
  StageTimer timer(context, StageEntry::kRenderModel);
  const CRenderingOptions* options = context.model->GetRenderingOptions();
  // Sorted transparency draws the ground's underside after the transparent faces.
  int32_t firstParts = DrawGroundPlaneRenderStage::kAllParts;
  bool second = false;
  if (options != nullptr) SetGroundPlaneStageModes(*options, firstParts, second);
  groundPlaneFirst_.SetGroundPlaneMask(firstParts);
  groundPlaneSecond_.SetGroundPlaneMask(second ? 1 : 0);
  rendermodeldetail::DisplayListScope displayLists(rendermodeldetail::ContextSupportsDisplayLists(context));
  GroupRenderStage::Render(context);
}

}  // namespace vellomar::graphics

/*
 * Assembles the model's stages into one group and prepares the shared state they run under. The
 * constructor fixes the order and hands the shadow master and item buffer to the stages that use
 * them. For each frame, Render first splits the ground plane between its two stages, then sets the
 * vertex array switches from the context's capabilities, and only then runs the children.
 */
#include "graphics/classic/render_model.h"

#include "common/gl/gl_context.h"
#include "common/gl/platform_caps_and_wars.h"
#include "common/gl/vertex_attrib_helper.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/stage_timer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

namespace rendermodeldetail {

// Display lists and faces from client memory are process-wide switches of
// the vertex arrays; no frame may leave them on for code that draws outside
// the model group.
class VertexArraySwitchesScope {
 public:
  VertexArraySwitchesScope(bool displayLists, bool facesFromClientMemory) {
    mirova::gl::SetDisplayListsEnabled(displayLists);
    mirova::gl::SetFacesFromClientMemory(facesFromClientMemory);
  }
  VertexArraySwitchesScope(const VertexArraySwitchesScope&) = delete;
  VertexArraySwitchesScope& operator=(const VertexArraySwitchesScope&) = delete;
  // Sets both switches to false instead of restoring earlier values, so these scopes must not be
  // nested: the inner one would switch the outer one off.
  ~VertexArraySwitchesScope() {
    mirova::gl::SetDisplayListsEnabled(false);
    mirova::gl::SetFacesFromClientMemory(false);
  }
};

const mirova::gl::PlatformCapabilitiesAndWorkarounds* ContextCapabilities(const RenderContext& context) {
  if (context.drawingHelper == nullptr) return nullptr;
  mirova::gl::IGLContext* glContext = context.drawingHelper->GetGLContext();
  return glContext != nullptr ? glContext->GetCapabilities().get() : nullptr;
}

}  // namespace rendermodeldetail

RenderModel::RenderModel(ShadowMaster* shadowMaster, const ItemBuffer* itemBuffer, RenderStage* annotations) {
  // The order of these calls matters. The north line, for example, is only queued by its stage and
  // has to come before nonEdgeLines_, which draws that queue. The group is given the addresses of
  // members, so this object must stay where it was built.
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
  // These defaults hold when there are no options: the first stage draws all parts and the second
  // gets mask 0, which selects none.
  bool second = false;
  if (options != nullptr) SetGroundPlaneStageModes(*options, firstParts, second);
  groundPlaneFirst_.SetGroundPlaneMask(firstParts);
  groundPlaneSecond_.SetGroundPlaneMask(second ? 1 : 0);
  const mirova::gl::PlatformCapabilitiesAndWorkarounds* capabilities = rendermodeldetail::ContextCapabilities(context);
  // The guard needs a name to last until the children have run; an unnamed temporary would reset
  // the switches at the end of this statement. Without capabilities both switches are off.
  rendermodeldetail::VertexArraySwitchesScope switches(capabilities != nullptr && capabilities->SupportsDisplayLists(),
                                                       capabilities != nullptr && capabilities->IsSoftwareRenderer());
  GroupRenderStage::Render(context);
}

}  // namespace vellomar::graphics

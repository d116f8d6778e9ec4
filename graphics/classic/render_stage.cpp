/*
 * Runs a frame's stages by asking ShouldRender first and calling Render only on a yes; a group
 * does this for its children in push order, while a scene stage drawn on its own skips the
 * question and renders inside a scene frame.
 */
#include "graphics/classic/render_stage.h"

#include <cstddef>

#include "common/utils/scope_exit.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/scene.h"
#include "graphics/scene_graph/render_packet.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {

RenderStage::~RenderStage() = default;

bool RenderStage::ShouldRender(const RenderContext& /*context*/) { return true; }

void RenderStage::ReleaseResources() {}

void RenderSceneStageFrame(SceneRenderStage& stage, Scene& scene, const RenderContext& context) {
  scene.StartTraversal(*stage.GetTraversal(), nullptr);
  stage.SetScene(&scene);
  scene.BeginFrame(context.drawingHelper, context.viewDefinition);
  // Declared after BeginFrame, so EndFrame follows on leaving the scope even if Render throws, but
  // not if BeginFrame itself did.
  mirova::utils::ScopeExit frameEnd([&] { scene.EndFrame(); });
  stage.Render(context);
}

bool RenderStage::QueueHasPackets(int queue) const {
  return sink_ != nullptr && sink_->GetQueue(queue).GetCount() > 0;
}

bool RunRenderStage(RenderStage& stage, const RenderContext& context) {
  if (!stage.ShouldRender(context)) return false;
  stage.Render(context);
  return true;
}

// Needs a non-null context.model; a model without rendering options counts as no.
bool MatchPhotoRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = context.model->GetRenderingOptions();
  return context.model->GetBackgroundImage() != nullptr && options != nullptr && !options->GetDisplayFog();
}

void GroupRenderStage::Push(RenderStage* stage) {
  if (stage != nullptr) children_.push_back(stage);
}

void GroupRenderStage::ReleaseResources() {
  // Asks no child's ShouldRender, because a stage that is switched off now may still hold objects
  // from an earlier frame.
  for (RenderStage* child : children_) child->ReleaseResources();
}

void GroupRenderStage::Render(const RenderContext& context) {
  const size_t count = children_.size();
  // By index: a child may push onto this group and move the list.
  for (size_t i = 0; i < count; ++i) RunRenderStage(*children_[i], context);
}

}  // namespace vellomar::graphics

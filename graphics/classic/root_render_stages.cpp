/*
 * Builds and runs the stage tree of one classic frame. The constructor fixes the order by pushing
 * member stages and the view's own stages into the root, SetScene connects the recording stages to
 * the scene and the shared packet sink, and RunFrame empties that sink and runs the tree. SetScene
 * has to come before RunFrame, since the stages get their sink there. The scene's frame encloses
 * the helper state, which in turn encloses the stages.
 */
#include "graphics/classic/root_render_stages.h"

#include <cmath>

#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/scene.h"

namespace vellomar::graphics {

namespace rootstagesdetail {

// The helper's line and stipple settings of a frame, put back in reverse
// order of setting on every way out.
class FrameHelperState {
 public:
  // Reads each setting before overwriting it, so the destructor can restore the caller's values.
  // With a null helper both do nothing.
  FrameHelperState(mirova::gl::IDrawingHelper* helper, const FrameParams& params) : helper_(helper) {
    if (helper_ == nullptr) return;
    lineWidth_ = helper_->GetLineWidth();
    helper_->SetLineWidth(params.lineWidth);
    lineWidthScale_ = helper_->GetLineWidthScale();
    helper_->SetLineWidthScale(1.0);
    stippleFactor_ = helper_->GetLineStippleFactor();
    // A negative factor is relative to the line width: -3 with width 2 gives |-3 / 2| = 1.5, while
    // a plain 3 is used as it is.
    helper_->SetLineStippleFactor(params.lineStippleFactor < 0.0
                                      ? std::fabs(params.lineStippleFactor / params.lineWidth)
                                      : params.lineStippleFactor);
    polygonStippleScale_ = helper_->GetPolygonStippleScale();
    helper_->SetPolygonStippleScale(params.polygonStippleScale);
  }
  FrameHelperState(const FrameHelperState&) = delete;
  FrameHelperState& operator=(const FrameHelperState&) = delete;
  ~FrameHelperState() {
    if (helper_ == nullptr) return;
    helper_->SetPolygonStippleScale(polygonStippleScale_);
    helper_->SetLineStippleFactor(stippleFactor_);
    helper_->SetLineWidthScale(lineWidthScale_);
    helper_->SetLineWidth(lineWidth_);
  }

 private:
  mirova::gl::IDrawingHelper* helper_;
  double lineWidth_ = 1.0;
  double lineWidthScale_ = 1.0;
  double stippleFactor_ = 1.0;
  double polygonStippleScale_ = 1.0;
};

}  // namespace rootstagesdetail

// The root holds addresses of members, which is why the class cannot be copied. Push order is
// frame order and differs from the StageEntry numbers: the model services stage goes in before the
// active tool. Annotations are not pushed here but handed to the model stage.
RootRenderStages::RootRenderStages(ShadowMaster* shadowMaster, const ItemBuffer* itemBuffer,
                                   RenderStage* annotations, RenderStage* activeTool, RenderStage* modelServices)
    : renderModel_(shadowMaster, itemBuffer, annotations) {
  root_.Push(&fogStart_);
  root_.Push(&drawHorizon_);
  root_.Push(&watermarkBackground_);
  root_.Push(&drawGround_);
  root_.Push(&matchPhotoBackground_);
  root_.Push(&designAxis_);
  root_.Push(&renderModel_);
  root_.Push(&matchPhotoText_);
  root_.Push(&fogStop_);
  root_.Push(&screenEffect_);
  root_.Push(modelServices);
  root_.Push(activeTool);
  root_.Push(&watermarkForeground_);
}

void RootRenderStages::SetScene(Scene* scene) {
  BuildDisplayListsRenderStage& displayLists = renderModel_.GetBuildDisplayLists();
  displayLists.SetScene(scene);
  // A traversal is started only when there is both a scene to walk and a traversal object; the
  // sink is set either way.
  if (scene != nullptr && displayLists.GetTraversal() != nullptr)
    scene->StartTraversal(*displayLists.GetTraversal(), &sink_);
  displayLists.SetContext(&sink_);

  for (RenderStage* child : renderModel_.GetChildren()) child->SetContext(&sink_);

  NPREdgesRenderStage& nprEdges = renderModel_.GetNPREdges();
  nprEdges.SetScene(scene);
  if (scene != nullptr && nprEdges.GetTraversal() != nullptr) scene->StartTraversal(*nprEdges.GetTraversal(), &sink_);

  drawHorizon_.SetContext(&sink_);
  drawGround_.SetContext(&sink_);
  designAxis_.SetContext(&sink_);
}

void RootRenderStages::RunFrame(Scene* scene, const RenderContext& context) {
  // The scene's frame opens before any stage runs and is closed below, after the helper's settings
  // are back.
  if (scene != nullptr) scene->BeginFrame(context.drawingHelper, context.viewDefinition, context.params);
  {
    rootstagesdetail::FrameHelperState helperState(context.drawingHelper, context.params);
    bool anyPackets = false;
    // One non-empty queue is enough to have all of them cleared, so packets of the last frame are
    // not drawn again. Enabling is unconditional, which undoes any queue switched off earlier.
    for (int i = 0; i < PacketQueue::kCount; ++i) anyPackets = anyPackets || sink_.GetQueue(i).GetCount() > 0;
    for (int i = 0; i < PacketQueue::kCount; ++i) {
      if (anyPackets) sink_.GetQueue(i).Clear();
      sink_.SetQueueEnabled(i, true);
    }
    // Work a stage started for a later one that did not run, or failed,
    // must not go on reading the model once the frame is over.
    const mirova::utils::ScopeExit dropPending([this] { sink_.DropPending(); });
    RunRenderStage(root_, context);
  }
  if (scene != nullptr) scene->EndFrame();
}

void RootRenderStages::ReleaseResources() { root_.ReleaseResources(); }

bool RootRenderStages::LoadScreenEffect(CVellomarModel* model, mirova::utils::mirova_ustring& error) {
  return screenEffect_.LoadEffect(model, error);
}

}  // namespace vellomar::graphics

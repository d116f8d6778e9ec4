// The root of a classic frame: the fixed order of the frame's stages, the
// sink they record into, and the frame-wide drawing-helper state.
#pragma once

#include "common/utils/ustring.h"
#include "graphics/classic/render_model.h"
#include "graphics/classic/render_stages.h"
#include "graphics/scene_graph/render_packet.h"

namespace vellomar::graphics {

class RootRenderStages {
 public:
  // The view's three stages may be null; they are not owned.
  RootRenderStages(ShadowMaster* shadowMaster, const ItemBuffer* itemBuffer, RenderStage* annotations,
                   RenderStage* activeTool, RenderStage* modelServices);
  RootRenderStages(const RootRenderStages&) = delete;
  RootRenderStages& operator=(const RootRenderStages&) = delete;

  // Points the stages that record or walk at the scene and the sink.
  void SetScene(Scene* scene);
  // Runs the whole tree once; the drawing helper's frame state is put back
  // also when a stage throws.
  void RunFrame(Scene* scene, const RenderContext& context);
  void ReleaseResources();
  bool LoadScreenEffect(CVellomarModel* model, mirova::utils::mirova_ustring& error);

  GroupRenderStage& GetRoot() { return root_; }
  RenderPacketSink& GetSink() { return sink_; }
  RenderModel& GetRenderModel() { return renderModel_; }
  DrawHorizonRenderStage& GetDrawHorizon() { return drawHorizon_; }
  DrawGroundRenderStage& GetDrawGround() { return drawGround_; }
  DesignAxisRenderStage& GetDesignAxis() { return designAxis_; }
  ScreenEffectRenderStage& GetScreenEffect() { return screenEffect_; }

 private:
  GroupRenderStage root_;
  RenderPacketSink sink_;
  FogStartRenderStage fogStart_;
  DrawHorizonRenderStage drawHorizon_;
  WatermarkBackgroundRenderStage watermarkBackground_;
  DrawGroundRenderStage drawGround_;
  MatchPhotoBackgroundRenderStage matchPhotoBackground_;
  DesignAxisRenderStage designAxis_;
  RenderModel renderModel_;
  MatchPhotoTextRenderStage matchPhotoText_;
  FogStopRenderStage fogStop_;
  ScreenEffectRenderStage screenEffect_;
  WatermarkForegroundRenderStage watermarkForeground_;
};

}  // namespace vellomar::graphics

// A step of a frame: a test whether it runs and a body; groups run their
// children in order.
#pragma once

#include <vector>

namespace vellomar::graphics {

class BaseTraversal;
class RenderPacketSink;
class Scene;
struct RenderContext;

class RenderStage {
 public:
  RenderStage() = default;
  RenderStage(const RenderStage&) = delete;
  RenderStage& operator=(const RenderStage&) = delete;
  virtual ~RenderStage();

  virtual void SetContext(RenderPacketSink* sink) { sink_ = sink; }
  virtual bool ShouldRender(const RenderContext& context);
  // Frees the stage's GL objects.
  virtual void ReleaseResources();
  virtual void Render(const RenderContext& context) = 0;

  RenderPacketSink* GetSink() const { return sink_; }

 protected:
  // The sink's queue holds at least one packet; false without a sink.
  bool QueueHasPackets(int queue) const;

 private:
  RenderPacketSink* sink_ = nullptr;
};

// ShouldRender, then Render when it said yes; true when the stage ran.
bool RunRenderStage(RenderStage& stage, const RenderContext& context);

class SceneRenderStage : public RenderStage {
 public:
  Scene* GetScene() const { return scene_; }
  void SetScene(Scene* scene) { scene_ = scene; }
  // The stage's own walk of the scene graph; null while the stage has none.
  virtual BaseTraversal* GetTraversal() = 0;

 private:
  Scene* scene_ = nullptr;
};

// One frame of a scene stage drawn on its own (an item buffer, say): the
// stage's traversal walks the scene, and the stage renders between the
// scene's BeginFrame and EndFrame for the context's helper and view.
void RenderSceneStageFrame(SceneRenderStage& stage, Scene& scene, const RenderContext& context);

// Stages that play back queues of the sink.
class DisplayListDispatchRenderStage : public RenderStage {};

// The matched-photo stages: only while the model has a matched photo and no fog.
class MatchPhotoRenderStage : public RenderStage {
 public:
  bool ShouldRender(const RenderContext& context) override;
};

// Runs its children (not owned) in order.
class GroupRenderStage : public RenderStage {
 public:
  // A null stage is ignored.
  void Push(RenderStage* stage);
  void ReleaseResources() override;
  // The children present when the run starts; one pushed meanwhile waits
  // for the next run.
  void Render(const RenderContext& context) override;

  const std::vector<RenderStage*>& GetChildren() const { return children_; }

 private:
  std::vector<RenderStage*> children_;
};

}  // namespace vellomar::graphics

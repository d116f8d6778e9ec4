// The per-model drawing state of a renderer: the scene graph of one model,
// kept current with the model's changes, and the frame operations around it.
#pragma once

namespace mirova::gl {
class IDrawingHelper;
}
class CVellomarModel;
class CViewDefinition;

namespace vellomar::graphics {

class BaseTraversal;
class RenderPacketSink;
struct FrameParams;
struct SceneStatistics;

class Scene {
 public:
  explicit Scene(CVellomarModel* model);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  CVellomarModel* GetModel() const { return model_; }
  // Applies the model's pending changes to the scene graph.
  void Update();
  void BeginFrame(mirova::gl::IDrawingHelper* helper, const CViewDefinition& view, const FrameParams& params);
  void EndFrame();
  // Points the traversal at this scene's graph and at the sink it records into.
  void StartTraversal(BaseTraversal* traversal, RenderPacketSink* sink);
  void GetStatistics(SceneStatistics& out) const;

 private:
  CVellomarModel* model_;
};

}  // namespace vellomar::graphics

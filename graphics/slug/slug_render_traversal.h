// Walks the scene graph for a list of stages: every group goes to the
// callbacks the stages registered for its kind, every instance transform and
// active section plane becomes a push or pop on the uniform stacks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/geometry/transform.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/recursive_traversal.h"
#include "graphics/slug/slug_render_stage.h"

class CCustomLineStyle;

namespace vellomar::graphics {

class ConstructionLineGroup;
class ConstructionPointGroup;
class SectionCut;
class SectionPlaneGroup;
class TextGroup;
struct MaterialAttr;

class SlugRenderTraversal : public RecursiveTraversalBase {
 public:
  using FaceCallback = std::function<void(SlugRenderTraversal&, mirova::gl::VertexCache&, MaterialAttr*,
                                          MaterialAttr*, bool selected)>;
  using EdgeCallback =
      std::function<void(SlugRenderTraversal&, mirova::gl::VertexCache&, const CCustomLineStyle*, bool selected)>;
  using ConstructionPointCallback = std::function<void(SlugRenderTraversal&, ConstructionPointGroup&)>;
  using ConstructionLineCallback = std::function<void(SlugRenderTraversal&, ConstructionLineGroup&)>;
  using TextCallback = std::function<void(SlugRenderTraversal&, TextGroup&)>;
  using SectionPlaneCallback = std::function<void(SlugRenderTraversal&, SectionPlaneGroup&)>;
  using SectionCutCallback = std::function<void(SlugRenderTraversal&, SectionCut&)>;

  SlugRenderTraversal(std::vector<SlugRenderStage*> stages, SlugResourceContext* resources,
                      const SlugCommandListSettings* settings, uint32_t frameIndex);

  void Visit(BaseNode* node) override;
  // The stages' BeginTraversal, then the instance stack reset to the identity.
  void BeginWalk() override;
  // Every group is offered, not only the component nodes.
  bool ShouldVisit(BaseNode* /*node*/) override { return true; }
  void PushTransform(const mirova::geometry::CTransform& transform) override;
  void PopTransform() override;
  void PushClipPlane(int index, const double plane[4]) override;
  void PopClipPlane(int index) override;

  void AddFaceCallback(FaceCallback callback) { faceCallbacks.push_back(std::move(callback)); }
  void AddEdgeCallback(EdgeCallback callback) { edgeCallbacks.push_back(std::move(callback)); }
  void AddConstructionPointCallback(ConstructionPointCallback callback) {
    constructionPointCallbacks.push_back(std::move(callback));
  }
  void AddConstructionLineCallback(ConstructionLineCallback callback) {
    constructionLineCallbacks.push_back(std::move(callback));
  }
  void AddTextCallback(TextCallback callback) { textCallbacks.push_back(std::move(callback)); }
  void AddSectionPlaneCallback(SectionPlaneCallback callback) { sectionPlaneCallbacks.push_back(std::move(callback)); }
  void AddSectionCutCallback(SectionCutCallback callback) { sectionCutCallbacks.push_back(std::move(callback)); }

  uint32_t GetFrameIndex() const { return frameIndex; }
  SlugResourceContext* GetResources() const { return resources; }
  const SlugCommandListSettings& GetSettings() const { return mode; }
  const std::vector<SlugRenderStage*>& GetStages() const { return stages; }
  // The instance transform in force, relative to the model, and its inverse.
  const mirova::geometry::CTransform& CurrentTransform() const { return viewState_.back().transform; }
  const mirova::geometry::CTransform& CurrentInverse() const { return viewState_.back().inverse; }
  // The camera's eye and view direction in the current instance's own frame.
  const mirova::geometry::CPoint3d& LocalEye() const { return viewState_.back().eye; }
  const mirova::geometry::CVector3d& LocalViewDirection() const { return viewState_.back().direction; }
  // The screen's up direction in the current instance's own frame.
  const mirova::geometry::CVector3d& LocalUp() const { return viewState_.back().up; }

 private:
  void MarkInstanceUniformsDirty();

  std::vector<SlugRenderStage*> stages;
  std::vector<FaceCallback> faceCallbacks;
  std::vector<EdgeCallback> edgeCallbacks;
  std::vector<ConstructionPointCallback> constructionPointCallbacks;
  std::vector<ConstructionLineCallback> constructionLineCallbacks;
  std::vector<TextCallback> textCallbacks;
  std::vector<SectionPlaneCallback> sectionPlaneCallbacks;
  std::vector<SectionCutCallback> sectionCutCallbacks;
  SlugResourceContext* resources;
  SlugCommandListSettings mode;
  uint32_t frameIndex;
  struct ViewState {
    mirova::geometry::CTransform transform;
    mirova::geometry::CTransform inverse;
    mirova::geometry::CPoint3d eye;
    mirova::geometry::CVector3d direction;
    mirova::geometry::CVector3d up{0, 0, 1};
  };
  // The view-side stack: each entry for the product of the transforms above it.
  std::vector<ViewState> viewState_;
};

}  // namespace vellomar::graphics

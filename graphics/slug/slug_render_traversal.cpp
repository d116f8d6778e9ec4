/*
 * Turns a walk over the scene graph into calls on the render stages' callbacks. BeginWalk resets
 * two stacks, viewState_ and the instance uniforms in the resource context, and readies the
 * stages; Visit then dispatches each group by its kind and leaves other nodes to the base class.
 * Transform pushes and pops move both stacks in step, so a callback can ask for the eye and
 * directions in the frame of the instance being drawn. Stages are told their instance uniforms are
 * dirty when the uniform stack reports a change.
 */
#include "graphics/slug/slug_render_traversal.h"

#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/groups_node.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/components/layer.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

// Null settings fall back to default ones. viewState_ starts with one entry because the accessors
// call back() on it, which needs a non-empty vector even before BeginWalk.
SlugRenderTraversal::SlugRenderTraversal(std::vector<SlugRenderStage*> stageList, SlugResourceContext* resourceContext,
                                         const SlugCommandListSettings* settings, uint32_t frame)
    : stages(std::move(stageList)),
      resources(resourceContext),
      mode(settings != nullptr ? *settings : SlugCommandListSettings{}),
      frameIndex(frame),
      viewState_(1) {}

void SlugRenderTraversal::BeginWalk() {
  // Entry 0 stays in the model's frame for the whole walk; PushTransform reads the original eye
  // and directions from it. Without a graph or view definition it keeps the defaults.
  viewState_.assign(1, ViewState{});
  const SceneGraph* graph = GetSceneGraph();
  if (const CViewDefinition* view = graph != nullptr ? graph->GetViewDefinition() : nullptr) {
    const CCamera& camera = view->GetCamera();
    const auto direction = camera.GetDirection();
    viewState_[0].eye = camera.Eye;
    viewState_[0].direction = mirova::geometry::CVector3d(direction.x, direction.y, direction.z);
    const auto up = view->GetYAxis();
    viewState_[0].up = mirova::geometry::CVector3d(up.x, up.y, up.z);
  }
  for (SlugRenderStage* stage : stages) {
    // Marked dirty before BeginTraversal, so a stage starts the walk without relying on instance
    // uniforms bound in an earlier one.
    stage->SetInstanceUniformsDirty(true);
    stage->BeginTraversal(*this);
  }
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (resources != nullptr) {
    resources->instanceUniforms.Clear();
    resources->instanceUniforms.PushTransform(kIdentity, 0, nullptr, 0);
  }
}

void SlugRenderTraversal::Visit(BaseNode* node) {
  if (node == nullptr) return;
  switch (node->GetType()) {
    case NodeKind::kEdgeGroup: {
      auto* group = static_cast<EdgeGroup*>(node);
      const CLayer* layer = group->GetProperty().layer;
      // The style is null for a group without a layer, so edge callbacks have to accept a null
      // line style.
      const CCustomLineStyle* lineStyle = layer != nullptr ? layer->GetLineStyle() : nullptr;
      for (auto& callback : edgeCallbacks) callback(*this, group->GetLines(), lineStyle, group->GetProperty().selected);
      return;
    }
    case NodeKind::kFaceGroup: {
      auto* group = static_cast<FaceGroup*>(node);
      SceneGraph* graph = GetSceneGraph();
      MaterialAttr* m0 = nullptr;
      MaterialAttr* m1 = nullptr;
      bool counterClockwise = true;
      // Without a graph the callbacks still run, with two null materials and counter-clockwise
      // winding assumed.
      if (graph != nullptr) {
        InstancePathState& path = graph->GetInstancePath();
        CVellomarModel* model = graph->GetModel();
        const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
        FaceColorMode colorMode;
        if (options != nullptr) colorMode = FaceColorMode::FromOptions(*options);
        m0 = path.ResolveFaceMaterial(graph->GetMaterials(), &colorMode, &group->GetProperty(), 0);
        m1 = path.ResolveFaceMaterial(graph->GetMaterials(), &colorMode, &group->GetProperty(), 1);
        counterClockwise = path.IsFrontCounterClockwise();
      }
      const bool selected = group->GetProperty().selected;
      // A mirrored instance turns the triangles round: its outside is the
      // other cache, seen with the two materials exchanged.
      for (auto& callback : faceCallbacks) {
        if (counterClockwise)
          callback(*this, group->GetFrontFaces(), m0, m1, selected);
        else
          callback(*this, group->GetBackFaces(), m1, m0, selected);
      }
      return;
    }
    case NodeKind::kConstructionPointGroup:
      for (auto& callback : constructionPointCallbacks) callback(*this, *static_cast<ConstructionPointGroup*>(node));
      return;
    case NodeKind::kConstructionLineGroup:
      for (auto& callback : constructionLineCallbacks) callback(*this, *static_cast<ConstructionLineGroup*>(node));
      return;
    case NodeKind::kSectionPlaneGroup:
      for (auto& callback : sectionPlaneCallbacks) callback(*this, *static_cast<SectionPlaneGroup*>(node));
      return;
    case NodeKind::kSectionPlaneGroups:
      // A group with no cut calls nothing.
      if (SectionCut* cut = static_cast<SectionPlaneGroups*>(node)->GetCut())
        for (auto& callback : sectionCutCallbacks) callback(*this, *cut);
      return;
    case NodeKind::kTextGroup:
      for (auto& callback : textCallbacks) callback(*this, *static_cast<TextGroup*>(node));
      return;
    // These kinds are dropped here on purpose of the switch: returning keeps them from the base
    // class's Visit in the default case.
    case NodeKind::kPolylineGroup:
    case NodeKind::kImageEdgeGroup:
    case NodeKind::kImageFaceGroup:
      return;
    default:
      RecursiveTraversalBase::Visit(node);
  }
}

void SlugRenderTraversal::MarkInstanceUniformsDirty() {
  for (SlugRenderStage* stage : stages) stage->SetInstanceUniformsDirty(true);
}

void SlugRenderTraversal::PushTransform(const mirova::geometry::CTransform& transform) {
  RecursiveTraversalBase::PushTransform(transform);
  ViewState next;
  // The new transform goes on the right, so it applies first and the enclosing instances'
  // transforms after it.
  next.transform = viewState_.back().transform * transform;
  next.inverse = next.transform.Inverse();
  // The inverse undoes the whole product, so it is applied to the model-frame values in front(),
  // not to the already localised ones in back(). With translations (10,0,0) and then (0,5,0), an
  // eye at (12,5,3) becomes (2,0,3) at the second level.
  next.eye = next.inverse.TransformPoint(viewState_.front().eye);
  next.direction = next.inverse.TransformVector(viewState_.front().direction);
  next.up = next.inverse.TransformVector(viewState_.front().up);
  viewState_.push_back(next);
  double m[16];
  next.transform.GetColumnMajor(m);
  if (resources != nullptr && resources->instanceUniforms.PushTransform(m, 0, nullptr, 0)) MarkInstanceUniformsDirty();
}

void SlugRenderTraversal::PopTransform() {
  RecursiveTraversalBase::PopTransform();
  // The guard keeps the model-frame entry even if pops outnumber pushes; front() and back() depend
  // on it.
  if (viewState_.size() > 1) viewState_.pop_back();
  if (resources != nullptr && resources->instanceUniforms.Pop(nullptr, 0)) MarkInstanceUniformsDirty();
}

void SlugRenderTraversal::PushClipPlane(int /*index*/, const double plane[4]) {
  // Clip planes nest as a stack in each stage, so the index is not needed; the frame index is
  // passed on with both push and pop.
  for (SlugRenderStage* stage : stages) stage->PushClipPlane(plane, frameIndex);
}

void SlugRenderTraversal::PopClipPlane(int /*index*/) {
  for (SlugRenderStage* stage : stages) stage->PopClipPlane(frameIndex);
}

}  // namespace vellomar::graphics

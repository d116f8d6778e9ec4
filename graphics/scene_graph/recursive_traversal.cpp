/*
 * Walks the component structure by handing each node to the drawer for its kind. Begin binds the
 * three drawers to the traversal, and Visit then picks one by node type. Transforms go to the
 * scene graph's matrix state; the immediate variant also loads the resulting model-view into the
 * drawing helper, so that direct drawing uses the current matrix.
 */
#include "graphics/scene_graph/recursive_traversal.h"

#include "common/utils/gl/drawing_helper.h"
#include "graphics/scene_graph/component_instance_node.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/scene_graph.h"

namespace vellomar::graphics {

namespace {
constexpr uint32_t kModelViewMatrixMode = 5888;
}  // namespace

void RecursiveTraversalBase::Begin() {
  instanceDrawer_.SetTraversal(this);
  rootDrawer_.SetTraversal(this);
  // Goes through the pointer, so a drawer given to SetDefinitionDrawer has to be in place before
  // Begin to be bound here.
  definitionDrawer_->SetTraversal(this);
}

void RecursiveTraversalBase::Visit(BaseNode* node) {
  if (node == nullptr) return;
  switch (node->GetType()) {
    case NodeKind::kComponentInstanceNode:
      instanceDrawer_.Draw(static_cast<ComponentInstanceNode*>(node));
      break;
    case NodeKind::kComponentNode:
      rootDrawer_.DrawComponent(static_cast<ComponentNode*>(node));
      break;
    case NodeKind::kComponentDefinitionNode:
      definitionDrawer_->Draw(static_cast<ComponentNode*>(node));
      break;
    default:
      break;
  }
}

bool RecursiveTraversalBase::ShouldTraverseChildren(BaseNode* node) {
  // Component drawers walk their children themselves.
  return (node->GetType() & 0xFFFF) < NodeKind::kComponentNode;
}

// The mask covers bits 14 to 18, and one of them set in the type is enough.
bool RecursiveTraversalBase::ShouldVisit(BaseNode* node) { return (node->GetType() & kStructureMask) != 0; }

void RecursiveTraversalBase::PushTransform(const mirova::geometry::CTransform& transform) {
  GetSceneGraph()->GetMatrixState().PushTransform(transform);
}

void RecursiveTraversalBase::PopTransform() { GetSceneGraph()->GetMatrixState().PopTransform(); }

void RecursiveTraversalImmediate::PushTransform(const mirova::geometry::CTransform& transform) {
  MatrixState& state = GetSceneGraph()->GetMatrixState();
  state.PushTransform(transform);
  // The matrix is read back after the push, so the helper gets the accumulated model-view and not
  // just this transform. Without a helper the state still moves, which keeps pushes and pops
  // balanced.
  if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->LoadMatrix(kModelViewMatrixMode, state.GetModelView().a);
}

void RecursiveTraversalImmediate::PopTransform() {
  MatrixState& state = GetSceneGraph()->GetMatrixState();
  state.PopTransform();
  if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->LoadMatrix(kModelViewMatrixMode, state.GetModelView().a);
}

void RecursiveTraversalImmediate::PushClipPlane(int index, const double plane[4]) {
  if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) {
    // The equation is set before the plane is enabled, so nothing is clipped by an older equation
    // left at this index.
    helper->SetClipPlane(index, plane);
    helper->SetClipPlaneEnabled(index, true);
  }
}

void RecursiveTraversalImmediate::PopClipPlane(int index) {
  if (mirova::gl::IDrawingHelper* helper = GetDrawingHelper()) helper->SetClipPlaneEnabled(index, false);
}

}  // namespace vellomar::graphics

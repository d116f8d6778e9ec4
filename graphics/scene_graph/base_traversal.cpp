/*
 * Keeps what a walk was started with and gives the transform and clip hooks empty defaults, for
 * traversals that don't need them.
 */
#include "graphics/scene_graph/base_traversal.h"

#include "graphics/scene_graph/scene_graph.h"

namespace vellomar::graphics {

void BaseTraversal::Start(SceneGraph* sceneGraph, RenderPacketSink* sink) {
  sceneGraph_ = sceneGraph;
  sink_ = sink;
  // Comes last so that an override of Begin can already use the graph and the sink.
  Begin();
}

mirova::gl::IDrawingHelper* BaseTraversal::GetDrawingHelper() {
  return sceneGraph_ != nullptr ? sceneGraph_->GetDrawingHelper() : nullptr;
}

void BaseTraversal::PushTransform(const mirova::geometry::CTransform&) {}
void BaseTraversal::PopTransform() {}
void BaseTraversal::PushClipPlane(int, const double[4]) {}
void BaseTraversal::PopClipPlane(int) {}

}  // namespace vellomar::graphics

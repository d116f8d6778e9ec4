/*
 * Records the matrix and clip-plane changes of a scene descent as state packets. Transforms go to
 * the scene graph's matrix state first, and the resulting model-view is then recorded whole, so a
 * pop is replayed as a plain matrix and not as a stack operation. Without a sink the matrix state
 * still moves, but nothing is recorded.
 */
#include "graphics/classic/recursive_traversal_display_lists.h"

#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"

namespace vellomar::graphics {

void RecursiveTraversalDisplayLists::AddModelViewPacket() {
  RenderPacketSink* sink = GetPacketSink();
  if (sink == nullptr) return;
  sink->AddStatePacket(new MVMatrixRenderPacket(GetSceneGraph()->GetMatrixState().GetModelView().a));
}

void RecursiveTraversalDisplayLists::PushTransform(const mirova::geometry::CTransform& transform) {
  GetSceneGraph()->GetMatrixState().PushTransform(transform);
  AddModelViewPacket();
}

void RecursiveTraversalDisplayLists::PopTransform() {
  GetSceneGraph()->GetMatrixState().PopTransform();
  AddModelViewPacket();
}

void RecursiveTraversalDisplayLists::PushClipPlane(int index, const double plane[4]) {
  if (RenderPacketSink* sink = GetPacketSink()) sink->AddStatePacket(new PushClipPlanePacket(index, plane));
}

void RecursiveTraversalDisplayLists::PopClipPlane(int index) {
  if (RenderPacketSink* sink = GetPacketSink()) sink->AddStatePacket(new PopClipPlanePacket(index));
}

}  // namespace vellomar::graphics

// The recursive descent that records its matrices and clip planes as state
// packets in the sink instead of setting them on the drawing helper.
#pragma once

#include "graphics/scene_graph/recursive_traversal.h"

namespace vellomar::graphics {

class RecursiveTraversalDisplayLists : public RecursiveTraversalBase {
 public:
  void PushTransform(const mirova::geometry::CTransform& transform) override;
  void PopTransform() override;
  void PushClipPlane(int index, const double plane[4]) override;
  void PopClipPlane(int index) override;

 private:
  // A copy of the current model-view for every queue.
  void AddModelViewPacket();
};

}  // namespace vellomar::graphics

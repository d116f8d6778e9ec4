// What a renderer with per-node drawing resources hears of the scene graph:
// the start of every update and each node that joins or leaves it.
#pragma once

namespace vellomar::graphics {

class BaseNode;

class SceneGraphChangeHandler {
 public:
  virtual ~SceneGraphChangeHandler() = default;
  virtual void OnUpdate() = 0;
  // Before the node is deleted.
  virtual void NodeRemoved(BaseNode* node) = 0;
  // After the node has joined the graph.
  virtual void NodeAdded(BaseNode* node) = 0;
};

}  // namespace vellomar::graphics

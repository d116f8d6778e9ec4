// The scene graph's owner of component nodes; for now the point through which
// nodes reach the attached change handler.
#pragma once

namespace vellomar::graphics {

class BaseNode;
class SceneGraphChangeHandler;

class NodeRegistry {
 public:
  // Not owned; null unless a renderer attaches one for its frame.
  SceneGraphChangeHandler* GetChangeHandler() const { return changeHandler_; }
  void SetChangeHandler(SceneGraphChangeHandler* handler) { changeHandler_ = handler; }

  // Forwarded to the handler when one is attached.
  void NotifyNodeAdded(BaseNode* node);
  void NotifyNodeRemoved(BaseNode* node);

 private:
  SceneGraphChangeHandler* changeHandler_ = nullptr;
};

}  // namespace vellomar::graphics

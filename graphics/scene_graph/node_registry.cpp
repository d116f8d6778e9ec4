#include "graphics/scene_graph/node_registry.h"

#include "graphics/scene_graph/scene_graph_change_handler.h"

namespace vellomar::graphics {

void NodeRegistry::NotifyNodeAdded(BaseNode* node) {
  if (changeHandler_ != nullptr) changeHandler_->NodeAdded(node);
}

void NodeRegistry::NotifyNodeRemoved(BaseNode* node) {
  if (changeHandler_ != nullptr) changeHandler_->NodeRemoved(node);
}

}  // namespace vellomar::graphics

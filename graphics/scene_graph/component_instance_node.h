// One placed instance, group or image in an instance group; held by value.
#pragma once

#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_properties.h"

class CComponentInstance;

namespace vellomar::graphics {

class ComponentNode;

class ComponentInstanceNode : public BaseNode {
 public:
  ComponentInstanceNode(NodeRegistry* owner, const CComponentInstance* instance,
                        const ComponentInstanceProperty& property)
      : BaseNode(owner), instance_(instance), property_(property) {}
  VELLOMAR_NODE_KIND(BaseNode, NodeKind::kComponentInstanceNode, "kComponentInstanceNode")

  const CComponentInstance* GetInstance() const { return instance_; }
  const ComponentInstanceProperty& GetProperty() const { return property_; }
  // The node of the instance's definition, not owned; null until the
  // registry has built the definitions, or when it has no node for it.
  ComponentNode* GetDefinitionNode() const { return definitionNode_; }
  void SetDefinitionNode(ComponentNode* node) { definitionNode_ = node; }

 private:
  const CComponentInstance* instance_;
  ComponentInstanceProperty property_;
  ComponentNode* definitionNode_ = nullptr;
};

}  // namespace vellomar::graphics

// The node of a component (the model's root or a definition): always the
// eight per-kind containers, in a fixed order.
#pragma once

#include <memory>

#include "graphics/scene_graph/groups_node.h"

class CComponent;

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

// Positions of the containers among a component node's children.
namespace ContainerIndex {
inline constexpr int kEdges = 0;
inline constexpr int kFaces = 1;
inline constexpr int kPolylines = 2;
inline constexpr int kConstructionLines = 3;
inline constexpr int kConstructionPoints = 4;
inline constexpr int kSectionPlanes = 5;
inline constexpr int kInstances = 6;
inline constexpr int kTexts = 7;
inline constexpr int kCount = 8;
}  // namespace ContainerIndex

class ComponentNode : public GroupsNode {
 public:
  ComponentNode(NodeRegistry* owner, CComponent* component);
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kComponentNode, "kComponentNode")

  // Replaces the containers with eight empty ones, announcing every old node
  // on its way out and every new container, and asks for a build.
  virtual void Rebuild();

  CComponent* GetComponent() const { return component_; }
  bool NeedsBuild() const { return needsBuild_ != 0; }
  void SetNeedsBuild(bool needsBuild) { needsBuild_ = needsBuild ? 1 : 0; }

  // The container at one of the ContainerIndex positions.
  GroupsNode* GetContainer(int index) const;

 protected:
  void CreateGroups();

 private:
  CComponent* component_;
  uint8_t needsBuild_ = 1;
};

class ComponentDefinitionNode : public ComponentNode {
 public:
  ComponentDefinitionNode(NodeRegistry* owner, CComponent* definition);
  ~ComponentDefinitionNode() override;
  VELLOMAR_NODE_KIND(ComponentNode, NodeKind::kComponentDefinitionNode, "kComponentDefinitionNode")

  // Also empties the bounds, which keep their record format.
  void Rebuild() override;

  // The twelve edges of the definition's bounding box as a line list.
  mirova::gl::VertexCache& GetBounds() { return *bounds_; }

 private:
  std::unique_ptr<mirova::gl::VertexCache> bounds_;
};

}  // namespace vellomar::graphics

// Builds a component node: one walk over the component's entities hands
// each drawable one to the builder of its kind, and the builders then add
// their groups to the node's containers.
#pragma once

#include <vector>

#include "graphics/scene_graph/component_instance_node.h"
#include "graphics/scene_graph/node_builder.h"

class CComponentInstance;
class CConstructionLine;
class CConstructionPoint;
class CText;

namespace vellomar::graphics {

class ComponentDefinitionNode;
class ComponentNode;
class GroupsNode;

class ComponentInstanceBuilder : public KeyedBuilder<ComponentInstanceProperty, ComponentInstanceNode> {
 public:
  using KeyedBuilder::KeyedBuilder;

  // Skips an instance without a definition. The change handler hears of the
  // node before its copy is filed; it must not keep the pointer.
  bool Add(CComponentInstance* instance);
  void BuildGroups(GroupsNode& container);
};

class ConstructionLineBuilder : public KeyedBuilder<ConstructionLineProperty, const CConstructionLine*> {
 public:
  using KeyedBuilder::KeyedBuilder;
  void Add(CConstructionLine* line);
  void BuildGroups(GroupsNode& container);
};

class ConstructionPointBuilder : public KeyedBuilder<ConstructionPointProperty, const CConstructionPoint*> {
 public:
  using KeyedBuilder::KeyedBuilder;
  void Add(CConstructionPoint* point);
  void BuildGroups(GroupsNode& container);
};

// Texts are not grouped: each gets a group of its own.
class TextBuilder : public NodeBuilder {
 public:
  using NodeBuilder::NodeBuilder;
  // Skips an empty text.
  void Add(CText* text);
  void BuildGroups(GroupsNode& container);

 private:
  std::vector<const CText*> texts_;
};

class ComponentBuilder : public NodeBuilder {
 public:
  explicit ComponentBuilder(NodeRegistry* registry) : NodeBuilder(registry, nullptr) {}

  // Fills the node's eight containers from the component's entities.
  void Build(ComponentNode& node);
  // The twelve edges of the definition's bounding box as line segments.
  static void BuildBounds(ComponentDefinitionNode& node);

  // The instances, groups and images met, in walk order.
  const std::vector<CComponentInstance*>& GetInstances() const { return instances_; }

 private:
  std::vector<CComponentInstance*> instances_;
};

}  // namespace vellomar::graphics

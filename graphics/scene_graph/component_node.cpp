/*
 * Keeps a component node's children as eight containers at fixed positions, made by the
 * constructor and made afresh by each Rebuild.
 */
#include "graphics/scene_graph/component_node.h"

#include "common/gl/vertex_cache.h"

namespace vellomar::graphics {

ComponentNode::ComponentNode(NodeRegistry* owner, CComponent* component) : GroupsNode(owner), component_(component) {
  CreateGroups();
}

void ComponentNode::CreateGroups() {
  NodeRegistry* owner = GetOwner();
  // Each is owned as soon as it is made, so a failure part-way frees the rest.
  AddChild(new EdgeGroups(owner));
  // The order of these calls must match ContainerIndex, since GetContainer finds a container by
  // position alone.
  AddChild(new FaceGroups(owner));
  AddChild(new PolylineGroups(owner));
  AddChild(new ConstructionLineGroups(owner));
  AddChild(new ConstructionPointGroups(owner));
  AddChild(new SectionPlaneGroups(owner));
  AddChild(new ComponentInstanceGroups(owner));
  AddChild(new TextGroups(owner));
}

void ComponentNode::Rebuild() {
  // The old containers have to go first, or the new ones would not stand at positions 0 to 7.
  DeleteChildren();
  needsBuild_ = 1;
  CreateGroups();
}

GroupsNode* ComponentNode::GetContainer(int index) const {
  const auto& children = GetChildren();
  if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
  // The cast is unchecked and relies on the children being the containers CreateGroups added.
  return static_cast<GroupsNode*>(children[static_cast<size_t>(index)]);
}

ComponentDefinitionNode::ComponentDefinitionNode(NodeRegistry* owner, CComponent* definition)
    : ComponentNode(owner, definition), bounds_(std::make_unique<mirova::gl::VertexCache>()) {}

// Defined here because the header only declares VertexCache, and deleting it needs the full type.
ComponentDefinitionNode::~ComponentDefinitionNode() { bounds_.reset(); }

void ComponentDefinitionNode::Rebuild() {
  ComponentNode::Rebuild();
  bounds_->Clear();
}

}  // namespace vellomar::graphics

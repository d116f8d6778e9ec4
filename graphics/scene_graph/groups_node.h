// The scene graph's containers: a node owning an ordered list of children,
// and the eight per-kind containers a component node holds.
#pragma once

#include <memory>
#include <vector>

#include "graphics/scene_graph/base_node.h"

namespace vellomar::graphics {

class SectionCut;

class GroupsNode : public BaseNode {
 public:
  explicit GroupsNode(NodeRegistry* owner = nullptr) : BaseNode(owner) {}
  GroupsNode(const GroupsNode&) = delete;
  GroupsNode& operator=(const GroupsNode&) = delete;
  ~GroupsNode() override;
  VELLOMAR_NODE_KIND(BaseNode, NodeKind::kGroupsNode, "kGroupsNode")

  // The children in insertion order, each asked for by ShouldVisit.
  void TraverseChildren(Visitor& visitor) override;

  // Takes ownership, then announces the child.
  void AddChild(BaseNode* child);
  // Announces each child's removal and deletes it, in order.
  void DeleteChildren();

  const std::vector<BaseNode*>& GetChildren() const { return children_; }

 private:
  std::vector<BaseNode*> children_;
};

class EdgeGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kEdgeGroups, "kEdgeGroups")
};

class FaceGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kFaceGroups, "kFaceGroups")
};

class PolylineGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kPolylineGroups, "kPolylineGroups")
};

class ConstructionLineGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kConstructionLineGroups, "kConstructionLineGroups")
};

class ConstructionPointGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kConstructionPointGroups, "kConstructionPointGroups")
};

// Also holds the component's section cut, which is no child: nobody hears of
// it, and it is deleted before the children.
class SectionPlaneGroups : public GroupsNode {
 public:
  explicit SectionPlaneGroups(NodeRegistry* owner = nullptr);
  ~SectionPlaneGroups() override;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kSectionPlaneGroups, "kSectionPlaneGroups")

  // The children, then the cut, which ShouldVisit is not asked about.
  void TraverseChildren(Visitor& visitor) override;

  SectionCut* GetCut() const { return cut_.get(); }
  void SetCut(std::unique_ptr<SectionCut> cut);

 private:
  std::unique_ptr<SectionCut> cut_;
};

class ComponentInstanceGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kComponentInstanceGroups, "kComponentInstanceGroups")
};

class TextGroups : public GroupsNode {
 public:
  using GroupsNode::GroupsNode;
  VELLOMAR_NODE_KIND(GroupsNode, NodeKind::kTextGroups, "kTextGroups")
};

}  // namespace vellomar::graphics

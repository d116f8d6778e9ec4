#include "graphics/scene_graph/groups_node.h"

#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/visitor.h"

namespace vellomar::graphics {

GroupsNode::~GroupsNode() { DeleteChildren(); }

void GroupsNode::TraverseChildren(Visitor& visitor) {
  // Counted once: a child's walk must not see children added meanwhile.
  const size_t count = children_.size();
  for (size_t i = 0; i < count; ++i) {
    BaseNode* child = children_[i];
    if (visitor.ShouldVisit(child)) child->Accept(visitor);
  }
}

void GroupsNode::AddChild(BaseNode* child) {
  try {
    children_.push_back(child);
  } catch (...) {
    // Owned from the call on: a child that finds no room is freed.
    delete child;
    throw;
  }
  child->OnAdded();
}

void GroupsNode::DeleteChildren() {
  for (BaseNode* child : children_) {
    child->OnRemoved();
    delete child;
  }
  children_.clear();
}

SectionPlaneGroups::SectionPlaneGroups(NodeRegistry* owner) : GroupsNode(owner) {}

SectionPlaneGroups::~SectionPlaneGroups() { cut_.reset(); }

void SectionPlaneGroups::TraverseChildren(Visitor& visitor) {
  GroupsNode::TraverseChildren(visitor);
  if (cut_ != nullptr) cut_->Accept(visitor);
}

void SectionPlaneGroups::SetCut(std::unique_ptr<SectionCut> cut) { cut_ = std::move(cut); }

}  // namespace vellomar::graphics

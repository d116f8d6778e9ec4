/*
 * Gives visitors and nodes their defaults: a plain visitor does nothing at a node but lets the
 * walk go on, and a plain node has no children to walk.
 */
#include "graphics/scene_graph/base_node.h"

#include "graphics/scene_graph/node_registry.h"
#include "graphics/scene_graph/visitor.h"

namespace vellomar::graphics {

void Visitor::Visit(BaseNode*) {}
bool Visitor::ShouldTraverseChildren(BaseNode*) { return true; }
bool Visitor::ShouldVisit(BaseNode*) { return true; }

void BaseNode::Accept(Visitor& visitor) {
  visitor.Visit(this);
  if (visitor.ShouldTraverseChildren(this)) TraverseChildren(visitor);
}

void BaseNode::TraverseChildren(Visitor&) {}

void BaseNode::OnAdded() {
  // The owner is told before the flag is set, so WasAdded still answers false during the call.
  if (owner_ != nullptr) owner_->NotifyNodeAdded(this);
  added_ = 1;
}

void BaseNode::OnRemoved() {
  if (owner_ != nullptr) owner_->NotifyNodeRemoved(this);
  removed_ = 1;
}

}  // namespace vellomar::graphics

// A walk over the scene graph: the nodes call it back as they accept it.
#pragma once

namespace vellomar::graphics {

class BaseNode;

class Visitor {
 public:
  virtual ~Visitor() = default;
  // For every node that is accepted.
  virtual void Visit(BaseNode* node);
  // Whether the node's own child walk runs after Visit.
  virtual bool ShouldTraverseChildren(BaseNode* node);
  // Asked by a container before it hands the visitor to a child.
  virtual bool ShouldVisit(BaseNode* node);
};

}  // namespace vellomar::graphics

// The traversal that descends through the component structure (instances,
// the root, definitions) keeping the render state in step, and its variant
// that sets matrices and clip planes on the drawing helper at once.
#pragma once

#include <cstdint>

#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/structural_drawers.h"

namespace vellomar::graphics {

class RecursiveTraversalBase : public BaseTraversal {
 public:
  // The component-structure kinds.
  static constexpr uint32_t kStructureMask = 0x7C000;

  RecursiveTraversalBase() = default;
  RecursiveTraversalBase(const RecursiveTraversalBase&) = delete;
  RecursiveTraversalBase& operator=(const RecursiveTraversalBase&) = delete;

  void Begin() override;
  void Visit(BaseNode* node) override;
  bool ShouldTraverseChildren(BaseNode* node) override;
  bool ShouldVisit(BaseNode* node) override;
  void PushTransform(const mirova::geometry::CTransform& transform) override;
  void PopTransform() override;

 protected:
  // A subclass's own definition drawer in place of the basic one; it is
  // bound to the traversal by Begin.
  void SetDefinitionDrawer(ComponentDefinitionBasicDrawer* drawer) { definitionDrawer_ = drawer; }

  ComponentInstanceBasicDrawer instanceDrawer_;
  RootComponentDrawer rootDrawer_;
  ComponentDefinitionBasicDrawer basicDefinitionDrawer_;
  ComponentDefinitionBasicDrawer* definitionDrawer_ = &basicDefinitionDrawer_;
};

class RecursiveTraversalImmediate : public RecursiveTraversalBase {
 public:
  void PushTransform(const mirova::geometry::CTransform& transform) override;
  void PopTransform() override;
  void PushClipPlane(int index, const double plane[4]) override;
  void PopClipPlane(int index) override;
};

}  // namespace vellomar::graphics

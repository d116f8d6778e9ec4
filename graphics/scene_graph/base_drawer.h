// The base of the drawers: small objects embedded in a traversal that draw
// (or measure) one kind of node through it.
#pragma once

namespace vellomar::graphics {

class BaseTraversal;

class BaseDrawer {
 public:
  BaseDrawer() = default;
  BaseDrawer(const BaseDrawer&) = delete;
  BaseDrawer& operator=(const BaseDrawer&) = delete;
  virtual ~BaseDrawer() = default;

  // Set by the owning traversal's Begin.
  void SetTraversal(BaseTraversal* traversal) { traversal_ = traversal; }
  BaseTraversal* GetTraversal() const { return traversal_; }

 protected:
  BaseTraversal* traversal_ = nullptr;
};

}  // namespace vellomar::graphics

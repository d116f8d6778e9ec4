// Drawing elements indexed by their bounding boxes over a root box, so that
// the elements near a box are found without looking at all of them. Each
// element sits in the deepest octant (at most ten levels down) that holds its
// whole box.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "common/geometry/bounding_box3d.h"

class CDrawingElement;

class ElementBoxOctree {
 public:
  static constexpr int kMaxDepth = 10;

  struct Node {
    std::vector<CDrawingElement*> items;
    // By octant of the node's box: bit 2 the upper x half, bit 1 y, bit 0 z.
    std::unique_ptr<Node> children[8];
  };

  ElementBoxOctree() = default;
  explicit ElementBoxOctree(const mirova::geometry::CBoundingBox3d& rootBox) : rootBox_(rootBox) {}
  virtual ~ElementBoxOctree() = default;
  ElementBoxOctree(const ElementBoxOctree&) = delete;
  ElementBoxOctree& operator=(const ElementBoxOctree&) = delete;

  // Set by the owner before the first insertion, to hold every element that
  // goes in: an element outside it may be missed by the search.
  void SetRootBox(const mirova::geometry::CBoundingBox3d& box) { rootBox_ = box; }
  const mirova::geometry::CBoundingBox3d& GetRootBox() const { return rootBox_; }

  // By the element's bounds as they are now; always true.
  bool InsertElement(CDrawingElement* element);
  bool Insert(CDrawingElement* element) { return InsertElement(element); }
  // Adds every element whose bounds meet the box within the model tolerance;
  // answers the size of the set.
  int CollectIntersecting(const mirova::geometry::CBoundingBox3d& box, std::set<CDrawingElement*>& out) const;
  void Clear() { root_.reset(); }

  // The depth (0 at the root) of the node holding the element; -1 when it
  // is not held.
  int GetDepthOf(const CDrawingElement* element) const;

 private:
  std::unique_ptr<Node> root_;
  mirova::geometry::CBoundingBox3d rootBox_;
};

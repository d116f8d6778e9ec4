/*
 * Sorts drawing elements into an octree by their bounds and finds those within tolerance of a
 * given box. Nodes are created on the way down and store no box: insertion and search both derive
 * it from the root box through OctantBox, so the two must use the same octant numbering. Elements
 * are held by plain pointer and their bounds are asked for again on each search.
 */
#include "model/topology/element_box_octree.h"

#include <algorithm>
#include <utility>

#include "common/geometry/tolerance.h"
#include "model/core/drawing_element.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;

namespace {

CBoundingBox3d OctantBox(const CBoundingBox3d& box, int octant) {
  return box.GetHalf(0, (octant & 4) != 0).GetHalf(1, (octant & 2) != 0).GetHalf(2, (octant & 1) != 0);
}

}  // namespace

bool ElementBoxOctree::InsertElement(CDrawingElement* element) {
  const CBoundingBox3d b = element->GetBounds();
  std::unique_ptr<Node>* slot = &root_;
  CBoundingBox3d box = rootBox_;
  for (int depth = 0;; ++depth) {
    if (*slot == nullptr) *slot = std::make_unique<Node>();
    const CPoint3d m = box.GetCenter();
    // Bit 4 stands for the upper x half, 2 for y and 1 for z, as OctantBox reads them. Equal
    // numbers for both corners mean the element fits one octant. With low 0 and high 4 it crosses
    // the x centre plane and stays at this node.
    const int low = (b.xmin > m.x ? 4 : 0) | (b.ymin > m.y ? 2 : 0) | (b.zmin > m.z ? 1 : 0);
    const int high = (b.xmax > m.x ? 4 : 0) | (b.ymax > m.y ? 2 : 0) | (b.zmax > m.z ? 1 : 0);
    if (low != high || depth == kMaxDepth) {
      (*slot)->items.push_back(element);
      return true;
    }
    box = OctantBox(box, low);
    slot = &(*slot)->children[low];
  }
}

int ElementBoxOctree::CollectIntersecting(const CBoundingBox3d& box, std::set<CDrawingElement*>& out) const {
  if (root_ == nullptr) return 0;
  constexpr double kTol = mirova::geometry::kTolerance;
  std::vector<std::pair<const Node*, CBoundingBox3d>> pending{{root_.get(), rootBox_}};
  while (!pending.empty()) {
    const auto [node, cell] = pending.back();
    pending.pop_back();
    for (CDrawingElement* item : node->items)
      if (item->GetBounds().IntersectsWithin(box, kTol)) out.insert(item);
    for (int octant = 0; octant < 8; ++octant) {
      if (node->children[octant] == nullptr) continue;
      // The octant is tested with the same tolerance as the items, so one that just misses the box
      // is still searched.
      const CBoundingBox3d part = OctantBox(cell, octant);
      if (part.IntersectsWithin(box, kTol)) pending.emplace_back(node->children[octant].get(), part);
    }
  }
  return static_cast<int>(out.size());
}

int ElementBoxOctree::GetDepthOf(const CDrawingElement* element) const {
  std::vector<std::pair<const Node*, int>> pending;
  if (root_ != nullptr) pending.emplace_back(root_.get(), 0);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (std::find(node->items.begin(), node->items.end(), element) != node->items.end()) return depth;
    for (const auto& child : node->children)
      if (child != nullptr) pending.emplace_back(child.get(), depth + 1);
  }
  return -1;
}

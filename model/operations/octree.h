// A bucket index of vertices that merges coincident points: handed a vertex,
// it answers the vertex already indexed within the model tolerance of its
// position, or indexes the new one. Each node keeps up to eight vertices and,
// once full, halves its cell on one axis; the root cell starts as [-5, 5]^3
// and doubles one axis at a time to take in points outside it. Not the
// component's point index (COctree), which splits space at each vertex.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/geometry/bounding_box3d.h"

class CDrawingElement;
class CVertex;

namespace mirova::geometry {

template <class V, class E>
class Octree;

// Cells are not stored: a child's cell is its parent's halved on the split
// axis, worked out on the way down from the root cell.
template <class V, class E>
class OctreeNode {
 public:
  static constexpr int kCapacity = 8;
  static constexpr int kNotSplit = 3;

  // A growth node: no vertices and no array yet, split on the axis.
  explicit OctreeNode(int splitAxis) : splitAxis_(splitAxis) {}
  // A node holding the one vertex, not split.
  explicit OctreeNode(V vertex);
  virtual ~OctreeNode();
  OctreeNode(const OctreeNode&) = delete;
  OctreeNode& operator=(const OctreeNode&) = delete;

  // The first indexed vertex of the subtree equal to the point, or null;
  // within the tolerance of a split plane both halves are searched.
  V Find(const CPoint3d& point, const CBoundingBox3d& cell) const;
  // The indexed vertex equal to v's position, or v once stored.
  V Insert(V v, const CBoundingBox3d& cell);
  // By pointer; the last vertex of the node takes the freed slot and an
  // emptied node stays.
  bool Remove(V v, const CBoundingBox3d& cell);
  // Appends the subtree's vertices inside the box (CBoundingBox3d::Contains),
  // entering the children whose cells meet the box within the tolerance.
  void CollectInBox(const CBoundingBox3d& box, const CBoundingBox3d& cell, std::vector<V>& out) const;
  // Appends every vertex of the subtree: the node's own, then its lower
  // subtree's, then its upper subtree's.
  void CollectAll(std::vector<V>& out) const;

  int32_t GetCount() const { return count_; }
  // No range check.
  V GetVertexAt(int index) const { return vertices_[index]; }
  bool HasArray() const { return vertices_ != nullptr; }
  // 0 x, 1 y, 2 z, kNotSplit.
  int32_t GetSplitAxis() const { return splitAxis_; }
  const OctreeNode* GetLower() const { return lower_.get(); }
  const OctreeNode* GetUpper() const { return upper_.get(); }
  // Carried for callers that attach elements to a node; nothing here fills it.
  std::vector<E>* GetElements() const { return elements_.get(); }

 private:
  friend class Octree<V, E>;
  void Store(V v);

  int32_t count_ = 0;
  std::unique_ptr<V[]> vertices_;
  std::unique_ptr<std::vector<E>> elements_;
  int32_t splitAxis_ = kNotSplit;
  std::unique_ptr<OctreeNode> lower_;
  std::unique_ptr<OctreeNode> upper_;
};

template <class V, class E>
class Octree {
 public:
  Octree();
  virtual ~Octree();
  Octree(const Octree&) = delete;
  Octree& operator=(const Octree&) = delete;

  // The indexed vertex equal to v's position, or v itself after indexing it.
  // A position with a non-finite coordinate can never be inside a cell, and
  // past kFarthestIndexed the halves of a grown cell no longer give back the
  // cells it grew through, so a vertex could be filed twice: such a vertex
  // is answered as it is, neither indexed nor counted.
  V Insert(V v);
  static constexpr double kFarthestIndexed = 1e12;
  // The entry that is this very vertex, looked for where its position is now.
  bool Remove(V v);
  // Empties the vector, then collects the indexed vertices inside the box
  // (OctreeNode::CollectInBox from the root); answers their number.
  int CollectInBox(const CBoundingBox3d& box, std::vector<V>& out) const;
  // Empties the vector, then collects every indexed vertex.
  int CollectAll(std::vector<V>& out) const;

  const CBoundingBox3d& GetCell() const { return cell_; }
  const OctreeNode<V, E>* GetRoot() const { return root_.get(); }
  // Grows by each Insert that answers its own vertex, shrinks by each Remove
  // that finds one.
  uint64_t GetVertexCount() const { return vertexCount_; }

 private:
  // Doubles the shortest side of the cell, each axis in one fixed direction,
  // until the point is inside (half-open); one new empty root per step.
  void GrowToContain(const CPoint3d& point);

  CBoundingBox3d cell_;
  std::unique_ptr<OctreeNode<V, E>> root_;
  uint64_t vertexCount_ = 0;
};

// Built once, in octree.cpp, for the kernel's vertices.
extern template class OctreeNode<CVertex*, CDrawingElement*>;
extern template class Octree<CVertex*, CDrawingElement*>;

// The kernel's vertex octree.
using VertexOctree = Octree<CVertex*, CDrawingElement*>;

}  // namespace mirova::geometry

/*
 * Files, finds and removes vertices by walking down a tree of halved cells, where the sign of a
 * coordinate's distance from the middle of the cell picks the half. Octree holds the outermost
 * cell, turns away positions it cannot file, and hands the rest to its root node together with
 * that cell. Each walk has to start from the cell the tree stands under now and halve it in step
 * with the descent. A point outside puts new roots on top of the old one, leaving the nodes below
 * untouched.
 */
#include "model/operations/octree.h"

#include <cmath>
#include <utility>

#include "common/geometry/tolerance.h"
#include "model/topology/vertex.h"

namespace mirova::geometry {

namespace {

// The vertex is dereferenced without a test, so Insert and Remove need a non-null one.
const CPoint3d& PositionOf(const CVertex* v) { return v->GetPosition(); }

// Matching does not carry over: two points that both match a third may not match each other. The
// vertex answered is then the first one the search meets.
bool Same(const CPoint3d& p, const CPoint3d& q) { return p.IsWithin(q, kTolerance); }

// NaN fails every comparison, so it is left out with the infinities.
bool IsIndexable(const CPoint3d& p, double farthest) {
  return std::fabs(p.x) <= farthest && std::fabs(p.y) <= farthest && std::fabs(p.z) <= farthest;
}

// The signed distance of the coordinate from the middle of the cell's axis.
double FromMiddle(const CPoint3d& p, const CBoundingBox3d& cell, int axis) {
  // Negative means the lower half, zero and above the upper. In a cell from -5 to 15 the middle is
  // 5, so a coordinate of 7 gives 2 and goes up.
  return p.GetCoordinate(axis) - (cell.GetMin(axis) + cell.GetMax(axis)) * 0.5;
}

}  // namespace

template <class V, class E>
OctreeNode<V, E>::OctreeNode(V vertex) {
  Store(vertex);
}

template <class V, class E>
OctreeNode<V, E>::~OctreeNode() {
  // Taken apart without recursion: a tree grown far out is deep.
  std::vector<std::unique_ptr<OctreeNode>> pending;
  if (lower_ != nullptr) pending.push_back(std::move(lower_));
  if (upper_ != nullptr) pending.push_back(std::move(upper_));
  while (!pending.empty()) {
    // The node dies at the end of this turn with both children already moved out, so its own
    // destructor has nothing left to walk.
    std::unique_ptr<OctreeNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->upper_ != nullptr) pending.push_back(std::move(node->upper_));
    if (node->lower_ != nullptr) pending.push_back(std::move(node->lower_));
  }
  elements_.reset();
  vertices_.reset();
}

template <class V, class E>
void OctreeNode<V, E>::Store(V v) {
  // A growth node may never hold a vertex, so the array waits for the first one. The caller must
  // know there is room: a full node is not detected here.
  if (vertices_ == nullptr) vertices_ = std::make_unique<V[]>(kCapacity);
  vertices_[count_++] = v;
}

template <class V, class E>
V OctreeNode<V, E>::Find(const CPoint3d& point, const CBoundingBox3d& cell) const {
  std::vector<std::pair<const OctreeNode*, CBoundingBox3d>> pending{{this, cell}};
  while (!pending.empty()) {
    const auto [node, box] = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->count_; ++i)
      if (Same(PositionOf(node->vertices_[i]), point)) return node->vertices_[i];
    // A node with free slots can still have children, since Remove takes from split nodes too;
    // only a missing split axis ends the descent.
    if (node->splitAxis_ == kNotSplit) continue;
    const int axis = node->splitAxis_;
    const double d = FromMiddle(point, box, axis);
    // Pushed in reverse: near the plane the upper half is searched first.
    if (std::fabs(d) < kTolerance) {
      if (node->lower_ != nullptr) pending.emplace_back(node->lower_.get(), box.GetHalf(axis, false));
      if (node->upper_ != nullptr) pending.emplace_back(node->upper_.get(), box.GetHalf(axis, true));
    } else if (const OctreeNode* child = d < 0 ? node->lower_.get() : node->upper_.get()) {
      pending.emplace_back(child, box.GetHalf(axis, d >= 0));
    }
  }
  return nullptr;
}

template <class V, class E>
V OctreeNode<V, E>::Insert(V v, const CBoundingBox3d& cell) {
  const CPoint3d& p = PositionOf(v);
  OctreeNode* node = this;
  CBoundingBox3d box = cell;
  for (;;) {
    for (int i = 0; i < node->count_; ++i)
      if (Same(PositionOf(node->vertices_[i]), p)) return node->vertices_[i];
    if (node->count_ != kCapacity) {
      // A free slot does not prove that there is no match further down: this may be a growth node,
      // or one that Remove took from. Storing without this search could index two coincident
      // vertices.
      if (V found = node->Find(p, box)) return found;
      node->Store(v);
      return v;
    }
    if (node->splitAxis_ == kNotSplit) {
      const double ex = box.GetExtent(0);
      const double ey = box.GetExtent(1);
      const double ez = box.GetExtent(2);
      // The longest side is halved, with x winning ties and then z. A cube of side 10 is cut on x,
      // the 5 by 10 by 10 half on z, and the 5 by 10 by 5 quarter on y, which gives a cube again.
      node->splitAxis_ = ex >= ey && ex >= ez ? 0 : ey <= ez ? 2 : 1;
    }
    const int axis = node->splitAxis_;
    const double d = FromMiddle(p, box, axis);
    const bool upper = d >= 0;
    if (std::fabs(d) < kTolerance) {
      // The vertex goes to its own side, unless its twin sits just across.
      const OctreeNode* across = upper ? node->lower_.get() : node->upper_.get();
      if (across != nullptr)
        if (V found = across->Find(p, box.GetHalf(axis, !upper))) return found;
    }
    std::unique_ptr<OctreeNode>& child = upper ? node->upper_ : node->lower_;
    if (child == nullptr) {
      child = std::make_unique<OctreeNode>(v);
      return v;
    }
    box = box.GetHalf(axis, upper);
    node = child.get();
  }
}

template <class V, class E>
bool OctreeNode<V, E>::Remove(V v, const CBoundingBox3d& cell) {
  const CPoint3d& p = PositionOf(v);
  std::vector<std::pair<OctreeNode*, CBoundingBox3d>> pending{{this, cell}};
  while (!pending.empty()) {
    const auto [node, box] = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->count_; ++i) {
      if (node->vertices_[i] != v) continue;
      // With three vertices and i at 0, the count drops to 2, slot 2 is copied to slot 0 and then
      // cleared. The used slots stay contiguous, as the loops up to count_ need.
      --node->count_;
      if (i != node->count_) node->vertices_[i] = node->vertices_[node->count_];
      node->vertices_[node->count_] = nullptr;
      return true;
    }
    if (node->splitAxis_ == kNotSplit) continue;
    const int axis = node->splitAxis_;
    const double d = FromMiddle(p, box, axis);
    if (std::fabs(d) < kTolerance) {
      if (node->lower_ != nullptr) pending.emplace_back(node->lower_.get(), box.GetHalf(axis, false));
      if (node->upper_ != nullptr) pending.emplace_back(node->upper_.get(), box.GetHalf(axis, true));
    } else if (OctreeNode* child = d < 0 ? node->lower_.get() : node->upper_.get()) {
      pending.emplace_back(child, box.GetHalf(axis, d >= 0));
    }
  }
  return false;
}

template <class V, class E>
void OctreeNode<V, E>::CollectInBox(const CBoundingBox3d& query, const CBoundingBox3d& cell,
                                    std::vector<V>& out) const {
  std::vector<std::pair<const OctreeNode*, CBoundingBox3d>> pending{{this, cell}};
  while (!pending.empty()) {
    const auto [node, box] = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->count_; ++i)
      if (query.Contains(PositionOf(node->vertices_[i]))) out.push_back(node->vertices_[i]);
    if (node->splitAxis_ == kNotSplit) continue;
    // Upper pushed first so that the lower subtree is listed first.
    const CBoundingBox3d lowerCell = box.GetHalf(node->splitAxis_, false);
    const CBoundingBox3d upperCell = box.GetHalf(node->splitAxis_, true);
    if (node->upper_ != nullptr && upperCell.IntersectsWithin(query, kTolerance))
      pending.emplace_back(node->upper_.get(), upperCell);
    if (node->lower_ != nullptr && lowerCell.IntersectsWithin(query, kTolerance))
      pending.emplace_back(node->lower_.get(), lowerCell);
  }
}

template <class V, class E>
void OctreeNode<V, E>::CollectAll(std::vector<V>& out) const {
  std::vector<const OctreeNode*> pending{this};
  while (!pending.empty()) {
    const OctreeNode* node = pending.back();
    pending.pop_back();
    for (int i = 0; i < node->count_; ++i) out.push_back(node->vertices_[i]);
    // Upper pushed first so that the lower subtree is listed first.
    if (node->upper_ != nullptr) pending.push_back(node->upper_.get());
    if (node->lower_ != nullptr) pending.push_back(node->lower_.get());
  }
}

template <class V, class E>
Octree<V, E>::Octree() {
  cell_.Add(CPoint3d(5, 5, 5));
  cell_.Add(CPoint3d(-5, -5, -5));
}

template <class V, class E>
Octree<V, E>::~Octree() = default;

template <class V, class E>
V Octree<V, E>::Insert(V v) {
  const CPoint3d& p = PositionOf(v);
  if (!IsIndexable(p, kFarthestIndexed)) return v;
  V result = nullptr;
  if (cell_.ContainsHalfOpen(p)) {
    if (root_ == nullptr) {
      root_ = std::make_unique<OctreeNode<V, E>>(v);
      result = v;
    } else {
      result = root_->Insert(v, cell_);
    }
  } else {
    // A point just outside the cell can still be within the tolerance of a vertex just inside, so
    // the search comes before any growth.
    if (root_ != nullptr) result = root_->Find(p, cell_);
    if (result == nullptr) {
      GrowToContain(p);
      root_->Store(v);
      result = v;
    }
  }
  if (result == v) ++vertexCount_;
  return result;
}

template <class V, class E>
bool Octree<V, E>::Remove(V v) {
  const CPoint3d& p = PositionOf(v);
  // The cell never shrinks, so a vertex that has not moved since it was indexed passes these
  // tests.
  if (root_ == nullptr || !IsIndexable(p, kFarthestIndexed) || !cell_.ContainsHalfOpen(p)) return false;
  if (!root_->Remove(v, cell_)) return false;
  --vertexCount_;
  return true;
}

template <class V, class E>
int Octree<V, E>::CollectInBox(const CBoundingBox3d& box, std::vector<V>& out) const {
  out.clear();
  if (root_ != nullptr) root_->CollectInBox(box, cell_, out);
  return static_cast<int>(out.size());
}

template <class V, class E>
int Octree<V, E>::CollectAll(std::vector<V>& out) const {
  out.clear();
  if (root_ != nullptr) root_->CollectAll(out);
  return static_cast<int>(out.size());
}

template <class V, class E>
void Octree<V, E>::GrowToContain(const CPoint3d& p) {
  bool down[3];
  double extent[3];
  for (int axis = 0; axis < 3; ++axis) {
    down[axis] = p.GetCoordinate(axis) < cell_.GetMin(axis);
    extent[axis] = cell_.GetExtent(axis);
  }
  while (!cell_.ContainsHalfOpen(p)) {
    // From [-5, 5]^3 with the point (7, 0, 0), z grows first to [-5, 15], then y, and only the
    // third step takes x to 15 and the point in. Ties go to z, then y.
    const int axis = extent[0] < extent[1] && extent[0] < extent[2] ? 0 : extent[2] <= extent[1] ? 2 : 1;
    if (down[axis])
      cell_.SetMin(axis, cell_.GetMin(axis) - extent[axis]);
    else
      cell_.SetMax(axis, cell_.GetMax(axis) + extent[axis]);
    extent[axis] *= 2;
    // The side has doubled, so the old cell is one half of the new one: the upper half if the cell
    // grew down, the lower if it grew up. The old root can hang there unchanged.
    auto grown = std::make_unique<OctreeNode<V, E>>(axis);
    (down[axis] ? grown->upper_ : grown->lower_) = std::move(root_);
    root_ = std::move(grown);
  }
}

// The member definitions are in this file alone, so a tree over other types needs its own pair of
// lines here to link.
template class OctreeNode<CVertex*, CDrawingElement*>;
template class Octree<CVertex*, CDrawingElement*>;

}  // namespace mirova::geometry

/*
 * Keeps vertices merged by position: a lookup walks from the root towards the query point and
 * either answers the vertex already there or hangs a new node where the walk ends. The public
 * entry points set `query_`, those that insert also set `newVertex_`, and FindOrInsert and AddNode
 * read both. The rest of the file gives each entity its own octree and ties that octree to the
 * active undo manager. Node positions are read from the vertices on every visit, so a held vertex
 * must not move while the tree holds it.
 */
#include "model/topology/octree.h"

#include <cmath>
#include <list>
#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/tolerance.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;

namespace {

constexpr double kTol = mirova::geometry::kTolerance;

// Ties go to the upper side: for v = (0, 0, 0) and p = (1, -1, 0) the result is 4 | 0 | 1 = 5.
int OctantOf(const CPoint3d& p, const CPoint3d& v) {
  return (p.x >= v.x ? 4 : 0) | (p.y >= v.y ? 2 : 0) | (p.z >= v.z ? 1 : 0);
}

// The axes on which the point lies within tolerance of the vertex.
int NearAxesOf(const CPoint3d& p, const CPoint3d& v) {
  return (std::fabs(p.x - v.x) < kTol ? 4 : 0) | (std::fabs(p.y - v.y) < kTol ? 2 : 0) |
         (std::fabs(p.z - v.z) < kTol ? 1 : 0);
}

// The octants across the near planes, by the set of near axes, as bits to
// flip in the query's own octant; nearest first.
struct Flips {
  int count;
  int bits[7];
};
// A point within tolerance of a dividing plane may have its match on the other side. With y and z
// near (index 3) and the query in octant 5, the flips 2, 3, 1 lead to octants 7, 6 and 4.
constexpr Flips kNeighbours[8] = {
    {0, {}},
    {1, {1}},
    {1, {2}},
    {3, {2, 3, 1}},
    {1, {4}},
    {3, {4, 5, 1}},
    {3, {4, 6, 2}},
    {7, {4, 6, 7, 3, 1, 5, 2}},
};

}  // namespace

COctree::~COctree() { Clear(true); }

COctree::Node* COctree::AddNode(Node* parent, int octant) {
  // The vertex is made only once the search has missed, so a hit allocates nothing.
  if (newVertex_ == nullptr) newVertex_ = new CVertex(query_);
  // Nodes are allocated one by one, so the raw parent, child and root pointers stay valid when the
  // vector grows.
  nodes_.push_back(std::make_unique<Node>());
  Node* node = nodes_.back().get();
  node->vertex = newVertex_;
  node->parent = parent;
  if (parent != nullptr)
    parent->children[octant] = node;
  else
    root_ = node;
  return node;
}

// Depth first, without insertion, in the order the search from the root
// would take; kept off the call stack since a tree fed sorted points is as
// deep as it is large.
COctree::Node* COctree::SearchBelow(Node* start) const {
  std::vector<Node*> pending{start};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    const CPoint3d& v = node->vertex->GetPosition();
    const int near = NearAxesOf(query_, v);
    // Being near on all three axes is only a cheap filter; IsWithin settles the match.
    if (near == 7 && query_.IsWithin(v, kTol)) return node;
    const int octant = OctantOf(query_, v);
    // Pushed first and so popped last: the query's own octant comes after its neighbours, as in
    // FindOrInsert.
    if (node->children[octant] != nullptr) pending.push_back(node->children[octant]);
    const Flips& flips = kNeighbours[near];
    for (int i = flips.count - 1; i >= 0; --i)
      if (Node* child = node->children[octant ^ flips.bits[i]]) pending.push_back(child);
  }
  return nullptr;
}

// Follows the query's own octant down, but at each node first searches the whole subtrees across
// any near plane. With tolerance t, root (0, 0, 0) and a held vertex (-0.4t, 5, 5), the query
// (0.4t, 5, 5) falls in octant 7; x is near, so flip 4 leads to octant 3, where the vertex is.
COctree::Node* COctree::FindOrInsert(bool insert) {
  if (root_ == nullptr) return insert ? AddNode(nullptr, 0) : nullptr;
  Node* node = root_;
  while (true) {
    const CPoint3d& v = node->vertex->GetPosition();
    const int near = NearAxesOf(query_, v);
    if (near == 7 && query_.IsWithin(v, kTol)) return node;
    const int octant = OctantOf(query_, v);
    const Flips& flips = kNeighbours[near];
    for (int i = 0; i < flips.count; ++i)
      if (Node* child = node->children[octant ^ flips.bits[i]])
        if (Node* found = SearchBelow(child)) return found;
    // A miss is certain only here, after the neighbours were searched. Adding on the own-octant
    // path keeps the side rule that CollectInBox relies on.
    if (node->children[octant] == nullptr) return insert ? AddNode(node, octant) : nullptr;
    node = node->children[octant];
  }
}

CVertex* COctree::FindOrCreateVertex(const CPoint3d& point) {
  query_ = point;
  newVertex_ = nullptr;
  return FindOrInsert(true)->vertex;
}

CVertex* COctree::Insert(CVertex* vertex) {
  if (vertex == nullptr) return nullptr;
  query_ = vertex->GetPosition();
  newVertex_ = vertex;
  return FindOrInsert(true)->vertex;
}

COctree::Node* COctree::Find(const CPoint3d& point) {
  query_ = point;
  return FindOrInsert(false);
}

int COctree::CollectInBox(const CBoundingBox3d& box, std::vector<CVertex*>& out) const {
  out.clear();
  if (root_ == nullptr) return 0;
  std::vector<Node*> pending{root_};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    const CPoint3d& v = node->vertex->GetPosition();
    if (!(v.x < box.xmin || v.x > box.xmax || v.y < box.ymin || v.y > box.ymax || v.z < box.zmin || v.z > box.zmax))
      out.push_back(node->vertex);
    // An upper octant holds coordinates at or beyond the vertex, a lower one
    // those before it.
    for (int octant = 0; octant < 8; ++octant) {
      Node* child = node->children[octant];
      if (child == nullptr) continue;
      // With v.x = 5, a box starting at x = 5 skips the lower children, which stay below 5, while
      // a box ending at 5 still visits the upper ones, which may hold 5 exactly.
      if ((octant & 4) ? box.xmax < v.x : box.xmin >= v.x) continue;
      if ((octant & 2) ? box.ymax < v.y : box.ymin >= v.y) continue;
      if ((octant & 1) ? box.zmax < v.z : box.zmin >= v.z) continue;
      pending.push_back(child);
    }
  }
  return static_cast<int>(out.size());
}

void COctree::Clear(bool keep) {
  if (root_ == nullptr) return;
  std::vector<CVertex*> bare;
  if (!keep || IsUndoRecording())
    for (const auto& node : nodes_)
      if (node->vertex != nullptr && !node->vertex->HasEdges()) bare.push_back(node->vertex);
  // The nodes go first, so that the erasures below find nothing to replace.
  nodes_.clear();
  root_ = nullptr;
  newVertex_ = nullptr;
  for (CVertex* vertex : bare) vertex->Erase();
}

void COctree::OnEntityErased(CEntity* entity) {
  if (entity == nullptr || entity->GetType() != EntityType::kVertex) return;
  auto* vertex = static_cast<CVertex*>(entity);
  Node* node = Find(vertex->GetPosition());
  // Only the node that holds this very vertex changes. The same position keeps the subtrees below
  // it valid.
  if (node != nullptr && node->vertex == vertex) node->vertex = new CVertex(vertex->GetPosition());
}

namespace {

std::list<std::pair<CEntity*, std::unique_ptr<COctree>>>& EntityOctrees() {
  static std::list<std::pair<CEntity*, std::unique_ptr<COctree>>> list;
  return list;
}

}  // namespace

COctree* GetEntityOctree(CEntity* entity) {
  auto& list = EntityOctrees();
  for (auto& entry : list)
    if (entry.first == entity) return entry.second.get();
  list.emplace_front(entity, std::make_unique<COctree>());
  COctree* octree = list.front().second.get();
  // Only the manager active at creation is told; a later call for the same entity returns above.
  if (g_activeUndoManager != nullptr) g_activeUndoManager->AddListener(octree);
  return octree;
}

void FreeEntityOctrees() {
  auto& list = EntityOctrees();
  // Listeners are removed before the octrees are destroyed, so the manager keeps no pointer to a
  // dead one.
  for (auto& entry : list)
    if (g_activeUndoManager != nullptr) g_activeUndoManager->RemoveListener(entry.second.get());
  list.clear();
}

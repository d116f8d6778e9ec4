// A point octree of vertices that finds the vertex already at a position
// (within the model tolerance) or makes one, so that geometry built from
// loose points stays merged. Each node splits space at its own vertex.
#pragma once

#include <memory>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/core/db_listener.h"

namespace mirova::geometry {
class CBoundingBox3d;
}  // namespace mirova::geometry
class CEntity;
class CVertex;

class COctree : public CDBListener {
 public:
  struct Node {
    // Not owned by the tree.
    CVertex* vertex = nullptr;
    // By octant: bit 2 x at or beyond the vertex, bit 1 y, bit 0 z.
    Node* children[8] = {};
    Node* parent = nullptr;
  };

  COctree() = default;
  // Clear(true).
  ~COctree() override;
  COctree(const COctree&) = delete;
  COctree& operator=(const COctree&) = delete;

  // The vertex within tolerance of the point, or a new vertex there.
  CVertex* FindOrCreateVertex(const mirova::geometry::CPoint3d& point);
  // The vertex already within tolerance of the vertex's position, or the
  // vertex itself, now held by the tree; null for null.
  CVertex* Insert(CVertex* vertex);
  // The node whose vertex lies within tolerance of the point; null when none.
  Node* Find(const mirova::geometry::CPoint3d& point);
  // Replaces `out` by the held vertices inside the box, faces included;
  // answers their number.
  int CollectInBox(const mirova::geometry::CBoundingBox3d& box, std::vector<CVertex*>& out) const;
  // Drops every node. The held vertices without edges are erased first unless
  // `keep` is set, and also with `keep` while undo recording is on (they were
  // made for this tree and nothing uses them).
  void Clear(bool keep);

  bool IsEmpty() const { return root_ == nullptr; }
  size_t GetNodeCount() const { return nodes_.size(); }

  // A held vertex that undo takes is replaced in its node by a fresh vertex
  // at the same position, so that the tree never hands out an erased one.
  void OnEntityErased(CEntity* entity) override;

 private:
  // The search from the root: the node found, or null; with `insert` a miss
  // adds a node holding the new vertex (made at the query point when none
  // was given) and answers it.
  Node* FindOrInsert(bool insert);
  Node* SearchBelow(Node* start) const;
  Node* AddNode(Node* parent, int octant);

  Node* root_ = nullptr;
  std::vector<std::unique_ptr<Node>> nodes_;
  mirova::geometry::CPoint3d query_;
  CVertex* newVertex_ = nullptr;
};

// One octree per entity (a component whose edges are being divided), held in
// a process-wide list until FreeEntityOctrees. Each new octree listens to the
// active undo manager when there is one. User-interface thread only: the
// list has no lock.
COctree* GetEntityOctree(CEntity* entity);
void FreeEntityOctrees();

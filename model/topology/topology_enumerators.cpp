/*
 * Steps through loops, faces, edges and vertices one item per call, clearing the output before
 * anything else. Three walks over edge uses carry most of the work: around a loop, through the
 * loops of a face, and around an edge. The cursors for edges, vertices, faces and loops mostly run
 * one of these and read one link from each use, so an item may be null while the answer is true.
 * Those around a vertex gather a list first and then only step through it.
 */
#include "model/topology/topology_enumerators.h"

#include <algorithm>

#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/loop.h"
#include "model/topology/short_ptr_array.h"
#include "model/topology/vertex.h"

namespace {

// Every distinct non-null item that `of` gives for the uses around a vertex:
// edge by edge in the vertex's order, use by use in ring order.
template <class Item, class Of>
std::vector<Item*> CollectAround(const CVertex* vertex, Of of) {
  // A linear search keeps the items in the order first met. Two faces sharing one of a vertex's
  // three edges are met as left, left, right, right, and give left, right. The vertex itself must
  // not be null.
  std::vector<Item*> items;
  items.reserve(vertex->GetEdgeCount());
  for (int index = 0; index < vertex->GetEdgeCount(); ++index) {
    const CEdge* edge = vertex->GetEdgeAt(index);
    if (edge == nullptr) continue;
    CEnumEdgeUseEdge uses(edge);
    CEdgeUse* use = nullptr;
    while (uses.Next(use)) {
      Item* item = of(use);
      if (item != nullptr && std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
  }
  return items;
}

}  // namespace

bool CEnumEdgeUseLoop::NextInDirection(CEdgeUse*& out, bool forward) {
  out = nullptr;
  CEdgeUse* first = loop_ != nullptr ? loop_->GetFirstEdgeUse() : nullptr;
  if (current_ == nullptr) {
    current_ = first;
    // Reset and Restart only clear the current use, so the step count has to start over here.
    walked_ = 0;
    out = current_;
    return out != nullptr;
  }
  CEdgeUse* next = forward ? current_->GetNext() : current_->GetPrevious();
  // The current use stays on the last one, so further calls in the same direction answer false
  // again. For a ring A, B, C, forward gives A, B, C and backward A, C, B.
  if (next == nullptr || next == first || walked_ >= kMaxRingWalk) return false;
  ++walked_;
  current_ = next;
  out = next;
  return true;
}

bool CEnumEdgeLoop::Next(CEdge*& out) {
  out = nullptr;
  CEdgeUse* use = nullptr;
  if (!uses_.Next(use)) return false;
  out = use->GetEdge();
  return true;
}

bool CEnumVertexLoop::Next(CVertex*& out) {
  out = nullptr;
  CEdgeUse* use = nullptr;
  if (!uses_.Next(use)) return false;
  out = use->GetStartVertex();
  return true;
}

bool CEnumLoopArray::Next(CLoop*& out) {
  out = nullptr;
  if (loops_ == nullptr || index_ >= loops_->GetCount()) return false;
  // The array's entries are cast without a check, so it must hold nothing but loops.
  out = static_cast<CLoop*>(loops_->GetAt(index_++));
  return true;
}

void CEnumEdgeUseFace::Reset() {
  loops_.Reset();
  // The inner walk may keep its old position, since with this flag down it is restarted before it
  // is used again.
  walking_ = false;
  done_ = false;
}

bool CEnumEdgeUseFace::Next(CEdgeUse*& out, bool forward) {
  (void)forward;
  return Next(out);
}

bool CEnumEdgeUseFace::Next(CEdgeUse*& out) {
  out = nullptr;
  if (done_) return false;
  if (walking_ && current_.Next(out)) return true;
  walking_ = false;
  CLoop* loop = nullptr;
  if (!loops_.Next(loop)) {
    // Makes the end stick: a loop added to the array later is not seen until Reset.
    done_ = true;
    return false;
  }
  current_.Restart(loop);
  walking_ = true;
  // For loops with 2, 0 and 3 uses the answers are true twice, false, true three times, false. A
  // plain while loop therefore stops at the empty loop.
  return current_.Next(out);
}

bool CEnumEdgeFace::Next(CEdge*& out) {
  out = nullptr;
  CEdgeUse* use = nullptr;
  if (!uses_.Next(use)) return false;
  out = use->GetEdge();
  return true;
}

bool CEnumVertexFace::Next(CVertex*& out) {
  out = nullptr;
  CEdgeUse* use = nullptr;
  if (!uses_.Next(use)) return false;
  out = use->GetStartVertex();
  return true;
}

bool CEnumVertexSet::Next(CVertex*& out) {
  out = nullptr;
  if (index_ >= set_.Size()) return false;
  CEntity* entity = set_.GetAt(static_cast<int>(index_++));
  if (entity != nullptr && entity->GetType() == EntityType::kVertex) out = static_cast<CVertex*>(entity);
  return true;
}

bool CEnumEdgeArray::Next(CEdge*& out) {
  out = nullptr;
  if (index_ >= vertex_->GetEdgeCount()) return false;
  // With x, y, z listed, removing x after it was yielded moves y to index 0, and the next call
  // gives z.
  out = vertex_->GetEdgeAt(index_++);
  return true;
}

CEnumEdgeUseEdge::CEnumEdgeUseEdge(const CEdge* edge) : first_(edge != nullptr ? edge->GetFirstUse() : nullptr) {}

bool CEnumEdgeUseEdge::Next(CEdgeUse*& out, bool forward) {
  (void)forward;
  return Next(out);
}

bool CEnumEdgeUseEdge::Next(CEdgeUse*& out) {
  out = nullptr;
  if (first_ == nullptr) return false;
  CEdgeUse* next = current_ == nullptr ? first_ : current_->GetPartner();
  // Ends at a null partner or back at the first use. There is no step limit as in the loop walk,
  // so the partner links must lead to one or the other.
  if (next == nullptr || (current_ != nullptr && next == first_)) return false;
  current_ = next;
  out = next;
  return true;
}

CEnumFaceVertex::CEnumFaceVertex(const CVertex* vertex)
    : faces_(CollectAround<CFace>(vertex, [](const CEdgeUse* use) { return use->GetFace(); })) {}

bool CEnumFaceVertex::Next(CFace*& out) {
  out = nullptr;
  if (position_ >= faces_.size()) return false;
  out = faces_[position_++];
  return true;
}

CEnumLoopVertex::CEnumLoopVertex(const CVertex* vertex)
    : loops_(CollectAround<CLoop>(vertex, [](const CEdgeUse* use) { return use->GetLoop(); })) {}

bool CEnumLoopVertex::Next(CLoop*& out) {
  out = nullptr;
  if (position_ >= loops_.size()) return false;
  out = loops_[position_++];
  return true;
}

bool CEnumFaceEdge::Next(CFace*& out) {
  out = nullptr;
  CEdgeUse* use = nullptr;
  if (!uses_.Next(use)) return false;
  out = use->GetFace();
  return true;
}

bool CEnumLoopEdge::Next(CLoop*& out) {
  out = nullptr;
  CEdgeUse* use = nullptr;
  if (!uses_.Next(use)) return false;
  out = use->GetLoop();
  return true;
}

CEnumEdgeUsePartners::CEnumEdgeUsePartners(CEdgeUse* use) : use_(use) { Reset(); }

// A use without a partner, or one that is its own partner, has nothing to yield.
void CEnumEdgeUsePartners::Reset() { current_ = use_ != nullptr ? use_->GetPartner() : nullptr; }

bool CEnumEdgeUsePartners::Next(CEdgeUse*& out, bool forward) {
  (void)forward;
  return Next(out);
}

bool CEnumEdgeUsePartners::Next(CEdgeUse*& out) {
  out = nullptr;
  // In a ring A, B, C made for B, this yields C, then A, and stops on reaching B.
  if (current_ == nullptr || current_ == use_) return false;
  out = current_;
  current_ = current_->GetPartner();
  return true;
}

namespace {

const CEdge* TopologyEnumeratorsAsEdge(const CEntity* entity) {
  return entity != nullptr && entity->GetType() == EntityType::kEdge ? static_cast<const CEdge*>(entity) : nullptr;
}

}  // namespace

bool CEnumMultiUseEdges::Next(CEdge*& out) {
  out = nullptr;
  while (index_ < entities_.size()) {
    CEntity* entity = entities_[index_++];
    const CEdge* edge = TopologyEnumeratorsAsEdge(entity);
    if (edge == nullptr) continue;
    const int uses = edge->GetUseCount();
    if (uses > 2) {
      // Moves to the end so that later calls answer false too. With use counts 2, 1, 2, 3, 2 the
      // first and third edges are yielded and the last is never reached.
      index_ = entities_.size();
      return false;
    }
    if (uses == 2) {
      out = static_cast<CEdge*>(entity);
      return true;
    }
  }
  return false;
}

bool CEnumUnusedEdges::Next(CEdge*& out) {
  out = nullptr;
  while (index_ < entities_.size()) {
    CEntity* entity = entities_[index_++];
    const CEdge* edge = TopologyEnumeratorsAsEdge(entity);
    // Entries that are null or not edges are passed over, so false means that the list is used up.
    if (edge != nullptr && edge->GetFirstUse() == nullptr) {
      out = static_cast<CEdge*>(entity);
      return true;
    }
  }
  return false;
}

bool CIterateFaces::Next(CEntity*& out) {
  out = nullptr;
  if (index_ >= entities_.size()) return false;
  out = entities_[index_++];
  return true;
}

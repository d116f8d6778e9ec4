// Small cursors that walk the topology: CEnum<Item><Owner> yields the items of
// one owner (the faces around a vertex, the uses of an edge, ...). Next answers
// false at the end and keeps doing so until Reset. The snapshot kinds collect
// their items when made; the others follow the model's links as they walk, so
// the rings they walk must not be relinked meanwhile.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "model/core/entity_iterator.h"

class CEdge;
class CEdgeUse;
class CEntity;
class CEntitySet;
class CFace;
class CLoop;
class CVertex;
class ShortPtrArray;

// Also the empty vertex enumerator: it yields nothing.
class CEnumVertex {
 public:
  virtual ~CEnumVertex() = default;
  virtual void Reset() {}
  virtual bool Next(CVertex*& out) {
    out = nullptr;
    return false;
  }
};

class CEnumEdge {
 public:
  virtual ~CEnumEdge() = default;
  virtual void Reset() = 0;
  virtual bool Next(CEdge*& out) = 0;
};

class CEnumFace {
 public:
  virtual ~CEnumFace() = default;
  virtual void Reset() = 0;
  virtual bool Next(CFace*& out) = 0;
};

class CEnumLoop {
 public:
  virtual ~CEnumLoop() = default;
  virtual void Reset() = 0;
  virtual bool Next(CLoop*& out) = 0;
};

// The direction flag matters only to the walk of a loop's ring.
class CEnumEdgeUse {
 public:
  virtual ~CEnumEdgeUse() = default;
  virtual void Reset() = 0;
  virtual bool Next(CEdgeUse*& out, bool forward) = 0;
  virtual bool Next(CEdgeUse*& out) = 0;
};

// The uses of a loop around its ring, from its first use, following the
// ring's links as they are at each call. Forward follows next; backward the
// order is first, last, second to last, ..., second.
class CEnumEdgeUseLoop : public CEnumEdgeUse {
 public:
  explicit CEnumEdgeUseLoop(const CLoop* loop) : loop_(loop) {}
  void Reset() override { current_ = nullptr; }
  // Walks another loop from its start.
  void Restart(const CLoop* loop) {
    loop_ = loop;
    current_ = nullptr;
  }
  bool Next(CEdgeUse*& out, bool forward) override { return NextInDirection(out, forward); }
  bool Next(CEdgeUse*& out) override { return NextInDirection(out, true); }
  bool NextInDirection(CEdgeUse*& out, bool forward);

 private:
  const CLoop* loop_;
  CEdgeUse* current_ = nullptr;
  // A damaged ring that never comes back to the first use ends all the same.
  int walked_ = 0;
};

// The edge of each use of a loop, in ring order.
class CEnumEdgeLoop : public CEnumEdge {
 public:
  explicit CEnumEdgeLoop(const CLoop* loop) : uses_(loop) {}
  void Reset() override { uses_.Reset(); }
  bool Next(CEdge*& out) override;

 private:
  CEnumEdgeUseLoop uses_;
};

// The start vertex of each use of a loop, in ring order.
class CEnumVertexLoop : public CEnumVertex {
 public:
  explicit CEnumVertexLoop(const CLoop* loop) : uses_(loop) {}
  void Reset() override { uses_.Reset(); }
  bool Next(CVertex*& out) override;

 private:
  CEnumEdgeUseLoop uses_;
};

// The loops of a face in array order, read afresh at every step.
class CEnumLoopArray : public CEnumLoop {
 public:
  explicit CEnumLoopArray(const ShortPtrArray* loops) : loops_(loops) {}
  void Reset() override { index_ = 0; }
  bool Next(CLoop*& out) override;

 private:
  const ShortPtrArray* loops_;
  int index_ = 0;
};

// Every use of every loop of a face, loop by loop, each in ring order. A
// loop without uses answers false once without ending the walk; the next
// call goes on with the loop after it.
class CEnumEdgeUseFace : public CEnumEdgeUse {
 public:
  explicit CEnumEdgeUseFace(const ShortPtrArray* loops) : loops_(loops) {}
  CEnumEdgeUseFace(const CEnumEdgeUseFace&) = delete;
  CEnumEdgeUseFace& operator=(const CEnumEdgeUseFace&) = delete;
  void Reset() override;
  bool Next(CEdgeUse*& out, bool forward) override;
  bool Next(CEdgeUse*& out) override;

 private:
  CEnumLoopArray loops_;
  // Held in place: a validity pass walks every face this way.
  CEnumEdgeUseLoop current_{nullptr};
  bool walking_ = false;
  bool done_ = false;
};

// The edge of each use of a face, in the same order (twice for an edge the
// face walks twice).
class CEnumEdgeFace : public CEnumEdge {
 public:
  explicit CEnumEdgeFace(const ShortPtrArray* loops) : uses_(loops) {}
  void Reset() override { uses_.Reset(); }
  bool Next(CEdge*& out) override;

 private:
  CEnumEdgeUseFace uses_;
};

// The start vertex of each use of a face, in the same order.
class CEnumVertexFace : public CEnumVertex {
 public:
  explicit CEnumVertexFace(const ShortPtrArray* loops) : uses_(loops) {}
  void Reset() override { uses_.Reset(); }
  bool Next(CVertex*& out) override;

 private:
  CEnumEdgeUseFace uses_;
};

// The members of an entity set in its (pointer) order, each as a vertex:
// null, still answering true, for a member that is not one.
class CEnumVertexSet : public CEnumVertex {
 public:
  explicit CEnumVertexSet(const CEntitySet& set) : set_(set) {}
  void Reset() override { index_ = 0; }
  bool Next(CVertex*& out) override;

 private:
  const CEntitySet& set_;
  size_t index_ = 0;
};

// A vertex's edge list by index, read afresh at every step: removing the
// current edge makes the walk pass over the one after it.
class CEnumEdgeArray : public CEnumEdge {
 public:
  explicit CEnumEdgeArray(const CVertex* vertex) : vertex_(vertex) {}
  void Reset() override { index_ = 0; }
  bool Next(CEdge*& out) override;

 private:
  const CVertex* vertex_;
  int index_ = 0;
};

// The uses of an edge in ring order, from the first use the edge had when
// the enumerator was made.
class CEnumEdgeUseEdge : public CEnumEdgeUse {
 public:
  explicit CEnumEdgeUseEdge(const CEdge* edge);
  void Reset() override { current_ = nullptr; }
  bool Next(CEdgeUse*& out, bool forward) override;
  bool Next(CEdgeUse*& out) override;

 private:
  CEdgeUse* first_;
  CEdgeUse* current_ = nullptr;
};

// The distinct faces around a vertex, collected when made: edge by edge in
// the vertex's order, use by use in ring order.
class CEnumFaceVertex : public CEnumFace {
 public:
  explicit CEnumFaceVertex(const CVertex* vertex);
  void Reset() override { position_ = 0; }
  bool Next(CFace*& out) override;
  int GetCount() const { return static_cast<int>(faces_.size()); }

 private:
  std::vector<CFace*> faces_;
  size_t position_ = 0;
};

// The distinct loops around a vertex, collected like CEnumFaceVertex.
class CEnumLoopVertex : public CEnumLoop {
 public:
  explicit CEnumLoopVertex(const CVertex* vertex);
  void Reset() override { position_ = 0; }
  bool Next(CLoop*& out) override;
  int GetCount() const { return static_cast<int>(loops_.size()); }

 private:
  std::vector<CLoop*> loops_;
  size_t position_ = 0;
};

// The face of each use of an edge, in ring order: a face met twice is
// yielded twice, and a use without a face yields null.
class CEnumFaceEdge : public CEnumFace {
 public:
  explicit CEnumFaceEdge(const CEdge* edge) : uses_(edge) {}
  void Reset() override { uses_.Reset(); }
  bool Next(CFace*& out) override;

 private:
  CEnumEdgeUseEdge uses_;
};

// The loop of each use of an edge, in ring order.
class CEnumLoopEdge : public CEnumLoop {
 public:
  explicit CEnumLoopEdge(const CEdge* edge) : uses_(edge) {}
  void Reset() override { uses_.Reset(); }
  bool Next(CLoop*& out) override;

 private:
  CEnumEdgeUseEdge uses_;
};

// The other uses of a use's edge, from its partner on, in ring order.
class CEnumEdgeUsePartners : public CEnumEdgeUse {
 public:
  explicit CEnumEdgeUsePartners(CEdgeUse* use);
  void Reset() override;
  bool Next(CEdgeUse*& out, bool forward) override;
  bool Next(CEdgeUse*& out) override;

 private:
  CEdgeUse* use_;
  CEdgeUse* current_ = nullptr;
};

// The enumerators of the perimeter finder, over a list of entities.
class CEnumEdgeList {
 public:
  virtual ~CEnumEdgeList() = default;
  virtual void Reset() = 0;
  virtual bool Next(CEdge*& out) = 0;
};

// The edges with two uses; an edge with more than two ends the walk.
class CEnumMultiUseEdges : public CEnumEdgeList {
 public:
  explicit CEnumMultiUseEdges(const std::vector<CEntity*>& entities) : entities_(entities) {}
  void Reset() override { index_ = 0; }
  bool Next(CEdge*& out) override;

 private:
  const std::vector<CEntity*>& entities_;
  size_t index_ = 0;
};

// The edges without uses.
class CEnumUnusedEdges : public CEnumEdgeList {
 public:
  explicit CEnumUnusedEdges(const std::vector<CEntity*>& entities) : entities_(entities) {}
  void Reset() override { index_ = 0; }
  bool Next(CEdge*& out) override;

 private:
  const std::vector<CEntity*>& entities_;
  size_t index_ = 0;
};

// Every entry of its own list, null entries included.
class CIterateFaces : public IEntityIterator {
 public:
  explicit CIterateFaces(std::vector<CEntity*> entities) : entities_(std::move(entities)) {}
  void Reset() override { index_ = 0; }
  bool Next(CEntity*& out) override;

 private:
  std::vector<CEntity*> entities_;
  size_t index_ = 0;
};

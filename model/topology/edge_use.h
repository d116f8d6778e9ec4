// One traversal of an edge by one loop. A use sits in two rings: its loop's
// ring (previous and next, doubly linked, in walking order) and its edge's
// ring (partner, singly linked, entered through the edge's first use; new
// uses go at its end, just before the first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/utils/small_blocks.h"
#include "model/core/entity.h"
#include "model/topology/packed_pointer.h"

class CEdge;
class CEnumEdgeUse;

// Rings are built by linking, so they close; every walk stops after this
// many steps all the same, so that a damaged ring cannot hold it forever.
inline constexpr int kMaxRingWalk = 1 << 22;

class CFace;
class CLoop;
class CVertex;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CEdgeUse : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CEdgeUse)

 public:
  // A large model holds millions: they come from the small-block pools.
  static void* operator new(size_t size) { return mirova::utils::AllocateSmallBlock(size); }
  static void operator delete(void* block, size_t size) { mirova::utils::FreeSmallBlock(block, size); }

  // No edge or loop; alone in both rings.
  CEdgeUse();
  // Linked into the loop's ring after `after` (alone without it) and at the
  // end of the edge's ring; the first use of a loop that had none.
  CEdgeUse(CEdge* edge, bool reversed, CEdgeUse* after, CLoop* loop);
  // A holder of state for undo: the same links, mark 0; nothing is linked.
  CEdgeUse(const CEdgeUse& source);
  // Lets go of a mark held aside; the rings are left as they are.
  ~CEdgeUse() override;

  // The edge, the reversed byte, the loop; files of class version 0 then
  // carry the loop ring's previous and next. A loaded use joins its edge's
  // ring; a record without an edge is refused.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of the model file (defined with the file format). A read use
  // joins its edge's ring; one without an edge is refused first. `unseen`
  // as for LinkIntoEdgeRing.
  void ReadTagged(QdxTaggedArchiveReader& reader, bool unseen);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Leaves both rings; its own links stay as they were, for undo.
  void Erase() override;
  // A use newly collected brings its edge and the rest of its loop's ring.
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  // Exchanges edge, reversed, loop and the ring links; this use's mark is
  // cleared.
  void Swap(CEntity* other) override;
  // Its own parent, else the edge's, else the loop's.
  CEntity* GetParent() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  // The use checked on its own for a neighbour's check, without the run's
  // map (so that the checks do not run round the rings); the map is read
  // only when the links as read do not answer already.
  int CheckAlone(int mode, const ValidityContext* context);
  int GetType() const override;

  CEdge* GetEdge() const { return edge_; }
  CLoop* GetLoop() const { return loop_; }
  CEdgeUse* GetNext() const { return next_; }
  CEdgeUse* GetPrevious() const { return previous_; }
  CEdgeUse* GetPartner() const { return partner_; }
  bool IsReversed() const { return reversed_; }
  // The smooth-normal index: 0 not yet assigned, -1 the face's own normal,
  // k > 0 entry k of the component's smooth-normal table at the start vertex.
  int32_t GetMark() const { return mark_ != kMarkAside ? mark_ : FindMarkAside(); }
  void SetMark(int32_t mark) {
    if (mark > kMarkAside && mark <= kLargestMarkInPlace && mark_ != kMarkAside) {
      mark_ = mark;
    } else {
      StoreMark(mark);
    }
  }
  // Marks too large for the use's own bits, held beside the uses; for the
  // memory figures and the tests.
  static size_t GetMarksHeldAside();
  CVertex* GetStartVertex() const;
  CVertex* GetEndVertex() const;
  // The loop's face; null without a loop.
  CFace* GetFace() const;
  // Reversed, turned again when the face was turned over. Needs a loop with
  // a face.
  bool IsReversedOnFront() const;

  // Appends the use at the end of its edge's ring; `unseen` (as
  // AreEntityChangesUnseen answers) stores the links without change notices.
  void LinkIntoEdgeRing(bool unseen = false);
  // Takes the use out of its edge's ring, moving the edge's first use on
  // when it was this one; the use is left alone in a ring of its own.
  void UnlinkFromEdgeRing();
  // Moves the use to another edge's ring; nothing at all for the same edge,
  // whatever `reversed` says.
  void SetEdge(CEdge* edge, bool reversed);
  // Joins a use just read to the end of the loop's ring that starts at
  // `first`, or starts it when `first` is null. `unseen` (as
  // AreEntityChangesUnseen answers) stores the links without change notices.
  void JoinReadRing(CLoop* loop, CEdgeUse*& first, bool unseen);
  // Plain stores after the change record; no ring is kept.
  void SetLoop(CLoop* loop);
  void SetNext(CEdgeUse* use);
  void SetPrevious(CEdgeUse* use);
  void SetPartner(CEdgeUse* use);
  void SetReversed(bool reversed);

  // The other uses of the edge; the caller deletes it.
  CEnumEdgeUse* NewPartnerEnumerator();

  // On entry `here` and `there` are uses of one edge in two loops. Answers
  // the number of consecutive edges the two loops share around it; `here`
  // and `there` move to the first pair of that run, `hereLast` and
  // `thereLast` to its last pair.
  static int MeasureSharedRun(CEdgeUse*& here, CEdgeUse*& there, CEdgeUse*& hereLast, CEdgeUse*& thereLast);

  // A use read whole for a record that then failed: it leaves its edge's
  // ring and goes, with the objects it brought along, deepest first. Its own
  // loop ring links are not followed.
  static void DiscardRead(CEdgeUse* use);

 private:
  // Whether the links as read answer for the use on its own: all of them in
  // place, nothing held beside it; what the full check without the run's
  // map finds valid then.
  bool IsSoundAsRead(int mode) const;
  // After a failed read, the objects the record brought along that nothing
  // else holds go again, deepest first.
  void DiscardFreshReads();
  int32_t FindMarkAside() const;
  void StoreMark(int32_t mark);

  // A mark past 23 bits is held aside: the field then holds kMarkAside.
  static constexpr int32_t kMarkAside = -(1 << 22);
  static constexpr int32_t kLargestMarkInPlace = (1 << 22) - 1;

  // The side and the mark fill the end of the entity part's last word and
  // the links take six bytes each, so that a use takes 48 bytes. Which of
  // the references read were new objects (bits: edge, loop, previous, next)
  // is kept for a failing record further up among the entity's class bits.
  uint32_t reversed_ : 1 = 0;
  int32_t mark_ : 23 = 0;
  PackedPointer<CEdge> edge_;
  PackedPointer<CLoop> loop_;
  PackedPointer<CEdgeUse> previous_ = this;
  PackedPointer<CEdgeUse> next_ = this;
  PackedPointer<CEdgeUse> partner_ = this;
};

// Splitting an edge: a use of the new edge beside `use` in its loop, so that
// the loop still runs continuously (before `use` when that is reversed,
// after it otherwise).
CEdgeUse* InsertUseForSplitEdge(CEdgeUse* use, CEdge* newEdge);

/*
 * Ties uses of edges into the rings of their loops and edges, and keeps those rings closed as uses
 * are built, read, moved, split and erased. LinkIntoEdgeRing and UnlinkFromEdgeRing carry the edge
 * side for construction, loading, SetEdge and Erase; the loop side is linked by the constructor,
 * or by JoinReadRing for uses just read. Outside reading and construction, an object is notified
 * of a change before its links are overwritten. A record that fails to load is taken apart again
 * by DiscardFreshReads and DiscardRead, which call each other. Marks too large for the bit field
 * share one table keyed by use.
 */
#include "model/topology/edge_use.h"

#include <utility>

#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/core/entity_set.h"
#include "model/core/entity_side_table.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/topology_enumerators.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;

MIROVA_IMPLEMENT_SERIAL(CEdgeUse, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

// Millions of these make a large model: a field added here costs a whole
// pool block per object once the size passes a multiple of 8.
static_assert(sizeof(CEdgeUse) <= 48);

namespace {

enum FreshRead : uint8_t { kFreshEdge = 1, kFreshLoop = 2, kFreshPrevious = 4, kFreshNext = 8 };

// The marks of a component of more than four million uses numbered by its
// smooth-normal table.
EntitySideTable<int32_t>& HeldMarks() {
  // Never destroyed: uses may still go while the process exits.
  static auto* marks = new EntitySideTable<int32_t>;
  return *marks;
}

}  // namespace

CEdgeUse::CEdgeUse() = default;

CEdgeUse::CEdgeUse(CEdge* edge, bool reversed, CEdgeUse* after, CLoop* loop)
    : reversed_(reversed), edge_(edge), loop_(loop) {
  // With A followed by B, the new use N gets previous A and next B, then A and B are turned
  // towards N. When A is alone its next is A itself, so both of A's links end up naming N. Next
  // must be read from A before A's own link is overwritten.
  if (after != nullptr) {
    previous_ = after;
    next_ = after->next_ != nullptr ? after->GetNext() : after;
    after->NotifyChanged(true);
    after->next_ = this;
    next_->NotifyChanged(true);
    next_->previous_ = this;
  }
  if (edge_ != nullptr) LinkIntoEdgeRing();
  if (loop_ != nullptr && loop_->GetFirstEdgeUse() == nullptr) loop_->SetFirstEdgeUse(this);
}

// Neighbours, edge and loop go on naming the source, not this copy. The destructor touches no ring
// either, so a copy can be deleted without disturbing the linked uses.
CEdgeUse::CEdgeUse(const CEdgeUse& source)
    : CEntity(source),
      reversed_(source.reversed_),
      edge_(source.edge_),
      loop_(source.loop_),
      previous_(source.previous_),
      next_(source.next_),
      partner_(source.partner_) {}

CEdgeUse::~CEdgeUse() {
  // Storing 0 erases the table entry, whose key is this object's address and would otherwise
  // outlive it.
  if (mark_ == kMarkAside) StoreMark(0);
}

int32_t CEdgeUse::FindMarkAside() const { return HeldMarks().Find(this); }

void CEdgeUse::StoreMark(int32_t mark) {
  // The field can hold -4194304 to 4194303, but the lowest value is the sign that the mark is
  // elsewhere. So -4194303 to 4194303 stay in place, while 4194304 and -4194304 itself go to the
  // table. Going back to a small mark erases the entry, so the table holds entries just for uses
  // whose field shows the sign.
  const bool aside = mark <= kMarkAside || mark > kLargestMarkInPlace;
  if (aside) {
    HeldMarks().Store(this, mark);
  } else if (mark_ == kMarkAside) {
    HeldMarks().Erase(this);
  }
  mark_ = aside ? kMarkAside : mark;
}

size_t CEdgeUse::GetMarksHeldAside() { return HeldMarks().Size(); }

void CEdgeUse::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive.WriteObject(edge_);
    archive << static_cast<uint8_t>(reversed_ ? 1 : 0);
    archive.WriteObject(loop_);
    return;
  }
  SetClassBits(0);
  auto readRef = [&](const mirova::mfc::CRuntimeClass* expected, uint8_t freshBit) {
    mirova::mfc::CObject* object = archive.ReadObject(expected);
    // Only an object built by this very read gets its bit; a reference back to an earlier object
    // belongs to whoever read it first and must survive a failure here.
    if (object != nullptr && !archive.LastReadWasReference()) SetClassBits(static_cast<uint8_t>(GetClassBits() | freshBit));
    return object;
  };
  try {
    edge_ = static_cast<CEdge*>(readRef(&CEdge::classCEdge, kFreshEdge));
    bool reversed = false;
    archive >> reversed;
    reversed_ = reversed;
    loop_ = static_cast<CLoop*>(readRef(&CLoop::classCLoop, kFreshLoop));
    if (GetClassVersion(&classCEdgeUse) == 0) {
      previous_ = static_cast<CEdgeUse*>(readRef(&classCEdgeUse, kFreshPrevious));
      next_ = static_cast<CEdgeUse*>(readRef(&classCEdgeUse, kFreshNext));
      // The ring links are followed wherever a use is unlinked.
      if (previous_ == nullptr || next_ == nullptr) archive.ThrowException(CArchiveException::genericException);
    }
    // A use joins its edge's ring as it is read: it must have one.
    if (edge_ == nullptr) archive.ThrowException(CArchiveException::genericException);
  } catch (...) {
    // Runs before the exception goes on, while the class bits still tell which objects came with
    // this record.
    DiscardFreshReads();
    DiscardAttributesOfFailedRead();
    throw;
  }
  // Linking waits until nothing in the record can fail any more, so the catch above never has to
  // take this use out of an edge's ring.
  LinkIntoEdgeRing();
}

void CEdgeUse::DiscardFreshReads() {
  const uint8_t fresh = GetClassBits();
  // Cleared before anything is discarded, so a second call for this use finds no bits and does
  // nothing.
  SetClassBits(0);
  for (uint8_t bit : {kFreshNext, kFreshPrevious}) {
    CEdgeUse* use = bit == kFreshNext ? next_ : previous_;
    if ((fresh & bit) == 0 || use == nullptr || use == this) continue;
    // The link is turned back to this use before its target is deleted, so that it does not
    // dangle.
    if (bit == kFreshNext) next_ = this;
    if (bit == kFreshPrevious) previous_ = this;
    DiscardRead(use);
  }
  // A loop read here has no face yet; the ring it read goes with it.
  if ((fresh & kFreshLoop) != 0 && loop_ != nullptr && loop_->GetFace() == nullptr) {
    // The loop is let go before it is erased, so this use no longer names it while its ring is
    // discarded. A loop that already has a face is left alone.
    CLoop* loop = std::exchange(loop_, nullptr);
    loop->DiscardRingOfFailedRead();
    loop->Erase();
  }
  // Comes last, after the discarded neighbours have left their edges' rings. The edge goes only if
  // no use is left in its ring and it has no parent of its own.
  if ((fresh & kFreshEdge) != 0 && edge_ != nullptr && edge_->GetFirstUse() == nullptr &&
      edge_->CEntity::GetParent() == nullptr)
    std::exchange(edge_, nullptr)->Erase();
}

void CEdgeUse::DiscardRead(CEdgeUse* use) {
  // Read whole, so linked into its edge's ring; it leaves that first. Its
  // own ring links may name objects already gone, so it is not erased.
  use->UnlinkFromEdgeRing();
  use->DiscardFreshReads();
  use->DiscardAttributesOfFailedRead();
  delete use;
}

void CEdgeUse::Erase() {
  NotifyChanged(true);
  // For a use alone in its loop, previous and next are the use itself and these stores change
  // nothing; the loop's first use then becomes null. In a ring A, B, C with first use A, erasing A
  // joins C to B and makes C the first.
  previous_->NotifyChanged(true);
  previous_->next_ = next_;
  next_->NotifyChanged(true);
  next_->previous_ = previous_;
  if (loop_ != nullptr && loop_->GetFirstEdgeUse() == this) loop_->SetFirstEdgeUse(previous_ != this ? previous_ : nullptr);
  if (edge_ != nullptr) UnlinkFromEdgeRing();
  CEntity::Erase();
}

bool CEdgeUse::CollectForErase(CEntitySet* set) {
  // A use that was not newly collected stops here, which also ends any path that comes back to it
  // through an edge.
  if (!CEntity::CollectForErase(set)) return false;
  // The rest of the loop's ring, walked rather than recursed: a ring may be long.
  CEdgeUse* use = this;
  // The walk calls the base class's CollectForErase on each further use, not this override, so the
  // stack does not grow with the ring. It ends at the first use the set does not newly take,
  // normally this one once the ring closes.
  for (int walked = 0; walked < kMaxRingWalk; ++walked) {
    if (use->edge_ != nullptr) use->edge_->CollectForErase(set);
    use = use->next_;
    if (use == nullptr || !use->CEntity::CollectForErase(set)) break;
  }
  return true;
}

CEntity* CEdgeUse::Clone() { return new CEdgeUse(*this); }

void CEdgeUse::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* use = static_cast<CEdgeUse*>(other);
  std::swap(edge_, use->edge_);
  // A bit field cannot be bound to the references std::swap takes, so the side is exchanged by
  // hand.
  const uint32_t reversed = reversed_;
  reversed_ = use->reversed_;
  use->reversed_ = reversed;
  std::swap(loop_, use->loop_);
  std::swap(previous_, use->previous_);
  std::swap(next_, use->next_);
  std::swap(partner_, use->partner_);
  SetMark(0);
}

CEntity* CEdgeUse::GetParent() const {
  // The qualified call asks for the parent stored on the entity itself; the virtual one would come
  // straight back here.
  if (CEntity* parent = CEntity::GetParent()) return parent;
  if (edge_ != nullptr) {
    if (CEntity* parent = edge_->GetParent()) return parent;
  }
  return loop_ != nullptr ? loop_->GetParent() : nullptr;
}

int CEdgeUse::GetType() const { return EntityType::kEdgeUse; }

CVertex* CEdgeUse::GetStartVertex() const {
  if (edge_ == nullptr) return nullptr;
  return reversed_ ? edge_->GetEndVertex() : edge_->GetStartVertex();
}

CVertex* CEdgeUse::GetEndVertex() const {
  if (edge_ == nullptr) return nullptr;
  return reversed_ ? edge_->GetStartVertex() : edge_->GetEndVertex();
}

CFace* CEdgeUse::GetFace() const { return loop_ != nullptr ? loop_->GetFace() : nullptr; }

// The two flags cancel: a reversed use on a face whose side flag is set answers false.
bool CEdgeUse::IsReversedOnFront() const { return reversed_ != loop_->GetFace()->IsSideFlagSet(); }

void CEdgeUse::LinkIntoEdgeRing(bool unseen) {
  CEdgeUse* first = edge_->GetFirstUse();
  if (first == nullptr) {
    partner_ = this;
    if (unseen) {
      edge_->StoreFirstUse(this);
    } else {
      edge_->SetFirstUse(this);
    }
    return;
  }
  // The ring is singly linked, so its end is found by walking from the first use. With A to B to
  // A, the walk stops at B; C then points to A and B to C. A null partner also counts as the end,
  // and the stores below close the ring there.
  CEdgeUse* last = first;
  for (int walked = 0; last->partner_ != first && last->partner_ != nullptr && walked < kMaxRingWalk; ++walked)
    last = last->partner_;
  partner_ = first;
  // Only the old last use is notified. This use's own partner is stored without a notice, so a
  // caller changing an existing use, as SetEdge does, must notify first.
  if (!unseen) last->NotifyChanged(true);
  last->partner_ = this;
}

void CEdgeUse::UnlinkFromEdgeRing() {
  if (partner_ != this && partner_ != nullptr) {
    // Finding the use before this one means going all the way round. To take B out of A, B, C the
    // walk passes C, stops at A and points A to C. If the predecessor is not found, no other use's
    // partner is changed.
    CEdgeUse* before = partner_;
    for (int walked = 0; before->partner_ != this && walked < kMaxRingWalk; ++walked) {
      before = before->partner_;
      if (before == nullptr) break;
    }
    if (before != nullptr && before->partner_ == this) {
      before->NotifyChanged(true);
      before->partner_ = partner_;
    }
    if (edge_ != nullptr && edge_->GetFirstUse() == this) edge_->SetFirstUse(partner_);
  } else if (edge_ != nullptr && edge_->GetFirstUse() == this) {
    edge_->SetFirstUse(nullptr);
  }
  // Left alone, the use can be unlinked again without effect, or appended to another edge's ring.
  partner_ = this;
}

void CEdgeUse::SetEdge(CEdge* edge, bool reversed) {
  if (edge == edge_) return;
  NotifyChanged(true);
  // Must come before the edge is replaced, since unlinking moves the first use of the edge still
  // stored here.
  if (edge_ != nullptr) UnlinkFromEdgeRing();
  edge_ = edge;
  reversed_ = reversed;
  if (edge_ != nullptr) LinkIntoEdgeRing();
}

void CEdgeUse::JoinReadRing(CLoop* loop, CEdgeUse*& first, bool unseen) {
  if (!unseen) {
    SetLoop(loop);
    if (first == nullptr) {
      first = this;
      return;
    }
    // The end of the ring is read from the first use's previous link, so a use that starts a ring
    // must still have its links on itself. Joining B to a lone A finds A as last, and all four
    // links then run between A and B.
    CEdgeUse* last = first->GetPrevious();
    last->SetNext(this);
    SetPrevious(last);
    SetNext(first);
    first->SetPrevious(this);
    return;
  }
  // The same stores as above, written directly so that no change notice is given.
  loop_ = loop;
  if (first == nullptr) {
    first = this;
    return;
  }
  CEdgeUse* last = first->previous_;
  last->next_ = this;
  previous_ = last;
  next_ = first;
  first->previous_ = this;
}

void CEdgeUse::SetLoop(CLoop* loop) {
  NotifyChanged(true);
  loop_ = loop;
}

void CEdgeUse::SetNext(CEdgeUse* use) {
  NotifyChanged(true);
  next_ = use;
}

void CEdgeUse::SetPrevious(CEdgeUse* use) {
  NotifyChanged(true);
  previous_ = use;
}

void CEdgeUse::SetPartner(CEdgeUse* use) {
  NotifyChanged(true);
  partner_ = use;
}

void CEdgeUse::SetReversed(bool reversed) {
  NotifyChanged(true);
  reversed_ = reversed;
}

CEnumEdgeUse* CEdgeUse::NewPartnerEnumerator() { return new CEnumEdgeUsePartners(this); }

// Walks both loops in step, first backward from the given pair, then forward from it, counting
// pairs that lie on the same edge. If two loops share edges 1, 2, 3 in a row and the pair given is
// on 2, the backward walk reaches 1 and the forward walk 3, which makes 3.
int CEdgeUse::MeasureSharedRun(CEdgeUse*& here, CEdgeUse*& there, CEdgeUse*& hereLast, CEdgeUse*& thereLast) {
  // Uses that run along the edge in opposite senses meet the shared edges in opposite order, so
  // one loop's next is matched with the other's previous.
  const bool opposite = here->reversed_ != there->reversed_;
  // The neighbour of a use of there's loop that runs with here's previous
  // (backward) or here's next (forward).
  auto backwardOf = [opposite](CEdgeUse* use) { return opposite ? use->next_ : use->previous_; };
  auto forwardOf = [opposite](CEdgeUse* use) { return opposite ? use->previous_ : use->next_; };
  int count = 1;
  hereLast = here;
  thereLast = there;
  if (here->next_ == here) return 1;
  // Reaching the use after the start means the backward walk has covered the whole loop. For two
  // triangles on the same three edges the count goes 1, 2, 3 and stops there; walking forward as
  // well would count the same pairs twice. The last pair is then still the starting one.
  CEdgeUse* const afterHere = here->next_;
  CEdgeUse* const thereStop = forwardOf(there);
  bool cameRound = false;
  for (int walked = 0; walked < kMaxRingWalk; ++walked) {
    CEdgeUse* herePrevious = here->previous_;
    CEdgeUse* thereNeighbour = backwardOf(there);
    if (herePrevious == nullptr || thereNeighbour == nullptr || herePrevious->edge_ != thereNeighbour->edge_) break;
    here = herePrevious;
    there = thereNeighbour;
    ++count;
    if (here == afterHere || there == thereStop) {
      cameRound = true;
      break;
    }
  }
  if (cameRound) return count;
  for (int walked = 0; walked < kMaxRingWalk; ++walked) {
    CEdgeUse* hereNext = hereLast->next_;
    CEdgeUse* thereNeighbour = forwardOf(thereLast);
    if (hereNext == nullptr || thereNeighbour == nullptr || hereNext->edge_ != thereNeighbour->edge_) break;
    hereLast = hereNext;
    thereLast = thereNeighbour;
    ++count;
  }
  return count;
}

bool CEdgeUse::IsSoundAsRead(int mode) const {
  return ValidityCheck::LinksAsRead() && GetAttributeContainer() == nullptr &&
         (mode == ValidityMode::kAfterLoad || (GetRuntimeId() > 0 && !IsErased())) && edge_ != nullptr &&
         loop_ != nullptr && previous_ != nullptr && next_ != nullptr && partner_ != nullptr;
}

int CEdgeUse::CheckAlone(int mode, const ValidityContext* context) {
  // Asked millions of times in a large model's run: the use's own links
  // answer for a sound one, where the run's map would be a miss in a table
  // of millions of slots.
  if (IsSoundAsRead(mode)) return ValidityResult::kValid;
  return ValidityNumbering::CheckAlone(this, mode, context);
}

int CEdgeUse::CheckValidity(int mode, ValidityContext* context) {
  // A use checked on its own over links as read: what the full check below
  // answers for a sound one, without its calls. Anything else takes the
  // full check and its messages.
  if (context == nullptr && IsSoundAsRead(mode)) return ValidityResult::kValid;
  int result = ValidityResult::kValid;
  // A result already settled in this run is returned without checking again.
  if (ValidityCheck::IsSettledReachedOnce(this, &classCEdgeUse, context, result)) return result;
  try {
    result = CheckEntityPart(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    auto fatal = [&](const char* message, CEntity* culprit) {
      ValidityLog::AppendMessage(message, GetDisplayName());
      // The object at fault is marked fatal along with this use, unless the link was null and
      // there is nothing to mark.
      if (culprit != nullptr) ValidityNumbering::SetResult(context, culprit, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    };
    if (edge_ == nullptr || !ValidityCheck::HoldsClass(edge_, &CEdge::classCEdge)) return fatal("The edge for %s is not valid\n", edge_);
    if (loop_ == nullptr || !ValidityCheck::HoldsClass(loop_, &CLoop::classCLoop)) return fatal("The loop for %s is not valid\n", loop_);
    // Class checks come before the neighbours are called below, since a link of the wrong class
    // must not be used as an edge use.
    for (CEdgeUse* neighbour : {previous_, next_})
      if (neighbour == nullptr || !ValidityCheck::HoldsClass(neighbour, &classCEdgeUse))
        return fatal("The previous or next edge use for %s is not valid\n", neighbour);
    // The neighbours and partner are checked on their own, without the
    // run's map, so that the check does not run round the rings.
    auto checkAlone = [&](CEdgeUse* use) {
      const int useResult = use->CheckAlone(mode, context);
      // Milder results are merged into this use's own; from kUnusable on, the caller returns the
      // neighbour's result at once as this use's.
      if (useResult < ValidityResult::kUnusable) result = CombineValidityResults(result, useResult);
      return useResult;
    };
    // Without a context, neighbours and partner are tested for their class alone.
    if (context != nullptr) {
      for (CEdgeUse* neighbour : {previous_, next_}) {
        const int neighbourResult = checkAlone(neighbour);
        if (neighbourResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, neighbourResult, context);
      }
    }
    if (partner_ == nullptr || !ValidityCheck::HoldsClass(partner_, &classCEdgeUse)) return fatal("The partner for %s is not valid\n", partner_);
    if (context != nullptr) {
      const int partnerResult = checkAlone(partner_);
      if (partnerResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, partnerResult, context);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    // An exception does not leave the check; it is reported as a fatal result for this use.
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::ReportReachedOnce(this, result, context);
}

CEdgeUse* InsertUseForSplitEdge(CEdgeUse* use, CEdge* newEdge) {
  use->NotifyChanged(true);
  CLoop* loop = use->GetLoop();
  // In a loop P, U, N a forward U gives P, U, new, N, while a reversed U gives P, new, U, N,
  // because the new use is then put after P. The new use takes the same side as U.
  CEdgeUse* inserted = use->IsReversed() ? new CEdgeUse(newEdge, true, use->GetPrevious(), loop)
                                         : new CEdgeUse(newEdge, false, use, loop);
  if (loop != nullptr && loop->GetFace() != nullptr) {
    const mirova::geometry::CUnitVector3d normal = loop->GetFace()->GetNormal();
    loop->UpdateConvexFlag(mirova::geometry::CVector3d(normal.x, normal.y, normal.z), false);
  }
  return inserted;
}

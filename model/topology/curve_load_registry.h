// The curves read from an archive, each with the edges read for it, whose
// edge chains are checked once the whole model is read. The list is
// process-wide and, like the model objects, for the user-interface thread
// only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CCurve;
class CEdge;

// A vector that owns its records.
template <class Record>
class OwnedRecordVector {
 public:
  // Deletes every record and empties the vector. A record going may erase
  // entities whose erasure asks the vector again: it is empty by then.
  void DeleteAll() {
    std::vector<std::unique_ptr<Record>> going = std::move(records_);
    records_.clear();
  }
  Record& Append(std::unique_ptr<Record> record) { return *records_.emplace_back(std::move(record)); }
  size_t Size() const { return records_.size(); }
  bool IsEmpty() const { return records_.empty(); }
  Record& At(size_t index) const { return *records_[index]; }
  Record& Back() const { return *records_.back(); }
  void PopBack() { records_.pop_back(); }
  // Takes the last record out of the vector, which no longer owns it.
  std::unique_ptr<Record> TakeBack() {
    std::unique_ptr<Record> record = std::move(records_.back());
    records_.pop_back();
    return record;
  }
  // The index of the record, or Size() when it is not in the vector.
  size_t IndexOf(const Record* record) const {
    size_t index = 0;
    while (index < records_.size() && records_[index].get() != record) ++index;
    return index;
  }
  void RemoveAt(size_t index) { records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index)); }

 private:
  std::vector<std::unique_ptr<Record>> records_;
};

namespace CurveLoadRegistry {

// A record whose curve failed to read has no curve; the edges read along
// with that curve belong to nothing else and go with the record. Every record
// in the list is indexed by its curve and edges, so that an erased curve or
// edge is never named by a record afterwards.
struct Record {
  Record() = default;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record();
  CCurve* curve = nullptr;
  std::vector<CEdge*> edges;
};

// The process-wide list; readers empty it with DeleteAll before a read.
OwnedRecordVector<Record>& GetRecords();
// Adds the edge to its curve's record (a new record for a new curve); an
// edge already recorded is not added twice.
void Register(CCurve* curve, CEdge* edge);
// Takes a refused edge out of its curve's record (a record left empty goes
// too); true when the curve is now named by no recorded edge.
bool Unregister(CCurve* curve, CEdge* edge);
// An edge read where nothing takes it: it goes with a record of its own.
void AdoptOrphan(CEdge* edge);
// A curve whose own read failed: the edges read along with it let go of it,
// and its record keeps them until it goes (they may hold vertices that the
// reads still unwinding own).
void DiscardFailedCurve(CCurve* curve);
// An edge being erased: no record names it any more.
void ForgetEdge(const CEdge* edge);
// A curve being erased: the recorded edges that still name it let go of it,
// and its record names neither it nor them (they stay with their owners).
void ForgetCurve(const CCurve* curve);
// Empties the list after a failed read, before the read's owners let go of
// what they hold. Each recorded curve counts exactly the edges that still
// name it, so that erasing those edges erases the curve once; recorded edges
// that nothing owns (read inside a curve's record, say) are erased now, and a
// curve that no edge names any more goes at once.
void DiscardFailedLoad();
// Rebuilds each recorded curve's ends from its edges, from the last record to
// the first, and empties the list. A curve whose chain does not hold exactly
// its recorded edges is dissolved and erased; its edges without a parent are
// erased with it when asked.
void Resolve(bool eraseOrphans);

}  // namespace CurveLoadRegistry

// Re-derives the curve's ends by walking from the edge in both directions
// (a closed chain is cut where a hard foreign edge meets it, else at the
// edge); answers the edges walked when that is the count (which the curve
// then takes), else 0.
int RebuildCurveEnds(CCurve* curve, CEdge* edge, int count);

namespace CurveLoadRegistry {

}  // namespace CurveLoadRegistry

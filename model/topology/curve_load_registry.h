// The curves read from an archive, each with the edges read for it, whose
// edge chains are checked once the whole model is read.
#pragma once

#include <memory>
#include <vector>

class CCurve;
class CEdge;

// A vector that owns its records.
template <class Record>
class OwnedRecordVector {
 public:
  // Deletes every record and empties the vector.
  void DeleteAll() { records_.clear(); }
  Record& Append(std::unique_ptr<Record> record) { return *records_.emplace_back(std::move(record)); }
  size_t Size() const { return records_.size(); }
  bool IsEmpty() const { return records_.empty(); }
  Record& At(size_t index) const { return *records_[index]; }
  Record& Back() const { return *records_.back(); }
  void PopBack() { records_.pop_back(); }

 private:
  std::vector<std::unique_ptr<Record>> records_;
};

namespace CurveLoadRegistry {

struct Record {
  CCurve* curve = nullptr;
  std::vector<CEdge*> edges;
};

// The process-wide list; readers empty it with DeleteAll before a read.
OwnedRecordVector<Record>& GetRecords();
// Adds the edge to its curve's record (a new record for a new curve); an
// edge already recorded is not added twice.
void Register(CCurve* curve, CEdge* edge);
// Checks the recorded chains, from the last record to the first, and empties
// the list. Until curves keep their chains, the records are only dropped.
void Resolve(bool eraseOrphans);

}  // namespace CurveLoadRegistry

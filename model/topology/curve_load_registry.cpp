#include "model/topology/curve_load_registry.h"

#include <algorithm>

namespace CurveLoadRegistry {

OwnedRecordVector<Record>& GetRecords() {
  static OwnedRecordVector<Record> records;
  return records;
}

void Register(CCurve* curve, CEdge* edge) {
  if (curve == nullptr || edge == nullptr) return;
  OwnedRecordVector<Record>& records = GetRecords();
  for (size_t index = records.Size(); index-- > 0;) {
    Record& record = records.At(index);
    if (record.curve != curve) continue;
    if (std::find(record.edges.rbegin(), record.edges.rend(), edge) == record.edges.rend())
      record.edges.push_back(edge);
    return;
  }
  auto record = std::make_unique<Record>();
  record->curve = curve;
  record->edges.push_back(edge);
  records.Append(std::move(record));
}

void Resolve(bool /*eraseOrphans*/) {
  OwnedRecordVector<Record>& records = GetRecords();
  while (!records.IsEmpty()) records.PopBack();
}

}  // namespace CurveLoadRegistry

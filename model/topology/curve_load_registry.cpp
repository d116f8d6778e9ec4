#include "model/topology/curve_load_registry.h"

#include <algorithm>

#include "model/core/entity.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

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

bool Unregister(CCurve* curve, CEdge* edge) {
  if (curve == nullptr) return false;
  OwnedRecordVector<Record>& records = GetRecords();
  for (size_t index = records.Size(); index-- > 0;) {
    Record& record = records.At(index);
    if (record.curve != curve) continue;
    record.edges.erase(std::remove(record.edges.begin(), record.edges.end(), edge), record.edges.end());
    if (!record.edges.empty()) return false;
    records.RemoveAt(index);
    return true;
  }
  return true;
}

Record::~Record() {
  if (curve != nullptr) return;
  for (CEdge* edge : edges) edge->Erase();
}

void AdoptOrphan(CEdge* edge) {
  if (edge == nullptr) return;
  auto record = std::make_unique<Record>();
  record->edges.push_back(edge);
  GetRecords().Append(std::move(record));
}

void DiscardFailedCurve(CCurve* curve) {
  OwnedRecordVector<Record>& records = GetRecords();
  for (size_t index = records.Size(); index-- > 0;) {
    Record& record = records.At(index);
    if (record.curve != curve) continue;
    for (CEdge* edge : record.edges) edge->DetachCurve(curve);
    record.curve = nullptr;
    return;
  }
}

namespace {

// Every recorded edge lets go of the curve, and the curve goes.
void DissolveRecord(Record& record, bool eraseOrphans) {
  for (size_t index = record.edges.size(); index-- > 0;) {
    CEdge* edge = record.edges[index];
    if (edge->GetCurve() == record.curve) edge->SetCurve(nullptr);
    if (eraseOrphans && edge->GetParent() == nullptr) edge->Erase();
  }
  record.curve->SetEdgeCount(0);
  record.curve->Erase();
}

}  // namespace

void Resolve(bool eraseOrphans) {
  OwnedRecordVector<Record>& records = GetRecords();
  while (!records.IsEmpty()) {
    Record& record = records.Back();
    CCurve* curve = record.curve;
    if (curve == nullptr || record.edges.empty()) {
      records.PopBack();
      continue;
    }
    const int count = static_cast<int>(record.edges.size());
    // Stored ends that are not among the curve's edges read are not walked
    // from (they may name an edge whose read failed).
    auto recorded = [&record](const CEdge* edge) {
      return std::find(record.edges.begin(), record.edges.end(), edge) != record.edges.end();
    };
    CEdge* storedLast = recorded(curve->GetLastEdge()) ? curve->GetLastEdge() : nullptr;
    CEdge* from = recorded(curve->GetFirstEdge()) ? curve->GetFirstEdge() : record.edges.front();
    const int walked = RebuildCurveEnds(curve, from, count);
    if (walked == count && storedLast == nullptr) curve->RecomputeFromVertices(true, false);
    bool dissolve = walked != count;
    if (!dissolve && storedLast != nullptr && curve->GetLastEdge() != storedLast)
      dissolve = RebuildCurveEnds(curve, storedLast, count) != count || from != curve->GetLastEdge();
    if (dissolve) DissolveRecord(record, eraseOrphans);
    records.PopBack();
  }
}

}  // namespace CurveLoadRegistry

int RebuildCurveEnds(CCurve* curve, CEdge* edge, int count) {
  curve->SetFirstEdge(nullptr);
  curve->SetLastEdge(nullptr);
  if (edge == nullptr || edge->GetCurve() != curve) return 0;
  const int direction = edge->GetCurveDirection();
  CVertex* p = direction == 2 ? edge->GetEndVertex() : edge->GetStartVertex();
  const CVertex* other = edge->GetOtherVertex(p);
  int counted = 1;
  CEdge* at = edge;
  CEdge* candidate = nullptr;
  CEdge* first = nullptr;
  while (true) {
    if (candidate == nullptr && p != nullptr && p->GetEdgeCount() != 2 && CurveMeetsHardForeignEdge(p, curve))
      candidate = at;
    CEdge* next = curve->GetOtherCurveEdgeAt(p, at);
    if (next == nullptr) {
      first = at;
      break;
    }
    if (++counted > count) return 0;
    at = next;
    p = next->GetOtherVertex(p);
    if (p == other) break;
  }
  CEdge* last = nullptr;
  if (first != nullptr) {
    curve->SetFirstEdge(first);
    last = edge;
    CVertex* v = edge->GetOtherVertex(direction == 2 ? edge->GetEndVertex() : edge->GetStartVertex());
    while (CEdge* next = curve->GetOtherCurveEdgeAt(v, last)) {
      if (++counted > count) return 0;
      last = next;
      v = next->GetOtherVertex(v);
    }
  } else {
    first = candidate != nullptr ? candidate : edge;
    curve->SetFirstEdge(first);
    const int firstDirection = first->GetCurveDirection();
    last = curve->GetOtherCurveEdgeAt(firstDirection == 2 ? first->GetEndVertex() : first->GetStartVertex(), first);
  }
  curve->SetLastEdge(last);
  if (counted != count) return 0;
  curve->SetEdgeCount(count);
  return counted;
}

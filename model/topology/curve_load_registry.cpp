/*
 * Pairs curves with the edges that name them during a read, and settles the curves' end edges and
 * edge counts afterwards. Edges come in through Register and a refused one goes out through
 * Unregister; Resolve finishes a good read and DiscardFailedLoad a failed one, both draining the
 * list from its back. Two process-wide stores have to agree: the list that owns the records and an
 * index from raw curve and edge pointers to them. Erasing an edge during a drain comes back in
 * through ForgetEdge, so the index must stay right until a record is destroyed.
 */
#include "model/topology/curve_load_registry.h"

#include <algorithm>
#include <unordered_map>

#include "model/core/entity.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace CurveLoadRegistry {

namespace {

// Which record holds a curve or an edge; a record leaves it as it goes.
struct RegistryIndex {
  std::unordered_map<const CCurve*, Record*> curves;
  std::unordered_map<const CEdge*, Record*> edges;
};

RegistryIndex& GetIndex() {
  static RegistryIndex index;
  return index;
}

template <class Key>
Record* CurveLoadRegistryFind(const std::unordered_map<const Key*, Record*>& map, const Key* key) {
  auto it = map.find(key);
  return it != map.end() ? it->second : nullptr;
}

// Drops the entry only while it still points at this record. An edge registered again under
// another curve has its entry moved to the newer record, and the older one must not remove that on
// its way out.
template <class Key>
void CurveLoadRegistryUnindex(std::unordered_map<const Key*, Record*>& map, const Key* key, const Record* record) {
  auto it = map.find(key);
  if (it != map.end() && it->second == record) map.erase(it);
}

void RemoveEdgeFromRecord(Record& record, const CEdge* edge) {
  record.edges.erase(std::remove(record.edges.begin(), record.edges.end(), edge), record.edges.end());
  CurveLoadRegistryUnindex(GetIndex().edges, edge, &record);
}

}  // namespace

OwnedRecordVector<Record>& GetRecords() {
  static OwnedRecordVector<Record> records;
  return records;
}

// The curve index keeps this to one record per curve, and the edge index spares a search through
// the record's edges. Three edges of one curve make one record with three edges.
void Register(CCurve* curve, CEdge* edge) {
  if (curve == nullptr || edge == nullptr) return;
  RegistryIndex& index = GetIndex();
  Record* record = CurveLoadRegistryFind(index.curves, static_cast<const CCurve*>(curve));
  if (record == nullptr) {
    auto created = std::make_unique<Record>();
    created->curve = curve;
    record = &GetRecords().Append(std::move(created));
    index.curves[curve] = record;
  }
  if (CurveLoadRegistryFind(index.edges, static_cast<const CEdge*>(edge)) == record) return;
  record->edges.push_back(edge);
  index.edges[edge] = record;
}

// With edges a and b recorded, taking out a answers false because b still names the curve; taking
// out b then empties the record, removes it and answers true. A null curve answers false and an
// unrecorded one true.
bool Unregister(CCurve* curve, CEdge* edge) {
  if (curve == nullptr) return false;
  Record* record = CurveLoadRegistryFind(GetIndex().curves, static_cast<const CCurve*>(curve));
  if (record == nullptr) return true;
  RemoveEdgeFromRecord(*record, edge);
  if (!record->edges.empty()) return false;
  OwnedRecordVector<Record>& records = GetRecords();
  // A record already taken out for draining is still indexed but not in the list: IndexOf then
  // answers Size() and nothing is removed.
  const size_t at = records.IndexOf(record);
  if (at < records.Size()) records.RemoveAt(at);
  return true;
}

// With a curve set, the edges belong to others and are only dropped from the index. Without one,
// the record is their last holder and erases them.
Record::~Record() {
  RegistryIndex& index = GetIndex();
  if (curve != nullptr) {
    CurveLoadRegistryUnindex(index.curves, static_cast<const CCurve*>(curve), this);
  }
  // This has to come before the erasures below: CEdge::Erase calls ForgetEdge, which for an
  // indexed edge would shrink the very vector being looped over.
  for (CEdge* edge : edges) CurveLoadRegistryUnindex(index.edges, static_cast<const CEdge*>(edge), this);
  if (curve != nullptr) return;
  for (CEdge* edge : edges) edge->Erase();
}

void AdoptOrphan(CEdge* edge) {
  if (edge == nullptr) return;
  auto record = std::make_unique<Record>();
  record->edges.push_back(edge);
  // With its curve left null, the record erases the edge when it is destroyed. The index entry
  // lets an earlier erasure of the edge take it out first.
  GetIndex().edges[edge] = &GetRecords().Append(std::move(record));
}

// The edges stay recorded and indexed; only the curve is cleared. That turns the record into one
// whose destructor erases its edges.
void DiscardFailedCurve(CCurve* curve) {
  Record* record = CurveLoadRegistryFind(GetIndex().curves, static_cast<const CCurve*>(curve));
  if (record == nullptr) return;
  for (CEdge* edge : record->edges) edge->DetachCurve(curve);
  CurveLoadRegistryUnindex(GetIndex().curves, static_cast<const CCurve*>(curve), record);
  record->curve = nullptr;
}

void ForgetEdge(const CEdge* edge) {
  RegistryIndex& index = GetIndex();
  // Edges erased while nothing is being read leave here without a lookup.
  if (index.edges.empty()) return;
  if (Record* record = CurveLoadRegistryFind(index.edges, edge)) RemoveEdgeFromRecord(*record, edge);
}

void ForgetCurve(const CCurve* curve) {
  RegistryIndex& index = GetIndex();
  Record* record = CurveLoadRegistryFind(index.curves, curve);
  if (record == nullptr) return;
  for (CEdge* edge : record->edges) {
    edge->DetachCurve(curve);
    CurveLoadRegistryUnindex(index.edges, static_cast<const CEdge*>(edge), record);
  }
  // Emptied before the curve is cleared: a record without a curve erases the edges it still lists,
  // and these are to live on.
  record->edges.clear();
  CurveLoadRegistryUnindex(index.curves, curve, record);
  record->curve = nullptr;
}

void DiscardFailedLoad() {
  OwnedRecordVector<Record>& records = GetRecords();
  while (!records.IsEmpty()) {
    // Out of the list but still indexed: erasures below keep it current.
    std::unique_ptr<Record> record = records.TakeBack();
    CCurve* curve = record->curve;
    // The record is destroyed at this point, and its destructor erases the edges read for the
    // failed curve.
    if (curve == nullptr) continue;
    const std::vector<CEdge*> edges = record->edges;
    // Only edges that still name the curve may count, since each of them releases one count later.
    // With three edges recorded and one already detached, the count becomes 2.
    const auto naming = std::count_if(edges.begin(), edges.end(), [curve](const CEdge* edge) { return edge->GetCurve() == curve; });
    curve->SetEdgeCount(static_cast<int>(naming));
    if (naming == 0) {
      curve->Erase();
      continue;
    }
    for (CEdge* edge : edges) {
      // Erasing one edge may erase others of the copied list. An erased edge has left the index,
      // so the lookup by address comes before the pointer is followed.
      if (CurveLoadRegistryFind(GetIndex().edges, static_cast<const CEdge*>(edge)) != record.get()) continue;
      if (edge->GetParent() == nullptr) edge->Erase();
    }
  }
}

namespace {

// Every recorded edge lets go of the curve, and the curve goes.
void DissolveRecord(Record& record, bool eraseOrphans) {
  // A copy: erasing an edge takes it out of the record.
  const std::vector<CEdge*> edges = record.edges;
  for (size_t index = edges.size(); index-- > 0;) {
    CEdge* edge = edges[index];
    // Letting go first keeps CEdge::Erase from dissolving the curve and releasing its counts; the
    // curve is erased once, below.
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
    // Out of the list but still indexed while it is worked on.
    std::unique_ptr<Record> taken = records.TakeBack();
    Record& record = *taken;
    CCurve* curve = record.curve;
    if (curve == nullptr || record.edges.empty()) continue;
    const int count = static_cast<int>(record.edges.size());
    // Stored ends that are not among the curve's edges read are not walked
    // from (they may name an edge whose read failed).
    auto recorded = [&record](const CEdge* edge) {
      return std::find(record.edges.begin(), record.edges.end(), edge) != record.edges.end();
    };
    CEdge* storedLast = recorded(curve->GetLastEdge()) ? curve->GetLastEdge() : nullptr;
    // Without a usable stored first edge, the walk starts at the first edge read.
    CEdge* from = recorded(curve->GetFirstEdge()) ? curve->GetFirstEdge() : record.edges.front();
    int walked = RebuildCurveEnds(curve, from, count);
    // No usable stored last edge means that the ends come from the walk alone, so the arc is
    // refitted to the vertices they give.
    if (walked == count && storedLast == nullptr) {
      curve->RecomputeFromVertices(true, false);
      // The chain was walked the way the arc as read pointed its edges, which
      // an arc that was no true circle may point against the circle it is
      // refit to. Walked again the way the refit arc points them, a chain
      // that then starts at its other end is refit from there, as a save of
      // the model would read back.
      if (curve->IsCircularArc()) {
        const CVertex* start = curve->GetStartVertex();
        // CEdge caches its direction, so without the reset the second walk would go the same way
        // as the first.
        for (const CEdge* edge : record.edges) edge->ResetCurveDirection();
        walked = RebuildCurveEnds(curve, from, count);
        if (walked == count && curve->GetStartVertex() != start) curve->RecomputeFromVertices(true, false);
      }
    }
    bool dissolve = walked != count;
    // Ends stored the other way round are accepted. For an open chain a-b-c stored with first c
    // and last a, the walk from c gives last c, not a; the walk from a must then also end at c,
    // the edge started from.
    if (!dissolve && storedLast != nullptr && curve->GetLastEdge() != storedLast)
      dissolve = RebuildCurveEnds(curve, storedLast, count) != count || from != curve->GetLastEdge();
    if (dissolve) DissolveRecord(record, eraseOrphans);
  }
}

}  // namespace CurveLoadRegistry
// Walks first towards the vertex at which the edge's direction begins (the end vertex for
// direction 2, else the start vertex), then, for an open chain, the other way. Both ends are
// cleared at the start, and the edge count is set only when the walk matches.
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
    // Remembers the first edge met whose leading vertex also carries a hard edge from outside the
    // curve. A vertex with just two edges is passed over without that check.
    if (candidate == nullptr && p != nullptr && p->GetEdgeCount() != 2 && CurveMeetsHardForeignEdge(p, curve))
      candidate = at;
    CEdge* next = curve->GetOtherCurveEdgeAt(p, at);
    if (next == nullptr) {
      first = at;
      break;
    }
    // Also keeps a chain that runs back into itself from being walked forever.
    if (++counted > count) return 0;
    at = next;
    p = next->GetOtherVertex(p);
    // Back at the far vertex of the starting edge, so the chain is closed. In a triangle a, b, c
    // started at a, the walk takes c, then b, and stops here with three counted.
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
    // In a closed chain the last edge is the neighbour across the cut, at the first edge's leading
    // vertex.
    last = curve->GetOtherCurveEdgeAt(firstDirection == 2 ? first->GetEndVertex() : first->GetStartVertex(), first);
  }
  curve->SetLastEdge(last);
  if (counted != count) return 0;
  curve->SetEdgeCount(count);
  return counted;
}

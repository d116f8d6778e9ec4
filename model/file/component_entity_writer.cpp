/*
 * Sorts entities by kind and writes one tagged block per kind that has entities, then an end
 * sentinel. Outside copy mode Add files an entity at once. After BeginCopy, Add only remembers it
 * and registers its id, and filing waits for WriteTaggedEntities, which first hands out temporary
 * ids and puts the old ones back on leaving. BeginCopy therefore has to come before the first Add.
 */
#include "model/file/component_entity_writer.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

using componentkinds::Kind;

namespace {

// The kinds kept once each, by id; they are the first three kinds.
bool IsSetKind(Kind kind) {
  // A kind's value is also its index into the three slots of sets_, so these must stay 0, 1 and 2
  // in the enum.
  return kind == componentkinds::kVertices || kind == componentkinds::kCurves || kind == componentkinds::kArcCurves;
}

}  // namespace

bool ComponentEntityWriter::Add(CEntity* entity) {
  if (!copying_) return File(entity);
  if (entity == nullptr) return true;
  visit_.push_back(entity);
  RegisterForIds(entity);
  // File will bring these along with the edge, so their ids must be settled too.
  if (entity->GetType() == EntityType::kEdge) {
    if (auto* edge = dynamic_cast<CEdge*>(entity)) {
      RegisterForIds(edge->GetStartVertex());
      RegisterForIds(edge->GetEndVertex());
      RegisterForIds(edge->GetCurve());
    }
  }
  return true;
}

void ComponentEntityWriter::BeginCopy(const std::set<uint64_t>& takenIds) {
  copying_ = true;
  for (uint64_t id : takenIds) ids_.emplace(id, nullptr);
}

bool ComponentEntityWriter::File(CEntity* entity) {
  const Kind kind = componentkinds::FindKindOfEntity(entity);
  // Curves come only with their edges.
  if (kind == componentkinds::kKindCount || kind == componentkinds::kCurves || kind == componentkinds::kArcCurves)
    return false;
  if (kind != componentkinds::kEdges) {
    FileOnce(kind, entity);
    return true;
  }
  auto* edge = static_cast<CEdge*>(entity);
  Kind curveKind = componentkinds::kKindCount;
  if (const CCurve* curve = edge->GetCurve())
    curveKind = curve->GetType() == EntityType::kArcCurve ? componentkinds::kArcCurves : componentkinds::kCurves;
  FileOnce(kind, entity);
  if (CVertex* start = edge->GetStartVertex()) FileOnce(componentkinds::kVertices, start);
  if (CVertex* end = edge->GetEndVertex()) FileOnce(componentkinds::kVertices, end);
  if (curveKind != componentkinds::kKindCount) FileOnce(curveKind, edge->GetCurve());
  return true;
}

// Drops no repeats itself: WriteKinds does so for the set kinds, while a list kind added twice is
// written twice.
void ComponentEntityWriter::FileOnce(Kind kind, CEntity* entity) {
  if (IsSetKind(kind)) {
    sets_[kind].push_back(entity);
  } else {
    lists_[kind].push_back(entity);
  }
}

void ComponentEntityWriter::RegisterForIds(CEntity* entity) {
  if (entity == nullptr || !entity->TakesPersistentId()) return;
  const uint64_t id = entity->GetPersistentId();
  if (id != 0) {
    // The first entity to register an id keeps it. With 5 taken in BeginCopy, the entry holds
    // null, so an entity with id 5 gets a substitute.
    const auto [at, inserted] = ids_.emplace(id, entity);
    if (inserted || at->second == entity) return;
  }
  if (needIdSet_.insert(entity).second) needIds_.push_back(entity);
}

void ComponentEntityWriter::WriteTaggedEntities(QdxTaggedArchiveWriter& writer) {
  if (!copying_) {
    WriteKinds(writer);
    return;
  }
  // Temporary ids count up from above the largest id taken.
  std::vector<std::pair<CEntity*, uint64_t>> restore;
  restore.reserve(needIds_.size());
  // Runs on an exception as well, so a failed write leaves no temporary id behind.
  struct Restorer {
    std::vector<std::pair<CEntity*, uint64_t>>& entries;
    ~Restorer() {
      for (auto& [entity, id] : entries) entity->SetPersistentId(id);
    }
  } restorer{restore};
  if (!needIds_.empty()) {
    const uint64_t largest = ids_.empty() ? 0 : ids_.rbegin()->first;
    // The last id handed out is largest plus the count, which must not wrap. With largest 40 and
    // three entities, they get 41, 42 and 43.
    if (largest > UINT64_MAX - needIds_.size()) writer.Fail("No persistent ids left for a copy.");
    uint64_t next = largest + 1;
    for (CEntity* entity : needIds_) {
      restore.emplace_back(entity, entity->GetPersistentId());
      entity->SetPersistentId(next++);
    }
  }
  for (CEntity* entity : visit_) File(entity);
  WriteKinds(writer);
}

void ComponentEntityWriter::WriteKinds(QdxTaggedArchiveWriter& writer) {
  // The enum's order is the order of blocks in the record, so vertices and curves precede the
  // edges naming them.
  for (int index = 0; index < componentkinds::kKindCount; ++index) {
    const Kind kind = static_cast<Kind>(index);
    const componentkinds::EntityKind& entry = componentkinds::GetKind(kind);
    auto writeBlock = [&](const auto& entities) {
      if (entities.empty()) return;
      writer.WriteTagBegin(entry.blockTag);
      for (CEntity* entity : entities) entry.write(entity, writer);
      writer.WriteTagEnd(entry.blockTag);
    };
    if (IsSetKind(kind)) {
      // By ascending id, equal ids by address; each id asked once.
      std::vector<std::pair<uint64_t, CEntity*>> keyed;
      keyed.reserve(sets_[kind].size());
      for (CEntity* entity : sets_[kind]) keyed.emplace_back(entity->GetPersistentId(), entity);
      std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : std::less<const CEntity*>()(a.second, b.second);
      });
      std::vector<CEntity*> entities;
      entities.reserve(keyed.size());
      // Sorting puts repeats of one entity side by side: (7, A), (7, A), (7, B) gives A, B.
      // Different entities sharing an id both stay.
      for (const auto& [id, entity] : keyed)
        if (entities.empty() || entities.back() != entity) entities.push_back(entity);
      writeBlock(entities);
    } else {
      writeBlock(lists_[kind]);
    }
  }
  writer.WriteEmptyTag(QdxTag::ComponentEndOfElementsSentinel);
}

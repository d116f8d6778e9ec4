// Collects the elements of a component (or the entities of a copy) and writes them as kind blocks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/utils/large_vector.h"
#include "model/file/component_entity_kinds.h"

class CEntity;
class QdxTaggedArchiveWriter;

class ComponentEntityWriter {
 public:
  ComponentEntityWriter() = default;
  ComponentEntityWriter(const ComponentEntityWriter&) = delete;
  ComponentEntityWriter& operator=(const ComponentEntityWriter&) = delete;

  // Files the entity under its kind; an edge brings its vertices and curve.
  // False for an entity of no kind a block holds. In copy mode the entity
  // is only remembered (always true) and filed when written.
  bool Add(CEntity* entity);
  // Copy mode: the ids are taken already, so that no temporary id collides
  // with them.
  void BeginCopy(const std::set<uint64_t>& takenIds);
  // The kind blocks and the end-of-elements sentinel. In copy mode, entities
  // without an id of their own carry temporary ids above every taken id
  // while they are written, and their own ids again afterwards.
  void WriteTaggedEntities(QdxTaggedArchiveWriter& writer);
  // Copy mode: the entities written under a temporary id, because their own
  // was 0 or taken already.
  const std::vector<CEntity*>& GetSubstituteIdEntities() const { return needIds_; }

 private:
  bool File(CEntity* entity);
  void FileOnce(componentkinds::Kind kind, CEntity* entity);
  // Copy mode: notes whether the entity keeps its id while it is written.
  void RegisterForIds(CEntity* entity);
  void WriteKinds(QdxTaggedArchiveWriter& writer);

  // Vertices, curves and arc curves, each once, by ascending id: gathered
  // with repeats (an edge files both its vertices), sorted and made unique
  // when written; the other kinds in the order they were added.
  // They grow without copying: a large mesh files millions.
  std::array<mirova::utils::LargeVector<CEntity*>, 3> sets_;
  std::array<mirova::utils::LargeVector<CEntity*>, componentkinds::kKindCount> lists_;

  bool copying_ = false;
  std::vector<CEntity*> visit_;
  // Null for an id taken by an entity outside the copy.
  std::map<uint64_t, CEntity*> ids_;
  std::vector<CEntity*> needIds_;
  std::unordered_set<CEntity*> needIdSet_;
};

// The links a record read on another thread leaves to the loading thread,
// and the reading of a kind block's records in parts on several threads.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/large_vector.h"
#include "model/file/component_entity_kinds.h"

class CEntity;
class CDrawingElement;
class CEdge;
class CEdgeUse;
class CFace;
class CMaterial;
class CVertex;
class CCurve;
class QdxTaggedArchiveReader;

// What a record read in a part would have changed outside itself: the
// reader's ids, the notes of ids read, material uses, vertices' edges and
// edges' rings of uses. They are kept in reading order and made on the
// loading thread in that order, so that the model, its ids and its numbers
// are those one thread makes.
class RecordLinks {
 public:
  // The entity read under the id, noted as read when it takes ids.
  void MapId(CEntity* entity, uint64_t id, bool noted) {
    Add(noted ? Kind::kMapNoteId : Kind::kMapId, entity, nullptr, nullptr, id);
  }
  void AddMaterial(CDrawingElement* element, CMaterial* material);
  void AddBackMaterial(CFace* face, CMaterial* material);
  void LinkEdgeEnds(CEdge* edge, CVertex* start, CVertex* end, CCurve* curve);
  void LinkEdgeRing(CEdgeUse* use);

  size_t Count() const { return links_.size(); }
  // Makes links [from, to) into the whole reader, as the records' own
  // reading would have; fails as that would.
  void Make(QdxTaggedArchiveReader& reader, size_t from, size_t to) const;
  void Clear();

  // A part of a record read on its own that failed: on the loading thread
  // it goes now; in a part it goes with the record, on the loading thread.
  static void EraseAfterFailure(QdxTaggedArchiveReader& reader, CEntity* entity);
  // Erases what EraseAfterFailure kept.
  void EraseKept();

 private:
  // A mesh makes tens of millions of links, so a link is kept in 32 bytes:
  // the kind in the low bits of the entity's address, which is aligned.
  enum class Kind : uintptr_t { kMapId, kMapNoteId, kMaterial, kBackMaterial, kEdgeEnds, kEdgeRing };
  static constexpr uintptr_t kKindBits = 7;
  struct Link {
    uintptr_t entityAndKind;
    void* first;
    void* second;
    // The id, or the third object (an edge's curve).
    uint64_t value;
    Kind GetKind() const { return static_cast<Kind>(entityAndKind & kKindBits); }
    CEntity* GetEntity() const { return reinterpret_cast<CEntity*>(entityAndKind & ~kKindBits); }
  };
  static_assert(sizeof(Link) == 32);
  void Add(Kind kind, CEntity* entity, void* first, void* second, uint64_t value) {
    assert((reinterpret_cast<uintptr_t>(entity) & kKindBits) == 0);
    links_.push_back({reinterpret_cast<uintptr_t>(entity) | static_cast<uintptr_t>(kind), first, second, value});
  }
  std::vector<Link> links_;
  std::vector<CEntity*> kept_;
};

namespace componentkinds {

// The room the parts of one component's blocks keep from one run of
// records to the next.
class RecordsInParts;
struct RecordsInPartsDeleter {
  void operator()(RecordsInParts* parts) const;
};
using RecordsInPartsRoom = std::unique_ptr<RecordsInParts, RecordsInPartsDeleter>;

// Whether the records of the kind may be read in parts on the threads there
// are: the kinds of a mesh, read while no change is seen, by a reader that
// neither collects what it reads nor is a part itself.
bool ReadsInParts(Kind kind, const QdxTaggedArchiveReader& reader);
// From the reader's position inside the kind's open block: runs of whole
// records that have arrived are read in parts on the threads there are,
// while the loading thread makes the run before part of the model in
// reading order (the list, the entities' runtime numbers, the links) and
// lists the run after. Stops before a record a part could not read as the
// loading thread would, for that thread to read; answers whether records of
// the block may still be read in parts after it (false once the block's end
// has been seen or what is left is not worth threads). A failure while the
// links are made is thrown.
bool ReadRecordsInParts(QdxTaggedArchiveReader& reader, Kind kind, mirova::utils::LargeVector<CEntity*>& list,
                        RecordsInPartsRoom& room);
// How many records were read in parts since the process started.
size_t RecordsReadInParts();

}  // namespace componentkinds

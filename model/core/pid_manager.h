// Hands out a model's persistent ids from one counter and writes and checks their texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/flat_key_index.h"
#include "common/utils/ustring.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
namespace mirova::tagged_archive {
class TaggedArchiveReader;
}

class CEntity;
class CInstancePath;
class CVellomarModel;

// Payload of "PersistentIdChanged".
inline constexpr const char* kPersistentIdChangedNotification = "PersistentIdChanged";
struct PersistentIdChange {
  uint64_t oldId;
  uint64_t newId;
  CVellomarModel* model;
};

// The entities that took their ids from a model file while a load runs,
// with their reading order: the load keeps those ids and moves the model's own
// entities, made before or during the read, out of their way. The entity
// readers note into the innermost scope open on the thread; outside a load
// nothing is noted.
class PersistentIdsRead {
 public:
  PersistentIdsRead();
  ~PersistentIdsRead();
  PersistentIdsRead(const PersistentIdsRead&) = delete;
  PersistentIdsRead& operator=(const PersistentIdsRead&) = delete;

  // The reader of a model body already maps each id to the entity read
  // under it: while this is open, an id that its table holds for the first
  // entity mapped to it is noted by a bit, and the table is kept when it
  // closes to tell the entity. Millions of notes of their own would be
  // tens of megabytes made afresh for a load. Those first readers come
  // before every other note in reading order: any other entity that read
  // the same id read it later.
  class TableKept {
   public:
    explicit TableKept(mirova::tagged_archive::TaggedArchiveReader& reader);
    ~TableKept();
    TableKept(const TableKept&) = delete;
    TableKept& operator=(const TableKept&) = delete;

   private:
    mirova::tagged_archive::TaggedArchiveReader& reader_;
    PersistentIdsRead* read_;
  };

  // `mapper`, when given, is the reader that has just mapped the id.
  static void Note(const CEntity* entity, uint64_t id,
                   const mirova::tagged_archive::TaggedArchiveReader* mapper = nullptr);
  // After a renumbering no id is the file's any more.
  static void ForgetAll();
  // Lets go of the notes and their index: none is found after.
  void Release();
  // True with the reading order for an entity that still holds the id it
  // read (0 for the table's first readers, which no other reader of the
  // same id comes before). The entity is only compared, never reached:
  // those read and dropped again during the load are gone.
  bool Find(const CEntity* entity, uint64_t id, size_t& order) const;
  // Find indexes the notes read since it last did; done first, Find only
  // looks, and threads may ask at once.
  void IndexNotes() const;
  // Indexes the notes; true when some id was read and none twice, so that
  // Find answers true for one entity an id at most.
  bool ReadEachIdOnce() const;

 private:
  struct Noted {
    const CEntity* entity;
    uint64_t id;
  };
  struct Table;
  bool FindNote(const CEntity* entity, uint64_t id, size_t& noted) const;
  // The notes filled between two asks for their pages to be made ahead.
  static constexpr size_t kNotesMadeAhead = size_t{1} << 18;
  // The notes in reading order.
  std::vector<Noted> notes_;
  // Ids count up from one, so for each id the note that read it, plus one,
  // while every id was read once and none lies beyond a bound the count of
  // notes gives; otherwise empty, and every id is looked up by entity below.
  mutable std::vector<uint32_t> noteById_;
  // Each entity's latest note, as its reading order, when ids were read
  // more than once or lie beyond the bound. Both are built from the notes
  // when first asked, which is after the read: while the model is read, its
  // body and the reader's tables are held too, and they would add to the
  // load's peak memory.
  mutable FlatKeyIndex<const CEntity*> order_;
  mutable size_t indexed_ = 0;
  // The ids noted by the table of an open or closed TableKept, with that table.
  std::unique_ptr<Table> table_;
  PersistentIdsRead* outer_;
};

// Id 0 means none. Once the counter reaches the largest id it stays there and
// hands out 0, so an exhausted model never gives two entities the same id.
class CPIDManager {
 public:
  // Passes a load asks for, run when the load ends.
  static constexpr uint8_t kReassignAll = 1;
  static constexpr uint8_t kFillIn = 2;
  static constexpr uint8_t kLineStyles = 4;

  explicit CPIDManager(CVellomarModel* model) : model_(model) {}
  virtual ~CPIDManager() = default;
  CPIDManager(const CPIDManager&) = delete;
  CPIDManager& operator=(const CPIDManager&) = delete;

  void Reset();
  // Adds the passes; a non-zero id above the pending next id replaces it.
  void RequestPass(uint8_t passes, uint64_t id);

  // Gives an entity that takes ids and has none a new one.
  bool AssignPersistentId(CEntity* entity);
  // Gives an entity that takes ids a new one and posts the change.
  bool ReassignPersistentId(CEntity* entity);
  // A new id whatever the entity had, without notice.
  void ForceAssignPersistentId(CEntity* entity);
  uint64_t TakeNextId();

  // After construction: the tags, then the dash patterns without an id.
  void AssignInitialIds();
  // The initial ids, then the matched photos of the scenes.
  void AssignMissingIds();
  // Runs the passes a load asked for.
  void FinishLoad();
  // A new id for every id-carrying part of the model.
  void AssignAllIds();
  // Makes every id in the model unique and puts the next id above them all.
  // Entities that hold the id they read from the file keep it, the first
  // read first; a later one that read the same id, a part the model made
  // with an id the file also uses and a part without an id take new ones,
  // without notice. A duplicate the file brought is logged in the validity
  // check's words. The notes are spent then (Release). Answers how many ids
  // changed.
  size_t ReconcileIds(PersistentIdsRead* read);
  // Every part of the model that takes an id, each once: the managers'
  // entries (the working style when it has an id), then the definitions and
  // the root's elements with their vertices and curves.
  std::vector<CEntity*> CollectIdCarriers() const;

  // Resolves an id path from the root component into the path: 0 found,
  // -1 a later segment matched nothing, -3 the text is empty or the first
  // segment matched nothing, -4 an invalid text or no model. The path keeps
  // what was found before a failure.
  int32_t FindByIdPath(const mirova::utils::mirova_ustring& text, CInstancePath* path) const;
  // The ids of the instances, then of the leaf, joined by ".".
  static mirova::utils::mirova_ustring GetIdPathText(const CInstancePath* path);
  // -4 for a null, empty or malformed path, -2 when the text is empty, else 0.
  static int32_t GetCheckedIdPathText(const CInstancePath* path, mirova::utils::mirova_ustring& text);

  // "%llu" of the entity's id; empty without one or when it takes none.
  static mirova::utils::mirova_ustring GetIdText(const CEntity* entity);
  // Distinct decimal segments joined by single dots.
  static bool IsValidIdPath(const mirova::utils::mirova_ustring& text);

  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  uint64_t GetNextId() const { return nextId_; }
  void SetNextId(uint64_t id) { nextId_ = id; }
  CVellomarModel* GetModel() const { return model_; }
  uint8_t GetPendingPasses() const { return pendingPasses_; }
  uint64_t GetPendingNextId() const { return pendingNextId_; }

 private:
  uint64_t nextId_ = 1;
  CVellomarModel* model_;
  uint8_t pendingPasses_ = 0;
  uint64_t pendingNextId_ = 0;
};

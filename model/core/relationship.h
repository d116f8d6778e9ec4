// Ties between entities of one component: the first entity hosts, the second depends on it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Neither end is owned.
class CRelationship : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CRelationship)

 public:
  CRelationship() = default;
  CRelationship(CEntity* first, CEntity* second) : first_(first), second_(second) {}
  // The undo snapshot: the entity state and both ends.
  CRelationship(const CRelationship& source);
  CRelationship& operator=(const CRelationship&) = delete;
  ~CRelationship() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  CEntity* GetFirst() const { return first_; }
  CEntity* GetSecond() const { return second_; }
  void SetFirst(CEntity* entity);
  void SetSecond(CEntity* entity);
  // The two ends differ.
  bool IsValid() const { return first_ != second_; }
  // After a failed read: the ends that this relationship read first and
  // nothing holds yet are erased, as nobody else will.
  void EraseUnheldEnds();

 private:
  CEntity* first_ = nullptr;
  CEntity* second_ = nullptr;
  // Ends read as new objects by Serialize; never stored or exchanged.
  bool firstIsFresh_ = false;
  bool secondIsFresh_ = false;
};

// Each component owns one. The map owns its relationships: erasing the map
// erases them, while its destructor and EraseAll only let go of the list.
class CRelationshipMap : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CRelationshipMap)

 public:
  CRelationshipMap() = default;
  CRelationshipMap(const CRelationshipMap&) = delete;
  CRelationshipMap& operator=(const CRelationshipMap&) = delete;
  ~CRelationshipMap() override;

  // The count and the relationships only, none of the entity fields.
  void Serialize(mirova::mfc::CArchive& archive) override;
  void Erase() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  int Count() const override { return static_cast<int>(relationships_.size()); }
  bool Contains(CEntity* entity) const override;
  // No duplicate test; releases the drawing caches of a first entity that is
  // a drawing element, whose display may depend on what is glued to it.
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  // The relationships live on.
  void EraseAll() override { relationships_.clear(); }
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  // Ignored when a relationship with the same two ends is listed: the object
  // then stays with the caller.
  void AddRelationship(CRelationship* relationship);
  int CollectByFirst(const CEntity* entity, std::vector<CRelationship*>& out) const;
  int CollectBySecond(const CEntity* entity, std::vector<CRelationship*>& out) const;
  // One change notice per replaced end.
  void ReplaceEntity(CEntity* oldEntity, CEntity* newEntity);
  // Removes (recorded) and erases every relationship naming the entity.
  void RemoveRelationshipsOf(const CEntity* entity);
  bool RemoveRelationship(CRelationship* relationship);
  void EraseAllRelationships(bool clear);
  // Read from a file but not kept; they go with the map.
  const std::vector<CRelationship*>& GetDroppedRelationships() const { return dropped_; }

 private:
  std::vector<CRelationship*> relationships_;
  // Read from a file but not kept (null or self relations): nothing else
  // owns them, yet the archive may still hand them out as references, so
  // they live as long as the map.
  std::vector<CRelationship*> dropped_;
};

// Reads the live list: changes made while walking show through.
class CRelationshipIterator : public IEntityIterator {
 public:
  explicit CRelationshipIterator(CRelationshipMap* map) : map_(map) {}
  void Reset() override { position_ = 0; }
  bool Next(CEntity*& out) override;

 private:
  CRelationshipMap* map_;
  uint32_t position_ = 0;
};

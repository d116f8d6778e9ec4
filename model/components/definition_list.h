// The definitions of a model (components, groups and images alike), kept
// under unique names, purged when nothing places them, merged by GUID and
// ordered for writing.
#pragma once

#include <set>
#include <vector>

#include "common/utils/guid.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"

class CComponent;
class CComponentDefinition;
class CDrawingElement;
class CInstancePath;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CDefinitionList : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CDefinitionList)

 public:
  CDefinitionList() = default;
  CDefinitionList(const CDefinitionList&) = delete;
  CDefinitionList& operator=(const CDefinitionList&) = delete;

  // EraseAllDefinitions without emptying the list, then the entity. When
  // nothing keeps the list for undo, the definitions still placed somewhere
  // let go of their instances and go too: nothing else would free them.
  void Erase() override;
  // A count, then the definitions in SortForWrite order as object
  // references. Reading appends each definition not yet owned by a list.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The stored form of a list holding the definitions, ordered for `root`.
  static void WriteDefinitions(mirova::mfc::CArchive& archive, CComponent* root,
                               const std::vector<CComponentDefinition*>& definitions);
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The definition list record of the model body (model/file): the definitions
  // deepest first, each before the definitions that place it.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  // The container: Add ignores members and other classes and announces
  // code 0; Remove announces code 1; EraseAll only empties the list.
  int Count() const override { return static_cast<int>(definitions_.size()); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  // Recorded for undo; with registerEntities, in a model, the definition's
  // entities are told they are attached again.
  void Add(CComponentDefinition* definition, bool registerEntities = false);
  // Recorded; in front of `before` when that is listed (no notice), else
  // appended as Add does.
  void InsertBefore(CComponentDefinition* definition, CComponentDefinition* before);
  // Remove, recorded when it removed something.
  bool RemoveRecorded(CComponentDefinition* definition);
  // Every instance leaves its component first, then the definition is
  // removed (recorded) and erased.
  void EraseDefinition(CComponentDefinition* definition);
  // Erases the definitions with no entities that no instance on the path
  // places, from the last to the first.
  void EraseEmptyDefinitions(const CInstancePath& path);

  // Null out of range.
  CComponentDefinition* GetDefinition(int index) const;
  // Case-insensitive; the first in list order.
  CComponentDefinition* FindByName(const mirova::utils::mirova_ustring& name) const;
  CComponentDefinition* FindByLoadedFrom(const mirova::utils::mirova_ustring& path) const;
  CComponentDefinition* FindByGuid(const mirova::utils::Guid& guid) const;
  int CountGroups() const;
  int CountImages() const;
  bool HasLoadedDefinitions() const;
  bool HasUnused() const;
  void InvalidateAllBounds();
  // Becomes every definition's parent.
  void AdoptAll();

  // Not used by another definition than the excluded one (ignoring case);
  // while the duplicate check runs, not among the names it has seen.
  bool IsNameAvailable(const mirova::utils::mirova_ustring& name, const CComponentDefinition* exclude) const;
  // The name itself when free and not forced; else the name without a
  // "#<digits>" ending, followed by the first free "#1", "#2", ...
  mirova::utils::mirova_ustring MakeUniqueName(const mirova::utils::mirova_ustring& name, bool force,
                                               const CComponentDefinition* exclude) const;
  // Duplicate names (ignoring case) are logged once; mode 1 renames each
  // later duplicate. 1 when duplicates are left.
  int CheckDuplicateNames(int mode);

  // Erases the definitions without instances (keeping ordinary component
  // definitions when asked), pass after pass until one erases nothing: an
  // erased definition may have held the last instance of another. Removals
  // are recorded for undo. Answers the number erased.
  int PurgeUnused(bool keepComponents);
  // Announces code 1 for every definition, then erases, pass after pass,
  // those no instance places; with clearList the list is emptied.
  void EraseAllDefinitions(bool clearList);

  // Each definition before every definition that places it: the pass that
  // takes the definitions whose instances all lie in the root or in
  // definitions already taken, repeated. When a pass takes nothing, the
  // rest (placed from components outside the list) follow in list order,
  // so that every definition is written.
  static std::vector<CComponentDefinition*> SortForWrite(CComponent* root,
                                                         const std::vector<CComponentDefinition*>& definitions);
  void SortInPlace();

  // Brings in the other component's definitions: one whose GUID is already
  // here hands its instances to the definition here and goes; the others
  // join, renamed when asked.
  void MergeFrom(CComponent* component, bool uniqueNames);
  // The definition's entities in order, then the vertices of its edges,
  // each once; answers the count.
  static int CollectEntitiesWithVertices(CComponentDefinition* definition, std::vector<CEntity*>& out);
  // Same kind and the same place within the model tolerance.
  static bool EntitiesMatch(CEntity* a, CEntity* b);

  const std::vector<CComponentDefinition*>& GetDefinitions() const { return definitions_; }

 private:
  // The passes of EraseAllDefinitions; answers the definitions left.
  std::vector<CComponentDefinition*> EraseUnplacedDefinitions();

  std::vector<CComponentDefinition*> definitions_;
  // Upper-cased names, filled only while the duplicate check runs.
  std::set<mirova::utils::mirova_ustring> names_;
};

// A cursor over a definition list.
class CDefinitionIterator : public IEntityIterator {
 public:
  explicit CDefinitionIterator(CDefinitionList* list) : list_(list) {}
  void Reset() override { position_ = 0; }
  bool Next(CEntity*& entity) override;

 private:
  CDefinitionList* list_;
  int32_t position_ = 0;
};

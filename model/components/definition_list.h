// The root component's component definitions.
#pragma once

#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CComponentDefinition;

class CDefinitionList : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CDefinitionList)

 public:
  CDefinitionList() = default;
  CDefinitionList(const CDefinitionList&) = delete;
  CDefinitionList& operator=(const CDefinitionList&) = delete;

  // Erases the definitions too.
  void Erase() override;
  int GetType() const override;
  int Count() const override { return static_cast<int>(definitions_.size()); }
  CComponentDefinition* GetDefinition(int index) const;
  // Becomes the definition's parent.
  void Add(CComponentDefinition* definition);

  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  // Erases the definitions without instances (keeping ordinary component
  // definitions when asked), pass after pass until one erases nothing: an
  // erased definition may have held the last instance of another. Removals
  // are recorded for undo. Answers the number erased.
  int PurgeUnused(bool keepComponents);

  // Not used by another definition than the excluded one (ignoring case).
  bool IsNameAvailable(const mirova::utils::mirova_ustring& name, const CComponentDefinition* exclude) const;
  // The name itself when free and not forced; else the name without a
  // "#<digits>" ending, followed by the first free "#1", "#2", ...
  mirova::utils::mirova_ustring MakeUniqueName(const mirova::utils::mirova_ustring& name, bool force,
                                               const CComponentDefinition* exclude) const;

 private:
  std::vector<CComponentDefinition*> definitions_;
};

// The root component's materials: the owner of every material a model's elements use.
#pragma once

#include <vector>

#include "common/utils/color.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CMaterial;

class CMaterialManager : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CMaterialManager)

 public:
  CMaterialManager() = default;
  CMaterialManager(const CMaterialManager&) = delete;
  CMaterialManager& operator=(const CMaterialManager&) = delete;

  void Erase() override;
  int GetType() const override;

  // Becomes the material's parent.
  void AddMaterial(CMaterial* material);
  int Count() const override { return static_cast<int>(materials_.size()); }
  CMaterial* GetAt(int index) const;

  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  // Erases the materials no element uses, except the default (front)
  // material; the removals are recorded for undo. Answers the number erased.
  int PurgeUnused();
  // Every material's use count to 0, each recorded.
  void ResetUseCounts();
  bool OwnsMaterial(const CMaterial* material) const;
  // The plain-colour material of that colour; made (named "*", made unique)
  // and added when there is none.
  CMaterial* GetColorMaterial(mirova::utils::CColor color);

 private:
  bool IsNameUsed(const mirova::utils::mirova_ustring& name) const;

  std::vector<CMaterial*> materials_;
};

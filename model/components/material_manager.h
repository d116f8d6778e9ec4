// The root component's materials: the owner of every material a model's elements use.
#pragma once

#include <vector>

#include "common/utils/color.h"
#include "model/core/entity.h"

class CMaterial;

class CMaterialManager : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CMaterialManager)

 public:
  CMaterialManager() = default;
  CMaterialManager(const CMaterialManager&) = delete;
  CMaterialManager& operator=(const CMaterialManager&) = delete;

  void Erase() override;
  int GetType() const override;

  // Becomes the material's parent.
  void AddMaterial(CMaterial* material);
  int Count() const { return static_cast<int>(materials_.size()); }
  CMaterial* GetAt(int index) const;
  bool OwnsMaterial(const CMaterial* material) const;
  // The plain-colour material of that colour; made (named "*", made unique)
  // and added when there is none.
  CMaterial* GetColorMaterial(mirova::utils::CColor color);

 private:
  bool IsNameUsed(const mirova::utils::mirova_ustring& name) const;

  std::vector<CMaterial*> materials_;
};

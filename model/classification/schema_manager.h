// The classification schemas loaded into one model.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CSchema;

// Owns the schemas it holds, kept in address order; changes are posted as
// "Schema Changed".
class CSchemaManager : public CEntity, public IEntityContainer {
 public:
  explicit CSchemaManager(CVellomarModel* model) : model_(model) {}
  // The same schemas (not copies) and model.
  CSchemaManager(const CSchemaManager& other)
      : CEntity(other), IEntityContainer(), schemas_(other.schemas_), model_(other.model_) {}
  CSchemaManager& operator=(const CSchemaManager&) = delete;
  ~CSchemaManager() override = default;

  void Erase() override;
  CEntity* Clone() override { return new CSchemaManager(*this); }
  void Swap(CEntity* other) override;
  CVellomarModel* GetModel() const override { return model_; }

  int Count() const override { return static_cast<int>(schemas_.size()); }
  bool Contains(CEntity* entity) const override;
  // An inactive schema is switched active.
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  // No access by index.
  CEntity* GetAt(unsigned index) const override { return (void)index, nullptr; }
  IEntityIterator* NewIterator() override;

  CSchema* FindSchema(const mirova::utils::mirova_ustring& name) const;
  // 5 when a schema of that name is held already (it is switched active and
  // the new one erased); else 0.
  int AddSchema(CSchema* schema);
  void CollectActiveSchemas(std::vector<CSchema*>& out) const;

 private:
  std::set<CSchema*> schemas_;
  CVellomarModel* model_;
};

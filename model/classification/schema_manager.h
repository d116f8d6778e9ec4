// The classification schemas loaded into one model.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"

class CSchema;
class CSchemaManager;
class ISchemaImportProgress;

// Owns the schemas it holds, kept in address order; changes are posted as
// "Schema Changed". The manager is never archived: the model stores the
// package bytes of the active schemas itself.
class CSchemaManager : public CEntity, public IEntityContainer {
 public:
  explicit CSchemaManager(CVellomarModel* model) : model_(model) {}
  // The same schemas (not copies) and model.
  CSchemaManager(const CSchemaManager& other)
      : CEntity(other), IEntityContainer(), schemas_(other.schemas_), model_(other.model_) {}
  CSchemaManager& operator=(const CSchemaManager&) = delete;
  // Frees the set, not the schemas.
  ~CSchemaManager() override = default;

  void Erase() override;
  CEntity* Clone() override { return new CSchemaManager(*this); }
  // Exchanges the sets; each keeps its model.
  void Swap(CEntity* other) override;
  CVellomarModel* GetModel() const override { return model_; }

  int Count() const override { return static_cast<int>(schemas_.size()); }
  bool Contains(CEntity* entity) const override;
  // An inactive schema is switched active.
  void Add(CEntity* entity) override;
  // Drops the schema's classifications from the definitions first; the
  // schema is not erased.
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  // No access by index.
  CEntity* GetAt(unsigned index) const override { return (void)index, nullptr; }
  IEntityIterator* NewIterator() override;

  // The first in address order whose name matches exactly.
  CSchema* FindSchema(const mirova::utils::mirova_ustring& name) const;
  // 5 when a schema of that name is held already (that one is switched
  // active, quietly, and the new one erased); else 0, recorded for undo.
  int32_t AddSchema(CSchema* schema);
  // An ".xsd" file (that extension exactly) or a package; null with the
  // code when nothing was added.
  CSchema* ImportSchema(const mirova::utils::mirova_ustring& path, int32_t* result, ISchemaImportProgress* progress);
  bool ActivateSchema(CSchema* schema);
  void DeactivateSchema(CSchema* schema);
  // The active and enabled schemas, by name in code-unit order.
  void CollectActiveSchemas(std::vector<CSchema*>& out) const;
  // Copies the enabled schemas with package bytes of another model's
  // manager; false for no model or this manager's own.
  bool CopySchemasFrom(CVellomarModel* other);
  bool RemoveSchemaByName(const mirova::utils::mirova_ustring& name);
  void RemoveSchemaFromDefinitions(CSchema* schema);

  const std::set<CSchema*>& GetSchemas() const { return schemas_; }

 private:
  std::set<CSchema*> schemas_;
  CVellomarModel* model_;
};

// Walks a snapshot of the manager's set, so that schemas may come and go
// during a walk.
class CSchemaIterator : public IEntityIterator {
 public:
  explicit CSchemaIterator(const CSchemaManager& manager);
  void Reset() override { next_ = 0; }
  bool Next(CEntity*& out) override;

 private:
  std::vector<CSchema*> schemas_;
  size_t next_ = 0;
};

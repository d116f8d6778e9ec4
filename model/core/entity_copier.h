// Deep copies of model entities inside one model, made by writing the
// entities to an in-memory archive and reading them back, so that every class
// copies itself through its own archive code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/core/entity_set.h"

class CEntity;
class CVellomarModel;
class IEntityIterator;
namespace mirova::mfc {
class CMemFile;
}

// The interface of the copiers and the state they share. Entities the copies
// keep referring to (materials, definitions, tags, fonts, the geometry
// annotations hang on) are the shared set: pre-registered with both archives
// so that references to them come back as the originals.
class CCopierImplBase {
 public:
  CCopierImplBase(CVellomarModel* model, int32_t mode);
  virtual ~CCopierImplBase();
  CCopierImplBase(const CCopierImplBase&) = delete;
  CCopierImplBase& operator=(const CCopierImplBase&) = delete;

  // Records the entities (starting over); may append the relationships among
  // them to the vector. Answers the number recorded.
  virtual int Copy(std::vector<CEntity*>& entities) = 0;
  // Makes copies of what Copy recorded, appends the top-level copies to
  // `out` and fills the copy map.
  virtual int Paste(std::vector<CEntity*>& out) = 0;
  virtual std::string GetName() const = 0;

  int32_t GetMode() const { return mode_; }
  int32_t GetCount() const { return count_; }
  const std::map<CEntity*, CEntity*>& GetCopyMap() const { return copyMap_; }
  const CEntitySet& GetSharedSet() const { return sharedSet_; }

  // Fills the shared set for the request (see the source for the steps).
  void BuildSharedSet(std::vector<CEntity*>& request);

 protected:
  // Count, copy map and shared set emptied.
  void ResetCommon();

  int32_t mode_;
  int32_t count_ = 0;
  std::vector<std::unique_ptr<IEntityIterator>> sharedSources_;
  std::map<CEntity*, CEntity*> copyMap_;
  CEntitySet sharedSet_;
};

// Through the binary object archive over a memory file, which is kept so
// that Paste can run again.
class CCopierImplMFC : public CCopierImplBase {
 public:
  CCopierImplMFC(CVellomarModel* model, int32_t mode);
  ~CCopierImplMFC() override;

  int Copy(std::vector<CEntity*>& entities) override;
  int Paste(std::vector<CEntity*>& out) override;
  std::string GetName() const override { return "MFC"; }

  const std::map<const void*, int64_t>& GetIndexMap() const { return indexMap_; }

 private:
  void Reset();

  std::unique_ptr<mirova::mfc::CMemFile> memoryFile_;
  std::map<const void*, int64_t> indexMap_;
};

// Copies nothing.
class CCopierImplNoop : public CCopierImplBase {
 public:
  CCopierImplNoop() : CCopierImplBase(nullptr, 0) {}
  int Copy(std::vector<CEntity*>&) override { return 0; }
  int Paste(std::vector<CEntity*>&) override { return 0; }
  std::string GetName() const override { return "no-op"; }
};

using CopierHolder = std::unique_ptr<CCopierImplBase>;

// The copier over the model file's tagged archive lives above this library;
// the file layer hands its factory over at start-up. Without one, the
// "CCopierUsesVFF" switch falls back to the binary archive's copier. Passing
// an empty function removes the factory.
using CopierFactory = std::function<CCopierImplBase*(CVellomarModel* model)>;
void RegisterTaggedCopierFactory(CopierFactory factory);

// "CCopierUsesNoop" first, then "CCopierUsesVFF", else the binary copier.
CopierHolder CreateCopier(CVellomarModel* model, int mode);
// One entity copied; null when nothing came of it or anything was thrown.
CEntity* CopyEntity(CopierHolder& copier, CEntity* entity);
// The vector afterwards holds the copies; 0 when anything was thrown.
int CopyEntitiesInPlace(CopierHolder& copier, std::vector<CEntity*>& entities);
const std::map<CEntity*, CEntity*>& GetCopyMap(const CopierHolder& copier);
std::string GetCopierName(const CopierHolder& copier);
void DeleteCopier(CopierHolder& copier);

// Top-level copies of instances, groups and images get a GUID of their own.
void RenewInstanceGuid(CEntity* entity);

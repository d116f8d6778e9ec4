// The root component's materials: the owner of every material a model's elements use.
#pragma once

#include <unordered_map>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"

class CDib;
class CMaterial;
class FaceTextureMapping;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Walks the manager's list, skipping hidden materials unless asked.
class CMaterialIterator : public IEntityIterator {
 public:
  CMaterialIterator(const std::vector<CMaterial*>& materials, bool includeHidden)
      : materials_(materials), includeHidden_(includeHidden) {}
  void Reset() override { next_ = 0; }
  bool Next(CEntity*& out) override;

 private:
  const std::vector<CMaterial*>& materials_;
  bool includeHidden_;
  size_t next_ = 0;
};

// Names are unique ignoring case: an index maps the upper-cased name and
// display name of every listed material to it. The front material (the one
// chosen for painting) may be a private material that only the manager holds.
class CMaterialManager : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CMaterialManager)

 public:
  CMaterialManager() = default;
  CMaterialManager(const CMaterialManager&) = delete;
  CMaterialManager& operator=(const CMaterialManager&) = delete;
  // Frees the placement; erases no material.
  ~CMaterialManager() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model body (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // Empties the manager for a model that is being cleared.
  virtual void DeleteContents();

  // Hidden materials count.
  int Count() const override { return static_cast<int>(materials_.size()); }
  // A live material whose parent is this manager.
  bool Contains(CEntity* entity) const override;
  // Renames a clashing name, becomes the parent, indexes and posts code 0.
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  CMaterial* GetAt(int index) const;
  // Skips hidden materials.
  IEntityIterator* NewIterator() override;
  IEntityIterator* NewIteratorWithHidden();

  bool OwnsMaterial(const CMaterial* material) const;
  // Add, recorded for undo while an operation is open.
  void AddMaterial(CMaterial* material);

  void IndexName(CMaterial* material);
  void UnindexName(CMaterial* material);
  bool IsNameAvailable(const mirova::utils::mirova_ustring& name) const;
  // "Brick" when free, else "Brick1", "Brick2", ...; an empty base is "*".
  mirova::utils::mirova_ustring MakeUniqueName(const mirova::utils::mirova_ustring& base) const;
  bool RenameMaterial(CMaterial* material, const mirova::utils::mirova_ustring& name);

  // The first match in list order, or null.
  CMaterial* FindByName(const mirova::utils::mirova_ustring& name) const;
  CMaterial* FindEqual(const CMaterial* material) const;
  CMaterial* FindByDib(const CDib* dib, bool compareContent) const;
  CMaterial* FindByTextureFile(const mirova::utils::mirova_ustring& name) const;
  CMaterial* FindByEntityLabel(const mirova::utils::mirova_ustring& text) const;
  // transparencyMode 0: no transparency; 1: transparency within the
  // tolerance of the given one. Alpha is ignored.
  CMaterial* FindMatching(mirova::utils::CColor color, double transparency, int transparencyMode,
                          const mirova::utils::mirova_ustring& textureFile, double xScale, double yScale,
                          bool hiddenInManager) const;
  // A listed plain opaque material of the colour, or a new one named "*"
  // made unique.
  CMaterial* GetOrCreateColorMaterial(mirova::utils::CColor color);
  // The material itself when listed; with reuseEqual an equal listed one;
  // else an added copy.
  CMaterial* ImportMaterial(CMaterial* material, bool reuseEqual);
  CMaterial* ImportCopy(CMaterial* material);

  // Stores a copy of the placement without its pins; posts code 3.
  void SetFrontMaterial(CMaterial* material, const FaceTextureMapping* placement);
  void SetFrontPlacement(const FaceTextureMapping* placement);
  const FaceTextureMapping* GetFrontPlacement() const { return frontPlacement_; }
  // With ensureListed a private front material is replaced by its import.
  CMaterial* GetFrontMaterial(bool ensureListed);
  CMaterial* GetListedFrontMaterial() const;
  // A private front material is erased silently.
  void DropFrontMaterial();

  void ResetUseCounts();
  int CountUsed() const;
  int CountListed(bool includeHidden) const;
  // The front material does not count.
  bool HasUnusedMaterials() const;
  // Removes and erases unused materials except the front one, recorded for
  // undo; answers how many went.
  int PurgeUnused();
  int PurgeUnusedHidden();
  void SetParentOfAll();

  // Forgets list, index and front material without erasing or notices.
  void Reset();
  void CopyFrom(const CMaterialManager& other);

 private:
  void Post(int32_t code, CMaterial* material);
  void ReplacePlacement(const FaceTextureMapping* placement);
  int Purge(bool hiddenOnly);
  // A front material read from an archive that is not listed.
  void DiscardUnlistedRead(mirova::mfc::CArchive& archive, CMaterial* material);
  CMaterial* AddCopyOf(CMaterial* material, bool renameByName);

  std::vector<CMaterial*> materials_;
  CMaterial* front_ = nullptr;
  FaceTextureMapping* frontPlacement_ = nullptr;
  std::unordered_map<mirova::utils::mirova_ustring, CMaterial*> nameIndex_;
  // Unlisted materials an archive held; erased with the manager, since later
  // records of the same archive may still name them.
  std::vector<CMaterial*> strays_;
};

// The material manager of the active model's root component, or null.
CMaterialManager* GetActiveMaterialManager();

// An object reference of class CMaterialManager or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CMaterialManager*& manager);

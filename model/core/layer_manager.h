// The model's tags in their meaningful order (the first is the default tag), the current tag and the folders.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CComponent;
class CLayer;
class CLayerGroup;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// The palette new tags take their colours from, in turn.
inline constexpr int kLayerPaletteSize = 58;
// Entry index modulo the palette size; opaque.
mirova::utils::CColor GetLayerPaletteColor(int index);

// Tag names compare ignoring case, by display name unless said otherwise.
// Only the root component owns a manager; its notices stay off until the
// model switches them on.
class CLayerManager : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CLayerManager)

 public:
  // No tags, an empty root folder, no current tag.
  CLayerManager();
  // The undo snapshot: the current tag and the notice switch only.
  CLayerManager(const CLayerManager& other);
  CLayerManager& operator=(const CLayerManager&) = delete;
  ~CLayerManager() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model body (model/file): the tags read
  // replace those the manager held.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Erases every tag and the root folder too.
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return static_cast<int>(layers_.size()); }
  bool Contains(CEntity* entity) const override;
  // Makes the name unique (the default tag keeps its own), becomes the
  // parent, appends and posts code 0.
  void Add(CEntity* entity) override;
  // A removed current tag gives way to the first tag (none when it was the
  // first).
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  static CLayerManager* GetActiveModelLayerManager();
  CLayer* GetDefaultLayer() const;
  CLayer* GetCurrentLayer() const { return current_; }
  bool IsCurrentLayer(const CLayer* layer) const { return layer == current_; }
  mirova::utils::mirova_ustring GetCurrentLayerName() const;
  static mirova::utils::mirova_ustring GetDefaultLayerName();
  bool IsDefaultOrNone(const CLayer* layer) const;
  // "Layer0" in any case names the first tag.
  CLayer* FindLayerByName(const mirova::utils::mirova_ustring& name) const;
  bool IsNameFree(const mirova::utils::mirova_ustring& name) const;
  // The first tag when its own flag is clear, else the first such tag.
  CLayer* GetFirstVisibleLayer() const;
  bool IsMaterialNameUsed(const mirova::utils::mirova_ustring& name) const;
  // The component, its elements, the definitions of its instances and, for
  // the root, every definition.
  bool IsLayerUsed(const CLayer* layer, CComponent* component) const;

  int GetFolderCount() const;
  CLayerGroup* GetFolder(int index) const;
  CLayerGroup* GetRootFolder() const { return rootFolder_; }
  bool IsTopLevelFolder(const CLayerGroup* folder) const;
  bool AddFolderToRoot(CLayerGroup* folder, CPIDManager* manager);
  bool RemoveFromRootFolder(CEntity* entity);
  void CreateRootFolder();

  // Null when the name is taken; the next palette colour; not made current.
  CLayer* CreateNamedLayer(const mirova::utils::mirova_ustring& name);
  // Unattached.
  static CLayer* CreateLayer(const mirova::utils::mirova_ustring& name, int paletteIndex);
  void EnsureDefaultLayer();
  void EnsureDefaultLayerWhenEmpty();
  CLayer* FindOrCopyLayer(CLayer* source);
  bool RenameLayer(CLayer* layer, const mirova::utils::mirova_ustring& name);
  bool SetCurrentLayer(CLayer* layer);
  // Refused (false) when the tag would stay current while hidden.
  bool SetLayerHidden(CLayer* layer, bool hidden);
  void SetFolderHidden(CLayerGroup* folder, bool hidden, bool deselect);
  bool RemoveAndEraseLayer(CLayer* layer);
  int PurgeUnusedLayers(CVellomarModel* model);
  int PurgeEmptyFolders(std::vector<CLayerGroup*>* erased = nullptr);
  void Clear();
  void EraseAllButFirst();
  void ResetToDefaultOnly();
  void ResetDefaultLayerColor();
  void SetParentOfAll();
  mirova::utils::mirova_ustring UniqueName(const mirova::utils::mirova_ustring& base) const;
  mirova::utils::mirova_ustring NextNumberedName(const mirova::utils::mirova_ustring& base) const;

  int GetPaletteCursor() const { return paletteCursor_; }
  bool AreNoticesOn() const { return noticesOn_; }
  void SetNoticesOn(bool on) { noticesOn_ = on; }

  void DumpLayers(std::ostream& out) const;

 private:
  // "Layer Changed" while notices are on.
  void Post(int32_t code, CLayer* layer);
  int TakePaletteIndex();
  // Candidates base0, base1, … from the first number on.
  mirova::utils::mirova_ustring NumberedName(const mirova::utils::mirova_ustring& base, int first) const;
  int PurgeEmptyFoldersIn(CLayerGroup* parent, std::vector<CLayerGroup*>* erased);

  std::vector<CLayer*> layers_;
  CLayerGroup* rootFolder_ = nullptr;
  CLayer* current_ = nullptr;
  // Folders of version 6 files, read past and erased with the manager.
  std::vector<CLayerGroup*> oldFolders_;
  // A current tag a file names but does not list; like the old folders it
  // goes with the manager, once no later reference can name it.
  std::vector<CLayer*> strayLayers_;
  int32_t paletteCursor_ = 0;
  bool noticesOn_ = false;
};

// An object reference of class CLayerManager or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLayerManager*& manager);

// A tag folder: groups tags and further folders under the tag manager's root folder.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CLayer;

inline constexpr const char* kLayerGroupChangedNotification = "Layer Group Changed";

// Payload of "Layer Group Changed". Codes: 0 a child folder added, 1 one
// removed (the entity is the child), 3 hidden or shown (posted by the tag
// manager), 4 swapped with its undo snapshot (the folder itself).
struct LayerGroupChangedPayload {
  int32_t code;
  CEntity* entity;
  CVellomarModel* model;
};

// A child folder's folder and entity parent are the folder that lists it; the
// root folder's entity parent is the tag manager. The folder owns its child
// folders; the tags it lists belong to the tag manager. As a container it
// only adds and removes child folders: it answers no members, so that
// generic walks never reach the folders through it.
class CLayerGroup : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CLayerGroup)

 public:
  CLayerGroup() = default;
  // An empty name gives the localised "Tag Folder".
  explicit CLayerGroup(const mirova::utils::mirova_ustring& name);
  // The undo snapshot: the tag list too, but no child folders.
  CLayerGroup(const CLayerGroup& source);
  CLayerGroup& operator=(const CLayerGroup&) = delete;
  // Destroys nothing it lists: Erase does.
  ~CLayerGroup() override = default;

  static mirova::utils::mirova_ustring GetDefaultFolderName();

  // Name, child folders, tags, hidden byte; generation 21000 on also the
  // new-scene byte.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // Records of the model body (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Leaves the parent folder, releases the tags to the top level and erases
  // the child folders.
  void Erase() override;
  CEntity* Clone() override;
  // The child lists stay; posts "Layer Group Changed" 4.
  void Swap(CEntity* other) override;
  // Not the root folder.
  bool TakesPersistentId() const override;
  // The model of the tag manager above.
  CVellomarModel* GetModel() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return 0; }
  bool IsEmpty() const override { return false; }
  bool Contains(CEntity*) const override { return false; }
  // A folder (type 61) becomes a child; "Layer Group Changed" 0.
  void Add(CEntity* entity) override;
  // A listed child folder is let go; "Layer Group Changed" 1.
  bool Remove(CEntity* entity) override;
  void EraseAll() override {}
  CEntity* GetAt(unsigned) const override { return nullptr; }
  IEntityIterator* NewIterator() override { return nullptr; }

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // False for an empty name.
  bool SetName(const mirova::utils::mirova_ustring& name);

  int GetFolderCount() const { return static_cast<int>(folders_.size()); }
  CLayerGroup* GetFolder(int index) const;
  CLayerGroup* GetParentFolder() const { return parentFolder_; }
  // Also the entity parent.
  void SetParentFolder(CLayerGroup* folder);
  // False for null, itself and a folder it lists. Undo records the folder as
  // added here; it leaves its previous parent folder and gets an id.
  bool MoveFolderInto(CLayerGroup* folder, CPIDManager* manager);
  // Remove, recorded for undo when it succeeded.
  bool RemoveFolder(CLayerGroup* folder);

  int GetLayerCount() const { return static_cast<int>(layers_.size()); }
  CLayer* GetLayerAt(int index) const;
  bool ContainsLayer(const CLayer* layer) const;
  const std::vector<CLayer*>& GetLayers() const { return layers_; }
  // Refuses null, the default tag and a tag listed here; a tag of another
  // folder moves.
  bool AddLayer(CLayer* layer);
  bool RemoveLayer(CLayer* layer);
  // The folder's tags, then those of its child folders, depth first.
  void CollectLayers(std::vector<CLayer*>& out) const;
  // No tags and no child folders.
  bool IsEmptyFolder() const { return folders_.empty() && layers_.empty(); }
  // Owned by the tag manager.
  bool IsRootFolder() const;

  bool GetHiddenFlag() const { return hidden_; }
  // The own flag or an ancestor folder's.
  bool IsHidden() const;
  void SetHidden(bool hidden);
  bool GetNewSceneHidden() const { return newSceneHidden_; }
  void SetNewSceneHidden(bool hidden);
  // False for the folders a scene acts on.
  bool SceneTest(bool forNewScene) const;

  // "+ name", the tags' display names and the child folders, in UTF-8, each
  // level two blanks further in.
  void Dump(std::ostream& out, const std::string& indent = std::string()) const;

 private:
  bool Lists(const CLayerGroup* folder) const;
  bool IsAncestorFolder(const CLayerGroup* folder) const;
  // Posts unless the entity concerned belongs to the tag manager itself.
  void PostChanged(int32_t code, CEntity* entity);
  void ReadChildren(mirova::mfc::CArchive& archive);
  int CheckChildren(int mode, ValidityContext* context, int result);

  mirova::utils::mirova_ustring name_;
  std::vector<CLayerGroup*> folders_;
  std::vector<CLayer*> layers_;
  bool hidden_ = false;
  bool newSceneHidden_ = false;
  CLayerGroup* parentFolder_ = nullptr;
};

// An object reference of class CLayerGroup or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLayerGroup*& folder);

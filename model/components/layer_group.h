// A tag folder: groups tags and further folders under the tag manager's root folder.
#pragma once

#include <ostream>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CLayer;

inline constexpr const char* kLayerGroupChangedNotification = "Layer Group Changed";

// Payload of "Layer Group Changed".
struct LayerGroupChangedPayload {
  int32_t code;
  CEntity* entity;
  CVellomarModel* model;
};

// As a container it holds the child folders; the tags it lists belong to the
// tag manager.
class CLayerGroup : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CLayerGroup)

 public:
  CLayerGroup() = default;
  CLayerGroup(const CLayerGroup&) = delete;
  CLayerGroup& operator=(const CLayerGroup&) = delete;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // Erases the child folders too.
  void Erase() override;
  bool TakesPersistentId() const override;
  int GetType() const override;

  int Count() const override { return GetFolderCount(); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const mirova::utils::mirova_ustring& name);
  int GetFolderCount() const { return static_cast<int>(folders_.size()); }
  CLayerGroup* GetFolder(int index) const;
  CLayerGroup* GetParentFolder() const { return parentFolder_; }
  // No tags and no child folders.
  bool IsEmpty() const override { return folders_.empty() && layers_.empty(); }
  // The folder's tags, then those of its child folders, depth first.
  void CollectLayers(std::vector<CLayer*>& out) const;
  // Refuses null, itself and a child it already has; takes the folder out
  // of its previous parent folder and gives it a persistent id.
  bool AddFolder(CLayerGroup* folder, CPIDManager* manager);

  bool GetHiddenFlag() const { return hidden_; }
  // The own flag or an ancestor folder's.
  bool IsHidden() const;
  void SetHidden(bool hidden);

  // Called by CLayer::SetFolder; never lists the default tag.
  void AddLayer(CLayer* layer);
  void RemoveLayer(CLayer* layer);
  const std::vector<CLayer*>& GetLayers() const { return layers_; }

  // The name, then the tags' display names and the child folders, indented.
  void Dump(std::ostream& out, int depth = 0) const;

 private:
  mirova::utils::mirova_ustring name_;
  std::vector<CLayerGroup*> folders_;
  std::vector<CLayer*> layers_;
  bool hidden_ = false;
  bool newSceneHidden_ = false;
  CLayerGroup* parentFolder_ = nullptr;
};

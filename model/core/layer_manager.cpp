/*
 * Keeps a model's tags in an ordered list, together with the current tag and a tree of tag folders
 * under one root. The front of the list is taken as the default tag whatever its name, so order
 * carries meaning and the default is shielded from renaming and purging. Changes to the list or
 * the current tag are announced as numbered notices unless those are switched off. Reading accepts
 * several older layouts and parks leftover folders and tags in side lists until the manager is
 * erased. The validity check can put back a missing current tag or root folder.
 */
#include "model/core/layer_manager.h"

#include <algorithm>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set.h"
#include "model/core/selection_set.h"
#include "model/core/vector_entity_iterator.h"
#include "common/utils/notification_center.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// 7 is the newest layout that Serialize reads; its branches on the class version cover the older
// ones. A change to the stored form needs a higher number and a branch of its own.
MIROVA_IMPLEMENT_SERIAL(CLayerManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 7)

namespace {

// Rows are red, green and blue. New tags take them in turn through TakePaletteIndex, and row 0 is
// also the colour ResetDefaultLayerColor gives back to the default tag.
constexpr uint8_t kLayerPalette[kLayerPaletteSize][3] = {
    {255, 84, 84},   {0, 102, 153},   {102, 68, 0},    {0, 153, 135},   {119, 119, 153}, {153, 0, 255},
    {204, 68, 0},    {170, 68, 0},    {204, 102, 0},   {204, 84, 0},    {153, 153, 204}, {255, 135, 170},
    {128, 128, 20},  {0, 0, 204},     {102, 102, 102}, {119, 0, 119},   {170, 102, 0},   {255, 204, 0},
    {255, 170, 0},   {0, 170, 186},   {102, 221, 0},   {153, 153, 153}, {170, 168, 0},   {204, 135, 204},
    {237, 255, 0},   {186, 68, 0},    {237, 153, 0},   {186, 51, 0},    {255, 119, 102}, {0, 0, 102},
    {0, 0, 204},     {135, 119, 0},   {255, 102, 0},   {255, 68, 0},    {255, 186, 0},   {255, 0, 204},
    {255, 153, 102}, {204, 186, 237}, {17, 102, 0},    {255, 153, 186}, {204, 17, 204},  {204, 84, 204},
    {153, 102, 17},  {119, 68, 0},    {221, 17, 204},  {255, 153, 153}, {186, 237, 204}, {119, 68, 0},
    {119, 119, 119}, {135, 204, 255}, {186, 255, 186}, {135, 135, 204}, {177, 154, 120}, {255, 135, 221},
    {68, 84, 204},   {186, 0, 204},   {186, 0, 255},   {255, 0, 119},
};

const mirova_ustring kDefaultName(kDefaultLayerName);

bool IsDefaultName(const mirova_ustring& name) { return name.CompareNoCase(kDefaultName) == 0; }

// Older files named the default tag "Default".
void MendOldDefaultName(mirova_ustring& name) {
  if (name == mirova_ustring(u"Default")) name = kDefaultName;
}

// Walks the tags in their meaningful order. It lives here, where CLayer is
// complete: some compilers instantiate its virtual members with the class.
class CLayerIterator : public VectorEntityIterator<CLayer> {
 public:
  using VectorEntityIterator<CLayer>::VectorEntityIterator;
};

// Every folder of the subtree lets go of its tags.
void ReleaseLayersOf(CLayerGroup* folder) {
  // The loop runs over a copy of the list, because RemoveLayer takes entries out of the folder's
  // own.
  for (CLayer* layer : std::vector<CLayer*>(folder->GetLayers())) folder->RemoveLayer(layer);
  for (int index = 0; index < folder->GetFolderCount(); ++index) ReleaseLayersOf(folder->GetFolder(index));
}

}  // namespace

CColor GetLayerPaletteColor(int index) {
  // In C++ the remainder of a negative number is negative, so the size is added and the remainder
  // taken again. Index -1 gives the last row, and an index equal to the size gives row 0.
  index = ((index % kLayerPaletteSize) + kLayerPaletteSize) % kLayerPaletteSize;
  const uint8_t* rgb = kLayerPalette[index];
  return CColor(rgb[0], rgb[1], rgb[2], 255);
}

// The root folder exists from the start, but no tag does; EnsureDefaultLayer adds the default one.
CLayerManager::CLayerManager() { CreateRootFolder(); }

// Carries over the current tag and the notice switch only. The tags and folders stay with the
// original, so two managers never erase the same ones.
CLayerManager::CLayerManager(const CLayerManager& other)
    : CEntity(other), IEntityContainer(), current_(other.current_), noticesOn_(other.noticesOn_) {}

CEntity* CLayerManager::Clone() { return new CLayerManager(*this); }

// Exchanges the base part and the current tag, the same reach as the copy constructor; the lists
// stay where they are.
void CLayerManager::Swap(CEntity* other) {
  CEntity::Swap(other);
  std::swap(current_, static_cast<CLayerManager*>(other)->current_);
}

int CLayerManager::GetType() const { return EntityType::kLayerManager; }

// The codes used here are 0 for a tag added, 1 for one leaving, 2 for the current tag, 3 for a
// clear, 8 for a rename and 11 for a changed hidden flag.
void CLayerManager::Post(int32_t code, CLayer* layer) {
  if (noticesOn_) PostLayerChanged(code, layer, GetModel());
}

// Hands out the cursor's row and moves on, going back to row 0 after the last.
int CLayerManager::TakePaletteIndex() {
  const int index = paletteCursor_;
  paletteCursor_ = (paletteCursor_ + 1) % kLayerPaletteSize;
  return index;
}

bool CLayerManager::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(layers_.begin(), layers_.end(), entity) != layers_.end();
}

// Null and entities that are not tags are ignored without a sign to the caller.
void CLayerManager::Add(CEntity* entity) {
  if (entity == nullptr || !entity->IsKindOf(&CLayer::classCLayer)) return;
  auto* layer = static_cast<CLayer*>(entity);
  // A clash is settled by numbering: a new "Walls" beside an existing one becomes "Walls0". The
  // default tag keeps its name.
  if (!layer->IsDefaultLayer()) layer->SetName(UniqueName(layer->GetDisplayName()));
  SetParent(layer, this);
  if (Contains(layer)) return;
  layers_.push_back(layer);
  if (!layer->IsDefaultLayer()) layer->RegisterPersistentId();
  Post(0, layer);
}

bool CLayerManager::Remove(CEntity* entity) {
  if (!Contains(entity)) return false;
  auto* layer = static_cast<CLayer*>(entity);
  if (layer == current_) {
    // The role passes to the front tag, or to nobody when the front tag is the one leaving. This
    // happens before the list changes, so current_ does not point at a tag outside it.
    current_ = layers_.front() != layer ? layers_.front() : nullptr;
    Post(2, current_);
  }
  layers_.erase(std::find(layers_.begin(), layers_.end(), layer));
  Post(1, layer);
  SetParent(layer, nullptr);
  return true;
}

void CLayerManager::EraseAll() {
  // The list is emptied before the first notice goes out, so a listener that asks the manager
  // finds no tag that is about to be erased.
  for (CLayer* layer : std::exchange(layers_, {})) {
    Post(1, layer);
    layer->Erase();
  }
  current_ = nullptr;
  Post(2, nullptr);
}

// The index is unsigned, so a negative one turns into a large one and also gives null.
CEntity* CLayerManager::GetAt(unsigned index) const { return index < layers_.size() ? layers_[index] : nullptr; }

IEntityIterator* CLayerManager::NewIterator() { return new CLayerIterator(layers_); }

CLayerManager* CLayerManager::GetActiveModelLayerManager() {
  const CComponent* root = g_activeModel != nullptr ? g_activeModel->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetLayerManager() : nullptr;
}

CLayer* CLayerManager::GetDefaultLayer() const { return layers_.empty() ? nullptr : layers_.front(); }

mirova_ustring CLayerManager::GetCurrentLayerName() const {
  return current_ != nullptr ? current_->GetDisplayName() : kDefaultName;
}

mirova_ustring CLayerManager::GetDefaultLayerName() { return kDefaultName; }

bool CLayerManager::IsDefaultOrNone(const CLayer* layer) const { return layer == nullptr || layer == GetDefaultLayer(); }

// The default name, in whatever case, answers the front tag even if that tag is called something
// else, and null when there are no tags. Other names are compared with the display names, ignoring
// case.
CLayer* CLayerManager::FindLayerByName(const mirova_ustring& name) const {
  if (IsDefaultName(name)) return GetDefaultLayer();
  for (CLayer* layer : layers_)
    if (layer->GetDisplayName().CompareNoCase(name) == 0) return layer;
  return nullptr;
}

// Compares display names only, without the special answer FindLayerByName has for the default
// name. An empty list leaves each name free.
bool CLayerManager::IsNameFree(const mirova_ustring& name) const {
  for (const CLayer* layer : layers_)
    if (layer->GetDisplayName().CompareNoCase(name) == 0) return false;
  return true;
}

CLayer* CLayerManager::GetFirstVisibleLayer() const {
  for (CLayer* layer : layers_)
    if (!layer->GetHiddenFlag()) return layer;
  return nullptr;
}

bool CLayerManager::IsMaterialNameUsed(const mirova_ustring& name) const {
  for (const CLayer* layer : layers_)
    if (layer->GetMaterial() != nullptr && layer->GetMaterial()->GetName() == name) return true;
  return false;
}

// Looks at the component's own tag, then its elements, then the contents of definitions placed by
// instances, groups and images, and last the component's definition list. The first hit ends the
// search; a null component uses nothing.
bool CLayerManager::IsLayerUsed(const CLayer* layer, CComponent* component) const {
  if (component == nullptr) return false;
  if (!component->HasNoLayer() && component->GetLayer() == layer) return true;
  OrderedSetGuard<CDrawingElement*> walk(&component->GetEntityList());
  for (CDrawingElement* element = nullptr; walk.Next(element);) {
    if (!element->HasNoLayer() && element->GetLayer() == layer) return true;
    const int type = element->GetType();
    if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
      CComponentDefinition* definition = static_cast<CComponentInstance*>(element)->GetDefinition();
      // An instance of the very component being walked is skipped, since its contents are already
      // being searched.
      if (definition != nullptr && definition != component && IsLayerUsed(layer, definition)) return true;
    }
  }
  // Definitions in the list count even when nothing places them, so a tag used only there is not
  // purged.
  if (CDefinitionList* definitions = component->GetDefinitionList()) {
    for (int index = 0; index < definitions->Count(); ++index)
      if (IsLayerUsed(layer, definitions->GetDefinition(index))) return true;
  }
  return false;
}

int CLayerManager::GetFolderCount() const { return rootFolder_ != nullptr ? rootFolder_->GetFolderCount() : 0; }

CLayerGroup* CLayerManager::GetFolder(int index) const {
  return rootFolder_ != nullptr ? rootFolder_->GetFolder(index) : nullptr;
}

// True only for direct children of the root; a folder inside another folder is not top level.
bool CLayerManager::IsTopLevelFolder(const CLayerGroup* folder) const {
  return folder != nullptr && rootFolder_ != nullptr && folder->GetParentFolder() == rootFolder_;
}

bool CLayerManager::AddFolderToRoot(CLayerGroup* folder, CPIDManager* manager) {
  return rootFolder_ != nullptr && rootFolder_->MoveFolderInto(folder, manager);
}

bool CLayerManager::RemoveFromRootFolder(CEntity* entity) {
  // The type is tested first because the cast below is unchecked.
  if (rootFolder_ == nullptr || entity == nullptr || entity->GetType() != EntityType::kLayerGroup) return false;
  return rootFolder_->RemoveFolder(static_cast<CLayerGroup*>(entity));
}

void CLayerManager::CreateRootFolder() {
  rootFolder_ = new CLayerGroup;
  SetParent(rootFolder_, this);
}

// The tag is not added to the list; the caller has to add it or erase it.
CLayer* CLayerManager::CreateLayer(const mirova_ustring& name, int paletteIndex) {
  auto* layer = new CLayer;
  layer->SetName(name);
  layer->SetColor(GetLayerPaletteColor(paletteIndex));
  return layer;
}

CLayer* CLayerManager::CreateNamedLayer(const mirova_ustring& name) {
  // The name is tested before a colour is taken, so a refused name does not move the palette
  // cursor.
  if (!IsNameFree(name)) return nullptr;
  CLayer* layer = CreateLayer(name, TakePaletteIndex());
  AddRecorded(layer);
  return layer;
}

void CLayerManager::EnsureDefaultLayer() {
  if (!IsNameFree(kDefaultName)) {
    current_ = nullptr;
    return;
  }
  CLayer* layer = CreateLayer(kDefaultName, TakePaletteIndex());
  AddRecorded(layer);
  current_ = layer;
}

// With tags present this changes nothing, not even the current tag, which EnsureDefaultLayer would
// clear if the default name were taken.
void CLayerManager::EnsureDefaultLayerWhenEmpty() {
  if (layers_.empty()) EnsureDefaultLayer();
}

// Null and default tags answer null, and a tag of the same name is used as it is, without
// comparing colour or other properties. Only an unknown name leads to a copy.
CLayer* CLayerManager::FindOrCopyLayer(CLayer* source) {
  if (source == nullptr || source->IsDefaultLayer()) return nullptr;
  if (CLayer* found = FindLayerByName(source->GetName())) return found;
  CLayer* copy = CLayer::Duplicate(*source);
  // The copy would otherwise name a folder of the source's tree, which this manager does not hold.
  copy->SetFolder(nullptr);
  AddRecorded(copy);
  return copy;
}

bool CLayerManager::RenameLayer(CLayer* layer, const mirova_ustring& name) {
  if (layer == nullptr || layer == GetDefaultLayer() || layer->IsDefaultLayer() || !Contains(layer)) return false;
  // A change of case alone passes, as from "walls" to "Walls"; the tag's own name would otherwise
  // count as taken.
  if (name.CompareNoCase(layer->GetDisplayName()) != 0 && !IsNameFree(name)) return false;
  layer->SetName(name);
  Post(8, layer);
  if (layer == current_) Post(2, layer);
  return true;
}

// Choosing the tag that is already current succeeds without a notice. A tag outside the list is
// refused.
bool CLayerManager::SetCurrentLayer(CLayer* layer) {
  if (layer == current_) return true;
  if (!Contains(layer)) return false;
  current_ = layer;
  Post(2, layer);
  return true;
}

bool CLayerManager::SetLayerHidden(CLayer* layer, bool hidden) {
  if (layer == nullptr) return false;
  // The current tag must stay visible, so hiding it first passes the role to the first visible tag
  // in the list. If that is the tag itself, or there is none, the role stays and the call is
  // refused below with nothing changed.
  if (hidden && layer == current_) {
    CLayer* visible = GetFirstVisibleLayer();
    if (visible != nullptr && visible != layer && Contains(visible)) {
      current_ = visible;
      Post(2, visible);
    }
  }
  if (hidden && layer == current_) return false;
  layer->SetHiddenFlag(hidden);
  if (hidden) {
    // Elements on a hidden tag must not stay selected.
    if (CVellomarModel* model = GetModel()) model->GetSelectionSet()->DeselectOnLayer(layer);
  }
  Post(11, layer);
  return true;
}

void CLayerManager::SetFolderHidden(CLayerGroup* folder, bool hidden, bool deselect) {
  if (folder == nullptr) return;
  folder->SetHidden(hidden);
  if (hidden) {
    std::vector<CLayer*> layers;
    folder->CollectLayers(layers);
    // The current tag may sit anywhere in the folder's subtree, which is why the tags were
    // collected through all levels.
    if (std::find(layers.begin(), layers.end(), current_) != layers.end()) {
      if (CLayer* visible = GetFirstVisibleLayer()) SetCurrentLayer(visible);
    }
    // Without deselect the model stays null and the selection is left as it is.
    CVellomarModel* model = deselect ? GetModel() : nullptr;
    if (model != nullptr)
      for (CLayer* layer : layers) model->GetSelectionSet()->DeselectOnLayer(layer);
  }
  if (noticesOn_) {
    // The payload is a local, so its address holds only for the length of the Post call.
    LayerGroupChangedPayload payload{3, folder, GetModel()};
    CNotificationCenter::GetInstance().Post(kLayerGroupChangedNotification, &payload);
  }
}

bool CLayerManager::RemoveAndEraseLayer(CLayer* layer) {
  if (layer == nullptr || layer == GetDefaultLayer() || !RemoveRecorded(layer)) return false;
  layer->Erase();
  return true;
}

// Collects first and removes afterwards, because removing changes the list being walked. Without a
// model or root component no tag counts as used, so all but the default tag go.
int CLayerManager::PurgeUnusedLayers(CVellomarModel* model) {
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  std::vector<CLayer*> unused;
  for (CLayer* layer : layers_)
    if (layer != GetDefaultLayer() && !IsLayerUsed(layer, root)) unused.push_back(layer);
  for (CLayer* layer : unused) {
    RemoveRecorded(layer);
    layer->Erase();
  }
  return static_cast<int>(unused.size());
}

int CLayerManager::PurgeEmptyFoldersIn(CLayerGroup* parent, std::vector<CLayerGroup*>* erased) {
  int count = 0;
  // Counts down, so taking out a folder does not shift those still to be visited. Subfolders go
  // first: if "Outside" holds only an empty "Garden", "Garden" is erased, "Outside" is then empty
  // too, and the count is 2.
  for (int index = parent->GetFolderCount() - 1; index >= 0; --index) {
    CLayerGroup* folder = parent->GetFolder(index);
    count += PurgeEmptyFoldersIn(folder, erased);
    if (!folder->IsEmptyFolder()) continue;
    parent->RemoveFolder(folder);
    folder->Erase();
    // The folder has been erased by now, so the caller may use the pointer to recognise it but not
    // follow it.
    if (erased != nullptr) erased->push_back(folder);
    ++count;
  }
  return count;
}

int CLayerManager::PurgeEmptyFolders(std::vector<CLayerGroup*>* erased) {
  return rootFolder_ != nullptr ? PurgeEmptyFoldersIn(rootFolder_, erased) : 0;
}

void CLayerManager::Clear() {
  NotifyChanged(true);
  for (CLayer* layer : layers_) layer->Erase();
  if (rootFolder_ != nullptr) rootFolder_->Erase();
  // Erasing took the old root along, and AddFolderToRoot needs one, so a new one is made at once.
  CreateRootFolder();
  current_ = nullptr;
  layers_.clear();
  // One notice for the whole clear stands in for one per tag.
  if (noticesOn_) PostLayerChanged(3, nullptr, GetModel());
}

void CLayerManager::EraseAllButFirst() {
  while (layers_.size() > 1) {
    CLayer* layer = layers_.back();
    Post(1, layer);
    layer->Erase();
    layers_.pop_back();
  }
  current_ = GetDefaultLayer();
}

void CLayerManager::ResetToDefaultOnly() {
  // The tags cut off are only forgotten here, not erased as in EraseAllButFirst.
  if (layers_.size() > 1) layers_.resize(1);
  CLayer* first = GetDefaultLayer();
  if (first != nullptr) first->SetLineStyle(nullptr);
  current_ = first;
  ResetDefaultLayerColor();
  Post(2, current_);
}

void CLayerManager::ResetDefaultLayerColor() {
  CLayer* first = GetDefaultLayer();
  if (first == nullptr || first->GetMaterial() == nullptr) return;
  // A throwaway tag supplies the material of palette row 0. The row is named directly, so the
  // palette cursor does not move, and the tag never enters the list.
  CLayer* fresh = CreateLayer(kDefaultName, 0);
  first->GetMaterial()->CopyFrom(*fresh->GetMaterial());
  fresh->Erase();
}

void CLayerManager::SetParentOfAll() {
  for (CLayer* layer : layers_) SetParent(layer, this);
}

// Counts up from the first number until a name is free: with base "Tag", first 1 and "Tag1" taken,
// the answer is "Tag2".
mirova_ustring CLayerManager::NumberedName(const mirova_ustring& base, int first) const {
  mirova_ustring candidate;
  for (int number = first;; ++number) {
    candidate.Format(u"%s%d", base, number);
    // Once there are tags the default name counts as taken even if the front tag is called
    // otherwise, since FindLayerByName would answer the front tag for it.
    const bool taken = (IsDefaultName(candidate) && !layers_.empty()) || !IsNameFree(candidate);
    if (!taken) return candidate;
  }
}

// A free name is returned unchanged, and numbering starts at 0 only on a clash. NextNumberedName
// adds a number in each case, starting at 1.
mirova_ustring CLayerManager::UniqueName(const mirova_ustring& base) const {
  return FindLayerByName(base) == nullptr ? base : NumberedName(base, 0);
}

mirova_ustring CLayerManager::NextNumberedName(const mirova_ustring& base) const { return NumberedName(base, 1); }

void CLayerManager::Erase() {
  NotifyChanged(true);
  for (CLayer* layer : std::exchange(layers_, {})) layer->Erase();
  if (rootFolder_ != nullptr) std::exchange(rootFolder_, nullptr)->Erase();
  for (CLayerGroup* folder : std::exchange(oldFolders_, {})) folder->Erase();
  for (CLayer* layer : std::exchange(strayLayers_, {})) layer->Erase();
  // The base goes last, after the members no longer hold anything.
  CEntity::Erase();
}

void CLayerManager::DumpLayers(std::ostream& out) const {
  if (GetFolderCount() > 0) {
    out << "\n------------\n" << "Layer groups\n" << "------------\n";
    for (int index = 0; index < GetFolderCount(); ++index) GetFolder(index)->Dump(out);
  }
  out << "\n-----------------\n" << "Ungrouped layers\n" << "-----------------\n";
  for (const CLayer* layer : layers_)
    if (layer->GetFolder() == nullptr) out << layer->GetDisplayName().ToUtf8() << "\n";
}

// The layout is the base part, the count, the tags, the current tag if there are tags, and the
// folder tree. Writing and reading must agree on this order, as the archive has no markers to find
// its place again.
void CLayerManager::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    CEntity::Serialize(archive);
    archive << static_cast<int32_t>(layers_.size());
    for (CLayer* layer : layers_) archive.WriteObject(layer);
    if (!layers_.empty()) archive.WriteObject(current_);
    // Older generations know no folder tree, so it is left out for them.
    if (IsVersionAtLeast20(GetSaveFileVersion()) && rootFolder_ != nullptr) rootFolder_->Serialize(archive);
    return;
  }
  const uint32_t version = GetClassVersion(&classCLayerManager);
  try {
    // Version 0 was stored without the base part.
    if (version != 0) CEntity::Serialize(archive);
    int32_t count = 0;
    archive >> count;
    // A negative count is refused as damage, and so is a null tag in the loop below.
    if (count < 0) archive.ThrowException(CArchiveException::genericException);
    if (count > 0) {
      EraseAll();
      for (int32_t index = 0; index < count; ++index) {
        CLayer* layer = nullptr;
        archive >> layer;
        if (layer == nullptr) archive.ThrowException(CArchiveException::genericException);
        // The name is mended before Add, which treats the default tag differently from the rest.
        if (version < 2) {
          mirova_ustring name = layer->GetName();
          MendOldDefaultName(name);
          layer->SetName(name);
        }
        Add(layer);
      }
    } else {
      // An empty stored list keeps the front tag and erases the others, so the default tag
      // survives the read.
      while (layers_.size() > 1) {
        CLayer* layer = layers_.back();
        layers_.pop_back();
        Post(1, layer);
        layer->Erase();
      }
      current_ = GetDefaultLayer();
    }
    if (version > 2) {
      // Version 3 holds a current tag even when it has no tags; later versions only when there are
      // some. Reading it at the wrong moment would shift what follows.
      if (version == 3 || count > 0) {
        CLayer* current = nullptr;
        archive >> current;
        // The stored current tag may be missing from the list. The manager then becomes its
        // parent, unless it has one, to erase it later, and a listed tag of the same name takes
        // the role. Without a match the default tag does.
        if (current != nullptr && !Contains(current)) {
          if (current->GetParent() == nullptr &&
              std::find(strayLayers_.begin(), strayLayers_.end(), current) == strayLayers_.end()) {
            SetParent(current, this);
            strayLayers_.push_back(current);
          }
          current = FindLayerByName(current->GetDisplayName());
        }
        current_ = current != nullptr ? current : GetDefaultLayer();
      }
      if (version > 6) {
        if (rootFolder_ == nullptr) CreateRootFolder();
        rootFolder_->Serialize(archive);
      } else if (version == 6) {
        int32_t folders = 0;
        archive >> folders;
        for (int32_t index = 0; index < folders; ++index) {
          // Folders of this version are not kept: their tags leave them. They
          // go with the manager, once no later reference can name them.
          auto* folder = static_cast<CLayerGroup*>(archive.ReadObject(&CLayerGroup::classCLayerGroup));
          if (folder == nullptr || folder == rootFolder_ || folder->GetParent() != nullptr) continue;
          if (std::find(oldFolders_.begin(), oldFolders_.end(), folder) != oldFolders_.end()) continue;
          ReleaseLayersOf(folder);
          SetParent(folder, this);
          oldFolders_.push_back(folder);
        }
      }
    } else {
      // Versions below 3 store the current tag by name, so it has to be looked up after the tags
      // are read.
      mirova_ustring name;
      archive >> name;
      if (version < 2) MendOldDefaultName(name);
      if (IsDefaultName(name) && !layers_.empty())
        current_ = GetDefaultLayer();
      else
        current_ = FindLayerByName(name);
    }
  } catch (...) {
    // A failed read leaves no tags and no root folder, which the validity
    // check repairs; the archive may delete the manager itself.
    for (CLayer* layer : std::exchange(layers_, {})) layer->Erase();
    if (rootFolder_ != nullptr) std::exchange(rootFolder_, nullptr)->Erase();
    for (CLayerGroup* folder : std::exchange(oldFolders_, {})) folder->Erase();
    for (CLayer* layer : std::exchange(strayLayers_, {})) layer->Erase();
    current_ = nullptr;
    DiscardAttributesOfFailedRead();
    // The members are empty and current_ is null by now; the exception goes on to the caller, who
    // must learn that the read failed.
    throw;
  }
  // The current tag has to be visible, the rule SetLayerHidden keeps, so a hidden one from a file
  // is shown.
  if (current_ != nullptr && current_->GetHiddenFlag()) current_->SetHiddenFlag(false);
  if (version < 5) {
    for (CLayer* layer : layers_) {
      if (layer->GetName().CompareNoCase(mirova_ustring(u"Untagged")) == 0) {
        layer->SetName(UniqueName(mirova_ustring(u"Untagged")));
        // Only the first match is renamed, and the list is left as it is after that.
        break;
      }
    }
  }
  Post(2, current_);
}

// Goes through the base part, the tags, the current tag and the root folder. A member's result of
// kUnusable or worse ends the check at once; milder ones are combined. A result already settled in
// the context is returned without a second walk.
int CLayerManager::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCLayerManager, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    auto checkMember = [&](CEntity* member) {
      // Without a context, members are taken as valid and only the manager's own structure is
      // checked.
      if (context == nullptr) return ValidityResult::kValid;
      return member->CheckValidity(mode, context);
    };
    for (int index = Count() - 1; index >= 0; --index) {
      CLayer* layer = layers_[static_cast<size_t>(index)];
      // A null or foreign entry is fatal in both modes; it is not taken out of the list.
      if (layer == nullptr || !layer->IsKindOf(&CLayer::classCLayer)) {
        ValidityLog::AppendMessage("Tag %d for %s is not valid\n", index, GetDisplayName());
        if (layer != nullptr) ValidityNumbering::SetResult(context, layer, ValidityResult::kFatal);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      const int layerResult = checkMember(layer);
      if (layerResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, layerResult, context);
      result = CombineValidityResults(result, layerResult);
    }
    if (current_ == nullptr) {
      if (mode == ValidityMode::kRepair) {
        // With no tags there is nothing to promote, so even repair mode has to report a fatal
        // result.
        if (layers_.empty()) return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
        current_ = layers_.front();
        ValidityLog::AppendMessage("The current tag for %s was invalid and it was fixed\n", GetDisplayName());
        result = ValidityResult::kValid;
      } else {
        result = CombineValidityResults(result, layers_.empty() ? ValidityResult::kFatal : ValidityResult::kFixable);
      }
    } else if (!current_->IsKindOf(&CLayer::classCLayer)) {
      ValidityLog::AppendMessage("The current tag for %s is not valid\n", GetDisplayName());
      ValidityNumbering::SetResult(context, current_, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    } else {
      const int currentResult = checkMember(current_);
      if (currentResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, currentResult, context);
      result = CombineValidityResults(result, currentResult);
    }
    if (rootFolder_ == nullptr) {
      if (mode == ValidityMode::kRepair) {
        CreateRootFolder();
        ValidityLog::AppendMessage("Root tag folder for %s was invalid and it was fixed\n", GetDisplayName());
        result = ValidityResult::kValid;
      } else {
        result = CombineValidityResults(result, ValidityResult::kFixable);
      }
    } else if (!rootFolder_->IsKindOf(&CLayerGroup::classCLayerGroup)) {
      ValidityLog::AppendMessage("Root tag folder for %s is not valid\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    } else {
      const int folderResult = checkMember(rootFolder_);
      if (folderResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, folderResult, context);
      result = CombineValidityResults(result, folderResult);
    }
  } catch (...) {
    // An exception from a damaged member turns into a fatal result, so the caller gets an answer
    // either way.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CLayerManager*& manager) {
  // ReadObject is given the class to expect, which is what allows the unchecked cast.
  manager = static_cast<CLayerManager*>(archive.ReadObject(&CLayerManager::classCLayerManager));
  return archive;
}

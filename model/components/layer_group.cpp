/*
 * Maintains a tree of tag folders through editing, undo, archiving and validity checks. A link has
 * two ends, the folder's list and the pointer back from the child folder or tag, and operations
 * such as MoveFolderInto, AddLayer and Erase change both. The setters call NotifyChanged before
 * they write, while changes to child lists reach undo as added and removed records on the open
 * operation. Reading builds the tree recursively from records that may be damaged; two file-wide
 * lists hold the folders in progress and the tags they brought, so that a failed record can be
 * unwound.
 */
#include "model/components/layer_group.h"

#include <algorithm>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/layer.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::mirova_ustring;

// Serialize accepts class versions 1 to 3. A new field needs a higher number here, a wider range
// check there and a branch that skips the field for older records.
MIROVA_IMPLEMENT_SERIAL(CLayerGroup, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 3)

namespace {

bool IsTagManager(const CEntity* entity) { return entity != nullptr && entity->GetType() == EntityType::kLayerManager; }

// The folders whose records are being read, outermost first. A damaged file
// may name one of them again inside its own record: taking it in would loop
// the tree, and a failed read further down would erase it under its reader.
std::vector<const CLayerGroup*> g_foldersBeingRead;

// The tags that the folder records being read brought as new objects. When a
// record fails, nothing outside it can hold the tags it brought: they go.
std::vector<CLayer*> g_layersReadWithFolders;

// Lives for one folder record, nested as the records are. An inner record that succeeds leaves its
// tags in the shared list, so an outer one that fails later can still erase them.
class FolderReadScope {
 public:
  // The list's size at the start marks where this record's own tags begin. If outer records
  // brought 2 tags and this one brings 3 and fails, indexes 2 to 4 are erased and the list shrinks
  // back to 2.
  explicit FolderReadScope(const CLayerGroup* folder) : firstNewLayer_(g_layersReadWithFolders.size()) {
    g_foldersBeingRead.push_back(folder);
  }
  ~FolderReadScope() {
    g_foldersBeingRead.pop_back();
    // Once the outermost record is done the pointers have served their purpose; kept longer, they
    // could outlive their tags and mislead a later read.
    if (g_foldersBeingRead.empty()) g_layersReadWithFolders.clear();
  }
  // After a failed read, before the archive deletes the folder.
  void EraseNewLayers() {
    for (size_t index = firstNewLayer_; index < g_layersReadWithFolders.size(); ++index) {
      CLayer* layer = g_layersReadWithFolders[index];
      // A tag that has an entity parent by now has an owner, so it stays.
      if (layer->GetParent() == nullptr) layer->EraseUnclaimedRead();
    }
    g_layersReadWithFolders.resize(firstNewLayer_);
  }
  FolderReadScope(const FolderReadScope&) = delete;
  FolderReadScope& operator=(const FolderReadScope&) = delete;

 private:
  size_t firstNewLayer_;
};

bool IsFolderBeingRead(const CLayerGroup* folder) {
  return std::find(g_foldersBeingRead.begin(), g_foldersBeingRead.end(), folder) != g_foldersBeingRead.end();
}

}  // namespace

CLayerGroup::CLayerGroup(const mirova_ustring& name) { SetName(name.empty() ? GetDefaultFolderName() : name); }

// folders_ starts empty, while the copied tag list names the same tags as the source. Those tags
// still point to the source folder, so a copy is no second place in the tree for them.
CLayerGroup::CLayerGroup(const CLayerGroup& source)
    : CEntity(source),
      IEntityContainer(),
      name_(source.name_),
      layers_(source.layers_),
      hidden_(source.hidden_),
      newSceneHidden_(source.newSceneHidden_),
      parentFolder_(source.parentFolder_) {}

mirova_ustring CLayerGroup::GetDefaultFolderName() { return mirova::utils::GetString("Tag Folder"); }

CEntity* CLayerGroup::Clone() { return new CLayerGroup(*this); }

int CLayerGroup::GetType() const { return EntityType::kLayerGroup; }

// A folder without a parent counts as taking an id. MoveFolderInto relies on this: it assigns the
// id after the old parent let go and before the new one takes the folder.
bool CLayerGroup::TakesPersistentId() const { return !IsTagManager(GetParent()); }

// Walks the entity parents, not parentFolder_: the chain of folders ends at the root, and just the
// entity parent leads on to the tag manager. A detached folder has no model and gives null.
CVellomarModel* CLayerGroup::GetModel() const {
  for (const CEntity* entity = GetParent(); entity != nullptr; entity = entity->GetParent())
    if (IsTagManager(entity)) return entity->GetModel();
  return nullptr;
}

bool CLayerGroup::IsRootFolder() const { return IsTagManager(GetParent()); }

void CLayerGroup::PostChanged(int32_t code, CEntity* entity) {
  if (entity != nullptr && IsTagManager(entity->GetParent())) return;
  // The payload is a local, so an observer must not keep its address. The model is that of the
  // folder posting, since a removed child has already lost its link to it.
  LayerGroupChangedPayload payload{code, entity, GetModel()};
  CNotificationCenter::GetInstance().Post(kLayerGroupChangedNotification, &payload);
}

bool CLayerGroup::Lists(const CLayerGroup* folder) const {
  return std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
}

bool CLayerGroup::IsAncestorFolder(const CLayerGroup* folder) const {
  // The walk starts at this folder, so the folder counts as its own ancestor.
  for (const CLayerGroup* above = this; above != nullptr; above = above->parentFolder_)
    if (above == folder) return true;
  return false;
}

// Does not look for an earlier listing; callers must, as MoveFolderInto does with Lists. No undo
// operation is recorded here either.
void CLayerGroup::Add(CEntity* entity) {
  if (entity == nullptr || entity->GetType() != EntityType::kLayerGroup) return;
  auto* folder = static_cast<CLayerGroup*>(entity);
  folders_.push_back(folder);
  // A folder whose parent pointer already names this one just needs the listing.
  if (folder->parentFolder_ != this) {
    folder->NotifyChanged(true);
    folder->parentFolder_ = this;
    SetParent(folder, this);
  }
  PostChanged(0, folder);
}

bool CLayerGroup::Remove(CEntity* entity) {
  const auto found = std::find(folders_.begin(), folders_.end(), entity);
  if (entity == nullptr || found == folders_.end()) return false;
  folders_.erase(found);
  auto* folder = static_cast<CLayerGroup*>(entity);
  // Already null when the folder is erasing itself: Erase clears the pointer first, and the entity
  // parent is then left alone here.
  if (folder->parentFolder_ != nullptr) {
    folder->NotifyChanged(true);
    folder->parentFolder_ = nullptr;
    SetParent(folder, nullptr);
  }
  PostChanged(1, folder);
  return true;
}

bool CLayerGroup::MoveFolderInto(CLayerGroup* folder, CPIDManager* manager) {
  if (folder == nullptr || folder == this || Lists(folder)) return false;
  // A folder taken into its own subtree would leave the tree as a loop.
  if (IsAncestorFolder(folder)) return false;
  if (IsUndoRecording()) {
    // A folder that had a parent gives two undo records: this one first, then the removal that
    // RemoveFolder records on the old parent.
    if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityAdded(folder, this);
  }
  // Leaving the old parent clears parentFolder_, which makes Add below set both parent pointers
  // anew.
  if (folder->parentFolder_ != nullptr) folder->parentFolder_->RemoveFolder(folder);
  if (manager != nullptr) folder->AssignPersistentId(manager);
  Add(folder);
  return true;
}

bool CLayerGroup::RemoveFolder(CLayerGroup* folder) {
  if (!Remove(folder)) return false;
  if (IsUndoRecording()) {
    if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityRemoved(folder, this);
  }
  return true;
}

// Changes the child's side alone. The lists of the old and the new parent stay as they are, so the
// caller has to keep them in step.
void CLayerGroup::SetParentFolder(CLayerGroup* folder) {
  if (folder == parentFolder_) return;
  NotifyChanged(true);
  parentFolder_ = folder;
  SetParent(this, folder);
}

CLayerGroup* CLayerGroup::GetFolder(int index) const {
  // The lower bound is tested before the cast, which would turn -1 into a huge index.
  return index >= 0 && index < GetFolderCount() ? folders_[static_cast<size_t>(index)] : nullptr;
}

CLayer* CLayerGroup::GetLayerAt(int index) const {
  return index >= 0 && index < GetLayerCount() ? layers_[static_cast<size_t>(index)] : nullptr;
}

bool CLayerGroup::ContainsLayer(const CLayer* layer) const {
  return std::find(layers_.begin(), layers_.end(), layer) != layers_.end();
}

bool CLayerGroup::AddLayer(CLayer* layer) {
  if (layer == nullptr || layer->IsDefaultLayer() || ContainsLayer(layer)) return false;
  NotifyChanged(true);
  // The old folder is changed too, so it is notified before its list shrinks. The tag leaves it
  // before joining here, which keeps it listed in one folder.
  if (CLayerGroup* previous = layer->GetFolder(); previous != nullptr && previous != this) {
    previous->NotifyChanged(true);
    previous->layers_.erase(std::remove(previous->layers_.begin(), previous->layers_.end(), layer),
                            previous->layers_.end());
    layer->SetFolder(nullptr);
  }
  layers_.push_back(layer);
  layer->SetFolder(this);
  return true;
}

bool CLayerGroup::RemoveLayer(CLayer* layer) {
  const auto found = std::find(layers_.begin(), layers_.end(), layer);
  if (layer == nullptr || found == layers_.end()) return false;
  NotifyChanged(true);
  layers_.erase(found);
  layer->SetFolder(nullptr);
  return true;
}

// Appends to what the caller passes in without clearing it. A folder with tags a and b and a child
// folder with c adds a, b, c.
void CLayerGroup::CollectLayers(std::vector<CLayer*>& out) const {
  out.insert(out.end(), layers_.begin(), layers_.end());
  for (const CLayerGroup* folder : folders_) folder->CollectLayers(out);
}

// The current name counts as success but notifies nothing, so it causes no change to record.
bool CLayerGroup::SetName(const mirova_ustring& name) {
  if (name.empty()) return false;
  if (name != name_) {
    NotifyChanged(true);
    name_ = name;
  }
  return true;
}

bool CLayerGroup::IsHidden() const {
  // One hidden folder hides its whole subtree without touching the flags below, so showing it
  // again brings back the earlier state of the children.
  for (const CLayerGroup* folder = this; folder != nullptr; folder = folder->parentFolder_)
    if (folder->hidden_) return true;
  return false;
}

void CLayerGroup::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  NotifyChanged(true);
  hidden_ = hidden;
}

void CLayerGroup::SetNewSceneHidden(bool hidden) {
  if (hidden == newSceneHidden_) return;
  NotifyChanged(true);
  newSceneHidden_ = hidden;
}

// For an existing scene the result is true when the folder is shown. For a new scene it is true
// when both flags agree: hidden now but not hidden in new scenes gives false, hidden in both gives
// true.
bool CLayerGroup::SceneTest(bool forNewScene) const { return hidden_ == (forNewScene ? newSceneHidden_ : false); }

void CLayerGroup::Erase() {
  NotifyChanged(true);
  // The pointer is cleared before the parent is called, so Remove does not notify and unlink this
  // folder a second time.
  if (CLayerGroup* parent = parentFolder_) {
    parentFolder_ = nullptr;
    parent->RemoveFolder(this);
  }
  // The list is emptied before the loop runs, so nothing reached from here finds a half-released
  // list. The tags themselves survive, as the folder does not own them.
  for (CLayer* layer : std::exchange(layers_, {})) layer->SetFolder(nullptr);
  for (CLayerGroup* folder : std::exchange(folders_, {})) {
    // Cutting the link first keeps the child's own Erase from calling RemoveFolder on this folder,
    // whose list is already empty.
    if (folder->parentFolder_ != nullptr) {
      folder->NotifyChanged(true);
      folder->parentFolder_ = nullptr;
      SetParent(folder, nullptr);
    }
    // Undo puts the child back into this list: the folder's snapshot holds
    // no child list.
    if (IsUndoRecording()) {
      if (CUndoOperation* operation = GetOpenUndoOperation()) operation->RecordEntityRemoved(folder, this);
    }
    folder->Erase();
  }
  CEntity::Erase();
}

// folders_ is left out on purpose: a snapshot carries no child folders, so swapping the lists
// would empty the live folder. Undo restores children through the added and removed records
// instead.
void CLayerGroup::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* folder = static_cast<CLayerGroup*>(other);
  std::swap(name_, folder->name_);
  std::swap(layers_, folder->layers_);
  std::swap(parentFolder_, folder->parentFolder_);
  std::swap(hidden_, folder->hidden_);
  std::swap(newSceneHidden_, folder->newSceneHidden_);
  if (!IsTagManager(GetParent())) {
    LayerGroupChangedPayload payload{4, this, GetModel()};
    CNotificationCenter::GetInstance().Post(kLayerGroupChangedNotification, &payload);
  }
}

void CLayerGroup::Dump(std::ostream& out, const std::string& indent) const {
  out << indent << "+ " << name_.ToUtf8() << "\n";
  for (const CLayer* layer : layers_) out << indent << "  " << layer->GetDisplayName().ToUtf8() << "\n";
  for (const CLayerGroup* folder : folders_) folder->Dump(out, indent + "  ");
}

void CLayerGroup::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    CEntity::Serialize(archive);
    archive << name_ << static_cast<int32_t>(folders_.size());
    for (CLayerGroup* folder : folders_) archive.WriteObject(folder);
    archive << static_cast<int32_t>(layers_.size());
    for (CLayer* layer : layers_) archive.WriteObject(layer);
    archive << static_cast<uint8_t>(hidden_ ? 1 : 0);
    // The reader decides by class version, the writer by file generation. Both must agree on this
    // byte, because the record is read in sequence and one byte too many or too few shifts what
    // follows.
    if (IsVersionAtLeast21(GetSaveFileVersion())) archive << static_cast<uint8_t>(newSceneHidden_ ? 1 : 0);
    return;
  }
  const uint32_t version = GetClassVersion(&classCLayerGroup);
  // Thrown before the scope and the try block, while nothing has been read that would need
  // unwinding.
  if (version < 1 || version > 3) archive.ThrowException(CArchiveException::genericException);
  FolderReadScope reading(this);
  try {
    CEntity::Serialize(archive);
    archive >> name_;
    ReadChildren(archive);
    uint8_t flag = 0;
    if (version >= 2) archive >> flag;
    hidden_ = flag != 0;
    // Reset so that a version 2 record, which ends after the hidden byte, does not pass its hidden
    // state on as the new-scene state.
    flag = 0;
    if (version >= 3) archive >> flag;
    newSceneHidden_ = flag != 0;
  } catch (...) {
    // The archive deletes a folder it fails to read: its tags let go of it
    // and the folders read into it go first.
    for (CLayer* layer : std::exchange(layers_, {})) layer->SetFolder(nullptr);
    for (CLayerGroup* folder : std::exchange(folders_, {})) {
      // Cleared before Erase so that the child does not call back into this folder, which is
      // itself about to be deleted.
      folder->parentFolder_ = nullptr;
      SetParent(folder, nullptr);
      folder->Erase();
    }
    // Comes after the folders have let go of their tags: erased earlier, a tag would still be
    // listed in a folder that then calls SetFolder on it.
    reading.EraseNewLayers();
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CLayerGroup::ReadChildren(CArchive& archive) {
  int32_t count = 0;
  archive >> count;
  for (int32_t index = 0; index < count; ++index) {
    auto* folder = static_cast<CLayerGroup*>(archive.ReadObject(&classCLayerGroup));
    // A folder may sit in one place of the tree only: a second listing would
    // erase it twice, and a folder listing itself or one above it would make
    // the walks up and down the tree endless.
    if (folder == nullptr || Lists(folder) || IsAncestorFolder(folder) || IsFolderBeingRead(folder)) continue;
    // A folder that already sits under another parent stays there: the first listing wins.
    if (folder->parentFolder_ != nullptr && folder->parentFolder_ != this) continue;
    folders_.push_back(folder);
    if (folder->parentFolder_ != this) {
      folder->NotifyChanged(true);
      folder->parentFolder_ = this;
      SetParent(folder, this);
    }
  }
  archive >> count;
  for (int32_t index = 0; index < count; ++index) {
    CLayer* layer = nullptr;
    archive >> layer;
    // Asked right after the read, as the answer concerns the latest object. A mere reference names
    // a tag from an earlier record, which this folder must not erase when it fails. New tags are
    // noted before the checks below, so one that is skipped is still covered.
    if (layer != nullptr && !archive.LastReadWasReference()) g_layersReadWithFolders.push_back(layer);
    if (layer == nullptr || ContainsLayer(layer)) continue;
    // Listed once in the tree, so that no folder keeps a tag erased through
    // another.
    if (CLayerGroup* previous = layer->GetFolder(); previous != nullptr && previous != this) {
      // The pointer alone does not decide: a tag stays with its previous folder when that folder
      // also lists it, and otherwise is taken in here.
      if (previous->ContainsLayer(layer)) continue;
    }
    layers_.push_back(layer);
    layer->SetFolder(this);
  }
}

int CLayerGroup::CheckChildren(int mode, ValidityContext* context, int result) {
  // Walks a copy, so that a change to the list during the checks does not invalidate the loop. The
  // tag loop below needs the same, as its repair erases from layers_.
  for (CLayerGroup* folder : std::vector<CLayerGroup*>(folders_)) {
    if (folder->parentFolder_ != this && folder->GetParent() != this) {
      ValidityLog::AppendMessage("Invalid parent tag folder reference in %s\n", CEntity::GetDisplayName());
      return ValidityResult::kFatal;
    }
    const int folderResult = folder->CheckValidity(mode, context);
    // A child this bad ends the check at once; milder results are combined and the walk goes on.
    if (folderResult >= ValidityResult::kUnusable) return folderResult;
    result = CombineValidityResults(result, folderResult);
  }
  for (CLayer* layer : std::vector<CLayer*>(layers_)) {
    // Tags belong to the tag manager, so one without a parent has no owner and a repair erases it.
    // A tag that has an owner but points to another folder is just taken off this list.
    const bool parentless = layer->GetParent() == nullptr;
    if (!parentless && layer->GetFolder() == this) continue;
    if (parentless) {
      ValidityLog::AppendMessage("Invalid tag %s in tag folder %s", layer->GetDisplayName(), name_);
    } else {
      ValidityLog::AppendMessage("Invalid parent tag folder reference in tag %s", layer->GetDisplayName());
    }
    ValidityCheck::RepairOrMark(mode, result, [&] {
      NotifyChanged(true);
      // Unlisted before it is erased, so the list does not hold a tag that is gone.
      layers_.erase(std::find(layers_.begin(), layers_.end(), layer));
      if (parentless) layer->Erase();
    });
  }
  return result;
}

int CLayerGroup::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCLayerGroup, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // The root folder hangs directly under the tag manager, so it may lack both a name and a
    // parent folder.
    const bool root = IsTagManager(GetParent());
    if (!root && name_.empty()) {
      if (mode == ValidityMode::kRepair) {
        // A repaired name leaves the result valid. In the other modes the fixable result goes into
        // CheckChildren, which combines it with what the children give.
        name_ = GetDefaultFolderName();
        ValidityLog::AppendMessage("The name for %s is not valid\n", CEntity::GetDisplayName());
      } else {
        result = ValidityResult::kFixable;
      }
    }
    if (!root && parentFolder_ == nullptr) {
      ValidityLog::AppendMessage("Invalid parent tag folder reference in %s\n", CEntity::GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    result = CheckChildren(mode, context, result);
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", CEntity::GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CLayerGroup*& folder) {
  folder = static_cast<CLayerGroup*>(archive.ReadObject(&CLayerGroup::classCLayerGroup));
  return archive;
}

/*
 * Holds a model's watermarks in drawing order, keeps their references, parents and notifications
 * in step, and sorts them into lists for fading between two arrangements. Changes go through
 * AddWatermark, RemoveWatermark or SetWatermarks, while Serialize fills the same vector from an
 * archive and repairs its arrangement. A null entry separates background from foreground. A
 * transition object owns no watermarks: Create files them into a record that the manager owns,
 * SetProgress sets their opacity through that record, and Finish has the manager drop it. Entries
 * in the record carry references of their own, so a watermark removed from the manager can still
 * fade out.
 */
#include "model/styles/watermark_manager.h"

#include <algorithm>
#include <string>

#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/gl/drawing_helper.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/styles/watermark.h"

using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

// The schema number given here is the class version that Serialize tests when it reads an archive.
MIROVA_IMPLEMENT_SERIAL(CWatermarkManager, CEntity,
                        mirova::mfc::CRuntimeClass::kVersionable | CWatermarkManager::kSchema)

// --- names ----------------------------------------------------------------------

bool IsNameUniqueAmong(const mirova_ustring& name, const WatermarkEntries& entries, const CWatermark* ignore) {
  // Separators are skipped, and `ignore` is matched by pointer, so another watermark with the same
  // name still counts as a clash. In an empty list any name is unique.
  return std::none_of(entries.begin(), entries.end(), [&](const CWatermark* entry) {
    return entry != nullptr && entry != ignore && entry->GetName().CompareNoCase(name) == 0;
  });
}

mirova_ustring MakeUniqueNameAmong(const mirova_ustring& name, const WatermarkEntries& entries) {
  // Counting restarts from the bare name: for "Logo7" with "Logo1" and "logo2" held, the base is
  // "Logo" and the result "Logo3".
  const mirova_ustring base = StripTrailingDigits(name);
  // Ends because the entries are finite: with k of them, one of the first k + 1 candidates must be
  // free.
  for (int n = 1;; ++n) {
    const mirova_ustring candidate = base + mirova_ustring(std::to_string(n));
    if (IsNameUniqueAmong(candidate, entries)) return candidate;
  }
}

// --- manager --------------------------------------------------------------------

CWatermarkManager::~CWatermarkManager() { delete transition_; }

int CWatermarkManager::GetType() const { return EntityType::kWatermarkManager; }

CWatermark* CWatermarkManager::GetAt(int index) const {
  return index >= 0 && index < GetCount() ? watermarks_[static_cast<size_t>(index)] : nullptr;
}

bool CWatermarkManager::Contains(const CWatermark* watermark) const {
  return std::find(watermarks_.begin(), watermarks_.end(), watermark) != watermarks_.end();
}

// A name can be taken and still not be found here: with "Logo" held, "logo" is not unique for
// IsNameUnique, yet this returns null.
CWatermark* CWatermarkManager::FindByName(const mirova_ustring& name) const {
  for (CWatermark* entry : watermarks_)
    if (entry != nullptr && entry->GetName().Compare(name) == 0) return entry;
  return nullptr;
}

// Returns the first match in drawing order, so a background watermark wins over an equal one in
// the foreground.
CWatermark* CWatermarkManager::FindEqual(const CWatermark& watermark) const {
  for (CWatermark* entry : watermarks_)
    if (entry != nullptr && watermark.IsEqual(*entry)) return entry;
  return nullptr;
}

bool CWatermarkManager::IsNameUnique(const mirova_ustring& name) const { return IsNameUniqueAmong(name, watermarks_); }

mirova_ustring CWatermarkManager::MakeUniqueName(const mirova_ustring& name) const {
  return MakeUniqueNameAmong(name, watermarks_);
}

// Makes this manager the parent and registers the persistent id. It takes no reference; callers
// retain the watermark themselves.
void CWatermarkManager::Adopt(CWatermark* watermark) {
  CEntity::SetParent(watermark, this);
  watermark->RegisterPersistentId();
}

void CWatermarkManager::AddWatermark(CWatermark* watermark) {
  if (watermark == nullptr || Contains(watermark)) return;
  // The section follows the watermark's own flag, unlike CWatermarkList::Add, where the caller
  // chooses it.
  if (watermark->IsForBackground()) {
    if (watermarks_.empty()) {
      watermarks_ = {watermark, nullptr};
    } else {
      auto separator = std::find(watermarks_.begin(), watermarks_.end(), nullptr);
      // Inserting at the separator makes the newcomer the last of the background section.
      watermarks_.insert(separator, watermark);
    }
  } else {
    if (watermarks_.empty()) watermarks_.push_back(nullptr);
    watermarks_.push_back(watermark);
  }
  Adopt(watermark);
  watermark->Retain();
  // Posted last, when the entry is in place, has its parent and is retained, so that receivers see
  // the finished state.
  PostWatermarkNotification(WatermarkChange::kAddedOrRemoved, watermark);
}

void CWatermarkManager::RemoveWatermark(CWatermark* watermark) {
  if (watermark == nullptr) return;
  auto found = std::find(watermarks_.begin(), watermarks_.end(), watermark);
  if (found == watermarks_.end()) return;
  watermarks_.erase(found);
  // Removing A from {A, null} would leave the separator alone; the arrangement without watermarks
  // is an empty vector.
  if (watermarks_.size() == 1 && watermarks_.front() == nullptr) watermarks_.clear();
  UndoRecordingSuspender suspend;
  PostWatermarkNotification(WatermarkChange::kAddedOrRemoved, watermark);
  // The manager's reference goes last, because the notification above still hands the watermark
  // over.
  watermark->Release();
}

void CWatermarkManager::SetWatermarks(const WatermarkEntries& given) {
  // A copy, since the caller may hand in this manager's own entries; retained
  // first, so that entries already held survive their release.
  const WatermarkEntries entries = given;
  // For an entry already held with one reference the count goes from 1 to 2 here and back to 1 in
  // ReleaseAll; the other way round it could reach zero in between.
  for (CWatermark* entry : entries)
    if (entry != nullptr) entry->Retain();
  ReleaseAll();
  bool anyWatermark = false;
  for (CWatermark* entry : entries) {
    // The reference taken in the first loop now belongs to this slot, so there is no second
    // Retain.
    watermarks_.push_back(entry);
    if (entry == nullptr) continue;
    anyWatermark = true;
    Adopt(entry);
  }
  // If nothing but separators was given, the manager ends up empty.
  if (!anyWatermark) watermarks_.clear();
}

void CWatermarkManager::ReleaseAll() {
  // The entries are swapped out first, so the manager already reads as empty while the references
  // go.
  WatermarkEntries old;
  old.swap(watermarks_);
  for (CWatermark* entry : old)
    if (entry != nullptr) entry->Release();
}

void CWatermarkManager::Clear() {
  // Posted before the release, while the first entry is still held. That entry is null when there
  // are only foreground watermarks, as in {null, B}.
  if (!watermarks_.empty()) PostWatermarkNotification(WatermarkChange::kManagerCleared, watermarks_.front());
  ReleaseAll();
  DropTransitionState(nullptr);
}

void CWatermarkManager::Erase() {
  // Runs before the base class erases the entity, so the notification goes out from a manager that
  // is not yet erased.
  Clear();
  CEntity::Erase();
}

void CWatermarkManager::ReleaseDrawingCaches(mirova::gl::IDrawingHelper* helper) {
  for (CWatermark* entry : watermarks_)
    if (entry != nullptr) entry->ReleaseTexture(helper);
}

void CWatermarkManager::DropTransitionState(mirova::gl::IDrawingHelper* helper) {
  if (transition_ == nullptr) return;
  WatermarkTransitionLists* lists = transition_;
  // Detached before the teardown, so GetTransitionState no longer returns lists whose entries are
  // being released.
  transition_ = nullptr;
  // Textures go before the references, since an entry may not outlive its Release. No null test is
  // needed: Create leaves separators out of these lists.
  if (helper != nullptr)
    for (const WatermarkEntries& list : lists->lists)
      for (CWatermark* entry : list) entry->ReleaseTexture(helper);
  for (const WatermarkEntries& list : lists->lists)
    for (CWatermark* entry : list) entry->Release();
  delete lists;
}

void CWatermarkManager::SetTransitionState(WatermarkTransitionLists* lists) {
  // Setting the current record again must not tear it down, or the manager would keep a pointer to
  // deleted lists.
  if (lists == transition_) return;
  DropTransitionState(mirova::gl::GetDrawingHelper());
  transition_ = lists;
}

// --- listener -------------------------------------------------------------------

void CWatermarkManager::OnOperationStart(int32_t kind, int32_t /*code*/) {
  // Assigned on every start, so any operation other than undo or redo also clears the flag.
  replayingUndo_ = kind == kOperationUndo || kind == kOperationRedo;
}

void CWatermarkManager::OnOperationEnd(int32_t /*kind*/, int32_t /*code*/, int32_t /*flags*/) { replayingUndo_ = false; }

void CWatermarkManager::OnEntityChanged(CEntity* entity) {
  // Changes are passed on only while undo or redo is replaying; OnEntityErased has no such
  // condition.
  if (!replayingUndo_ || entity == nullptr || entity->GetType() != EntityType::kWatermark) return;
  PostWatermarkNotification(WatermarkChange::kChangedDuringUndo, entity);
}

void CWatermarkManager::OnEntityErased(CEntity* entity) {
  if (entity == nullptr || entity->GetType() != EntityType::kWatermark) return;
  PostWatermarkNotification(WatermarkChange::kErased, entity);
}

// --- archive and validity -----------------------------------------------------------

void CWatermarkManager::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    WatermarkEntries stored;
    // Watermarks without an image are left out, while the separator stays. If A has no image, {A,
    // null, B} is stored as a count of 2, then null and B.
    for (CWatermark* entry : watermarks_)
      if (entry == nullptr || entry->GetImage() != nullptr) stored.push_back(entry);
    archive << static_cast<int32_t>(stored.size());
    for (CWatermark* entry : stored) archive.WriteObject(entry);
    return;
  }

  const uint32_t version = GetClassVersion(&classCWatermarkManager);
  // Watermarks kept aside by older records belong to nobody until the list
  // takes them; whatever it does not take is deleted here, each once.
  WatermarkEntries asideOld;
  auto dropAside = [&] {
    // std::unique removes only neighbouring duplicates, so the pointers are sorted first; a
    // watermark recorded twice would otherwise be deleted twice.
    std::sort(asideOld.begin(), asideOld.end());
    asideOld.erase(std::unique(asideOld.begin(), asideOld.end()), asideOld.end());
    for (CWatermark* old : asideOld)
      if (!Contains(old)) delete old;
    asideOld.clear();
  };
  try {
    // Records before version 2 begin with an extra counted list, which has to be read to reach the
    // main one.
    if (version < 2) {
      int32_t count = 0;
      archive >> count;
      for (int32_t i = 0; i < count; ++i) {
        CWatermark* watermark = nullptr;
        archive >> watermark;
        if (watermark != nullptr) asideOld.push_back(watermark);
      }
    }
    int32_t count = 0;
    archive >> count;
    bool haveSeparator = false;
    for (int32_t i = 0; i < count; ++i) {
      CWatermark* watermark = nullptr;
      archive >> watermark;
      if (watermark == nullptr) {
        // Only the first separator is kept: {A, null, null, B} is read as {A, null, B}.
        if (!haveSeparator) watermarks_.push_back(nullptr);
        haveSeparator = true;
        continue;
      }
      // A watermark named twice is held once.
      if (Contains(watermark)) continue;
      watermark->Retain();
      Adopt(watermark);
      watermarks_.push_back(watermark);
    }
  } catch (...) {
    // The archive deletes a manager whose record fails, and its destructor
    // lets nothing go: what was read goes here.
    ReleaseAll();
    dropAside();
    DiscardAttributesOfFailedRead();
    throw;
  }
  // Must wait until the main list is complete, because membership in it decides which of the
  // kept-aside watermarks survive.
  dropAside();
  // A single entry cannot be a full arrangement. A separator alone is dropped, a background
  // watermark gets the separator behind it, a foreground one gets it in front.
  if (watermarks_.size() == 1) {
    CWatermark* lone = watermarks_.front();
    if (lone == nullptr) {
      watermarks_.clear();
    } else if (lone->IsForBackground()) {
      watermarks_.push_back(nullptr);
    } else {
      watermarks_.insert(watermarks_.begin(), nullptr);
    }
  }
}

int CWatermarkManager::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // When the check is already settled, the result it filled in is returned without looking at
    // the entries.
    if (ValidityCheck::IsSettled(this, &classCWatermarkManager, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    int remembered = ValidityResult::kValid;
    for (int i = GetCount() - 1; i >= 0; --i) {
      CWatermark* entry = watermarks_[static_cast<size_t>(i)];
      if (entry == nullptr) continue;
      // An entry of the wrong class ends the check at once, and both the entry and the manager are
      // reported as fatal.
      if (!entry->IsKindOf(CWatermark::GetThisClass())) {
        ValidityLog::AppendMessage("The watermark %d for %s is not valid\n", i, GetDisplayName());
        ValidityNumbering::Report(entry, ValidityResult::kFatal, context);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      // Without a context only the class of each entry is checked, not its own validity.
      if (context == nullptr) continue;
      const int own = entry->CheckValidity(mode, context);
      // An unusable or worse entry stops the loop and passes its grade to the manager. A fixable
      // one is only remembered, since an entry still to come may be worse.
      if (own >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, own, context);
      if (own == ValidityResult::kFixable) remembered = own;
    }
    result = remembered;
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CWatermarkManager*& manager) {
  manager = static_cast<CWatermarkManager*>(archive.ReadObject(CWatermarkManager::GetThisClass()));
  return archive;
}

CWatermarkManager* GetActiveWatermarkManager() {
  return g_activeModel != nullptr ? g_activeModel->GetWatermarkManager() : nullptr;
}

// --- transitions ------------------------------------------------------------------

namespace {

// The background section runs up to the first separator, the foreground one
// from after it to the next separator or the end.
CWatermark* FindIdenticalWatermark(const CWatermark& watermark, const WatermarkEntries& list, bool background) {
  auto begin = list.begin();
  auto end = std::find(list.begin(), list.end(), nullptr);
  if (!background) {
    // Without a separator the whole list is background, so there is no foreground section to
    // search.
    if (end == list.end()) return nullptr;
    begin = end + 1;
    end = std::find(begin, list.end(), nullptr);
  }
  // Both ranges stop before a null entry, which is why the iterator is dereferenced without a
  // test.
  for (auto it = begin; it != end; ++it)
    if (watermark.IsIdentical(**it)) return *it;
  return nullptr;
}

bool ContainsIdentical(const CWatermark& watermark, const WatermarkEntries& list) {
  return std::any_of(list.begin(), list.end(),
                     [&](const CWatermark* entry) { return entry != nullptr && watermark.IsIdentical(*entry); });
}

}  // namespace

CWatermarkTransition* CWatermarkTransition::Create(CWatermarkManager* manager, const WatermarkEntries& from,
                                                   const WatermarkEntries& to) {
  // Checked before anything is allocated, so a refused call leaves a running transition as it was.
  if (manager == nullptr || (from.empty() && to.empty())) return nullptr;
  auto* record = new WatermarkTransitionLists;
  // Installed while still empty: the manager first drops the previous record, then owns this one,
  // and the loops below fill it through the pointer.
  manager->SetTransitionState(record);
  using L = WatermarkTransitionLists;
  bool background = true;
  for (CWatermark* entry : from) {
    if (entry == nullptr) {
      background = false;
      continue;
    }
    // Identical watermarks are sought in the same section only. One that moves from background to
    // foreground therefore fades out of one list and into the other.
    const bool kept = FindIdenticalWatermark(*entry, to, background) != nullptr;
    // From {A, null, B} to {A, null, C}, A is filed as kept background, B as outgoing foreground
    // and, in the next loop, C as incoming foreground.
    const int index = background ? (kept ? L::kBackgroundKept : L::kBackgroundOut)
                                 : (kept ? L::kForegroundKept : L::kForegroundOut);
    record->lists[index].push_back(entry);
    entry->Retain();
  }
  background = true;
  for (CWatermark* entry : to) {
    if (entry == nullptr) {
      background = false;
      continue;
    }
    // Its counterpart from the old arrangement is already filed as kept, so this one must not fade
    // in as well.
    if (ContainsIdentical(*entry, record->lists[background ? L::kBackgroundKept : L::kForegroundKept])) continue;
    record->lists[background ? L::kBackgroundIn : L::kForegroundIn].push_back(entry);
    entry->Retain();
  }
  return new CWatermarkTransition(manager);
}

// At t = 0.25 outgoing watermarks get opacity 0.75 and incoming ones 0.25; kept ones are not
// touched. The record is fetched from the manager on each call, so nothing happens once it has
// been dropped.
void CWatermarkTransition::SetProgress(double t) {
  if (manager_ == nullptr || manager_->GetTransitionState() == nullptr) return;
  const WatermarkTransitionLists& record = *manager_->GetTransitionState();
  using L = WatermarkTransitionLists;
  for (int index : {L::kBackgroundOut, L::kForegroundOut})
    for (CWatermark* entry : record.lists[index]) entry->SetTransitionOpacity(1.0 - t);
  for (int index : {L::kBackgroundIn, L::kForegroundIn})
    for (CWatermark* entry : record.lists[index]) entry->SetTransitionOpacity(t);
}

void CWatermarkTransition::Finish() {
  // Passing null makes the manager release the entries and delete the record.
  if (manager_ != nullptr) manager_->SetTransitionState(nullptr);
  // Makes later calls to SetProgress or Finish do nothing.
  manager_ = nullptr;
}

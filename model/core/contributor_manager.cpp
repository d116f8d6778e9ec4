/*
 * Keeps the contributor record of a model or definition as two parallel arrays in an attribute
 * dictionary. Adding a user moves that user's pair to the end, so the last element is the most
 * recent and the name lists read from the back. Beside the record runs pending_, a count of edits
 * that OnOperationEnd moves and that decides whether a last modifier is written and who counts as
 * one. Changes to the model's record are announced through the notification center, while those to
 * an entity's record are silent. Questions about definitions go through
 * ContributedDefinitionIterator, which picks them from the model's definition list.
 */
#include "model/core/contributor_manager.h"

#include <algorithm>

#include "common/serialization/version_info.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

// These keys are saved with the model, so renaming one would leave the entries of existing models
// unread.
constexpr const char16_t* kVersionKey = u"VersionKey";
constexpr const char16_t* kUserIdsKey = u"UserIdsKey";
constexpr const char16_t* kNicknamesKey = u"NicknamesKey";
constexpr const char16_t* kLastModifiedByKey = u"LastModifiedByKey";
constexpr const char16_t* kContributorsProperty = u"Contributors";
constexpr int32_t kDictionaryVersion = 1000;

bool IsString(const CTypedValue& value) { return value.GetKind() == CTypedValue::kString; }

// A value that is not a string comes out empty, just like an empty string. Callers that must tell
// the two apart test IsString first.
mirova_ustring StringOf(const CTypedValue& value) {
  mirova_ustring text;
  if (IsString(value)) value.TryGetString(text);
  return text;
}

// The new dictionary holds no user arrays yet; until the caller sets them, the array queries read
// it as a record without contributors.
CAttributeNamed* CreateDictionary(CEntity* entity) {
  auto* dictionary = new CAttributeNamed(mirova_ustring(kContributorsDictionary));
  dictionary->SetSystemFlag(1);
  dictionary->SetValue(kVersionKey, CTypedValue(kDictionaryVersion));
  entity->AddAttribute(dictionary);
  return dictionary;
}

// The pairs of the record without the user's entry and without non-string
// ids, then the user's pair at the end. False when the arrays disagree.
bool BuildLists(const CAttributeNamed* dictionary, const mirova_ustring& userId, const mirova_ustring& nickname,
                std::vector<CTypedValue>& ids, std::vector<CTypedValue>& names) {
  std::vector<CTypedValue> oldIds;
  std::vector<CTypedValue> oldNames;
  if (dictionary != nullptr) {
    oldIds = GetArrayElements(dictionary->GetValue(kUserIdsKey));
    oldNames = GetArrayElements(dictionary->GetValue(kNicknamesKey));
  }
  // Checked before anything is written to ids or names, because pairs can't be matched up by index
  // once the lengths differ. Without a dictionary both arrays are empty, so this can't fail.
  if (oldIds.size() != oldNames.size()) return false;
  // With ids [A, B, C], names [a, b, c] and user B now called b2, the loop keeps A and C, and the
  // result is [A, C, B] with [a, c, b2]. Only ids are tested for being strings; a name of another
  // kind is carried along.
  for (size_t index = 0; index < oldIds.size(); ++index) {
    if (!IsString(oldIds[index]) || StringOf(oldIds[index]) == userId) continue;
    ids.push_back(oldIds[index]);
    names.push_back(oldNames[index]);
  }
  ids.emplace_back(userId);
  names.emplace_back(nickname);
  return true;
}

bool ContributorManagerContains(const std::vector<mirova_ustring>& list, const mirova_ustring& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

CDefinitionList* ContributorManagerDefinitionsOf(const CVellomarModel* model) {
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetDefinitionList() : nullptr;
}

}  // namespace

// The elements are copied out before Release, since the block may not be touched after it. Each
// block obtained here must be released once, so keep the two calls paired when adding a return.
std::vector<CTypedValue> GetArrayElements(const CTypedValue& value) {
  if (value.GetKind() != CTypedValue::kArray) return {};
  CTypedValue::ArrayBlock* block = value.GetArray();
  if (block == nullptr) return {};
  std::vector<CTypedValue> elements = block->GetData();
  block->Release();
  return elements;
}

// A null entity gives null, which lets callers pass a missing root component straight in. The cast
// relies on asking FindAttribute for kAttributeNamed.
CAttributeNamed* FindContributorDictionary(const CEntity* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CAttributeNamed*>(
      entity->FindAttribute(EntityType::kAttributeNamed, mirova_ustring(kContributorsDictionary)));
}

std::vector<CTypedValue> GetEntityNicknames(const CEntity* entity) {
  const CAttributeNamed* dictionary = FindContributorDictionary(entity);
  return dictionary != nullptr ? GetArrayElements(dictionary->GetValue(kNicknamesKey)) : std::vector<CTypedValue>{};
}

std::vector<CTypedValue> GetEntityUserIds(const CEntity* entity) {
  const CAttributeNamed* dictionary = FindContributorDictionary(entity);
  return dictionary != nullptr ? GetArrayElements(dictionary->GetValue(kUserIdsKey)) : std::vector<CTypedValue>{};
}

// Counts nicknames, whereas CountModelContributors counts user ids; the two agree only while the
// arrays have equal length.
int CountEntityContributors(const CEntity* entity) { return static_cast<int>(GetEntityNicknames(entity).size()); }

// Ids that aren't strings are left out, so a position in the result need not match one in the
// nickname array.
void CopyEntityUserIds(const CEntity* entity, std::vector<mirova_ustring>& out) {
  out.clear();
  const std::vector<CTypedValue> ids = GetEntityUserIds(entity);
  for (auto at = ids.rbegin(); at != ids.rend(); ++at)
    if (IsString(*at)) out.push_back(StringOf(*at));
}

CContributorManager::CContributorManager(CVellomarModel* model) : model_(model) {
  if (CAttributeNamed* dictionary = GetModelDictionary()) dictionary->DeleteKey(kLastModifiedByKey);
}

CContributorManager::~CContributorManager() {
  enabled_ = false;
  model_ = nullptr;
}

bool CContributorManager::SetEnabled(bool enabled) { return std::exchange(enabled_, enabled); }

CAttributeNamed* CContributorManager::GetModelDictionary() const {
  return model_ != nullptr ? FindContributorDictionary(model_->GetRootComponent()) : nullptr;
}

CAttributeNamed* CContributorManager::GetOrCreateModelDictionary() {
  if (CAttributeNamed* dictionary = GetModelDictionary()) return dictionary;
  CComponent* root = model_ != nullptr ? model_->GetRootComponent() : nullptr;
  return root != nullptr ? CreateDictionary(root) : nullptr;
}

// The payload is a local that is gone when this returns, so an observer must not keep the pointer.
void CContributorManager::Post(int32_t event) {
  ContributorNotificationPayload payload{event, this};
  CNotificationCenter::GetInstance().Post(kContributorNotification, &payload);
}

bool CContributorManager::AddModelContributor(const mirova_ustring& userId, const mirova_ustring& nickname) {
  if (!enabled_) return false;
  // A user who is already last skips the rewrite, so a changed nickname is not stored then. An
  // empty id on a model without contributors also equals the empty answer and records nothing.
  // Either way the pending count and the last modifier are still cleared below.
  if (userId != GetLastModelUserId()) {
    std::vector<CTypedValue> ids;
    std::vector<CTypedValue> names;
    // Failing here leaves the record, the pending count and the last modifier as they were.
    if (!BuildLists(GetModelDictionary(), userId, nickname, ids, names)) return false;
    CAttributeNamed* dictionary = GetOrCreateModelDictionary();
    if (dictionary == nullptr) return false;
    dictionary->SetValue(kUserIdsKey, CTypedValue(ids));
    dictionary->SetValue(kNicknamesKey, CTypedValue(names));
    // A dictionary can't exist without a model, so model_ needs no check of its own.
    if (CAttributeNamed* properties = model_->GetModelPropertiesDictionary())
      properties->SetValue(kContributorsProperty, CTypedValue(names));
    Post(0);
  }
  // Zeroed before the call below, so an observer of event 3 already reads 0. Observers of event 0
  // ran earlier and still saw the old count.
  pending_ = 0;
  ClearLastModifiedBy(true);
  return true;
}

bool CContributorManager::AddEntityContributor(const mirova_ustring& userId, const mirova_ustring& nickname,
                                               CEntity* entity) {
  if (!enabled_ || entity == nullptr) return false;
  const std::vector<CTypedValue> ids = GetEntityUserIds(entity);
  // Returns before the rewrite, so the stored nickname stays. Unlike for the model, an empty list
  // is ruled out first, so even an empty id is recorded on an entity without contributors.
  if (!ids.empty() && IsString(ids.back()) && StringOf(ids.back()) == userId) return true;
  std::vector<CTypedValue> newIds;
  std::vector<CTypedValue> newNames;
  CAttributeNamed* dictionary = FindContributorDictionary(entity);
  if (!BuildLists(dictionary, userId, nickname, newIds, newNames)) return false;
  if (dictionary == nullptr) dictionary = CreateDictionary(entity);
  dictionary->SetValue(kUserIdsKey, CTypedValue(newIds));
  dictionary->SetValue(kNicknamesKey, CTypedValue(newNames));
  return true;
}

void CContributorManager::ClearContributors() {
  if (!enabled_) return;
  // Removing the dictionary takes the last modifier with it. The pending count stays, and event 1
  // is posted even if there was no record.
  if (CAttributeNamed* dictionary = GetModelDictionary()) model_->GetRootComponent()->RemoveAttribute(dictionary);
  if (model_ != nullptr) {
    if (CAttributeNamed* properties = model_->GetModelPropertiesDictionary())
      properties->DeleteKey(kContributorsProperty);
  }
  Post(1);
}

void CContributorManager::SetLastModifiedBy(const mirova_ustring& user) {
  if (!enabled_) return;
  // May create the model's record, so a dictionary can exist before there is a contributor.
  CAttributeNamed* dictionary = GetOrCreateModelDictionary();
  if (dictionary == nullptr) return;
  dictionary->SetValue(kLastModifiedByKey, CTypedValue(user));
  Post(2);
}

void CContributorManager::SetLastModifiedByIfPending(const mirova_ustring& user) {
  if (pending_ > 0) SetLastModifiedBy(user);
}

// Also removes the key while disabled, but then without an event. The key need not have been
// present for event 3 to be posted.
void CContributorManager::ClearLastModifiedBy(bool notify) {
  CAttributeNamed* dictionary = GetModelDictionary();
  if (dictionary == nullptr) return;
  dictionary->DeleteKey(kLastModifiedByKey);
  if (notify && enabled_) Post(3);
}

void CContributorManager::ResetPending() {
  pending_ = 0;
  ClearLastModifiedBy(false);
}

void CContributorManager::AfterLoad() {
  if (model_ != nullptr && model_->GetVersionInfo().GetMajor() < 7) {
    const CAttributeNamed* dictionary = enabled_ ? GetModelDictionary() : nullptr;
    const mirova_ustring last = dictionary != nullptr ? StringOf(dictionary->GetValue(kLastModifiedByKey)) : u"";
    // An empty last modifier is not the same as none: IsLastModifier accepts every user for an
    // empty string and refuses all when the key is missing. Models before major version 7 with no
    // usable value therefore get an empty one, if need be in a new record.
    if (last.empty() && enabled_) {
      if (CAttributeNamed* record = GetOrCreateModelDictionary()) {
        record->SetValue(kLastModifiedByKey, CTypedValue(mirova_ustring()));
        Post(2);
      }
    }
  }
  if (CAttributeNamed* dictionary = GetModelDictionary()) dictionary->SetSystemFlag(1);
  pending_ = 0;
}

void CContributorManager::PublishContributors() {
  const CAttributeNamed* dictionary = GetModelDictionary();
  if (dictionary == nullptr) return;
  const CTypedValue names = dictionary->GetValue(kNicknamesKey);
  // An empty list leaves the model property as it is instead of overwriting it with nothing. This
  // also runs while disabled.
  if (GetArrayElements(names).empty()) return;
  if (CAttributeNamed* properties = model_->GetModelPropertiesDictionary())
    properties->SetValue(kContributorsProperty, names);
}

int CContributorManager::CountModelContributors() const {
  const CAttributeNamed* dictionary = GetModelDictionary();
  return dictionary != nullptr ? static_cast<int>(GetArrayElements(dictionary->GetValue(kUserIdsKey)).size()) : 0;
}

// Index 0 is the oldest contributor here, the reverse of GetModelNicknames. A nickname that isn't
// a string comes out empty, as an index out of range does.
mirova_ustring CContributorManager::GetModelNicknameAt(int index) const {
  if (!enabled_ || index < 0 || model_ == nullptr) return {};
  const std::vector<CTypedValue> names = GetEntityNicknames(model_->GetRootComponent());
  return static_cast<size_t>(index) < names.size() ? StringOf(names[static_cast<size_t>(index)]) : mirova_ustring();
}

void CContributorManager::CollectModelNicknames(std::vector<mirova_ustring>& out,
                                                std::vector<mirova_ustring>& emitted) const {
  const CEntity* root = model_ != nullptr ? model_->GetRootComponent() : nullptr;
  const std::vector<CTypedValue> names = GetEntityNicknames(root);
  const std::vector<CTypedValue> ids = GetEntityUserIds(root);
  // The shorter array sets the range: with 3 names and 2 ids the loop visits 1, then 0. Testing
  // before the decrement ends it at 0, where a descending unsigned index would otherwise wrap
  // around.
  for (size_t index = std::min(names.size(), ids.size()); index-- > 0;) {
    if (!IsString(names[index]) || !IsString(ids[index])) continue;
    out.push_back(StringOf(names[index]));
    emitted.push_back(StringOf(ids[index]));
  }
}

// Text elements only: anything else in a file-made array is passed over
// rather than converted, or thrown out of a user-interface query.
void CContributorManager::CollectDefinitionNicknames(std::vector<mirova_ustring>& out,
                                                     std::vector<mirova_ustring>& emitted) const {
  std::vector<CComponentDefinition*> definitions;
  for (ContributedDefinitionIterator walk(model_); !walk.IsDone(); walk.Next()) {
    CComponentDefinition* definition = walk.Current();
    // A definition whose name equals one already placed goes before it.
    const auto at = std::find_if(definitions.begin(), definitions.end(), [definition](const CComponentDefinition* d) {
      // Inserting before the first name that is not smaller keeps the vector sorted throughout.
      // Definitions arriving as b, A, a give [b], then [A, b], then [a, A, b].
      return definition->GetName().CompareNoCase(d->GetName()) <= 0;
    });
    definitions.insert(at, definition);
  }
  for (const CComponentDefinition* definition : definitions) {
    const std::vector<CTypedValue> names = GetEntityNicknames(definition);
    const std::vector<CTypedValue> ids = GetEntityUserIds(definition);
    for (size_t index = std::min(names.size(), ids.size()); index-- > 0;) {
      if (!IsString(ids[index]) || !IsString(names[index])) continue;
      const mirova_ustring id = StringOf(ids[index]);
      // Users are compared by id, not nickname. Someone recorded under two nicknames appears once,
      // with the one from the definition that sorts first.
      if (ContributorManagerContains(emitted, id)) continue;
      out.push_back(StringOf(names[index]));
      emitted.push_back(id);
    }
  }
}

// Like its two siblings below, clears the result before testing enabled_, so a disabled manager
// leaves an empty list rather than stale names.
void CContributorManager::GetModelNicknames(std::vector<mirova_ustring>* out) const {
  if (out == nullptr) return;
  out->clear();
  if (!enabled_) return;
  std::vector<mirova_ustring> emitted;
  CollectModelNicknames(*out, emitted);
}

void CContributorManager::GetDefinitionNicknames(std::vector<mirova_ustring>* out) const {
  if (out == nullptr) return;
  out->clear();
  if (!enabled_) return;
  std::vector<mirova_ustring> emitted;
  CollectDefinitionNicknames(*out, emitted);
}

void CContributorManager::GetAllNicknames(std::vector<mirova_ustring>* out) const {
  if (out == nullptr) return;
  out->clear();
  if (!enabled_) return;
  // One list of ids serves both passes, and the model has to come first. With model ids [u1, u2]
  // and a definition's [u2, u3], the nicknames come out for u2, u1, u3; the definition's u2 is
  // passed over.
  std::vector<mirova_ustring> emitted;
  CollectModelNicknames(*out, emitted);
  CollectDefinitionNicknames(*out, emitted);
}

int CContributorManager::CountContributedDefinitions() const {
  if (!enabled_) return 0;
  int count = 0;
  // Walks the whole definition list on each call; nothing is cached.
  for (ContributedDefinitionIterator walk(model_); !walk.IsDone(); walk.Next()) ++count;
  return count;
}

mirova_ustring CContributorManager::GetLastModelUserId() const {
  if (!enabled_) return {};
  const std::vector<CTypedValue> ids = GetEntityUserIds(model_ != nullptr ? model_->GetRootComponent() : nullptr);
  return ids.empty() ? mirova_ustring() : StringOf(ids.back());
}

mirova_ustring CContributorManager::GetLastModifiedBy() const {
  if (!enabled_) return {};
  const CAttributeNamed* dictionary = GetModelDictionary();
  return dictionary != nullptr ? StringOf(dictionary->GetValue(kLastModifiedByKey)) : mirova_ustring();
}

bool CContributorManager::IsLastModifier(const mirova_ustring& user) const {
  if (!enabled_) return false;
  const CAttributeNamed* dictionary = GetModelDictionary();
  if (dictionary == nullptr) return false;
  // The order of the tests matters. Without a record the answer is false even with edits pending;
  // with one, pending edits make it true for any user, whatever name is stored.
  if (pending_ > 0) return true;
  const CTypedValue last = dictionary->GetValue(kLastModifiedByKey);
  if (!IsString(last)) return false;
  const mirova_ustring text = StringOf(last);
  return text.empty() || text == user;
}

bool CContributorManager::HasContributors() const {
  if (!enabled_) return false;
  // The model's own record is asked first, which saves walking the definitions when it has a last
  // user.
  return !GetLastModelUserId().empty() || CountContributedDefinitions() > 0;
}

// Text elements only, as in the name lists.
bool CContributorManager::IsModelContributor(const mirova_ustring& userId) const {
  if (!enabled_) return false;
  for (const CTypedValue& id : GetEntityUserIds(model_ != nullptr ? model_->GetRootComponent() : nullptr))
    if (IsString(id) && StringOf(id) == userId) return true;
  return false;
}

void CContributorManager::OnOperationEnd(int32_t kind, int32_t code, int32_t flags) {
  (void)code, (void)flags;
  if (!enabled_) return;
  const bool before = pending_ > 0;
  if (kind == kOperationCommit || kind == kOperationRedo) {
    ++pending_;
  } else if (kind == kOperationUndo && pending_ > 0) {
    // The count stops at 0, so undoing past the last reset has no effect on it. Commit, commit,
    // undo, undo, undo gives 1, 2, 1, 0, 0, and event 4 is posted for the first commit and the
    // second undo only.
    --pending_;
  }
  if (before != (pending_ > 0)) Post(4);
}

ContributedDefinitionIterator::ContributedDefinitionIterator(const CVellomarModel* model) : model_(model) {}

// Stays put if the definition at index_ already qualifies, so a caller that wants the next one has
// to step first. Reaching Count() marks the end.
void ContributedDefinitionIterator::Settle() {
  started_ = true;
  const CDefinitionList* list = ContributorManagerDefinitionsOf(model_);
  if (list == nullptr) {
    index_ = 0;
    return;
  }
  while (index_ < list->Count()) {
    const CComponentDefinition* definition = list->GetDefinition(index_);
    if (definition != nullptr && definition->GetKind() == 0 && CountEntityContributors(definition) > 0) return;
    ++index_;
  }
}

bool ContributedDefinitionIterator::IsDone() {
  if (!started_) Settle();
  // List and count are read afresh each time, so a shrinking list can't lead past its end. index_
  // is a plain position, though: adding or removing an earlier definition during a walk shifts
  // what it points to.
  const CDefinitionList* list = ContributorManagerDefinitionsOf(model_);
  return list == nullptr || index_ >= list->Count();
}

CComponentDefinition* ContributedDefinitionIterator::Current() {
  if (IsDone()) return nullptr;
  return ContributorManagerDefinitionsOf(model_)->GetDefinition(index_);
}

void ContributedDefinitionIterator::Next() {
  cache_.clear();
  cacheFilled_ = false;
  // On a fresh iterator this only finds the first definition. After IsDone has settled it, each
  // call steps: with matches at 1 and 3 in a list of 4, the walk goes from 1 to 3 and then to 4,
  // the end.
  if (!started_) {
    Settle();
    return;
  }
  if (IsDone()) return;
  ++index_;
  Settle();
}

int ContributedDefinitionIterator::GetNicknameCount() { return IsDone() ? 0 : CountEntityContributors(Current()); }

mirova_ustring ContributedDefinitionIterator::GetNickname(int index) {
  if (IsDone()) return {};
  if (!cacheFilled_) {
    const std::vector<CTypedValue> names = GetEntityNicknames(Current());
    // Every element is kept, a non-string as an empty text, so the indexes below GetNicknameCount
    // all have a place. Stored [a, b, c] becomes [c, b, a], and index 0 gives c. Later changes to
    // the record don't show until Next clears the cache.
    for (auto at = names.rbegin(); at != names.rend(); ++at) cache_.push_back(StringOf(*at));
    cacheFilled_ = true;
  }
  return index >= 0 && static_cast<size_t>(index) < cache_.size() ? cache_[static_cast<size_t>(index)]
                                                                   : mirova_ustring();
}

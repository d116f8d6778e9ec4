/*
 * Keeps an ordered array of attributes that other containers may hold too, where each entry
 * normally stands for one use of its attribute. Add and LoadAttributes take that use, and Remove
 * and ReleaseAll give it back. SetCapacity, Append and RemoveAtQuietly only move pointers, so
 * counts, parents and change records are their callers' business. Copying and swapping containers
 * also leave the counts alone.
 */
#include "model/core/attribute_container.h"

#include <algorithm>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/utils/mfc/exceptions.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CAttributeContainer, CEntity, 0)

namespace {

// Grows by 4 up to 31 entries, then by an eighth, then by 1024 beyond 8199: a full list of 4 gets
// room for 8, one of 40 room for 45. The sum is made in 32 bits and capped at kMaxCount before it
// is narrowed, so it cannot wrap.
uint16_t GrownCapacity(uint16_t capacity, uint16_t count, uint32_t needed) {
  const uint32_t step = count <= 31 ? 4 : count > 8199 ? 1024 : count / 8;
  const uint32_t grown = std::max<uint32_t>(capacity + step, needed);
  return static_cast<uint16_t>(std::min<uint32_t>(grown, CAttributeContainer::kMaxCount));
}

}  // namespace

// Shares the source's attributes without adding uses. The count is set last because SetCapacity
// would otherwise copy entries not yet filled in.
CAttributeContainer::CAttributeContainer(const CAttributeContainer& source) : CEntity(source) {
  SetCapacity(source.capacity_);
  std::copy(source.items_, source.items_ + source.count_, items_);
  count_ = source.count_;
}

// Frees the array only; uses are given back in Erase, not here.
CAttributeContainer::~CAttributeContainer() { delete[] items_; }

// Cuts the list when the capacity is below the count: 5 entries with capacity 3 keep the first 3,
// and the rest are dropped unreleased. The new array is allocated before anything changes, so a
// failed allocation leaves the list intact.
void CAttributeContainer::SetCapacity(uint16_t capacity) {
  CAttribute** items = capacity != 0 ? new CAttribute*[capacity] : nullptr;
  count_ = std::min(count_, capacity);
  std::copy(items_, items_ + count_, items);
  delete[] items_;
  items_ = items;
  capacity_ = capacity;
}

bool CAttributeContainer::Append(CAttribute* attribute) {
  if (count_ == kMaxCount) return false;
  if (count_ + 1u > capacity_) SetCapacity(GrownCapacity(capacity_, count_, count_ + 1u));
  items_[count_++] = attribute;
  return true;
}

// The index must be in range. The entry's use is not released.
void CAttributeContainer::RemoveAtQuietly(int index) {
  std::copy(items_ + index + 1, items_ + count_, items_ + index);
  --count_;
}

void CAttributeContainer::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    if (!IsVersionAtLeast4(GetSaveFileVersion())) return;
    // Null entries are skipped because a null object marks the end of the list, where
    // LoadAttributes stops.
    for (CAttribute* attribute : GetItems())
      if (attribute != nullptr && attribute->ShouldSave()) archive.WriteObject(attribute);
    archive.WriteObject(nullptr);
    return;
  }
  try {
    LoadAttributes(archive);
  } catch (...) {
    // What was read so far goes with the container: attributes read here
    // for the first time are erased, shared ones lose this use.
    for (CAttribute* attribute : GetItems()) attribute->Release();
    SetCapacity(0);
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CAttributeContainer::LoadAttributes(CArchive& archive) {
  count_ = 0;
  while (auto* attribute = static_cast<CAttribute*>(archive.ReadObject(&CAttribute::classCAttribute))) {
    // A dictionary still being read cannot hold itself, directly or further in.
    if (archive.LastReadWasReference() && CEntity::IsBeingRead(attribute)) {
      archive.ThrowException(CArchiveException::genericException);
    }
    if (!Append(attribute)) {
      // The refused attribute is not in the list, so the cleanup in Serialize will not reach it.
      // It is erased here only if no one else holds it.
      if (attribute->GetUseCount() == 0) attribute->Erase();
      archive.ThrowException(CArchiveException::genericException);
    }
    // Follows the append directly, so that the cleanup after a later failure releases a use that
    // was really taken.
    attribute->AddRef();
    SetParent(attribute, this);
  }
}

void CAttributeContainer::Erase() {
  NotifyChanged(true);
  ReleaseAll();
  CEntity::Erase();
}

bool CAttributeContainer::CollectForErase(CEntitySet* set) {
  // If the base declines the container, its attributes are not visited either.
  if (!CEntity::CollectForErase(set)) return false;
  for (CAttribute* attribute : GetItems())
    if (attribute != nullptr) attribute->CollectForErase(set);
  return true;
}

CEntity* CAttributeContainer::Clone() { return new CAttributeContainer(*this); }

void CAttributeContainer::Swap(CEntity* other) {
  // The cast is unchecked: the other entity must be an attribute container. Uses move with the
  // arrays, while the attributes' parents stay as they were until ReparentAll.
  auto* container = static_cast<CAttributeContainer*>(other);
  std::swap(count_, container->count_);
  std::swap(capacity_, container->capacity_);
  std::swap(items_, container->items_);
  CEntity::Swap(other);
}

int CAttributeContainer::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCAttributeContainer, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // Last to first, so that a removal leaves the indexes still to come alone.
    for (int i = count_ - 1; i >= 0; --i) {
      CAttribute* item = items_[i];
      const bool badItem = item == nullptr || !item->IsKindOf(&CAttribute::classCAttribute);
      if (badItem || item->GetUseCount() == 0) {
        const mirova_ustring itemName = item != nullptr ? item->GetDisplayName() : mirova_ustring(u"(null)");
        ValidityLog::AppendMessage(badItem ? "Attribute %d (%s) in %s is not valid.\n"
                                           : "Reference count for attribute %d (%s) in %s is invalid.\n",
                                   i, itemName, GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          RemoveAtQuietly(i);
        });
        continue;
      }
      // Without a context only the kind and use count of entries are checked, not the attributes
      // themselves.
      if (context == nullptr) continue;
      const int itemResult = item->CheckValidity(mode, context);
      // An unusable attribute ends the check at once; a fixable one is noted and the loop goes on.
      if (itemResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, itemResult, context);
      if (itemResult == ValidityResult::kFixable) result = ValidityResult::kFixable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

int CAttributeContainer::GetType() const { return EntityType::kAttributeContainer; }

void CAttributeContainer::ReleaseAll() {
  // Releasing may erase attributes; the list is emptied first so that
  // nothing reached from there sees a half-released list.
  const std::vector<CAttribute*> items = GetItems();
  SetCapacity(0);
  for (CAttribute* attribute : items)
    if (attribute != nullptr) attribute->Release();
}

int CAttributeContainer::Add(CAttribute* attribute) {
  if (attribute == nullptr) return -1;
  // Tested before the change is recorded, so a refused attribute leaves no record and the append
  // below cannot fail for lack of room. An attribute added twice has two entries and two uses.
  if (count_ == kMaxCount) return -1;
  NotifyChanged(true);
  Append(attribute);
  SetParent(attribute, this);
  return attribute->AddRef();
}

void CAttributeContainer::Remove(CAttribute* attribute) {
  const int index = IndexOf(attribute);
  if (index < 0) return;
  NotifyChanged(true);
  RemoveAtQuietly(index);
  // The parent is looked at only while uses remain, since a release down to 0 has erased the
  // attribute. It is cleared only if it was this container.
  if (attribute->Release() > 0 && attribute->GetParent() == this) SetParent(attribute, nullptr);
}

CAttribute* CAttributeContainer::GetAt(int index) const {
  return index >= 0 && index < count_ ? items_[index] : nullptr;
}

int CAttributeContainer::IndexOf(const CAttribute* attribute) const {
  const auto found = std::find(items_, items_ + count_, attribute);
  return found != items_ + count_ ? static_cast<int>(found - items_) : -1;
}

CAttribute* CAttributeContainer::FindAttribute(int type, const mirova_ustring& name) const {
  for (CAttribute* attribute : GetItems())
    if (attribute != nullptr && attribute->GetType() == type && attribute->HasName(name)) return attribute;
  return nullptr;
}

CAttribute* CAttributeContainer::FindAttributeOfType(int type) const {
  for (CAttribute* attribute : GetItems())
    if (attribute != nullptr && attribute->GetType() == type) return attribute;
  return nullptr;
}

CAttributeNamed* CAttributeContainer::FindGeoReference() const {
  // The cast relies on the type number having been matched by the search.
  return static_cast<CAttributeNamed*>(FindAttribute(EntityType::kAttributeNamed, u"GeoReference"));
}

// Unlike ReleaseAll, gives back a use only where another remains, so a count of 3 becomes 2 but a
// count of 1 stays and its attribute is not erased.
void CAttributeContainer::ReleaseShared() {
  const std::vector<CAttribute*> items = GetItems();
  SetCapacity(0);
  for (CAttribute* attribute : items)
    if (attribute != nullptr && attribute->GetUseCount() > 1) attribute->Release();
}

void CAttributeContainer::ReparentAll() {
  for (CAttribute* attribute : GetItems()) SetParent(attribute, this);
}

// Gives this container its own copy of each shared attribute: with a count of 3, the copy starts
// at 1 and the original drops to 2. An entry that cannot be copied stays shared.
void CAttributeContainer::UnshareAll() {
  for (int i = 0; i < count_; ++i) {
    CAttribute* shared = items_[i];
    if (shared == nullptr || shared->GetUseCount() <= 1) continue;
    CAttribute* copy = CloneRegistered(shared);
    if (copy == nullptr) continue;
    copy->SetUseCountQuietly(1);
    SetParent(copy, this);
    items_[i] = copy;
    shared->Release();
  }
}

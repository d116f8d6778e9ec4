/*
 * Holds typed values by key under a name and carries them through saving, loading, copying,
 * swapping and validation. The editing methods call NotifyChanged(true) before they touch a
 * member, and new ones must keep that order. Writing takes its layout from the generation of the
 * file being saved; reading goes by the class version and translates legacy names on the way in.
 * Nested dictionaries sit in the entity's attribute container, which the code here handles
 * directly only in CloneDeep.
 */
#include "model/core/attribute_named.h"

#include <utility>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/core/attribute_container.h"
#include "model/core/entity_type.h"
#include "model/core/legacy_names.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CAttributeNamed, CAttribute, 1)

namespace {

// The empty key counts as blank too, since the loop finds no unit to object to.
bool IsBlankKey(const mirova_ustring& key) {
  for (char16_t unit : key)
    if (unit != u' ' && unit != u'\t') return false;
  return true;
}

}  // namespace

CAttributeNamed::CAttributeNamed(const mirova_ustring& name) : name_(name) {}

// The new object has no holder yet, so its count starts at 0 whatever the base copy took over;
// Clone sets it again afterwards.
CAttributeNamed::CAttributeNamed(const CAttributeNamed& source)
    : CAttribute(source), name_(source.name_), values_(source.values_), systemFlag_(source.systemFlag_) {
  SetUseCountQuietly(0);
}

void CAttributeNamed::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    if (!ShouldSave()) return;
    CAttribute::Serialize(archive);
    const int32_t generation = GetSaveFileVersion();
    if (!IsVersionAtLeast4(generation)) return;
    const bool legacyNames = !IsVersionAtLeast16(generation);
    archive << (legacyNames ? ToLegacyName(name_) : name_);
    for (const auto& [key, value] : values_) {
      // The empty key is the list's end mark: written, it would end the list
      // early and the rest would be read as the next fields.
      if (key.empty()) continue;
      archive << (legacyNames ? ToLegacyName(key) : key) << value;
    }
    // Load stops at this empty string, so it is needed even for a dictionary without values.
    archive << mirova_ustring();
    if (IsVersionAtLeast7(generation)) archive << systemFlag_;
    return;
  }
  CAttribute::Serialize(archive);
  try {
    Load(archive);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CAttributeNamed::Load(CArchive& archive) {
  const uint32_t version = GetClassVersion(&classCAttributeNamed);
  mirova_ustring name;
  archive >> name;
  name_ = FromLegacyName(name);
  while (true) {
    mirova_ustring key;
    archive >> key;
    if (key.empty()) break;
    CTypedValue value;
    archive >> value;
    // Assignment through the index lets the later value win when two stored keys translate to the
    // same name.
    values_[FromLegacyName(key)] = std::move(value);
  }
  // A record of class version 0 has no flag; reading one would take four bytes of whatever
  // follows.
  if (version > 0) {
    int32_t flag = 0;
    archive >> flag;
    systemFlag_ = static_cast<uint32_t>(flag);
  }
}

void CAttributeNamed::Erase() {
  NotifyChanged(true);
  values_.clear();
  CAttribute::Erase();
}

// With values that are plain, geometric and geometric in key order, the first is skipped, the
// notice goes out before the second changes and the third follows without another. Without
// geometric values there is no notice.
void CAttributeNamed::Transform(const mirova::geometry::CTransform& transform) {
  bool announced = false;
  for (auto& [key, value] : values_) {
    if (!value.IsGeometric()) continue;
    if (!announced) {
      NotifyChanged(true);
      announced = true;
    }
    value.Transform(transform);
  }
}

CEntity* CAttributeNamed::Clone() {
  auto* copy = new CAttributeNamed(*this);
  // Replaces the 0 left by the copy constructor, so the clone carries its source's count.
  copy->SetUseCountQuietly(GetUseCount());
  return copy;
}

// The cast is unchecked: the other entity must be a CAttributeNamed.
void CAttributeNamed::Swap(CEntity* other) {
  auto* dictionary = static_cast<CAttributeNamed*>(other);
  std::swap(name_, dictionary->name_);
  std::swap(values_, dictionary->values_);
  CAttribute::Swap(other);
}

int CAttributeNamed::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCAttributeNamed, context, result)) return result;
    result = CAttribute::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    for (auto at = values_.begin(); at != values_.end();) {
      const mirova_ustring& key = at->first;
      const bool badKey = IsBlankKey(key);
      // One entry gives one message: a blank key is reported as such even if its value is not
      // finite either.
      if (badKey || !at->second.IsFinite()) {
        ValidityLog::AppendMessage(badKey ? "The key (%s) in named attribute %s (%s) is not valid.\n"
                                          : "The value for key (%s) in named attribute %s (%s) is not valid.\n",
                                   key, name_, GetDisplayName());
        if (ValidityCheck::ReportFixed(mode)) {
          NotifyChanged(true);
          // The iterator already stands on the following entry, so the increment below must be
          // skipped or that entry would go unchecked.
          at = values_.erase(at);
          continue;
        }
        result = ValidityResult::kFixable;
      }
      ++at;
    }
    // Only 0 and 1 are valid; the repair turns a 7, for example, into 1.
    if (systemFlag_ > 1) {
      ValidityLog::AppendMessage("The tags map for %s is not valid.\n", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        systemFlag_ = 1;
      });
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

int CAttributeNamed::GetType() const { return EntityType::kAttributeNamed; }

CAttribute* CAttributeNamed::CloneDeep() {
  auto* copy = new CAttributeNamed(name_);
  copy->systemFlag_ = systemFlag_;
  copy->SetUseCountQuietly(GetUseCount());
  copy->SetPersistent(ShouldSave() ? 1 : 0);
  copy->values_ = values_;
  if (CAttributeContainer* container = GetAttributeContainer()) {
    for (CAttribute* nested : container->GetItems()) {
      if (nested == nullptr) continue;
      // The call is virtual, so a nested dictionary copies its own nested attributes in turn.
      CAttribute* nestedCopy = nested->CloneDeep();
      if (nestedCopy == nullptr) continue;
      copy->AddAttribute(nestedCopy);
      // The copy has one holder, whatever the source had: a count above its
      // holders would keep it alive for ever.
      nestedCopy->SetUseCountQuietly(1);
    }
  }
  return copy;
}

bool CAttributeNamed::ShouldSave() const {
  if (!CAttribute::ShouldSave()) return false;
  return IsVersionAtLeast7(GetSaveFileVersion()) || name_.CompareNoCase(u"parametric_attributes") != 0;
}

bool CAttributeNamed::HasName(const mirova_ustring& name) const { return name == name_; }

CTypedValue CAttributeNamed::GetValue(const mirova_ustring& key) const {
  const auto found = values_.find(key);
  return found != values_.end() ? found->second : CTypedValue();
}

// An empty key is accepted here, but Serialize leaves it out and CheckValidity reports it. The
// notice goes out even when the new value equals the old one.
void CAttributeNamed::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  NotifyChanged(true);
  values_[key] = value;
}

CTypedValue CAttributeNamed::DeleteKey(const mirova_ustring& key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return CTypedValue();
  NotifyChanged(true);
  // Moved out first, because erasing destroys the entry that holds it.
  CTypedValue old = std::move(found->second);
  values_.erase(found);
  return old;
}

void CAttributeNamed::SetSystemFlag(uint32_t flag) {
  NotifyChanged(true);
  systemFlag_ = flag;
}

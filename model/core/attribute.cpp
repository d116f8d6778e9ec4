/*
 * Implements shared ownership by counting: containers call AddRef and Release, and the last
 * release erases the attribute. The count and the persistence flag travel with copies and swaps
 * but are not archived; containers rebuild the count by calling AddRef while they load.
 */
#include "model/core/attribute.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "model/core/entity_type.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CAttribute, CEntity, 0)

CAttribute::CAttribute(const CAttribute& source)
    : CEntity(source), useCount_(source.useCount_), persistent_(source.persistent_) {}

void CAttribute::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // Fills the place of the integer that loading reads and ignores.
    if (IsVersionAtLeast4(GetSaveFileVersion())) archive << int32_t{0};
    return;
  }
  try {
    int32_t ignored = 0;
    archive >> ignored;
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

CEntity* CAttribute::Clone() { return new CAttribute(*this); }

void CAttribute::Swap(CEntity* other) {
  auto* attribute = static_cast<CAttribute*>(other);
  std::swap(useCount_, attribute->useCount_);
  std::swap(persistent_, attribute->persistent_);
  CEntity::Swap(other);
}

int CAttribute::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCAttribute, context, result)) return result;
  result = CEntity::CheckValidity(mode, context);
  if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
  // Derived classes store their own result once their own tests have run.
  if (GetType() == EntityType::kAttribute) ValidityNumbering::SetResult(context, this, result);
  return result;
}

int CAttribute::GetType() const { return EntityType::kAttribute; }

int CAttribute::AddRef() {
  NotifyChanged(true);
  return ++useCount_;
}

int CAttribute::Release() {
  NotifyChanged(true);
  // A count of 2 becomes 1 and the attribute lives on; a count of 1 or 0 ends at 0 and erases it.
  // After an answer of 0 the caller must treat the attribute as gone.
  if (useCount_ > 1) return --useCount_;
  useCount_ = 0;
  Erase();
  return 0;
}

int CAttribute::GetUseCount() const { return useCount_; }

CAttribute* CAttribute::CloneDeep() { return static_cast<CAttribute*>(Clone()); }

bool CAttribute::ShouldSave() const { return persistent_ != 0; }

void CAttribute::SetPersistent(uint8_t persistent) { persistent_ = persistent; }

bool CAttribute::HasName(const mirova_ustring& name) const {
  (void)name;
  // The base has no name, so a search by name passes it over unless a derived class overrides
  // this.
  return false;
}

// The base copy brings its source's use count along, so a caller that puts it in a container must
// set the count, as UnshareAll does.
CAttribute* CloneRegistered(CAttribute* attribute) {
  if (attribute == nullptr) return nullptr;
  CAttribute* copy = attribute->CloneDeep();
  if (copy == nullptr) return nullptr;
  if (IsUndoRecording() && g_activeUndoManager != nullptr) {
    if (CUndoOperation* operation = g_activeUndoManager->GetOpenOperation()) operation->RecordEntityCreated(copy);
  }
  if (IsEntityNumberingOn()) copy->Renumber();
  return copy;
}

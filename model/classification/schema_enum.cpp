/*
 * Holds the allowed texts of an enumeration as typed values, beside a default that AddValue takes
 * from the first one.
 */
#include "model/classification/schema_enum.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// Copies are new entities of their own, not holders of undo state.
CSchemaEnum::CSchemaEnum(const mirova_ustring& name) : name_(name) {}

CSchemaEnum::CSchemaEnum(const CSchemaEnum& other)
    : CEntity(), name_(other.name_), defaultValue_(other.defaultValue_), values_(other.values_) {}

void CSchemaEnum::AddValue(const mirova_ustring& text) {
  values_.emplace_back(text);
  // The size is tested after the insertion: adding "A" and then "B" to an empty list leaves "A" as
  // the default.
  if (values_.size() == 1) defaultValue_ = text;
}

mirova_ustring CSchemaEnum::GetValueText(size_t index) const {
  if (index >= values_.size()) return {};
  mirova_ustring text;
  values_[index].TryGetString(text);
  return text;
}

void CSchemaEnum::Erase() {
  values_.clear();
  CEntity::Erase();
}

CEntity* CSchemaEnum::Clone() { return new CSchemaEnum(*this); }

void CSchemaEnum::Swap(CEntity* other) {
  // The cast gives null for another kind of entity, and nothing changes then; otherwise the fields
  // are copied one way and the source keeps its own.
  const auto* source = dynamic_cast<CSchemaEnum*>(other);
  if (source == nullptr || source == this) return;
  name_ = source->name_;
  defaultValue_ = source->defaultValue_;
  values_ = source->values_;
}

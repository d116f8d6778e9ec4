// A named list of the text values a classification attribute allows.
#pragma once

#include <vector>

#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CSchemaEnum : public CEntity {
 public:
  explicit CSchemaEnum(const mirova::utils::mirova_ustring& name);
  CSchemaEnum(const CSchemaEnum& other);
  ~CSchemaEnum() override = default;

  // The first value added becomes the default.
  void AddValue(const mirova::utils::mirova_ustring& text);

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  const mirova::utils::mirova_ustring& GetDefaultValue() const { return defaultValue_; }
  void SetDefaultValue(const mirova::utils::mirova_ustring& value) { defaultValue_ = value; }
  const std::vector<mirova::utils::CTypedValue>& GetValues() const { return values_; }
  // Empty past the last value.
  mirova::utils::mirova_ustring GetValueText(size_t index) const;

  void Erase() override;
  CEntity* Clone() override;
  // Takes the other's fields; the other must be an enumeration.
  void Swap(CEntity* other) override;

 private:
  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring defaultValue_;
  std::vector<mirova::utils::CTypedValue> values_;
};

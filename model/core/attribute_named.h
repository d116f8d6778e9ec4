// An attribute dictionary: a name and typed values by key, which may hold further dictionaries.
#pragma once

#include <cstdint>
#include <map>

#include "common/utils/typed_value.h"
#include "model/core/attribute.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Keys are unique and ordered by UTF-16 code unit, case-sensitive ("A", "B",
// "a"). The system flag marks dictionaries the program makes for its own data.
class CAttributeNamed : public CAttribute {
  MIROVA_DECLARE_DYNCREATE(CAttributeNamed)

 public:
  struct KeyLess {
    bool operator()(const mirova::utils::mirova_ustring& a, const mirova::utils::mirova_ustring& b) const {
      return a.Compare(b) < 0;
    }
  };
  using ValueMap = std::map<mirova::utils::mirova_ustring, mirova::utils::CTypedValue, KeyLess>;

  CAttributeNamed() = default;
  explicit CAttributeNamed(const mirova::utils::mirova_ustring& name);
  // The entity copy with the name, flags and values; use count 0.
  CAttributeNamed(const CAttributeNamed& source);

  // Nothing at all is written for a dictionary that ShouldSave refuses.
  void Serialize(mirova::mfc::CArchive& archive) override;
  void Erase() override;
  // Transforms the geometric values, with one change notice before the first.
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  // The system flag stays with each dictionary.
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // A new registered dictionary with copies of the values and of the nested
  // attributes.
  CAttribute* CloneDeep() override;
  // Also false for "parametric_attributes" (any case) in formats older than 7000.
  bool ShouldSave() const override;
  bool HasName(const mirova::utils::mirova_ustring& name) const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // A copy; the empty value when the key is missing.
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const;
  void SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value);
  // The removed value; the empty value and no notice when the key is missing.
  mirova::utils::CTypedValue DeleteKey(const mirova::utils::mirova_ustring& key);
  const ValueMap& GetValues() const { return values_; }
  uint32_t GetSystemFlag() const { return systemFlag_; }
  void SetSystemFlag(uint32_t flag);

 private:
  void Load(mirova::mfc::CArchive& archive);

  mirova::utils::mirova_ustring name_;
  ValueMap values_;
  uint32_t systemFlag_ = 0;
};

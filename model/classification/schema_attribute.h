// A property of a classification type, or a global attribute that other
// declarations refer to by name.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CSchema;
class CSchemaEnum;
class CSchemaType;

class CSchemaAttribute : public CEntity {
 public:
  explicit CSchemaAttribute(const mirova::utils::mirova_ustring& name);
  // Copies start unresolved.
  CSchemaAttribute(const CSchemaAttribute& other);
  CSchemaAttribute& operator=(const CSchemaAttribute& other);
  ~CSchemaAttribute() override = default;

  // A built-in XML Schema type gives the value its kind; any other name
  // becomes the pending reference (and the name, while there is none).
  void SetType(const mirova::utils::mirova_ustring& typeName);
  void SetRef(const mirova::utils::mirova_ustring& refName);
  void AppendChoice(const mirova::utils::mirova_ustring& typeName);

  void SetValue(const mirova::utils::CTypedValue& value) { value_ = value; }
  void SetEnum(CSchemaEnum* enumeration) { enumeration_ = enumeration; }
  void SetComplexType(CSchemaType* type) { complexType_ = type; }
  void SetMinOccurs(int32_t value) { minOccurs_ = value; }
  void SetMaxOccurs(int32_t value) { maxOccurs_ = value; }

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  const mirova::utils::mirova_ustring& GetDisplayName() const { return displayName_; }
  const mirova::utils::mirova_ustring& GetRefName() const { return refName_; }
  const mirova::utils::CTypedValue& GetValue() const { return value_; }
  CSchemaEnum* GetEnum() const { return enumeration_; }
  CSchemaType* GetComplexType() const { return complexType_; }
  const std::vector<mirova::utils::CTypedValue>& GetChoices() const { return choices_; }
  int32_t GetMinOccurs() const { return minOccurs_; }
  int32_t GetMaxOccurs() const { return maxOccurs_; }
  bool IsHidden() const { return hidden_; }
  bool IsResolved() const { return resolved_; }
  bool HasEnum() const { return enumeration_ != nullptr; }
  bool HasComplexType() const { return complexType_ != nullptr; }
  bool HasChoices() const { return !choices_.empty(); }

  bool IsUntyped() const;
  // "string", "double", ... by the value's kind; "unknownType" otherwise.
  mirova::utils::mirova_ustring GetValueTypeName() const;

  // Settles the reference against the schema's types and global attributes
  // and the hidden flag against its filter; runs once.
  void Resolve(CSchema& schema, const CSchemaType* owner);

  void Erase() override;
  CEntity* Clone() override;
  // Takes every field of the other attribute but its resolved flag.
  void Swap(CEntity* other) override;

 private:
  void CopyFields(const CSchemaAttribute& other);
  void Resolve(CSchema& schema, const CSchemaType* owner, int depth);

  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring displayName_;
  mirova::utils::mirova_ustring refName_;
  int32_t minOccurs_ = 1;
  int32_t maxOccurs_ = 1;
  bool hidden_ = false;
  bool resolved_ = false;
  mirova::utils::CTypedValue value_;
  CSchemaEnum* enumeration_ = nullptr;
  CSchemaType* complexType_ = nullptr;
  std::vector<mirova::utils::CTypedValue> choices_;
};

// Chains of references or bases longer than this are left unresolved
// rather than followed down the stack.
inline constexpr int kMaxSchemaResolveDepth = 256;

/*
 * Holds what one schema attribute accepts: a built-in value, an enumeration, a complex type or a
 * list of choices. Setting a type or reference by name records only the name when it is not built
 * in. Resolve later looks that name up through the schema, replaces it with what it finds and then
 * takes the hidden state from the schema's filter.
 */
#include "model/classification/schema_attribute.h"

#include "model/classification/schema.h"
#include "model/classification/schema_filter.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

CSchemaAttribute::CSchemaAttribute(const mirova_ustring& name) : name_(name), displayName_(GetLocalPart(name)) {}

// A copy is a new entity, not a holder of undo state.
CSchemaAttribute::CSchemaAttribute(const CSchemaAttribute& other) : CEntity() { CopyFields(other); }

CSchemaAttribute& CSchemaAttribute::operator=(const CSchemaAttribute& other) {
  if (this != &other) CopyFields(other);
  return *this;
}

// Enumeration and type pointers are shared with the source, not cloned. Clearing resolved_ lets a
// copy be resolved again in its own schema.
void CSchemaAttribute::CopyFields(const CSchemaAttribute& other) {
  name_ = other.name_;
  displayName_ = other.displayName_;
  refName_ = other.refName_;
  minOccurs_ = other.minOccurs_;
  maxOccurs_ = other.maxOccurs_;
  hidden_ = other.hidden_;
  resolved_ = false;
  value_ = other.value_;
  enumeration_ = other.enumeration_;
  complexType_ = other.complexType_;
  choices_ = other.choices_;
}

// An empty default value means the name is no built-in type, so it is kept as a reference for
// Resolve.
void CSchemaAttribute::SetType(const mirova_ustring& typeName) {
  value_ = GetXsdTypeDefaultValue(typeName);
  if (value_.GetKind() == CTypedValue::kEmpty) SetRef(typeName);
}

void CSchemaAttribute::SetRef(const mirova_ustring& refName) {
  refName_ = refName;
  if (name_.empty()) {
    name_ = refName_;
    displayName_ = GetLocalPart(refName_);
  }
}

void CSchemaAttribute::AppendChoice(const mirova_ustring& typeName) { choices_.emplace_back(typeName); }

bool CSchemaAttribute::IsUntyped() const {
  return refName_.empty() && value_.GetKind() == CTypedValue::kEmpty && enumeration_ == nullptr &&
         complexType_ == nullptr && choices_.empty();
}

mirova_ustring CSchemaAttribute::GetValueTypeName() const {
  switch (value_.GetKind()) {
    case CTypedValue::kByte: return u"byte";
    case CTypedValue::kInt16: return u"short";
    case CTypedValue::kInt32: return u"long";
    case CTypedValue::kFloat: return u"float";
    case CTypedValue::kDouble: return u"double";
    case CTypedValue::kBool: return u"boolean";
    case CTypedValue::kTime: return u"dateTime";
    case CTypedValue::kString: return u"string";
    default: return u"unknownType";
  }
}

void CSchemaAttribute::Resolve(CSchema& schema, const CSchemaType* owner) { Resolve(schema, owner, 0); }

void CSchemaAttribute::Resolve(CSchema& schema, const CSchemaType* owner, int depth) {
  if (resolved_ || depth > kMaxSchemaResolveDepth) return;
  // Set before the recursion below, so attributes that refer to each other in a ring end here.
  resolved_ = true;
  if (!refName_.empty()) {
    if (CSchemaType* type = schema.FindType(refName_)) {
      // With maxOccurs_ 1 the type becomes complexType_; with 5, say, its name joins choices_
      // instead.
      if (maxOccurs_ == 1)
        complexType_ = type;
      else
        AppendChoice(type->GetName());
      refName_.clear();
    }
  }
  if (!refName_.empty()) {
    if (CSchemaAttribute* global = schema.FindAttribute(refName_)) {
      // The global attribute must be resolved first, or the copy below would miss what its own
      // reference leads to.
      global->Resolve(schema, nullptr, depth + 1);
      // SetRef names an unnamed attribute after its reference, so the look-up can return this very
      // object.
      if (global != this) {
        value_ = global->value_;
        enumeration_ = global->enumeration_;
        complexType_ = global->complexType_;
        choices_ = global->choices_;
      }
      refName_.clear();
    }
  }
  if (const CSchemaFilter* filter = schema.GetFilter()) hidden_ = filter->IsAttributeHidden(owner, this);
}

void CSchemaAttribute::Erase() {
  choices_.clear();
  CEntity::Erase();
}

CEntity* CSchemaAttribute::Clone() { return new CSchemaAttribute(*this); }

void CSchemaAttribute::Swap(CEntity* other) {
  const auto* source = dynamic_cast<CSchemaAttribute*>(other);
  if (source == nullptr || source == this) return;
  // CopyFields clears resolved_, so this object's own flag is kept across it.
  const bool resolved = resolved_;
  CopyFields(*source);
  resolved_ = resolved;
}

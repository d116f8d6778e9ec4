/*
 * Holds a classification type's attributes and fills in what its base contributes. Resolving looks
 * at the base name as a built-in XML Schema type first, then as a type, then as a global attribute
 * of the schema for its namespace. Whatever is found is copied into this type's own list, and the
 * attributes are resolved after that. The type owns its listed attributes, and Erase is what
 * erases them.
 */
#include "model/classification/schema_type.h"

#include <utility>

#include "model/classification/schema.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_names.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

CSchemaType::CSchemaType(const mirova_ustring& name) : name_(name), displayName_(GetLocalPart(name)) {}

// A copy is a new entity, not a holder of undo state.
CSchemaType::CSchemaType(const CSchemaType& other)
    : CEntity(),
      name_(other.name_),
      displayName_(other.displayName_),
      baseName_(other.baseName_),
      internal_(other.internal_),
      hidden_(other.hidden_),
      resolved_(other.resolved_),
      abstract_(other.abstract_) {
  // Each attribute is duplicated because both types erase their own list; a shared pointer would
  // be erased twice.
  attributes_.reserve(other.attributes_.size());
  for (const CSchemaAttribute* attribute : other.attributes_) attributes_.push_back(new CSchemaAttribute(*attribute));
}

CSchemaAttribute* CSchemaType::FindAttribute(const mirova_ustring& name) const {
  for (CSchemaAttribute* attribute : attributes_)
    if (attribute->GetName() == name) return attribute;
  return nullptr;
}

bool CSchemaType::AddAttribute(CSchemaAttribute* attribute) {
  // On false the caller still owns the attribute and has to erase it, as ResolveBase does with its
  // rejected copies.
  if (attribute == nullptr || FindAttribute(attribute->GetName()) != nullptr) return false;
  attributes_.push_back(attribute);
  return true;
}

void CSchemaType::ResolveBase(CSchema& schema) { ResolveBase(schema, 0); }

void CSchemaType::ResolveBase(CSchema& schema, int depth) {
  if (resolved_ || depth > kMaxSchemaResolveDepth) return;
  // Set before the base is visited, so that a circle ends: with A based on B and B on A, the inner
  // call for A returns at once. A type beyond the depth limit returns before this line and stays
  // unmarked.
  resolved_ = true;
  if (baseName_.empty()) {
    ResolveAttributes(schema);
    return;
  }
  const CTypedValue builtIn = GetXsdTypeDefaultValue(baseName_);
  if (builtIn.GetKind() != CTypedValue::kEmpty) {
    // The built-in value becomes an attribute named after the base: a base of XML Schema "double"
    // adds "double" with 0.0.
    auto* attribute = new CSchemaAttribute(GetLocalPart(baseName_));
    attribute->SetValue(builtIn);
    if (!AddAttribute(attribute)) attribute->Erase();
    ResolveAttributes(schema);
    return;
  }
  CSchema* baseSchema = schema.FindSchemaByNamespace(GetNamespacePart(baseName_));
  if (baseSchema == nullptr) return;
  CSchemaType* base = baseSchema->FindType(baseName_);
  // A type whose base name leads back to itself is not its own base; the name is then tried as a
  // global attribute.
  if (base != nullptr && base != this) {
    // The base comes first so that its list already holds what it inherits: if A extends B and B
    // extends C, A also receives C's attributes through B.
    base->ResolveBase(schema, depth + 1);
    for (const CSchemaAttribute* inherited : base->attributes_) {
      auto* copy = new CSchemaAttribute(*inherited);
      // An attribute already listed under the same name wins over the inherited one.
      if (!AddAttribute(copy)) copy->Erase();
    }
    ResolveAttributes(schema);
    return;
  }
  CSchemaAttribute* global = baseSchema->FindAttribute(baseName_);
  if (global == nullptr) return;
  auto* copy = new CSchemaAttribute(*global);
  if (!AddAttribute(copy)) copy->Erase();
  ResolveAttributes(schema);
}

void CSchemaType::ResolveAttributes(CSchema& schema) {
  // Indexed: resolving never adds to this list, but stay safe if it did.
  for (size_t i = 0; i < attributes_.size(); ++i) attributes_[i]->Resolve(schema, this);
}

bool CSchemaType::IsOffered(bool respectHidden) const {
  return !abstract_ && !internal_ && !(respectHidden && hidden_);
}

void CSchemaType::Erase() {
  // The list is emptied before any attribute is erased, so the type never lists an attribute that
  // is already gone.
  AttributeList attributes;
  attributes.swap(attributes_);
  for (CSchemaAttribute* attribute : attributes) attribute->Erase();
  CEntity::Erase();
}

CEntity* CSchemaType::Clone() { return new CSchemaType(*this); }

void CSchemaType::Swap(CEntity* other) {
  auto* source = dynamic_cast<CSchemaType*>(other);
  if (source == nullptr || source == this) return;
  std::swap(attributes_, source->attributes_);
  name_ = source->name_;
  displayName_ = source->displayName_;
  baseName_ = source->baseName_;
  internal_ = source->internal_;
  hidden_ = source->hidden_;
  resolved_ = source->resolved_;
}

bool CompareSchemaTypesByDisplayName(const CSchemaType* first, const CSchemaType* second) {
  // Names differing only in case give false both ways, which makes them equal to a sort.
  return first->GetDisplayName().CompareNoCase(second->GetDisplayName()) < 0;
}

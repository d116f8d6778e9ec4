// A classification type: a class a component can be classified as, or an
// internal building block (group, attribute group, union, local type).
#pragma once

#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CSchema;
class CSchemaAttribute;

class CSchemaType : public CEntity {
 public:
  using AttributeList = std::vector<CSchemaAttribute*>;

  explicit CSchemaType(const mirova::utils::mirova_ustring& name);
  // Copies the attributes (unresolved) and every other field.
  CSchemaType(const CSchemaType& other);
  CSchemaType& operator=(const CSchemaType&) = delete;
  // Frees the list only: the attributes go with Erase.
  ~CSchemaType() override = default;

  // Takes the attribute unless one of its name is already listed.
  bool AddAttribute(CSchemaAttribute* attribute);

  // Copies what the base contributes (a built-in value, another type's
  // attributes or a global attribute), then resolves the attributes; once.
  void ResolveBase(CSchema& schema);
  void ResolveAttributes(CSchema& schema);

  // Neither abstract nor internal, and not hidden when that is asked.
  bool IsOffered(bool respectHidden) const;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // The display name stays the one given at construction.
  void SetName(const mirova::utils::mirova_ustring& name) { name_ = name; }
  const mirova::utils::mirova_ustring& GetDisplayName() const { return displayName_; }
  const mirova::utils::mirova_ustring& GetBaseName() const { return baseName_; }
  void SetBaseName(const mirova::utils::mirova_ustring& name) { baseName_ = name; }
  void SetAbstract(bool value) { abstract_ = value; }
  void SetHidden(bool value) { hidden_ = value; }
  void SetInternal(bool value) { internal_ = value; }
  bool IsAbstract() const { return abstract_; }
  bool IsHidden() const { return hidden_; }
  bool IsInternal() const { return internal_; }
  bool IsResolved() const { return resolved_; }
  size_t GetAttributeCount() const { return attributes_.size(); }
  AttributeList::const_iterator GetAttributesBegin() const { return attributes_.begin(); }
  AttributeList::const_iterator GetAttributesEnd() const { return attributes_.end(); }
  // The attribute of that qualified name, or null.
  CSchemaAttribute* FindAttribute(const mirova::utils::mirova_ustring& name) const;

  void Erase() override;
  CEntity* Clone() override;
  // Exchanges the attribute lists and takes the other's names and flags,
  // except that each type keeps its abstract flag.
  void Swap(CEntity* other) override;

 private:
  void ResolveBase(CSchema& schema, int depth);

  AttributeList attributes_;
  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring displayName_;
  mirova::utils::mirova_ustring baseName_;
  bool internal_ = false;
  bool hidden_ = false;
  bool resolved_ = false;
  bool abstract_ = false;
};

// By display name, ignoring case.
bool CompareSchemaTypesByDisplayName(const CSchemaType* first, const CSchemaType* second);

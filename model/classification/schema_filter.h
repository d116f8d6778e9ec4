// The companion ".filter" file of a schema: which types it offers as classes
// and which attributes it shows for them.
#pragma once

#include <map>
#include <set>
#include <string>

#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CSchemaAttribute;
class CSchemaType;

class CSchemaFilter : public CEntity {
 public:
  using NameSet = std::set<mirova::utils::mirova_ustring>;
  using TypeEntries = std::map<mirova::utils::mirova_ustring, NameSet>;

  CSchemaFilter() = default;
  CSchemaFilter(const CSchemaFilter& other);
  ~CSchemaFilter() override = default;

  // A new filter read from the file, or null when it cannot be read or parsed.
  static CSchemaFilter* Load(const mirova::utils::mirova_ustring& path);
  bool ReadFile(const mirova::utils::mirova_ustring& path);
  // The text of a filter file; a syntax error empties both tables.
  bool ReadText(const std::string& bytes);

  // Hidden unless the filter lists the type (by display name, then by
  // qualified name); never for no type.
  bool IsTypeHidden(const CSchemaType* type) const;
  bool IsAttributeHidden(const CSchemaType* type, const CSchemaAttribute* attribute) const;

  const TypeEntries& GetTypeEntries() const { return typeEntries_; }
  const NameSet& GetHiddenAttributes() const { return hiddenAttributes_; }

  void Erase() override;
  CEntity* Clone() override;
  // Exchanges both tables with another filter.
  void Swap(CEntity* other) override;

 private:
  const NameSet* FindEntry(const CSchemaType* type) const;

  TypeEntries typeEntries_;
  NameSet hiddenAttributes_;
};

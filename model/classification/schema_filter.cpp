/*
 * Parses a filter file and answers which types and attributes of a schema are hidden. Load reads
 * the whole file into memory and ReadText sorts its lines into two tables: attribute names per
 * listed type, and attribute names hidden in general. Both queries go through FindEntry, so a type
 * is looked up the same way for its own visibility and for that of its attributes.
 */
#include "model/classification/schema_filter.h"

#include <cstdio>
#include <utility>

#include "common/utils/file_utils.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_type.h"

using mirova::utils::mirova_ustring;

// A copy is a new entity, not a holder of undo state.
CSchemaFilter::CSchemaFilter(const CSchemaFilter& other)
    : CEntity(), typeEntries_(other.typeEntries_), hiddenAttributes_(other.hiddenAttributes_) {}

CSchemaFilter* CSchemaFilter::Load(const mirova_ustring& path) {
  auto* filter = new CSchemaFilter;
  if (filter->ReadFile(path)) return filter;
  filter->Erase();
  return nullptr;
}

bool CSchemaFilter::ReadFile(const mirova_ustring& path) {
  FILE* file = mirova::utils::OpenFile(path, u"rb");
  if (file == nullptr) return false;
  std::string bytes;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  // A failed seek or tell shows up as -1, which the range check below turns into a failed read.
  const long length = ok ? std::ftell(file) : -1;
  ok = ok && length >= 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
  // An empty file is valid: it gives an empty type table, and IsTypeHidden then hides every type
  // it is asked about.
  if (ok && length > 0) {
    bytes.resize(static_cast<size_t>(length));
    ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  return ok && ReadText(bytes);
}

bool CSchemaFilter::ReadText(const std::string& bytes) {
  // The last name read outside a block; it decides what the next brace opens. The lines "Wall",
  // "{", "Width", "}" put Width into Wall's set, while a "{" with no name before it opens the
  // block of generally hidden attributes.
  mirova_ustring current;
  bool namedOpen = false;
  bool anonymousOpen = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    mirova_ustring line(bytes.data() + start, end - start);
    start = end + 1;
    const size_t comment = line.find(u"//");
    if (comment != mirova_ustring::npos) line.erase(comment);
    line.Trim();
    if (line.empty()) {
      // A blank or comment-only line forgets the name: "Wall", an empty line and "{" open an
      // anonymous block, though Wall stays listed.
      current.clear();
    } else if (line.find(u'{') != mirova_ustring::npos) {
      // Blocks do not nest. Both tables are emptied so that a failed parse leaves no half-read
      // filter behind.
      if (namedOpen || anonymousOpen) {
        typeEntries_.clear();
        hiddenAttributes_.clear();
        return false;
      }
      (current.empty() ? anonymousOpen : namedOpen) = true;
    } else if (line.find(u'}') != mirova_ustring::npos) {
      if (!namedOpen && !anonymousOpen) {
        typeEntries_.clear();
        hiddenAttributes_.clear();
        return false;
      }
      (current.empty() ? anonymousOpen : namedOpen) = false;
      current.clear();
    } else if (namedOpen) {
      typeEntries_[current].insert(line);
    } else if (anonymousOpen) {
      hiddenAttributes_.insert(line);
    } else {
      current = line;
      // Indexing alone creates the entry, so a name without a block still lists its type, with an
      // empty set.
      typeEntries_[current];
    }
  }
  return true;
}

const CSchemaFilter::NameSet* CSchemaFilter::FindEntry(const CSchemaType* type) const {
  auto found = typeEntries_.find(type->GetDisplayName());
  if (found == typeEntries_.end()) found = typeEntries_.find(type->GetName());
  return found == typeEntries_.end() ? nullptr : &found->second;
}

bool CSchemaFilter::IsTypeHidden(const CSchemaType* type) const {
  return type != nullptr && FindEntry(type) == nullptr;
}

bool CSchemaFilter::IsAttributeHidden(const CSchemaType* type, const CSchemaAttribute* attribute) const {
  if (type == nullptr || attribute == nullptr) return false;
  const NameSet* shown = FindEntry(type);
  // A non-empty set is a list of what to show: with only Width in it, Height is hidden, whatever
  // the general table says. An unlisted type or an empty set falls through to the general table,
  // which names what to hide.
  if (shown != nullptr && !shown->empty()) return shown->count(attribute->GetDisplayName()) == 0;
  return hiddenAttributes_.count(attribute->GetDisplayName()) != 0;
}

void CSchemaFilter::Erase() {
  typeEntries_.clear();
  hiddenAttributes_.clear();
  CEntity::Erase();
}

CEntity* CSchemaFilter::Clone() { return new CSchemaFilter(*this); }

void CSchemaFilter::Swap(CEntity* other) {
  auto* source = dynamic_cast<CSchemaFilter*>(other);
  if (source == nullptr || source == this) return;
  std::swap(typeEntries_, source->typeEntries_);
  std::swap(hiddenAttributes_, source->hiddenAttributes_);
}

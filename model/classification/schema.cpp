/*
 * Holds one XSD schema with its types, attributes, enums and imports, and saves it to or loads it
 * from a package. The root owns the schemas below it through owned_; imports_ only links them and
 * may form cycles, so the recursive searches carry a visited set. On loading, Read finds the XSD
 * path that AfterRead then needs; on saving, Write names the XSD and AfterWrite copies the files.
 * Copying first duplicates the reachable schemas and then redirects their attributes to the copied
 * types and enums. Erase, not the destructor, releases what a schema owns.
 */
#include "model/classification/schema.h"

#include <algorithm>
#include <utility>

#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/utils/file_utils.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/notification_center.h"
#include "common/utils/path_utils.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_enum.h"
#include "model/classification/schema_filter.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"
#include "model/classification/schema_zip_file.h"
#include "model/classification/xsd_reader.h"

using mirova::imageutils::ImageRep;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_XML_CLASS(CSchema, Schema, "Classification", mirova::xmlns::kClassificationNamespace.data())

namespace {

const char16_t kSchemasFolder[] = u"Schemas";

mirova::DocumentPartInfo SchemaDocumentPart() {
  const mirova_ustring uri(std::string(mirova::xmlns::View(mirova::xmlns::kClassificationNamespace)));
  return mirova::DocumentPartInfo(u"classificationDocument", u"document.xml", u"cls", uri, uri + u".xsd");
}

template <class T>
void EraseAll(std::vector<T*>& list) {
  // The list is emptied before the first Erase, so code that comes back to it meanwhile finds no
  // half-erased entries.
  std::vector<T*> taken;
  taken.swap(list);
  for (T* object : taken) object->Erase();
}

template <class T>
std::vector<T*> CopyAll(const std::vector<T*>& list, std::map<const void*, void*>& copied) {
  // Each original is noted with its copy, which lets the copy constructor and RelinkCopies
  // translate pointers afterwards. The value is stored as a T*, so it must be cast back to that
  // same type.
  std::vector<T*> copies;
  copies.reserve(list.size());
  for (const T* object : list) {
    copies.push_back(new T(*object));
    copied[object] = copies.back();
  }
  return copies;
}

bool SchemaContains(const std::vector<mirova_ustring>& list, const mirova_ustring& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The path's components with "." dropped and ".." applied; false when a
// ".." climbs above the first component.
bool ResolveDots(const mirova_ustring& path, std::vector<mirova_ustring>& out) {
  // Both slashes separate, and empty parts are dropped, so a leading slash leaves no trace in the
  // result. "a/./b/../c" gives "a", "c"; "a/../.." fails at the second "..". An empty path
  // succeeds with no components.
  out.clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == mirova_ustring::npos) end = path.size();
    const mirova_ustring part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return true;
}

// The part of `path` below `folder`, or empty when it is not below it.
mirova_ustring RelativeBelow(const mirova_ustring& folder, const mirova_ustring& path) {
  // Compares whole components, not characters: below "p/x" the path "p/x/lib/../b.xsd" gives
  // "b.xsd", while "p/xy/b.xsd" gives nothing. The folder itself also gives an empty result, as no
  // component is left over.
  std::vector<mirova_ustring> base;
  std::vector<mirova_ustring> full;
  if (!ResolveDots(folder, base) || !ResolveDots(path, full) || full.size() <= base.size()) return {};
  if (!std::equal(base.begin(), base.end(), full.begin())) return {};
  return mirova::utils::JoinPaths(std::vector<mirova_ustring>(full.begin() + base.size(), full.end()));
}

}  // namespace

// --- construction -----------------------------------------------------------------

CSchema::CSchema() : DocumentPersister(SchemaDocumentPart()) {}

// The schema takes the package over and erases it in Erase.
CSchema::CSchema(CSchemaZipFile* package) : DocumentPersister(SchemaDocumentPart()), package_(package) {}

CSchema::CSchema(const CSchema& source, CSchema* root) : CSchema(source, root, nullptr) {}

// Everything but the imports, then the imports. The copy is a new entity of
// its own.
CSchema::CSchema(const CSchema& source, CSchema* root, CopyContext* outer)
    : CEntity(),
      XMLSerializableObjectBase(),
      DocumentPersister(SchemaDocumentPart()),
      displayName_(source.displayName_),
      version_(source.version_),
      active_(source.active_),
      enabled_(source.enabled_),
      flags_(source.flags_),
      prefix_(source.prefix_),
      targetNamespace_(source.targetNamespace_),
      progress_(source.progress_),
      title_(source.title_),
      description_(source.description_),
      xsdPath_(source.xsdPath_),
      folder_(source.folder_),
      fileName_(source.fileName_),
      filterPath_(source.filterPath_),
      includeLocations_(source.includeLocations_),
      importLocations_(source.importLocations_) {
  // The outermost copy has no outer context and uses its own; the copies of its imports all share
  // that one, so that the pointer map and the list of new schemas cover the whole set.
  CopyContext own;
  CopyContext& context = outer != nullptr ? *outer : own;
  context.schemas.push_back(this);
  // Goes to the root's own root if it has one, so that a copy made below an import still hangs on
  // the top schema. Without a root the copy becomes its own.
  root_ = root != nullptr ? root->root_ != nullptr ? root->root_ : root : this;
  if (source.filter_ != nullptr) filter_ = new CSchemaFilter(*source.filter_);
  if (source.thumbnail_ != nullptr) {
    thumbnail_ = new ImageRep;
    thumbnail_->CopyFrom(*source.thumbnail_);
  }
  // The copied attributes still point to the source's types and enums until RelinkCopies has run.
  types_ = CopyAll(source.types_, context.copies);
  enums_ = CopyAll(source.enums_, context.copies);
  unlistedEnums_ = CopyAll(source.unlistedEnums_, context.copies);
  attributes_ = CopyAll(source.attributes_, context.copies);
  // The copied root type is the copy's own type, so that it is owned and
  // found like every other type.
  if (source.rootType_ != nullptr) {
    const auto copied = context.copies.find(source.rootType_);
    if (copied != context.copies.end()) rootType_ = static_cast<CSchemaType*>(copied->second);
  }
  // Only a root takes a copy of the package along.
  if (IsRoot() && source.package_ != nullptr) package_ = new CSchemaZipFile(*source.package_);
  // An import's copy is listed as owned before its own imports are copied,
  // so that a cycle of imports finds it instead of copying it again.
  if (outer != nullptr) root_->AddOwnedSchema(this);
  CopyImportsFrom(source, context);
  // Relinking waits until the outermost copy has all its imports, because an attribute may refer
  // to a type in a schema that is copied later.
  if (outer == nullptr) RelinkCopies(context);
}

void CSchema::CopyImportsFrom(const CSchema& source, CopyContext& context) {
  for (const CSchema* import : source.imports_) {
    // A schema is recognised by its name among those the root already has. If A imports B and C,
    // and both import D, the copy of B brings D's copy and the copy of C finds it.
    CSchema* copy = root_->FindSchema(import->GetName());
    if (copy == nullptr) copy = new CSchema(*import, root_, &context);
    imports_.push_back(copy);
  }
}

void CSchema::RelinkCopies(CopyContext& context) {
  // A pointer that is not in the map is left as it is, since its target was not part of the copy.
  auto relink = [&](CSchemaAttribute* attribute) {
    const auto type = context.copies.find(attribute->GetComplexType());
    if (type != context.copies.end()) attribute->SetComplexType(static_cast<CSchemaType*>(type->second));
    const auto enumeration = context.copies.find(attribute->GetEnum());
    if (enumeration != context.copies.end()) attribute->SetEnum(static_cast<CSchemaEnum*>(enumeration->second));
  };
  for (CSchema* schema : context.schemas) {
    for (CSchemaAttribute* attribute : schema->attributes_) relink(attribute);
    for (CSchemaType* type : schema->types_)
      for (auto it = type->GetAttributesBegin(); it != type->GetAttributesEnd(); ++it) relink(*it);
  }
}

// The raw pointers held here are released by Erase, so a schema has to end through that call.
CSchema::~CSchema() = default;

mirova::IXMLSerializableObject* CSchema::CreateXmlObject(const mirova::XmlClassInfo& info) { return CreateSchema(info); }

const mirova::XmlClassInfo& CSchema::GetXmlClassInfo() { return GetStaticClassInfo(); }

// --- building ---------------------------------------------------------------------

bool CSchema::AddType(CSchemaType* type) {
  // The schema owns the type only when this returns true; otherwise the caller keeps it. The
  // look-up also goes through the imports, so a qualified name taken in an import with the same
  // namespace is refused too. AddAttribute and AddEnum work alike.
  if (type == nullptr || FindType(type->GetName()) != nullptr) return false;
  types_.push_back(type);
  return true;
}

bool CSchema::AddAttribute(CSchemaAttribute* attribute) {
  if (attribute == nullptr || FindAttribute(attribute->GetName()) != nullptr) return false;
  attributes_.push_back(attribute);
  return true;
}

bool CSchema::AddEnum(CSchemaEnum* enumeration) {
  if (enumeration == nullptr || FindEnum(enumeration->GetName()) != nullptr) return false;
  enums_.push_back(enumeration);
  return true;
}

bool CSchema::AddImportLocation(const mirova_ustring& location) {
  // False only says that the location is listed already, so each one appears once.
  if (SchemaContains(importLocations_, location)) return false;
  importLocations_.push_back(location);
  return true;
}

bool CSchema::AddIncludeLocation(const mirova_ustring& location) {
  if (SchemaContains(includeLocations_, location)) return false;
  includeLocations_.push_back(location);
  return true;
}

void CSchema::AddOwnedSchema(CSchema* schema) {
  // Owned schemas are erased with this one. Repeats are not filtered out, so a schema may be added
  // only once, or Erase would reach it twice.
  if (schema != nullptr) owned_.push_back(schema);
}

void CSchema::AddImport(CSchema* schema) {
  // A link without ownership; the schema must also be in some owned_ list to be released.
  if (schema != nullptr) imports_.push_back(schema);
}

void CSchema::AdoptUnlistedEnum(CSchemaEnum* enumeration) {
  // Such an enum is copied and erased with the schema, but FindEnum does not see it.
  if (enumeration != nullptr) unlistedEnums_.push_back(enumeration);
}

mirova_ustring CSchema::QualifyName(const mirova_ustring& name) const {
  // In the namespace "U", "Wall" becomes "U:Wall"; a name that has a colon already is returned
  // unchanged.
  if (name.find(u':') != mirova_ustring::npos) return name;
  return targetNamespace_ + u":" + name;
}

mirova_ustring CSchema::QualifyNameFromInput(mirova::IXMLInput* input, const mirova_ustring& name) const {
  if (input != nullptr) {
    // Compared as text: a prefix as long as its URI ("u" for "U") still
    // resolves.
    const mirova_ustring resolved = input->ToQualifiedName(name);
    // An unchanged name means the input resolved nothing, and the target namespace is used below.
    if (resolved != name) return resolved;
  }
  return QualifyName(name);
}

void CSchema::SetFilePath(const mirova_ustring& xsdPath) {
  xsdPath_ = xsdPath;
  // Kept without its extension: Write appends ".xsd" to it, and GetName falls back on it when
  // there is no title.
  fileName_ = mirova::utils::GetFileName(xsdPath, false);
  folder_ = mirova::utils::GetFolder(xsdPath);
}

void CSchema::SetFilter(CSchemaFilter* filter) {
  // Setting the present filter again must do nothing, or the filter being stored would be erased
  // first. SetThumbnail has the same check.
  if (filter_ == filter) return;
  if (filter_ != nullptr) filter_->Erase();
  filter_ = filter;
}

void CSchema::SetThumbnail(ImageRep* thumbnail) {
  if (thumbnail_ == thumbnail) return;
  delete thumbnail_;
  thumbnail_ = thumbnail;
}

// --- look-ups -----------------------------------------------------------------------

template <class T>
T* CSchema::FindIn(List<T> CSchema::*list, const mirova_ustring& name, Visited& visited) {
  // Ends cycles of imports and keeps a schema reached by two routes from being searched twice.
  if (!visited.insert(this).second) return nullptr;
  mirova_ustring ns = GetNamespacePart(name);
  mirova_ustring key = name;
  // An unqualified name or this schema's own prefix is rewritten to the target namespace, the form
  // in which names are compared. With prefix "u" and namespace "U", "u:Wall" is looked for as
  // "U:Wall".
  if (ns.empty() || ns == prefix_) {
    ns = targetNamespace_;
    key = targetNamespace_ + u":" + GetLocalPart(name);
  }
  if (ns == targetNamespace_) {
    for (T* object : this->*list)
      if (object->GetName() == key) return object;
  }
  // The imports receive the original name and not the rewritten key, because each one applies its
  // own prefix and namespace to it. The schema's own list comes first, then the imports in order,
  // depth first.
  for (CSchema* import : imports_)
    if (T* found = import->FindIn(list, name, visited)) return found;
  return nullptr;
}

CSchemaType* CSchema::FindType(const mirova_ustring& name) {
  Visited visited;
  return FindIn(&CSchema::types_, name, visited);
}

CSchemaAttribute* CSchema::FindAttribute(const mirova_ustring& name) {
  Visited visited;
  return FindIn(&CSchema::attributes_, name, visited);
}

CSchemaEnum* CSchema::FindEnum(const mirova_ustring& name) {
  Visited visited;
  return FindIn(&CSchema::enums_, name, visited);
}

CSchema* CSchema::FindSchema(const mirova_ustring& name) {
  // Searches the root and its flat list of owned schemas, so the answer is the same from whichever
  // schema of the set the question comes.
  CSchema* root = root_ != nullptr ? root_ : this;
  if (root->GetName() == name) return root;
  for (CSchema* schema : root->owned_)
    if (schema->GetName() == name) return schema;
  return nullptr;
}

CSchema* CSchema::FindSchemaByNamespace(const mirova_ustring& uri) {
  CSchema* root = root_ != nullptr ? root_ : this;
  if (root->targetNamespace_ == uri) return root;
  for (CSchema* schema : root->owned_)
    if (schema->targetNamespace_ == uri) return schema;
  return nullptr;
}

CSchema* CSchema::FindImport(const mirova_ustring& name) const {
  // Looks at the direct imports only, unlike FindSchema.
  for (CSchema* schema : imports_)
    if (schema->GetName() == name) return schema;
  return nullptr;
}

CSchemaType* CSchema::GetRootType() {
  Visited visited;
  return GetRootType(visited);
}

CSchemaType* CSchema::GetRootType(Visited& visited) {
  if (!visited.insert(this).second) return nullptr;
  // The schema's own root type wins over one set in an import.
  if (rootType_ != nullptr) return rootType_;
  for (CSchema* import : imports_)
    if (CSchemaType* type = import->GetRootType(visited)) return type;
  return nullptr;
}

bool CSchema::HasOfferableType(bool respectHidden) {
  Visited visited;
  return HasOfferableType(respectHidden, visited);
}

bool CSchema::HasOfferableType(bool respectHidden, Visited& visited) {
  if (!visited.insert(this).second) return false;
  for (const CSchemaType* type : types_)
    if (type->IsOffered(respectHidden)) return true;
  for (CSchema* import : imports_)
    if (import->HasOfferableType(respectHidden, visited)) return true;
  return false;
}

void CSchema::PostSchemaChanged(int32_t code) {
  // The info lives on the stack, so an observer must not keep its address after the notification.
  SchemaChangedInfo info{code, this};
  CNotificationCenter::GetInstance().Post(kSchemaChangedNotification, &info);
}

bool CSchema::SetRootType(CSchemaType* type) {
  Visited visited;
  return SetRootType(type, visited);
}

bool CSchema::SetRootType(CSchemaType* type, Visited& visited) {
  if (!visited.insert(this).second) return false;
  if (type != nullptr) {
    if (std::find(types_.begin(), types_.end(), type) != types_.end()) {
      // Clears the old root type throughout the set before the new one is stored, as the clearing
      // may pass through this schema too. It goes through the public overload for a fresh visited
      // set; in the current one the root is already marked, and the call would return at once.
      // Observers therefore first hear of a cleared root type.
      if (!IsRoot() && root_ != nullptr) root_->SetRootType(nullptr);
      NotifyChanged();
      rootType_ = type;
      if (IsRoot()) PostSchemaChanged(4);
      return true;
    }
    bool found = false;
    for (CSchema* import : imports_) {
      if (import->SetRootType(type, visited)) {
        found = true;
        break;
      }
    }
    // The type belongs to no schema within reach, and nothing has been changed.
    if (!found) return false;
  } else {
    if (rootType_ != nullptr) {
      NotifyChanged();
      rootType_ = nullptr;
    }
    for (CSchema* import : imports_) import->SetRootType(nullptr, visited);
  }
  if (IsRoot()) PostSchemaChanged(4);
  return true;
}

void CSchema::SetFlags(uint32_t bits) {
  Visited visited;
  ChangeFlags(bits, true, visited);
}

void CSchema::ClearFlags(uint32_t bits) {
  Visited visited;
  ChangeFlags(bits, false, visited);
}

void CSchema::ChangeFlags(uint32_t bits, bool set, Visited& visited) {
  if (!visited.insert(this).second) return;
  // With flags 5, setting 2 gives 7, and clearing 4 from that gives 3. The change reaches each
  // schema once, even when imports form a cycle.
  flags_ = set ? flags_ | bits : flags_ & ~bits;
  for (CSchema* import : imports_) import->ChangeFlags(bits, set, visited);
}

// FindSchema, FindImport and the copying of imports recognise a schema by this name.
mirova_ustring CSchema::GetName() const { return title_.empty() ? fileName_ : title_; }

mirova_ustring CSchema::GetDisplayName() const { return displayName_.empty() ? GetName() : displayName_; }

const mirova_ustring& CSchema::GetPackageFolder() const {
  // Only the root's folder counts, so imported schemas follow the package their root was read
  // from.
  return root_ != nullptr && root_ != this ? root_->packageFolder_ : packageFolder_;
}

mirova_ustring CSchema::ConfinePath(const mirova_ustring& folder, const mirova_ustring& location) const {
  const mirova_ustring& package = GetPackageFolder();
  // Without a package folder the schema came from plain files, and locations may lead anywhere.
  if (package.empty()) return mirova::utils::JoinPath(folder, location);
  // Inside a package only relative names of files below its folder count.
  if (location.empty() || location[0] == u'/' || location[0] == u'\\' ||
      location.find(u':') != mirova_ustring::npos)
    return {};
  // For the package "/p" and the folder "/p/lib", "../a.xsd" becomes "/p/a.xsd", while
  // "../../x.xsd" leaves the package and gives an empty path.
  const mirova_ustring relative = RelativeBelow(package, mirova::utils::JoinPath(folder, location));
  return relative.empty() ? mirova_ustring() : mirova::utils::JoinPath(package, relative);
}

// --- entity -------------------------------------------------------------------------

void CSchema::Erase() {
  // The pointers to other objects go first, since their targets are about to be erased. imports_
  // is merely cleared, because the imported schemas are released through owned_.
  root_ = nullptr;
  rootType_ = nullptr;
  EraseAll(types_);
  EraseAll(enums_);
  EraseAll(unlistedEnums_);
  EraseAll(attributes_);
  imports_.clear();
  includeLocations_.clear();
  importLocations_.clear();
  EraseAll(owned_);
  // The member is null before the package's Erase runs, so nothing can reach the dying package
  // through it.
  if (package_ != nullptr) std::exchange(package_, nullptr)->Erase();
  if (filter_ != nullptr) std::exchange(filter_, nullptr)->Erase();
  SetThumbnail(nullptr);
  // Comes last, so that no member is used once the entity has ended.
  CEntity::Erase();
}

// A null root makes the clone the root of its own set.
CEntity* CSchema::Clone() { return new CSchema(*this, nullptr); }

void CSchema::Swap(CEntity* other) {
  auto* schema = dynamic_cast<CSchema*>(other);
  if (schema == nullptr || schema == this) return;
  std::swap(types_, schema->types_);
  std::swap(enums_, schema->enums_);
  std::swap(unlistedEnums_, schema->unlistedEnums_);
  std::swap(attributes_, schema->attributes_);
  std::swap(imports_, schema->imports_);
  std::swap(owned_, schema->owned_);
  std::swap(includeLocations_, schema->includeLocations_);
  std::swap(importLocations_, schema->importLocations_);
  std::swap(rootType_, schema->rootType_);
  CEntity::Swap(other);
  // The two values have changed places by now, but they differ exactly when they did before, so
  // equal root types cause no notification.
  if (rootType_ != schema->rootType_) PostSchemaChanged(4);
}

// --- XML and package ------------------------------------------------------------------

bool CSchema::Write(mirova::IXMLOutput& output) {
  // Must match the place where CopySchemaFiles puts the main file, since Read finds the XSD by
  // this attribute.
  output.WriteAttribute(u"xsdFile", mirova_ustring(kSchemasFolder) + u"/" + fileName_ + u".xsd");
  return true;
}

bool CSchema::Read(mirova::IXMLInput& input) {
  // Relies on the document properties having been loaded before the body.
  title_ = GetProperties().title;
  description_ = GetProperties().description;
  mirova_ustring xsdFile;
  if (!input.ReadAttribute(u"xsdFile", xsdFile)) return false;
  // The name comes from the package: it must name a file inside it.
  const mirova_ustring folder = GetWorkingFolder();
  const mirova_ustring path = mirova::JoinInsideFolder(folder, xsdFile, true);
  if (path.empty()) return false;
  // From here on ConfinePath limits the locations of this schema, and of those below it, to the
  // package folder.
  packageFolder_ = mirova::utils::NormalizePath(folder);
  SetFilePath(path);
  return true;
}

bool CSchema::Save(const mirova_ustring& path) {
  // Uses GetName and not title_, so a schema without a title is saved under its file name and has
  // that as its title when read back.
  GetProperties().title = GetName();
  GetProperties().description = description_;
  return DocumentPersister::Save(path);
}

bool CSchema::WriteThumbnail(const mirova_ustring& path) {
  // Having no thumbnail counts as success.
  return thumbnail_ == nullptr || thumbnail_->SaveToFile(path);
}

bool CSchema::AfterWrite(const mirova_ustring& workingFolder) {
  return CopySchemaFiles(mirova::utils::JoinPath(workingFolder, kSchemasFolder));
}

bool CSchema::WriteDocumentBody(mirova::IXMLOutput& output) { return output.WriteObject(this); }

bool CSchema::ReadThumbnail(const mirova_ustring& path) {
  // A package without a thumbnail leaves the schema without one.
  auto* image = new ImageRep;
  if (!image->LoadFromFile(path)) {
    delete image;
    image = nullptr;
  }
  SetThumbnail(image);
  return true;
}

// Needs the path that Read took from the document.
bool CSchema::AfterRead(const mirova_ustring& /*packageFolder*/) { return ReadXsdFile(*this, xsdPath_, progress_); }

bool CSchema::ReadDocumentBody(mirova::IXMLInput& input) { return input.ReadObject(this, mirova_ustring()); }

bool CSchema::SavePackage(CSchema* schema, const mirova_ustring& path) {
  return schema != nullptr && schema->SavePackage(path);
}

bool CSchema::CopySchemaFiles(const mirova_ustring& targetFolder) {
  if (!CopySchemaFileWithFilter(xsdPath_,
                                mirova::utils::JoinPath(targetFolder, mirova::utils::GetFileName(xsdPath_, true))))
    return false;
  // The files keep their position relative to the main XSD, so that relative locations between
  // them still hold. With the main file in "/s", "/s/lib/b.xsd" goes to "lib/b.xsd" in the target,
  // while "/other/c.xsd" makes the whole copy fail. Web schemas are passed over.
  for (const CSchema* schema : owned_) {
    if (IsHttpLocation(schema->xsdPath_)) continue;
    // Only files below this schema's folder have a place in the package.
    const mirova_ustring relative = RelativeBelow(folder_, schema->xsdPath_);
    if (relative.empty()) return false;
    if (!CopySchemaFileWithFilter(schema->xsdPath_, mirova::utils::JoinPath(targetFolder, relative))) return false;
  }
  return true;
}

// Only the first four characters are compared, so "https" locations count as well.
bool IsHttpLocation(const mirova_ustring& location) { return std::u16string_view(location).substr(0, 4) == u"http"; }

bool CopySchemaFileWithFilter(const mirova_ustring& source, const mirova_ustring& target) {
  if (!mirova::utils::FileExists(source)) return false;
  const mirova_ustring folder = mirova::utils::GetFolder(target);
  if (!folder.empty() && !mirova::utils::IsDirectory(folder) && !mirova::utils::CreateDirectories(folder)) return false;
  if (!mirova::utils::CopyFileTo(source, target, false)) return false;
  // The filter is a companion file named after the whole XSD name, such as "a.xsd.filter". It may
  // be absent, but one that exists and cannot be copied is a failure.
  const mirova_ustring filter = source + u".filter";
  if (mirova::utils::FileExists(filter) && !mirova::utils::CopyFileTo(filter, target + u".filter", false)) return false;
  return true;
}

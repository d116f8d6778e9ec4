// A classification schema: an XSD file read into types, attributes and
// enumerations, with the document package (".qdc") that carries it. The
// schemas of one import tree hang off a root that owns them all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/serialization/xml/document_persister.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CSchemaAttribute;
class CSchemaEnum;
class CSchemaFilter;
class CSchemaType;
class CSchemaZipFile;
class ISchemaImportProgress;

namespace mirova::imageutils {
class ImageRep;
}

inline constexpr const char* kSchemaChangedNotification = "Schema Changed";

// What importing, resolving or adding a schema came to.
enum SchemaResultCode : int32_t {
  kSchemaSucceeded = 0,
  // Writing, reading or packing the package or the XSD failed, or the
  // package is beyond the limits below.
  kSchemaFileFailed = 1,
  kSchemaCancelled = 2,
  // An XSD that is not a local file could not be fetched.
  kSchemaFetchFailed = 3,
  kSchemaAlreadyImported = 4,
  // A schema of that name is loaded already; the new one is gone.
  kSchemaNameTaken = 5,
};

// Packages come from models of unknown origin: what their directory may
// claim before anything is unpacked, and how deep imports may chain.
inline constexpr uint64_t kMaxSchemaPackageEntries = 10000;
inline constexpr uint64_t kMaxSchemaPackageBytes = uint64_t{256} << 20;
inline constexpr int kMaxSchemaImportDepth = 64;

// The payload of "Schema Changed": 0 switched active, 1 switched inactive,
// 2 added, 3 removed, 4 the root type of a tree changed.
struct SchemaChangedInfo {
  int32_t code;
  class CSchema* schema;
};

class CSchema : public CEntity, public mirova::XMLSerializableObjectBase, public mirova::DocumentPersister {
 public:
  using ustring = mirova::utils::mirova_ustring;
  template <class T>
  using List = std::vector<T*>;

  CSchema();
  // Takes the package bytes.
  explicit CSchema(CSchemaZipFile* package);
  // The creators answer a new schema, its tree read and resolved, or null
  // with the reason in `result` (when given). A failed schema has been
  // erased. `parent` puts the new schema into the parent's tree.
  static CSchema* CreateFromFile(const ustring& xsdPath, CSchema* parent, ISchemaImportProgress* progress,
                                 int32_t* result);
  // Takes the package whatever the outcome (null: code 1).
  static CSchema* CreateFromZipFile(CSchemaZipFile* package, ISchemaImportProgress* progress = nullptr,
                                    int32_t* result = nullptr);
  // A copy of its own tree.
  static CSchema* CreateCopy(const CSchema& source, ISchemaImportProgress* progress, int32_t* result);
  // The last step of every creation: erases this schema and answers 5 when
  // its tree has another of its name, else resolves it.
  int32_t Register(ISchemaImportProgress* progress);
  // Loads the imports, orders imports and types, resolves the types and,
  // for a root read from a plain XSD, packs the tree into package bytes.
  int32_t Resolve(ISchemaImportProgress* progress);
  // 4 when `other` imports a schema of this one's file name directly.
  int32_t CheckImportedBy(const CSchema& other, ISchemaImportProgress* progress) const;
  // A deep copy under `root` (this copy is its own root when null).
  CSchema(const CSchema& source, CSchema* root);
  CSchema(const CSchema&) = delete;
  CSchema& operator=(const CSchema&) = delete;
  // Frees list storage and texts only: members go with Erase.
  ~CSchema() override;

  static mirova::IXMLSerializableObject* CreateXmlObject(const mirova::XmlClassInfo& info);
  static const mirova::XmlClassInfo& GetXmlClassInfo();
  MIROVA_DECLARE_XML_CLASS()

  // --- building ---------------------------------------------------------------
  // False, taking nothing, when the tree already has one of that name.
  bool AddType(CSchemaType* type);
  bool AddAttribute(CSchemaAttribute* attribute);
  bool AddEnum(CSchemaEnum* enumeration);
  bool AddImportLocation(const ustring& location);
  bool AddIncludeLocation(const ustring& location);
  void AddOwnedSchema(CSchema* schema);
  // Appends to the imports; the root's owned list keeps the schema.
  void AddImport(CSchema* schema);
  // Keeps an enumeration that its attribute uses but AddEnum refused; the
  // schema erases it with itself, look-ups do not find it.
  void AdoptUnlistedEnum(CSchemaEnum* enumeration);
  ustring QualifyName(const ustring& name) const;
  ustring QualifyNameFromInput(mirova::IXMLInput* input, const ustring& name) const;

  void SetFilePath(const ustring& xsdPath);
  void SetActive(bool active) { active_ = active; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetRootSchema(CSchema* root) { root_ = root; }
  void SetVersion(const ustring& version) { version_ = version; }
  void SetTargetNamespace(const ustring& uri) { targetNamespace_ = uri; }
  void SetPrefix(const ustring& prefix) { prefix_ = prefix; }
  void SetFilterPath(const ustring& path) { filterPath_ = path; }
  // Takes the filter (null: none), erasing the earlier one.
  void SetFilter(CSchemaFilter* filter);
  void SetProgress(ISchemaImportProgress* progress) { progress_ = progress; }
  void SetTitle(const ustring& title) { title_ = title; }
  void SetDescription(const ustring& description) { description_ = description; }
  // Takes the image (null: none).
  void SetThumbnail(mirova::imageutils::ImageRep* thumbnail);

  // --- look-ups -----------------------------------------------------------------
  // By qualified name (or one written with this schema's prefix), here and
  // then through the imports; each schema of the tree is asked once.
  CSchemaType* FindType(const ustring& name);
  CSchemaAttribute* FindAttribute(const ustring& name);
  CSchemaEnum* FindEnum(const ustring& name);
  // By GetName in the tree: the root, then its owned schemas.
  CSchema* FindSchema(const ustring& name);
  CSchema* FindSchemaByNamespace(const ustring& uri);
  CSchema* FindImport(const ustring& name) const;
  CSchemaType* GetRootType();
  bool HasOfferableType(bool respectHidden);
  // Chooses the root type of the tree (null clears it); false when the
  // type belongs to no schema of the tree.
  bool SetRootType(CSchemaType* type);

  void SetFlags(uint32_t bits);
  void ClearFlags(uint32_t bits);
  bool HasFlags(uint32_t bits) const { return (flags_ & bits) == bits; }
  uint32_t GetFlags() const { return flags_; }

  ustring GetName() const;
  ustring GetDisplayName() const;
  CSchema* GetRootSchema() const { return root_; }
  const ustring& GetTargetNamespace() const { return targetNamespace_; }
  const ustring& GetPrefix() const { return prefix_; }
  const ustring& GetVersion() const { return version_; }
  const ustring& GetFilePath() const { return xsdPath_; }
  const ustring& GetFileName() const { return fileName_; }
  const ustring& GetFolder() const { return folder_; }
  const ustring& GetFilterPath() const { return filterPath_; }
  const ustring& GetTitle() const { return title_; }
  const ustring& GetDescription() const { return description_; }
  CSchemaFilter* GetFilter() const { return filter_; }
  bool HasFilter() const { return filter_ != nullptr; }
  CSchemaZipFile* GetZipFile() const { return package_; }
  mirova::imageutils::ImageRep* GetThumbnail() const { return thumbnail_; }
  void ClearThumbnail() { SetThumbnail(nullptr); }
  ISchemaImportProgress* GetProgress() const { return progress_; }
  bool IsActive() const { return active_; }
  bool IsEnabled() const { return enabled_; }
  const List<CSchemaType>& GetTypes() const { return types_; }
  const List<CSchemaEnum>& GetEnums() const { return enums_; }
  const List<CSchemaAttribute>& GetAttributes() const { return attributes_; }
  const List<CSchema>& GetImports() const { return imports_; }
  const List<CSchema>& GetOwnedSchemas() const { return owned_; }
  const std::vector<ustring>& GetIncludeLocations() const { return includeLocations_; }
  const std::vector<ustring>& GetImportLocations() const { return importLocations_; }

  // The folder a package of this tree was unpacked into: while it is set,
  // every file the tree reads must lie inside it. Empty for schemas read
  // from plain files.
  const ustring& GetPackageFolder() const;
  // The path `location` names from `folder`, or empty when the tree came
  // from a package and the path would leave the package's folder.
  ustring ConfinePath(const ustring& folder, const ustring& location) const;

  // --- entity -------------------------------------------------------------------
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;

  // --- XML ------------------------------------------------------------------------
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;

  // --- package hooks ----------------------------------------------------------------
  bool Save(const ustring& path) override;
  bool WriteThumbnail(const ustring& path) override;
  bool AfterWrite(const ustring& workingFolder) override;
  bool WriteDocumentBody(mirova::IXMLOutput& output) override;
  bool ReadThumbnail(const ustring& path) override;
  bool AfterRead(const ustring& packageFolder) override;
  bool ReadDocumentBody(mirova::IXMLInput& input) override;
  using DocumentPersister::SavePackage;
  // False for no schema.
  static bool SavePackage(CSchema* schema, const ustring& path);
  // The XSD and every local XSD of the tree, each with its filter file,
  // below `targetFolder` at their places relative to this XSD's folder.
  bool CopySchemaFiles(const ustring& targetFolder);

 private:
  // What one deep copy has made so far: each source object with its copy.
  struct CopyContext {
    std::map<const void*, void*> copies;
    std::vector<CSchema*> schemas;
  };
  // The outermost copy of a deep copy passes no context.
  CSchema(const CSchema& source, CSchema* root, CopyContext* context);
  void CopyImportsFrom(const CSchema& source, CopyContext& context);
  // Points the copied attributes at the copied types and enumerations.
  static void RelinkCopies(CopyContext& context);

  using Visited = std::set<const CSchema*>;
  template <class T>
  T* FindIn(List<T> CSchema::*list, const ustring& name, Visited& visited);
  CSchemaType* GetRootType(Visited& visited);
  bool HasOfferableType(bool respectHidden, Visited& visited);
  bool SetRootType(CSchemaType* type, Visited& visited);
  void ChangeFlags(uint32_t bits, bool set, Visited& visited);
  void PostSchemaChanged(int32_t code);
  bool IsRoot() const { return root_ == this; }
  int32_t ResolveImports(ISchemaImportProgress* progress);
  int32_t PackTree();

  CSchema* root_ = nullptr;
  List<CSchemaType> types_;
  List<CSchemaEnum> enums_;
  List<CSchemaEnum> unlistedEnums_;
  List<CSchemaAttribute> attributes_;
  List<CSchema> imports_;
  List<CSchema> owned_;
  ustring displayName_;
  ustring version_;
  bool active_ = false;
  bool enabled_ = true;
  uint32_t flags_ = 3;
  CSchemaType* rootType_ = nullptr;
  ustring prefix_;
  ustring targetNamespace_;
  CSchemaFilter* filter_ = nullptr;
  ISchemaImportProgress* progress_ = nullptr;
  ustring title_;
  ustring description_;
  mirova::imageutils::ImageRep* thumbnail_ = nullptr;
  ustring xsdPath_;
  ustring folder_;
  ustring fileName_;
  ustring filterPath_;
  CSchemaZipFile* package_ = nullptr;
  std::vector<ustring> includeLocations_;
  std::vector<ustring> importLocations_;
  ustring packageFolder_;
};

// By display name, ignoring case.
bool CompareSchemasByDisplayName(const CSchema* first, const CSchema* second);

// The folder of this process, made on first use with mode 0700 below the
// temporary folder, that takes the packages written on the way; empty when
// it cannot be made.
const mirova::utils::mirova_ustring& GetSchemaTempFolder();

// A schema location to fetch rather than a file path: it begins with "http".
bool IsHttpLocation(const mirova::utils::mirova_ustring& location);

// Copies an XSD and, when it has one, its filter file; false when the
// source is missing or a copy fails.
bool CopySchemaFileWithFilter(const mirova::utils::mirova_ustring& source, const mirova::utils::mirova_ustring& target);

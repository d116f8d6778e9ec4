// Creating schemas from XSD files, from package bytes and as copies, and
// settling a new schema into its tree: its imports loaded, its imports and
// types ordered and resolved, a tree read from plain files packed.
#include <algorithm>

#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/utils/file_utils.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "model/classification/schema.h"
#include "model/classification/schema_download_helper.h"
#include "model/classification/schema_import_progress.h"
#include "model/classification/schema_type.h"
#include "model/classification/schema_zip_file.h"
#include "model/classification/xsd_reader.h"

using mirova::utils::mirova_ustring;

namespace {

void SetResult(int32_t* result, int32_t code) {
  if (result != nullptr) *result = code;
}

bool IsCancelled(ISchemaImportProgress* progress) { return progress != nullptr && progress->IsCancelled(); }

void ReportImporting(ISchemaImportProgress* progress, const mirova_ustring& name) {
  if (progress == nullptr) return;
  mirova_ustring text;
  text.Format(mirova::utils::GetString("Importing %s..."), name);
  progress->SetStatusText(text.c_str());
}

// The locations were joined to their folder by the reader; a leading '/'
// is such a joined, absolute path.
bool IsRelativeLocation(const mirova_ustring& location) {
  return !location.empty() && location[0] != u'/' && mirova::utils::IsRelativePath(location);
}

mirova_ustring Lowered(mirova_ustring text) {
  text.ToLower();
  return text;
}

// The directory of the package bytes must stay within the limits before
// anything is written or unpacked.
bool IsPackageWithinLimits(const CSchemaZipFile& package) {
  if (package.GetData() == nullptr || package.GetSize() <= 0) return false;
  // Read only: the memory file never writes to the bytes it is given.
  mirova::mfc::CMemFile file(const_cast<uint8_t*>(package.GetData()), static_cast<size_t>(package.GetSize()), 0);
  mirova::zip::CFileZipAdapter stream(&file, 0);
  const mirova::zip::ZipReader reader(&stream);
  return reader.IsOpen() && reader.GetDeclaredEntryCount() <= kMaxSchemaPackageEntries &&
         reader.GetDeclaredTotalSize() <= kMaxSchemaPackageBytes;
}

// How many Resolve calls are running, one inside the other.
int g_importDepth = 0;

struct ImportDepth {
  ImportDepth() { ++g_importDepth; }
  ~ImportDepth() { --g_importDepth; }
  ImportDepth(const ImportDepth&) = delete;
  ImportDepth& operator=(const ImportDepth&) = delete;
};

}  // namespace

const mirova_ustring& GetSchemaTempFolder() {
  // Removed when the process ends; every file in it is deleted once read.
  static struct Folder {
    ~Folder() {
      if (!path.empty()) mirova::utils::DeleteFolder(path, true);
    }
    mirova_ustring path;
  } folder;
  if (folder.path.empty() || !mirova::utils::IsDirectory(folder.path)) {
    mirova_ustring temp;
    mirova::utils::GetTempFolder(temp);
    mirova_ustring name = u"vellomar-schemas-";
    folder.path = mirova::utils::CreatePrivateFolder(temp, name) ? name : mirova_ustring();
  }
  return folder.path;
}

bool CompareSchemasByDisplayName(const CSchema* first, const CSchema* second) {
  return first->GetDisplayName().CompareNoCase(second->GetDisplayName()) < 0;
}

CSchema* CSchema::CreateFromFile(const mirova_ustring& xsdPath, CSchema* parent, ISchemaImportProgress* progress,
                                 int32_t* result) {
  CSchema* root = parent != nullptr ? (parent->root_ != nullptr ? parent->root_ : parent) : nullptr;
  mirova_ustring local = xsdPath;
  bool fetched = false;
  if (!mirova::utils::FileExists(local)) {
    // A tree from a package imports only what the package holds: nothing
    // is fetched for it.
    const mirova_ustring& temp = GetSchemaTempFolder();
    if ((root != nullptr && !root->GetPackageFolder().empty()) || temp.empty()) {
      SetResult(result, kSchemaFetchFailed);
      return nullptr;
    }
    local = mirova::utils::MakeUniqueFilePath(temp, mirova::utils::GetFileName(xsdPath, false),
                                              mirova::utils::GetExtension(xsdPath));
    if (!SchemaDownloadHelper::Download(xsdPath, local)) {
      mirova::utils::DeleteFileForced(local);
      SetResult(result, kSchemaFetchFailed);
      return nullptr;
    }
    fetched = true;
  }
  auto* schema = new CSchema;
  schema->root_ = root != nullptr ? root : schema;
  schema->SetFilePath(xsdPath);
  ReportImporting(progress, schema->GetFileName());
  // The schema lives by its entity life cycle alone: nothing here holds a
  // count on it that could delete it on release.
  const bool read = ReadXsdFile(*schema, local, progress);
  if (fetched) mirova::utils::DeleteFileForced(local);
  if (!read) {
    schema->Erase();
    // The reader stops the same way when it is cancelled.
    SetResult(result, IsCancelled(progress) ? kSchemaCancelled : kSchemaFileFailed);
    return nullptr;
  }
  const int32_t code = schema->Register(progress);
  SetResult(result, code);
  if (code == kSchemaNameTaken) return nullptr;  // erased by Register
  if (code == kSchemaFileFailed || code == kSchemaCancelled || code == kSchemaFetchFailed) {
    if (root != nullptr) std::erase(root->owned_, schema);
    schema->Erase();
    return nullptr;
  }
  return schema;
}

CSchema* CSchema::CreateFromZipFile(CSchemaZipFile* package, ISchemaImportProgress* progress, int32_t* result) {
  if (package == nullptr) {
    SetResult(result, kSchemaFileFailed);
    return nullptr;
  }
  auto* schema = new CSchema(package);
  schema->root_ = schema;
  ReportImporting(progress, package->GetName());
  const mirova_ustring& temp = GetSchemaTempFolder();
  if (temp.empty() || !IsPackageWithinLimits(*package)) {
    schema->Erase();
    SetResult(result, kSchemaFileFailed);
    return nullptr;
  }
  const mirova_ustring path = mirova::utils::MakeUniqueFilePath(temp, u"temp", u"qdc");
  if (!package->SaveToFile(path, false)) {
    mirova::utils::DeleteFileForced(path);
    schema->Erase();
    SetResult(result, kSchemaFileFailed);
    return nullptr;
  }
  schema->SetProgress(progress);
  const bool loaded = schema->LoadFile(path, true);
  schema->SetProgress(nullptr);
  mirova::utils::DeleteFileForced(path);
  if (!loaded) {
    schema->Erase();
    SetResult(result, IsCancelled(progress) ? kSchemaCancelled : kSchemaFileFailed);
    return nullptr;
  }
  const int32_t code = schema->Register(progress);
  SetResult(result, code);
  if (code == kSchemaNameTaken) return nullptr;
  if (code == kSchemaFileFailed || code == kSchemaCancelled || code == kSchemaFetchFailed) {
    schema->Erase();
    return nullptr;
  }
  return schema;
}

CSchema* CSchema::CreateCopy(const CSchema& source, ISchemaImportProgress* progress, int32_t* result) {
  ReportImporting(progress, source.GetFileName());
  SetResult(result, kSchemaSucceeded);
  return new CSchema(source, nullptr);
}

int32_t CSchema::Register(ISchemaImportProgress* progress) {
  CSchema* existing = FindSchema(GetName());
  if (existing != nullptr && existing != this) {
    Erase();
    return kSchemaNameTaken;
  }
  return Resolve(progress);
}

int32_t CSchema::Resolve(ISchemaImportProgress* progress) {
  if (g_importDepth >= kMaxSchemaImportDepth) return kSchemaFileFailed;
  ImportDepth depth;
  if (!IsRoot() && root_ != nullptr && std::find(root_->owned_.begin(), root_->owned_.end(), this) == root_->owned_.end())
    root_->AddOwnedSchema(this);
  if (const int32_t code = ResolveImports(progress); code != kSchemaSucceeded) return code;
  std::stable_sort(imports_.begin(), imports_.end(), CompareSchemasByDisplayName);
  std::stable_sort(types_.begin(), types_.end(), CompareSchemaTypesByDisplayName);
  // Resolving a type may add types (local ones); walk by index.
  for (size_t i = 0; i < types_.size(); ++i) {
    types_[i]->ResolveBase(*this);
    if (IsCancelled(progress)) return kSchemaCancelled;
  }
  if (IsActive()) Reset();
  if (IsRoot() && package_ == nullptr) return PackTree();
  return kSchemaSucceeded;
}

int32_t CSchema::ResolveImports(ISchemaImportProgress* progress) {
  // The list may not change while it is walked: a copy.
  const std::vector<mirova_ustring> locations = importLocations_;
  for (const mirova_ustring& location : locations) {
    const mirova_ustring path = IsRelativeLocation(location) ? mirova::utils::JoinPath(folder_, location) : location;
    const mirova_ustring name = mirova::utils::GetFileName(path, false);
    CSchema* import = FindSchema(name);
    if (import == nullptr) {
      int32_t code = kSchemaSucceeded;
      import = CreateFromFile(path, this, progress, &code);
      // Another schema of the tree took the name first: that one is meant.
      if (import == nullptr && code == kSchemaNameTaken) import = FindSchema(name);
      if (import == nullptr) return code == kSchemaSucceeded || code == kSchemaNameTaken ? kSchemaFileFailed : code;
    }
    if (import != this) {
      const int32_t code = CheckImportedBy(*import, progress);
      if (code == kSchemaCancelled) return code;
      // A schema that imports this one already closes a cycle: one
      // direction is enough.
      if (code == kSchemaSucceeded && std::find(imports_.begin(), imports_.end(), import) == imports_.end())
        imports_.push_back(import);
    }
    if (IsCancelled(progress)) return kSchemaCancelled;
  }
  return kSchemaSucceeded;
}

int32_t CSchema::PackTree() {
  const mirova_ustring& temp = GetSchemaTempFolder();
  if (temp.empty()) return kSchemaFileFailed;
  const mirova_ustring path = mirova::utils::MakeUniqueFilePath(temp, GetName(), u"qdc");
  bool packed = SavePackage(path);
  if (packed) {
    auto* package = new CSchemaZipFile(path);
    packed = package->GetSize() > 0;
    if (packed)
      package_ = package;
    else
      package->Erase();
  }
  mirova::utils::DeleteFileForced(path);
  return packed ? kSchemaSucceeded : kSchemaFileFailed;
}

int32_t CSchema::CheckImportedBy(const CSchema& other, ISchemaImportProgress* progress) const {
  const mirova_ustring own = Lowered(fileName_);
  for (const CSchema* import : other.imports_) {
    if (IsCancelled(progress)) return kSchemaCancelled;
    if (Lowered(import->fileName_) == own) return kSchemaAlreadyImported;
  }
  return kSchemaSucceeded;
}

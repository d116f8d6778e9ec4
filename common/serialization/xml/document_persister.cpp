/*
 * Saves and loads a document as a zip package by way of a private working folder. SavePackage
 * writes properties, thumbnail, references and document into the folder and then zips it; LoadFile
 * unzips into it and reads the parts in the same order. Subclasses supply the contents through
 * virtual hooks, and a hook that returns false stops the operation. The working folder and the
 * image tables are shared by these steps, and Reset brackets each run so that one package's files
 * do not mix with the next.
 */
#include "common/serialization/xml/document_persister.h"

#include <ctime>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/serialization/xml/xml_value_encodings.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/time.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {

using utils::mirova_ustring;

namespace {

// One pointer for the whole process, not one per thread. It does not own the persister.
DocumentPersister* currentPersister = nullptr;

// Makes a persister current for a scope and puts the previous one back on
// every way out.
class CurrentPersisterScope {
 public:
  explicit CurrentPersisterScope(DocumentPersister* persister)
      : previous_(DocumentPersister::SetCurrentPersister(persister)) {}
  ~CurrentPersisterScope() { DocumentPersister::SetCurrentPersister(previous_); }
  // A copy would put the previous persister back a second time, when its own scope ends.
  CurrentPersisterScope(const CurrentPersisterScope&) = delete;
  CurrentPersisterScope& operator=(const CurrentPersisterScope&) = delete;

 private:
  DocumentPersister* previous_;
};

mirova_ustring Uri(std::string_view text) { return mirova_ustring(std::string(text)); }

// The schema location is derived from the namespace: the same URI with ".xsd" added.
DocumentPartInfo StandardPart(const char16_t* element, const char16_t* file, const char16_t* prefix,
                              std::string_view uri) {
  return DocumentPartInfo(element, file, prefix, Uri(uri), Uri(uri) + u".xsd");
}

// Element names carry the full namespace URI, not the prefix: with the URI "urn:x", "title"
// becomes "urn:x:title".
mirova_ustring InNamespace(const DocumentPartInfo& part, const char16_t* local) {
  return part.namespaceUri + u":" + local;
}

const mirova_ustring& SchemaInstanceUri() {
  static const mirova_ustring uri(xmlns::kXmlSchemaInstanceNamespace);
  return uri;
}

// Both separators count on every platform, since a package may have been made on another one.
bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

// Returns the joined path, or an empty string as the refusal that callers must test for. With
// allowFolders false, "a.png" can pass while "sub/a.png" is refused.
mirova_ustring JoinInsideFolder(const mirova_ustring& folder, const mirova_ustring& name, bool allowFolders) {
  // An empty folder is what GetWorkingFolder returns when none could be created; joining to it
  // would give a path relative to the process's current directory.
  if (folder.empty() || !zip::IsSafeEntryName(name)) return {};
  if (!allowFolders)
    for (char16_t c : name)
      if (IsSeparator(c)) return {};
  const mirova_ustring joined = utils::JoinPath(folder, name);
  // The joined path is checked as well as the name: it must lie below the folder, and a name that
  // leads back to the folder itself is refused.
  const mirova_ustring base = utils::NormalizePath(folder);
  if (!utils::IsPathPrefixOf(base, joined) || joined.Compare(base) == 0) return {};
  return joined;
}

DocumentProperties::DocumentProperties() {
  // One clock reading serves both, so a new document starts with equal times.
  created = modified = static_cast<int64_t>(std::time(nullptr));
}

// The subclass chooses only the document part; the properties and references parts have fixed
// names and namespaces.
DocumentPersister::DocumentPersister(const DocumentPartInfo& documentPart)
    : documentPart_(documentPart),
      propertiesPart_(StandardPart(u"documentProperties", kPropertiesFileName, u"dp",
                                   xmlns::View(xmlns::kDocumentPropertiesNamespace))),
      referencesPart_(StandardPart(u"references", kReferencesFileName, u"r", xmlns::View(xmlns::kReferencesNamespace))) {}

DocumentPersister::~DocumentPersister() {
  // Also removes a folder that LoadFile was asked to keep, so its files must not be used after the
  // persister is gone.
  if (!workingFolder_.empty()) utils::DeleteFolder(workingFolder_, true);
}

// The default hooks do nothing and report success, so a subclass overrides just the steps it
// needs.
bool DocumentPersister::WriteThumbnail(const mirova_ustring&) { return true; }
bool DocumentPersister::AfterWrite(const mirova_ustring&) { return true; }
void DocumentPersister::WritePropertiesExtension(IXMLOutput&) {}
void DocumentPersister::WriteReferencesBody(IXMLOutput&) {}
bool DocumentPersister::ReadThumbnail(const mirova_ustring&) { return true; }
bool DocumentPersister::AfterRead(const mirova_ustring&) { return true; }
void DocumentPersister::BeforeRead(const mirova_ustring&) {}
void DocumentPersister::ReadFinished() {}
bool DocumentPersister::ReadReferencesBody(IXMLInput&) { return true; }
bool DocumentPersister::ReadPropertiesExtension(IXMLInput&) { return true; }

DocumentPersister* DocumentPersister::SetCurrentPersister(DocumentPersister* persister) {
  // Handing back the previous persister lets CurrentPersisterScope restore it, so nested saves or
  // loads unwind in order.
  DocumentPersister* previous = currentPersister;
  currentPersister = persister;
  return previous;
}

DocumentPersister* DocumentPersister::GetCurrentPersister() { return currentPersister; }

// Forgets which bitmaps go with which ids but does not delete the bitmaps. With the counter at 0,
// the next registered image gets id 1.
void DocumentPersister::Reset() {
  idsByImage_.clear();
  imagesById_.clear();
  imageCounter_ = 0;
  if (!workingFolder_.empty()) utils::DeleteFolder(workingFolder_, true);
  workingFolder_.clear();
}

const mirova_ustring& DocumentPersister::GetWorkingFolder() {
  // The folder is made on first need, and made again if it has vanished from disk. The result is
  // empty when creation fails.
  if (workingFolder_.empty() || !utils::IsDirectory(workingFolder_)) {
    mirova_ustring temp;
    utils::GetTempFolder(temp);
    // Packages from outside are unpacked here: a folder of our own that no
    // other user of the shared temporary folder can have made or linked.
    mirova_ustring name = documentPart_.prefix;
    // The name goes in as a prefix and comes back as the path of the new folder.
    if (!utils::CreatePrivateFolder(temp, name)) name.clear();
    workingFolder_ = name;
  }
  return workingFolder_;
}

mirova_ustring DocumentPersister::GetRefFolder() {
  const mirova_ustring folder = utils::JoinPath(GetWorkingFolder(), kRefFolderName);
  // Created on demand, so a package without images need not have a "ref" folder.
  if (!utils::IsDirectory(folder)) utils::CreateDirectories(folder);
  return folder;
}

uint32_t DocumentPersister::RegisterImage(CDib* image, bool& isNew, const mirova_ustring& nameHint) {
  // Images are told apart by address: the same bitmap gets its old id back, while two bitmaps with
  // equal pixels get two ids.
  auto found = idsByImage_.find(image);
  if (found != idsByImage_.end()) {
    isNew = false;
    return found->second;
  }
  isNew = true;
  const auto id = static_cast<uint32_t>(++imageCounter_);
  idsByImage_[image] = id;
  // The id in the name keeps images with the same hint apart: two called "wood.jpg" with ids 3 and
  // 4 become "wood_3.jpg" and "wood_4.jpg". Without a hint no name is recorded here.
  if (!nameHint.empty()) {
    // Built by concatenation, so percent signs in the hint stay as they are.
    fileNamesById_[id] = utils::GetFileName(nameHint, false) + u"_" + mirova_ustring(std::to_string(id)) + u"." +
                         utils::GetExtension(nameHint);
  }
  return id;
}

// This table serves reading, from id to bitmap; RegisterImage uses the opposite one, from bitmap
// to id, for writing.
void DocumentPersister::SetImage(uint32_t id, CDib* image) { imagesById_[id] = image; }

CDib* DocumentPersister::GetImage(uint32_t id) const {
  auto found = imagesById_.find(id);
  return found != imagesById_.end() ? found->second : nullptr;
}

mirova_ustring DocumentPersister::GetImageName(uint32_t id) const {
  auto found = fileNamesById_.find(id);
  return found != fileNamesById_.end() ? found->second : mirova_ustring();
}

void DocumentPersister::ApplyFormatting(IXMLOutput* output) const {
  // With both texts empty the writer keeps its own default layout.
  if (output != nullptr && (!indentText_.empty() || !newlineText_.empty()))
    output->SetFormatting(indentText_, newlineText_);
}

bool DocumentPersister::DeletePartFile(const mirova_ustring& name) {
  const mirova_ustring path = JoinInsideFolder(GetWorkingFolder(), name, true);
  // The name may contain subfolders but must stay inside the working folder; a refused name and a
  // failed deletion both give false.
  return !path.empty() && utils::DeleteFileForced(path);
}

std::unique_ptr<std::ofstream> DocumentPersister::OpenPartStream(const mirova_ustring& path) const {
  std::ios::openmode mode = std::ios::out | std::ios::trunc;
  // A chosen newline must reach the file unchanged. In text mode Windows would expand each "\n",
  // turning "\r\n" into "\r\r\n".
  if (!newlineText_.empty()) mode |= std::ios::binary;
  auto stream = std::make_unique<std::ofstream>(path.ToUtf8(), mode);
  if (!stream->is_open()) return nullptr;
  return stream;
}

// The caller has to finish the returned writer with ReleaseXmlOutput while the stream is still
// open.
IXMLOutput* DocumentPersister::CreatePartWriter(std::ostream& stream, const DocumentPartInfo& part,
                                                bool declareReferences) const {
  IXMLOutput* output = CreateXmlOutputToStream(&stream, part.elementName, part.namespaceUri, u"");
  ApplyFormatting(output);
  output->DeclareNamespace(part.namespaceUri, part.prefix);
  // Lets the document's content use the references prefix without declaring it again.
  if (declareReferences) output->DeclareNamespace(referencesPart_.namespaceUri, referencesPart_.prefix);
  output->DeclareNamespace(SchemaInstanceUri(), u"xsi");
  return output;
}

// Writes the properties part alone; SavePackage is what produces the whole package.
bool DocumentPersister::Save(const mirova_ustring& path) {
  auto stream = OpenPartStream(path);
  if (stream == nullptr) return false;
  const DocumentPartInfo& dp = propertiesPart_;
  IXMLOutput* output = CreateXmlOutputToStream(stream.get(), dp.elementName, dp.namespaceUri, u"");
  ApplyFormatting(output);
  output->DeclareNamespace(dp.namespaceUri, dp.prefix);
  output->DeclareNamespace(SchemaInstanceUri(), u"xsi");
  // An extension counts as present once its part has a namespace. Its schema location then takes
  // the place of the standard one on the root element.
  const bool extended = !propertiesExtensionPart_.namespaceUri.empty();
  if (extended) {
    output->DeclareNamespace(propertiesExtensionPart_.namespaceUri, propertiesExtensionPart_.prefix);
    // The value is a pair, namespace then location, separated by a space. As an attribute of the
    // root it has to be written before the first child element.
    output->WriteAttribute(SchemaInstanceUri() + u":schemaLocation",
                           propertiesExtensionPart_.namespaceUri + u" " + propertiesExtensionPart_.schemaLocation);
    WritePropertiesExtension(*output);
  } else {
    output->WriteAttribute(SchemaInstanceUri() + u":schemaLocation", dp.namespaceUri + u" " + dp.schemaLocation);
  }
  output->WriteElement(InNamespace(dp, u"title"), properties_.title);
  output->WriteElement(InNamespace(dp, u"description"), properties_.description);
  output->WriteElement(InNamespace(dp, u"creator"), properties_.creator);
  output->WriteElement(InNamespace(dp, u"keywords"), properties_.keywords);
  output->WriteElement(InNamespace(dp, u"lastModifiedBy"), properties_.lastModifiedBy);
  output->WriteElement(InNamespace(dp, u"revision"), static_cast<unsigned int>(properties_.revision));
  ++properties_.revision;
  WriteXmlDateElement(*output, InNamespace(dp, u"created"), utils::Time(properties_.created), true);
  // Refreshed at each save, whereas the created time is written as it stands.
  properties_.modified = static_cast<int64_t>(std::time(nullptr));
  WriteXmlDateElement(*output, InNamespace(dp, u"modified"), utils::Time(properties_.modified), true);
  output->WriteElement(InNamespace(dp, u"thumbnail"), properties_.thumbnail);
  if (output->BeginElement(InNamespace(dp, u"generator"))) {
    output->WriteAttribute(InNamespace(dp, u"name"), properties_.generatorName);
    output->WriteAttribute(InNamespace(dp, u"version"), properties_.generatorVersion);
    output->EndElement(InNamespace(dp, u"generator"));
  }
  // The writer must finish before the stream closes. The stream is tested after close() because
  // buffered text may reach the disk only then, and a full disk would show up no earlier.
  const bool written = ReleaseXmlOutput(output);
  stream->close();
  return written && !stream->fail();
}

bool DocumentPersister::WriteReferences(const mirova_ustring& path) {
  auto stream = OpenPartStream(path);
  if (stream == nullptr) return false;
  IXMLOutput* output = CreatePartWriter(*stream, referencesPart_, false);
  output->WriteAttribute(SchemaInstanceUri() + u":schemaLocation",
                         referencesPart_.namespaceUri + u" " + referencesPart_.schemaLocation);
  WriteReferencesBody(*output);
  const bool written = ReleaseXmlOutput(output);
  stream->close();
  return written && !stream->fail();
}

bool DocumentPersister::WriteDocument(const mirova_ustring& path) {
  auto stream = OpenPartStream(path);
  if (stream == nullptr) return false;
  IXMLOutput* output = CreatePartWriter(*stream, documentPart_, true);
  output->WriteAttribute(SchemaInstanceUri() + u":schemaLocation",
                         documentPart_.namespaceUri + u" " + documentPart_.schemaLocation);
  // A document whose content could not be written is not a saved document.
  const bool body = WriteDocumentBody(*output);
  // Runs even when the body failed, so the writer is released and the file closed in either case.
  const bool written = ReleaseXmlOutput(output);
  stream->close();
  return body && written && !stream->fail();
}

// Writes the parts in turn and stops at the first failure, leaving the clean-up of the folder to a
// later Reset or the destructor.
bool DocumentPersister::WriteParts() {
  const mirova_ustring folder = GetWorkingFolder();
  if (folder.empty()) return false;
  if (!Save(utils::JoinPath(folder, kPropertiesFileName))) return false;
  // The thumbnail's name may have come from a package read earlier.
  const mirova_ustring thumbnail = JoinInsideFolder(folder, properties_.thumbnail, true);
  // A name that is refused stops the save, even if the subclass writes no thumbnail.
  if (thumbnail.empty() || !WriteThumbnail(thumbnail)) return false;
  if (!WriteReferences(utils::JoinPath(folder, kReferencesFileName))) return false;
  const mirova_ustring document = JoinInsideFolder(folder, documentPart_.fileName, true);
  if (document.empty() || !WriteDocument(document)) return false;
  // The zip is made after this, so files that AfterWrite adds to the folder are packed too.
  return AfterWrite(folder);
}

bool DocumentPersister::SavePackage(const mirova_ustring& packagePath) {
  CurrentPersisterScope current(this);
  // Starts from an empty folder, so nothing left from an earlier load gets into the new package.
  Reset();
  if (!WriteParts()) return false;
  const mirova_ustring folder = GetWorkingFolder();
  // The old package is removed only after all parts have been written; a failure in WriteParts
  // leaves it as it was.
  if (utils::IsRegularFile(packagePath)) utils::DeleteFileForced(packagePath);
  zip::ZipFolderWriter writer;
  const bool opened = writer.Open(packagePath, folder);
  const bool added = opened && writer.AddPath(folder, true);
  Reset();
  const bool closed = writer.Close();
  return opened && added && closed;
}

bool DocumentPersister::LoadFile(const mirova_ustring& packagePath, bool keepFolder) {
  // Tested before Reset, so a wrong path does not disturb the present state.
  if (!utils::IsRegularFile(packagePath)) return false;
  CurrentPersisterScope current(this);
  Reset();
  const mirova_ustring folder = GetWorkingFolder();
  bool result = false;
  if (!folder.empty()) {
    // A count of zero is a failure like a negative one, since a package without files has no parts
    // to read.
    if (zip::UnzipToFolder(packagePath, folder) <= 0) {
      // Nothing of a damaged package stays behind.
      Reset();
      return false;
    }
    result = LoadPackageFolder(folder);
  }
  // With keepFolder the unpacked files and the image tables remain until the next Reset or the
  // destructor.
  if (!keepFolder) Reset();
  // Set on success only; a failed load keeps the path of the last one that worked.
  if (result) loadedPath_ = packagePath;
  return result;
}

// Opens one part, checks its root element and passes the content to the given method. A call
// through a member pointer is still virtual, so the subclass's override runs.
bool DocumentPersister::ReadPartFile(const mirova_ustring& path, const DocumentPartInfo& part,
                                     bool (DocumentPersister::*body)(IXMLInput&)) {
  if (!utils::IsRegularFile(path)) return false;
  IXMLInput* input = CreateXmlInputFromFile(path);
  if (input == nullptr) return false;
  // Has to come before the root element is looked up, because that lookup already goes by
  // namespace.
  input->AddNamespaceConversions(namespaceConversions_);
  // With a different root element the body is not called and the result is false.
  bool ok = input->BeginElement(InNamespace(part, part.elementName.c_str()));
  if (ok) {
    ok = (this->*body)(*input);
    input->EndElement(part.elementName);
  }
  ReleaseRefCounted(input);
  return ok;
}

bool DocumentPersister::ReadReferencesFile(const mirova_ustring& path) {
  return ReadPartFile(path, referencesPart_, &DocumentPersister::ReadReferencesBody);
}

bool DocumentPersister::ReadDocumentFile(const mirova_ustring& path) {
  return ReadPartFile(path, documentPart_, &DocumentPersister::ReadDocumentBody);
}

bool DocumentPersister::ReadProperties(const mirova_ustring& path) {
  if (!utils::IsRegularFile(path)) return false;
  IXMLInput* input = CreateXmlInputFromFile(path);
  if (input == nullptr) return false;
  input->AddNamespaceConversions(namespaceConversions_);
  const DocumentPartInfo& dp = propertiesPart_;
  if (!input->BeginElement(InNamespace(dp, u"documentProperties"))) {
    ReleaseRefCounted(input);
    return false;
  }
  // Collects failures without stopping: &= evaluates its right side even when ok is already false,
  // so a missing title does not keep the later fields from being read.
  bool ok = true;
  ok &= input->ReadElement(InNamespace(dp, u"title"), properties_.title);
  ok &= input->ReadElement(InNamespace(dp, u"description"), properties_.description);
  ok &= input->ReadElement(InNamespace(dp, u"creator"), properties_.creator);
  ok &= input->ReadElement(InNamespace(dp, u"keywords"), properties_.keywords);
  ok &= input->ReadElement(InNamespace(dp, u"lastModifiedBy"), properties_.lastModifiedBy);
  unsigned int revision = 0;
  // Read into a local first, so the stored revision changes only when the element was there.
  if (input->ReadElement(InNamespace(dp, u"revision"), revision))
    properties_.revision = revision;
  else
    ok = false;
  // The results of the date reads are not tested, so a missing date does not fail the load. The
  // variable starts at the current time and is used for both dates in turn.
  utils::Time date(static_cast<int64_t>(std::time(nullptr)));
  ReadXmlDateElement(*input, InNamespace(dp, u"created"), date);
  properties_.created = date.GetSeconds();
  ReadXmlDateElement(*input, InNamespace(dp, u"modified"), date);
  properties_.modified = date.GetSeconds();
  ok &= input->ReadElement(InNamespace(dp, u"thumbnail"), properties_.thumbnail);
  if (input->BeginElement(InNamespace(dp, u"generator"))) {
    ok &= input->ReadAttribute(InNamespace(dp, u"name"), properties_.generatorName);
    ok &= input->ReadAttribute(InNamespace(dp, u"version"), properties_.generatorVersion);
    input->EndElement(InNamespace(dp, u"generator"));
  } else {
    ok = false;
  }
  // Called while the root element is still open, so the extension can read its children.
  ok &= ReadPropertiesExtension(*input);
  input->EndElement(InNamespace(dp, u"documentProperties"));
  ReleaseRefCounted(input);
  return ok;
}

bool DocumentPersister::LoadPackageFolder(const mirova_ustring& folder) {
  BeforeRead(folder);
  // Properties come first because they hold the thumbnail's file name.
  if (!ReadProperties(utils::JoinPath(folder, kPropertiesFileName))) return false;
  // The thumbnail's name comes from the package: it must stay inside it.
  const mirova_ustring thumbnail = JoinInsideFolder(folder, properties_.thumbnail, true);
  if (thumbnail.empty() || !ReadThumbnail(thumbnail)) return false;
  // Read before the document, so the document's body can rely on what the references supplied.
  if (!ReadReferencesFile(utils::JoinPath(folder, kReferencesFileName))) return false;
  const mirova_ustring document = JoinInsideFolder(folder, documentPart_.fileName, true);
  if (document.empty() || !ReadDocumentFile(document)) return false;
  if (!AfterRead(folder)) return false;
  // Reached only when every part and AfterRead succeeded, unlike BeforeRead, which runs before
  // anything is checked.
  ReadFinished();
  return true;
}

}  // namespace mirova

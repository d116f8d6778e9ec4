// The common base of the persisters that keep a document as a package: a zip
// of XML parts and image files, unpacked into and packed from a working folder.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>

#include "common/utils/ustring.h"
#include "common/utils/xml/mirova_namespace_conversion_map.h"

class CDib;

namespace mirova {

class IXMLInput;
class IXMLOutput;

struct DocumentPartInfo {
  DocumentPartInfo() = default;
  DocumentPartInfo(utils::mirova_ustring element, utils::mirova_ustring file, utils::mirova_ustring prefixText,
                   utils::mirova_ustring uri, utils::mirova_ustring schema)
      : elementName(std::move(element)),
        fileName(std::move(file)),
        prefix(std::move(prefixText)),
        namespaceUri(std::move(uri)),
        schemaLocation(std::move(schema)) {}

  utils::mirova_ustring elementName;
  utils::mirova_ustring fileName;
  utils::mirova_ustring prefix;
  utils::mirova_ustring namespaceUri;
  utils::mirova_ustring schemaLocation;
};

struct DocumentProperties {
  DocumentProperties();

  utils::mirova_ustring title;
  utils::mirova_ustring description;
  utils::mirova_ustring creator;
  utils::mirova_ustring lastModifiedBy;
  utils::mirova_ustring keywords;
  utils::mirova_ustring thumbnail = u"doc_thumbnail.png";
  utils::mirova_ustring generatorName = u"unknown";
  float generatorVersion = 0.0f;
  int64_t created = 0;   // seconds since 1970
  int64_t modified = 0;  // seconds since 1970
  uint32_t revision = 0;
};

class DocumentPersister {
 public:
  static constexpr char16_t kPropertiesFileName[] = u"documentProperties.xml";
  static constexpr char16_t kReferencesFileName[] = u"references.xml";
  static constexpr char16_t kRefFolderName[] = u"ref";

  explicit DocumentPersister(const DocumentPartInfo& documentPart);
  virtual ~DocumentPersister();
  DocumentPersister(const DocumentPersister&) = delete;
  DocumentPersister& operator=(const DocumentPersister&) = delete;

  // Hooks, in the order of their slots.
  virtual bool Save(const utils::mirova_ustring& path);  // the properties part
  virtual bool WriteThumbnail(const utils::mirova_ustring& path);
  virtual bool AfterWrite(const utils::mirova_ustring& workingFolder);
  virtual void WritePropertiesExtension(IXMLOutput& output);
  virtual void WriteReferencesBody(IXMLOutput& output);
  virtual bool WriteDocumentBody(IXMLOutput& output) = 0;
  virtual bool ReadThumbnail(const utils::mirova_ustring& path);
  virtual bool AfterRead(const utils::mirova_ustring& packageFolder);
  virtual void BeforeRead(const utils::mirova_ustring& packageFolder);
  virtual void ReadFinished();
  virtual bool ReadReferencesBody(IXMLInput& input);
  virtual bool ReadPropertiesExtension(IXMLInput& input);
  virtual bool ReadDocumentBody(IXMLInput& input) = 0;

  // Unpacks and reads a package; the working folder stays only when asked.
  bool LoadFile(const utils::mirova_ustring& packagePath, bool keepFolder);
  // Writes every part and packs them; false when a part, the document's
  // content or the zip could not be written.
  bool SavePackage(const utils::mirova_ustring& packagePath);

  // Forgets the images of the last save or load and removes the working folder.
  void Reset();
  const utils::mirova_ustring& GetWorkingFolder();
  utils::mirova_ustring GetRefFolder();

  // The image's id, new ones numbered from 1. With a name hint "wood.jpg" the
  // image's file is named "wood_<id>.jpg".
  uint32_t RegisterImage(CDib* image, bool& isNew, const utils::mirova_ustring& nameHint);
  void SetImage(uint32_t id, CDib* image);
  CDib* GetImage(uint32_t id) const;
  utils::mirova_ustring GetImageName(uint32_t id) const;

  // Returns the previous current persister.
  static DocumentPersister* SetCurrentPersister(DocumentPersister* persister);
  static DocumentPersister* GetCurrentPersister();

  void ApplyFormatting(IXMLOutput* output) const;
  bool DeletePartFile(const utils::mirova_ustring& name);
  bool ReadDocumentFile(const utils::mirova_ustring& path);
  bool ReadReferencesFile(const utils::mirova_ustring& path);

  bool LoadPackageFolder(const utils::mirova_ustring& folder);
  bool ReadProperties(const utils::mirova_ustring& path);
  bool WriteParts();
  bool WriteReferences(const utils::mirova_ustring& path);
  bool WriteDocument(const utils::mirova_ustring& path);

  DocumentProperties& GetProperties() { return properties_; }
  const DocumentProperties& GetProperties() const { return properties_; }
  const utils::mirova_ustring& GetLoadedPath() const { return loadedPath_; }
  const DocumentPartInfo& GetDocumentPart() const { return documentPart_; }

 protected:
  std::unique_ptr<std::ofstream> OpenPartStream(const utils::mirova_ustring& path) const;
  // Root element, namespace declarations and schema location of a part.
  IXMLOutput* CreatePartWriter(std::ostream& stream, const DocumentPartInfo& part, bool declareReferences) const;
  bool ReadPartFile(const utils::mirova_ustring& path, const DocumentPartInfo& part,
                    bool (DocumentPersister::*body)(IXMLInput&));

  int32_t imageCounter_ = 0;
  std::map<CDib*, uint32_t> idsByImage_;
  std::map<uint32_t, CDib*> imagesById_;
  std::map<uint32_t, utils::mirova_ustring> fileNamesById_;
  DocumentProperties properties_;
  utils::mirova_ustring workingFolder_;
  utils::mirova_ustring loadedPath_;
  DocumentPartInfo documentPart_;
  DocumentPartInfo propertiesExtensionPart_;
  DocumentPartInfo propertiesPart_;
  DocumentPartInfo referencesPart_;
  NamespaceConversionMap namespaceConversions_;
  utils::mirova_ustring indentText_;
  utils::mirova_ustring newlineText_;
};

// `name` joined to `folder` when it names a place inside it: relative, without
// ".." segments and, unless `allowFolders`, without separators. Empty otherwise.
utils::mirova_ustring JoinInsideFolder(const utils::mirova_ustring& folder, const utils::mirova_ustring& name,
                                       bool allowFolders);

}  // namespace mirova

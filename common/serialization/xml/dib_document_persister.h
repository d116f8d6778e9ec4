// A document persister that stores the document's bitmaps once each as files
// in the package's "ref" folder, and reads them back shared by id.
#pragma once

#include <string>

#include "common/serialization/xml/document_persister.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"

namespace mirova {

class CBaseDibDocumentPersister : public DocumentPersister,
                                  public IXMLOutputBinaryWriter,
                                  public IXMLInputBinaryReader {
 public:
  explicit CBaseDibDocumentPersister(const DocumentPartInfo& documentPart) : DocumentPersister(documentPart) {}
  ~CBaseDibDocumentPersister() override = default;

  // Attach this persister as the writer's or reader's binary store around
  // the document content.
  bool WriteDocumentBody(IXMLOutput& output) override;
  bool ReadDocumentBody(IXMLInput& input) override;
  virtual bool WriteDocumentContent(IXMLOutput& output) = 0;
  virtual bool ReadDocumentContent(IXMLInput& input) = 0;

  bool WriteBinary(const utils::mirova_ustring& nameHint, CDib* image, uint32_t& id,
                   utils::mirova_ustring& path) override;
  // The persister does not own what it returns: the caller takes the bitmap.
  CDib* ReadBinary(uint32_t id, const utils::mirova_ustring& path) override;

  // "images" holding one "image" with "id" and "path".
  static void WriteImages(IXMLOutput& output, const std::string& namespaceUri, CDib* image,
                          const utils::mirova_ustring& nameHint);
  static CDib* ReadImages(IXMLInput& input, const std::string& namespaceUri, bool& found);
  static void WriteImageElement(IXMLOutput& output, const utils::mirova_ustring& name, CDib* image,
                                const utils::mirova_ustring& nameHint);
  static CDib* ReadImageAttributes(IXMLInput& input);
  static CDib* ReadImageElement(IXMLInput& input, const utils::mirova_ustring& name);

 protected:
  // An image the open model already holds that equals `image`, or null.
  // Subclasses that know the model answer; read images are then shared.
  virtual CDib* FindEquivalentImage(CDib* image);
};

}  // namespace mirova

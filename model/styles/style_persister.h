// Reads and writes a style as a style document package.
#pragma once

#include "common/serialization/xml/dib_document_persister.h"

class CVellomarModel;

namespace mirova {

class Style;

// Root element "styleDocument" in "document.xml", prefix "sty".
DocumentPartInfo GetStyleDocumentDescriptor();

class StylePersister : public CBaseDibDocumentPersister {
 public:
  // The style stays the caller's.
  StylePersister(Style* style, CVellomarModel* model, bool withThumbnail);
  ~StylePersister() override;

  bool Save(const utils::mirova_ustring& path) override;
  bool WriteThumbnail(const utils::mirova_ustring& path) override;
  void WritePropertiesExtension(IXMLOutput& output) override;
  bool ReadThumbnail(const utils::mirova_ustring& path) override;
  void BeforeRead(const utils::mirova_ustring& packageFolder) override;
  bool WriteDocumentContent(IXMLOutput& output) override;
  bool ReadDocumentContent(IXMLInput& input) override;
  // A bitmap equal to one the model holds is read as the model's.
  CDib* FindEquivalentImage(CDib* image) override;

  CVellomarModel* GetModel() const { return model_; }

 private:
  Style* style_;
  CVellomarModel* model_;
  bool withThumbnail_;
};

}  // namespace mirova

/*
 * Saves a style as a document package and reads it back by filling in the steps that
 * CBaseDibDocumentPersister leaves open. The constructor sets the formatting, generator and
 * namespace details; the content itself goes through WriteObject and ReadObject, while the name,
 * description and thumbnail travel beside it in the package. The style and the model are borrowed
 * pointers, so both must outlive the persister's use of them.
 */
#include "model/styles/style_persister.h"

#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/xml/mirova_namespace_conversion_map.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/vellomar_model.h"
#include "model/styles/style.h"

namespace mirova {

using utils::mirova_ustring;

namespace {

mirova_ustring Uri(std::string_view text) { return mirova_ustring(std::string(text)); }

}  // namespace

DocumentPartInfo GetStyleDocumentDescriptor() {
  const mirova_ustring uri = Uri(xmlns::View(xmlns::kStyleNamespace));
  return DocumentPartInfo(u"styleDocument", u"document.xml", u"sty", uri, uri + u".xsd");
}

StylePersister::StylePersister(Style* style, CVellomarModel* model, bool withThumbnail)
    : CBaseDibDocumentPersister(GetStyleDocumentDescriptor()),
      style_(style),
      model_(model),
      withThumbnail_(withThumbnail) {
  indentText_ = u"  ";
  newlineText_ = u"\n";
  properties_.generatorName = u"Style";
  properties_.generatorVersion = 1.0f;
  namespaceConversions_ = GetMirovaNamespaceConversionMap();
  const mirova_ustring generic = Uri(xmlns::View(xmlns::kDocumentPropertiesNamespace));
  propertiesExtensionPart_ = DocumentPartInfo(u"documentProperties", kPropertiesFileName, u"dp_style",
                                              Uri(xmlns::View(xmlns::kStyleDocumentPropertiesNamespace)),
                                              generic + u".xsd");
}

StylePersister::~StylePersister() = default;

bool StylePersister::Save(const mirova_ustring& path) {
  // Taken at save time rather than in the constructor, so a rename in between still reaches the
  // file.
  properties_.title = style_->GetName();
  properties_.description = style_->GetDescription();
  return CBaseDibDocumentPersister::Save(path);
}

bool StylePersister::WriteThumbnail(const mirova_ustring& path) {
  // Declining a thumbnail counts as success; a style that yields none although one was asked for
  // is a failure.
  if (!withThumbnail_) return true;
  const imageutils::ImageRep* thumbnail = style_->GetThumbnail(true);
  return thumbnail != nullptr && thumbnail->SaveToFile(path);
}

void StylePersister::WritePropertiesExtension(IXMLOutput& output) {
  output.WriteElement(propertiesExtensionPart_.namespaceUri + u":fastModeling", style_->IsFastModeling());
}

CDib* StylePersister::FindEquivalentImage(CDib* image) {
  return model_ != nullptr ? model_->FindImageDib(image) : nullptr;
}

bool StylePersister::ReadThumbnail(const mirova_ustring& path) {
  // A loaded image passes to the style. On a failed load it is deleted here, the style's old
  // thumbnail is dropped, and the read still succeeds.
  auto* image = new imageutils::ImageRep;
  if (image->LoadFromFile(path)) {
    style_->SetThumbnail(image);
  } else {
    delete image;
    style_->DropThumbnail();
  }
  return true;
}

void StylePersister::BeforeRead(const mirova_ustring& /*packageFolder*/) { style_->ClearGroup(0); }

bool StylePersister::WriteDocumentContent(IXMLOutput& output) { return output.WriteObject(style_); }

bool StylePersister::ReadDocumentContent(IXMLInput& input) {
  return input.ReadObject(style_);
}

}  // namespace mirova

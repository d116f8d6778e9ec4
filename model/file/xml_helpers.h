// The XML parts of the model container (material and style documents): their
// text, their paths and the images they hand to the body's Dib maps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/utils/ustring.h"

class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova {
class IXMLSerializableObject;
}

namespace XMLHelpers {

// Stores each image of one document as a part in the document's folder, or
// names the part it was stored in before in this body: "./<file>" inside
// the folder, the full part path elsewhere.
class WriteCDibXMLAdapter : public mirova::IXMLOutputBinaryWriter {
 public:
  WriteCDibXMLAdapter(QdxTaggedArchiveWriter& writer, mirova::utils::mirova_ustring baseFolder,
                      mirova::utils::mirova_ustring subFolder)
      : writer_(writer), baseFolder_(std::move(baseFolder)), subFolder_(std::move(subFolder)) {}

  bool WriteBinary(const mirova::utils::mirova_ustring& nameHint, CDib* image, uint32_t& id,
                   mirova::utils::mirova_ustring& path) override;

 private:
  QdxTaggedArchiveWriter& writer_;
  mirova::utils::mirova_ustring baseFolder_;
  mirova::utils::mirova_ustring subFolder_;
  int32_t count_ = 0;
};

// The image a document's reference names, shared with every other reader
// of the same part in this body; null when the part is missing.
class ReadCDibXMLAdapter : public mirova::IXMLInputBinaryReader {
 public:
  ReadCDibXMLAdapter(QdxTaggedArchiveReader& reader, mirova::utils::mirova_ustring baseFolder,
                     mirova::utils::mirova_ustring subFolder)
      : reader_(reader), baseFolder_(std::move(baseFolder)), subFolder_(std::move(subFolder)) {}

  CDib* ReadBinary(uint32_t id, const mirova::utils::mirova_ustring& path) override;

 private:
  QdxTaggedArchiveReader& reader_;
  mirova::utils::mirova_ustring baseFolder_;
  mirova::utils::mirova_ustring subFolder_;
};

// The object under a root element `rootName` in namespace `uri` bound to
// `prefix`, indented by two spaces, as UTF-8. False when it was not written.
bool WriteXmlDocumentToText(mirova::IXMLSerializableObject& object, mirova::IXMLOutputBinaryWriter* adapter,
                            void* context, const mirova::utils::mirova_ustring& uri,
                            const mirova::utils::mirova_ustring& prefix,
                            const mirova::utils::mirova_ustring& rootName, std::string& text);
// Fills the object from the root element `rootName` ("<URI>:<local>" or a
// bare name); false when the text does not parse or has no such root. The
// text is parsed where it lies: a zero byte is appended to it for the
// parser (into spare capacity when there is some, as the zip reader leaves).
bool ReadXmlDocumentFromText(mirova::IXMLSerializableObject& object, mirova::IXMLInputBinaryReader* adapter,
                             void* context, const mirova::utils::mirova_ustring& rootName, std::vector<uint8_t>& text);

// The text after the last separator, backslashes counting as "/".
mirova::utils::mirova_ustring FileNameOfPath(const mirova::utils::mirova_ustring& path);

}  // namespace XMLHelpers

// "materials/<folder>/material.xml" and "styles/<folder>/style.xml".
mirova::utils::mirova_ustring MaterialXmlPartPath(const mirova::utils::mirova_ustring& folder);
mirova::utils::mirova_ustring StyleXmlPartPath(const mirova::utils::mirova_ustring& folder);

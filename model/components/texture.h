// The image a material repeats over a surface, with its size in model units.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

// Only the XML registration exists so far (see CMaterial).
class CTexture : public mirova::IXMLSerializableObject {
 public:
  CTexture() = default;
  ~CTexture() override = default;

  MIROVA_DECLARE_XML_CLASS()
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
  bool WriteReplacement(mirova::IXMLOutput& output) override;
  mirova::IXMLSerializableObject* ReadReplacement(mirova::IXMLInput& input) override;
  bool IsWrittenInline(const mirova::utils::mirova_ustring& filter) override;
};

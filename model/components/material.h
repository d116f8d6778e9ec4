// A named surface appearance of the model: colour, opacity and texture.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

// Only the XML registration exists so far, so a reader meeting a material
// element creates a material rather than failing; the properties and the
// entity base come with the material manager.
class CMaterial : public mirova::IXMLSerializableObject {
 public:
  CMaterial() = default;
  ~CMaterial() override = default;

  MIROVA_DECLARE_XML_CLASS()
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
  bool WriteReplacement(mirova::IXMLOutput& output) override;
  mirova::IXMLSerializableObject* ReadReplacement(mirova::IXMLInput& input) override;
  bool IsWrittenInline(const mirova::utils::mirova_ustring& filter) override;
};

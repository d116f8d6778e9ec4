// The ordered watermarks (images drawn behind or over the model) of a style.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

// Only the XML registration exists so far (see mirova::Style).
class CWatermarkList : public mirova::XMLSerializableObjectBase {
 public:
  CWatermarkList() = default;
  ~CWatermarkList() override = default;

  MIROVA_DECLARE_XML_CLASS()
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
};

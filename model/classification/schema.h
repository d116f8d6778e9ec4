// A classification schema: the types and properties that components can be classified by.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

// Only the XML registration exists so far, so a reader meeting a
// classification element creates a schema rather than failing; the schema's
// content comes with the classifier.
class CSchema : public mirova::XMLSerializableObjectBase {
 public:
  CSchema() = default;
  ~CSchema() override = default;

  MIROVA_DECLARE_XML_CLASS()
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
};

// A named set of display settings (faces, edges, background, watermarks) that a scene can apply.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

namespace mirova {

// Only the XML registration exists so far, so a reader meeting a style
// element creates a style rather than failing; the settings come with the
// style manager.
class Style : public XMLSerializableObjectBase {
 public:
  Style() = default;
  ~Style() override = default;

  MIROVA_DECLARE_XML_CLASS()
  bool Write(IXMLOutput& output) override;
  bool Read(IXMLInput& input) override;
};

}  // namespace mirova

// The typed value that travels in XML documents as a "variant" element; its content comes with the typed values themselves.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

namespace mirova {

// So far only the class and its registration: an element of this class is
// recognised and created, but its value is neither written nor read yet.
class XmlVariant : public XMLSerializableObjectBase {
 public:
  static const XmlClassInfo& GetStaticClassInfo();
  const XmlClassInfo& GetClassInfo() const override { return GetStaticClassInfo(); }
  bool Write(IXMLOutput&) override { return true; }
  // Nothing read is nothing understood.
  bool Read(IXMLInput&) override { return false; }
};

// An empty variant, count 0.
IXMLSerializableObject* CreateXmlVariant(const XmlClassInfo& info);

}  // namespace mirova

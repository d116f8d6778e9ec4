// The sketchy-edge stroke settings that styles carry as an "nprEdge" element; its settings come with the sketchy edges themselves.
#pragma once

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

namespace mirova {

// So far only the class and its registration: an element of this class is
// recognised and created, but its settings are neither written nor read yet.
class NPREdge : public XMLSerializableObjectBase {
 public:
  static const XmlClassInfo& GetStaticClassInfo();
  const XmlClassInfo& GetClassInfo() const override { return GetStaticClassInfo(); }
  bool Write(IXMLOutput&) override { return true; }
  // Nothing read is nothing understood.
  bool Read(IXMLInput&) override { return false; }
};

// Default settings, count 0.
IXMLSerializableObject* CreateNPREdge(const XmlClassInfo& info);

}  // namespace mirova

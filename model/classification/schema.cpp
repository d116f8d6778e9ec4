#include "model/classification/schema.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

MIROVA_IMPLEMENT_XML_CLASS(CSchema, Schema, "Classification", mirova::xmlns::kClassificationNamespace.data())

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CSchema::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CSchema::Read(mirova::IXMLInput& /*input*/) { return true; }

#include "model/classification/schema.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace {

mirova::IXMLSerializableObject* CreateSchema(const mirova::XmlClassInfo& /*info*/) { return new CSchema; }

const mirova::XmlClassInfo schemaClass("CSchema", "Classification", mirova::xmlns::kClassificationNamespace.data(),
                                       &CreateSchema);

}  // namespace

const mirova::XmlClassInfo& CSchema::GetStaticClassInfo() { return schemaClass; }
const mirova::XmlClassInfo& CSchema::GetClassInfo() const { return schemaClass; }

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CSchema::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CSchema::Read(mirova::IXMLInput& /*input*/) { return true; }

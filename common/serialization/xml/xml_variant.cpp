#include "common/serialization/xml/xml_variant.h"

#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {

namespace {
// Registered while static objects are built, before any document is read.
const XmlClassInfo kXmlVariantInfo("XmlVariant", "variant", xmlns::kTypesNamespace.data(), &CreateXmlVariant);
}  // namespace

const XmlClassInfo& XmlVariant::GetStaticClassInfo() { return kXmlVariantInfo; }

IXMLSerializableObject* CreateXmlVariant(const XmlClassInfo&) { return new XmlVariant(); }

}  // namespace mirova

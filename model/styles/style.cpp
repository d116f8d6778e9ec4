#include "model/styles/style.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {
namespace {

IXMLSerializableObject* CreateStyle(const XmlClassInfo& /*info*/) { return new Style; }

const XmlClassInfo styleClass("Style", "style", xmlns::kStyleNamespace.data(), &CreateStyle);

}  // namespace

const XmlClassInfo& Style::GetStaticClassInfo() { return styleClass; }
const XmlClassInfo& Style::GetClassInfo() const { return styleClass; }

// Nothing is stored yet; the element is written empty and read content is skipped.
bool Style::Write(IXMLOutput& /*output*/) { return true; }
bool Style::Read(IXMLInput& /*input*/) { return true; }

}  // namespace mirova

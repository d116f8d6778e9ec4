#include "model/styles/style.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {
MIROVA_IMPLEMENT_XML_CLASS(Style, Style, "style", xmlns::kStyleNamespace.data())

// Nothing is stored yet; the element is written empty and read content is skipped.
bool Style::Write(IXMLOutput& /*output*/) { return true; }
bool Style::Read(IXMLInput& /*input*/) { return true; }

}  // namespace mirova

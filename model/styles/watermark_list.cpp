#include "model/styles/watermark_list.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

MIROVA_IMPLEMENT_XML_CLASS(CWatermarkList, WatermarkList, "wmlist", mirova::xmlns::kWatermarkListNamespace.data())

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CWatermarkList::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CWatermarkList::Read(mirova::IXMLInput& /*input*/) { return true; }

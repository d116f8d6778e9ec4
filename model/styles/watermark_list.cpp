#include "model/styles/watermark_list.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace {

mirova::IXMLSerializableObject* CreateWatermarkList(const mirova::XmlClassInfo& /*info*/) {
  return new CWatermarkList;
}

const mirova::XmlClassInfo watermarkListClass("CWatermarkList", "wmlist",
                                              mirova::xmlns::kWatermarkListNamespace.data(), &CreateWatermarkList);

}  // namespace

const mirova::XmlClassInfo& CWatermarkList::GetStaticClassInfo() { return watermarkListClass; }
const mirova::XmlClassInfo& CWatermarkList::GetClassInfo() const { return watermarkListClass; }

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CWatermarkList::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CWatermarkList::Read(mirova::IXMLInput& /*input*/) { return true; }

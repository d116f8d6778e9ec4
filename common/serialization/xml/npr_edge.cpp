#include "common/serialization/xml/npr_edge.h"

#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {

namespace {
// Registered while static objects are built, before any document is read.
const XmlClassInfo kNPREdgeInfo("NPREdge", "nprEdge", xmlns::kNprNamespace.data(), &CreateNPREdge);
}  // namespace

const XmlClassInfo& NPREdge::GetStaticClassInfo() { return kNPREdgeInfo; }

IXMLSerializableObject* CreateNPREdge(const XmlClassInfo&) { return new NPREdge(); }

}  // namespace mirova

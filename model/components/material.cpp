#include "model/components/material.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

MIROVA_IMPLEMENT_XML_CLASS(CMaterial, Material, "material", mirova::xmlns::kMaterialNamespace.data())

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CMaterial::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CMaterial::Read(mirova::IXMLInput& /*input*/) { return true; }

bool CMaterial::WriteReplacement(mirova::IXMLOutput& /*output*/) { return true; }
mirova::IXMLSerializableObject* CMaterial::ReadReplacement(mirova::IXMLInput& /*input*/) { return nullptr; }
bool CMaterial::IsWrittenInline(const mirova::utils::mirova_ustring& /*filter*/) { return true; }

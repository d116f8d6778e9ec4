#include "model/components/material.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace {

mirova::IXMLSerializableObject* CreateMaterial(const mirova::XmlClassInfo& /*info*/) { return new CMaterial; }

const mirova::XmlClassInfo materialClass("CMaterial", "material", mirova::xmlns::kMaterialNamespace.data(),
                                         &CreateMaterial);

}  // namespace

const mirova::XmlClassInfo& CMaterial::GetStaticClassInfo() { return materialClass; }
const mirova::XmlClassInfo& CMaterial::GetClassInfo() const { return materialClass; }

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CMaterial::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CMaterial::Read(mirova::IXMLInput& /*input*/) { return true; }

bool CMaterial::WriteReplacement(mirova::IXMLOutput& /*output*/) { return true; }
mirova::IXMLSerializableObject* CMaterial::ReadReplacement(mirova::IXMLInput& /*input*/) { return nullptr; }
bool CMaterial::IsWrittenInline(const mirova::utils::mirova_ustring& /*filter*/) { return true; }

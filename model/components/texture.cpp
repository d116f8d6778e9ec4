#include "model/components/texture.h"

#include "common/serialization/xml/xml_class_info.h"
#include "common/utils/xml/xml_namespace_uris.h"

MIROVA_IMPLEMENT_XML_CLASS(CTexture, Texture, "texture", mirova::xmlns::kMaterialNamespace.data())

// Nothing is stored yet; the element is written empty and read content is skipped.
bool CTexture::Write(mirova::IXMLOutput& /*output*/) { return true; }
bool CTexture::Read(mirova::IXMLInput& /*input*/) { return true; }

bool CTexture::WriteReplacement(mirova::IXMLOutput& /*output*/) { return true; }
mirova::IXMLSerializableObject* CTexture::ReadReplacement(mirova::IXMLInput& /*input*/) { return nullptr; }
bool CTexture::IsWrittenInline(const mirova::utils::mirova_ustring& /*filter*/) { return true; }

/*
 * Checks that the class records of CMaterial and CTexture are registered for XML under the
 * material namespace as the elements material and texture, and that their qualified names differ.
 */
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "testsupport/XmlClassCheck.h"

namespace {

using mirova::xmlns::kMaterialNamespace;
using mirova::xmlns::View;

// Materials and textures share one namespace; the element names keep them apart.
TEST(MaterialXmlTest, MaterialAndTextureAreRegisteredUnderOneNamespace) {
  mirova::testing::ExpectXmlClassRegistered(CMaterial::GetStaticClassInfo(), View(kMaterialNamespace), "material");
  mirova::testing::ExpectXmlClassRegistered(CTexture::GetStaticClassInfo(), View(kMaterialNamespace), "texture");
  EXPECT_NE(CMaterial::GetStaticClassInfo().qualifiedName, CTexture::GetStaticClassInfo().qualifiedName);
}

}  // namespace

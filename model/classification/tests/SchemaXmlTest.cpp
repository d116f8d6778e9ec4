/*
 * Checks that the class information of CSchema is registered for XML under the classification
 * namespace with the element name "Classification".
 */
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/classification/schema.h"
#include "testsupport/XmlClassCheck.h"

namespace {

TEST(SchemaXmlTest, SchemaIsRegisteredUnderClassification) {
  mirova::testing::ExpectXmlClassRegistered(CSchema::GetStaticClassInfo(),
                                            mirova::xmlns::View(mirova::xmlns::kClassificationNamespace),
                                            "Classification");
}

}  // namespace

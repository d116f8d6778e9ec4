/*
 * Checks that the style and the watermark list are registered as XML classes under their
 * namespaces and tags, and that new objects begin with a reference count of zero.
 */
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/styles/style.h"
#include "model/styles/watermark_list.h"
#include "testsupport/XmlClassCheck.h"

namespace {

using mirova::xmlns::View;

TEST(StyleXmlTest, StyleAndWatermarkListAreRegistered) {
  mirova::testing::ExpectXmlClassRegistered(mirova::Style::GetStaticClassInfo(),
                                            View(mirova::xmlns::kStyleNamespace), "style");
  mirova::testing::ExpectXmlClassRegistered(CWatermarkList::GetStaticClassInfo(),
                                            View(mirova::xmlns::kWatermarkListNamespace), "wmlist");
}

// Both start unowned, as every reference-counted XML object does.
TEST(StyleXmlTest, NewObjectsStartUnowned) {
  auto* style = new mirova::Style;
  EXPECT_EQ(style->GetRefCount(), 0u);
  EXPECT_EQ(style->AddRef(), 1u);
  EXPECT_EQ(style->Release(), 0u);
  auto* list = new CWatermarkList;
  // Releasing an object that was never owned has to report 0 and not wrap the unsigned count.
  EXPECT_EQ(list->Release(), 0u);
}

}  // namespace

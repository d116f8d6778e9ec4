// Checks shared by the tests of every class that registers itself for the XML parts of documents.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"

namespace mirova::testing {

// The class is found under "<namespace>:<element>", its factory makes an
// object of that class, and an object written into a document comes back
// from the text as a new object of the same class.
inline void ExpectXmlClassRegistered(const XmlClassInfo& info, std::string_view namespaceUri,
                                     std::string_view elementName) {
  SCOPED_TRACE(info.className);
  const std::string key = std::string(namespaceUri) + ":" + std::string(elementName);
  EXPECT_EQ(info.qualifiedName, key);
  EXPECT_EQ(FindXmlClass(key), &info);

  std::unique_ptr<IXMLSerializableObject> created(info.CreateObject());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(&created->GetClassInfo(), &info);

  std::ostringstream stream;
  std::unique_ptr<tinyxml_output> output(CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  EXPECT_TRUE(output->WriteObject(created.get()));
  EXPECT_TRUE(output->Commit());

  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(stream.str().c_str()));
  ASSERT_TRUE(input->BeginElement(u"doc")) << stream.str();
  IXMLSerializableObject* read = nullptr;
  EXPECT_TRUE(input->ReadObject(&read)) << stream.str();
  std::unique_ptr<IXMLSerializableObject> owned(read);
  ASSERT_NE(owned, nullptr) << stream.str();
  EXPECT_EQ(&owned->GetClassInfo(), &info);
}

}  // namespace mirova::testing

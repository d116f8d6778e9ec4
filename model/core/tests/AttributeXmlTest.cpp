/*
 * Entities are written to XML text in memory and read back, so what the writer emits and what the
 * reader accepts are checked against each other. Holder builds an entity with attribute
 * dictionaries, Written turns it into a "doc" document, and Reader opens that text with "doc"
 * already entered, the position from which ReadAttributeDictionaries is called. One test has
 * Python's XML parser read the output, so that a mistake shared by writer and reader cannot hide.
 * Another feeds handwritten fragments whose counts, kinds or values do not match their content.
 */
#include "model/core/attribute_xml.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/color.h"
#include "common/utils/time.h"
#include "common/utils/typed_value.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

std::string TypesUri() { return std::string(mirova::xmlns::View(mirova::xmlns::kTypesNamespace)); }

// The document text of a "doc" root holding what `entity` writes.
std::string Written(CEntity* entity, bool cdata = true) {
  // The stream is declared before the output so that it outlives it. The text is taken only after
  // Commit has reported success.
  std::ostringstream stream;
  std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  WriteEntityAttributeDictionaries(*output, entity, cdata);
  EXPECT_TRUE(output->Commit());
  return stream.str();
}

// Entering "doc" in the constructor leaves the input where the dictionaries are expected as a
// child element. The tests keep the text in a variable declared before the reader, so it stays
// alive as long as the input does.
struct Reader {
  explicit Reader(const std::string& text) : input(mirova::CreateXmlInputFromText(text.c_str())) {
    EXPECT_TRUE(input->BeginElement(u"doc"));
  }
  std::unique_ptr<mirova::tinyxml_input> input;
};

// Erases what it holds at the end.
struct Holder {
  Holder() : entity(new CEntity) {}
  ~Holder() { entity->Erase(); }
  // The entity takes the new dictionary and nothing here deletes it. The returned pointer is for
  // filling it in afterwards.
  CAttributeNamed* Add(const char16_t* name) {
    auto* dictionary = new CAttributeNamed(name);
    entity->AddAttribute(dictionary);
    return dictionary;
  }
  // The cast is unchecked and holds because these tests put only CAttributeNamed objects into
  // entity containers. An entity without a container gives null here and 0 from Count.
  CAttributeNamed* At(int index) const {
    CAttributeContainer* container = entity->GetAttributeContainer();
    return container != nullptr ? static_cast<CAttributeNamed*>(container->GetAt(index)) : nullptr;
  }
  int Count() const {
    CAttributeContainer* container = entity->GetAttributeContainer();
    return container != nullptr ? container->GetCount() : 0;
  }
  CEntity* entity;
};

TEST(AttributeXmlTest, FragmentAsAnIndependentParserSeesIt) {
  Holder holder;
  CAttributeNamed* sizes = holder.Add(u"Sizes");
  sizes->SetValue(u"Size", CTypedValue("12 mm"));
  // Both elements of the array are points, which the parser later reports as two "17/point" values
  // inside an attribute of type 11.
  sizes->SetValue(u"Points", CTypedValue(std::vector<CTypedValue>{CTypedValue(CPoint3d(1, 2, 3)),
                                                                   CTypedValue(CPoint3d(4, 5, 6))}));
  auto* inner = new CAttributeNamed(u"Inner");
  inner->SetValue(u"k", CTypedValue(int32_t{7}));
  sizes->AddAttribute(inner);
  // A dictionary that is not persistent must be left out of the output and out of the count, hence
  // "count=1" below although the entity holds two.
  holder.Add(u"Hidden")->SetPersistent(0);

  // The list and its dictionaries are looked up by namespace, while "value" is looked up without
  // one, so moving either into or out of the namespace changes the result. A missing attribute
  // prints as None, which is how the string shows that it carries no count.
  const std::string script = R"(
import sys, xml.etree.ElementTree as ET
ns = ')" + TypesUri() + R"('
doc = ET.fromstring(sys.stdin.read())
lists = doc.findall('{%s}AttributeDictionaries' % ns)
out = ['lists=%d' % len(lists), 'count=' + lists[0].get('count')]
for d in lists[0]:
    out.append('dict %s %s count=%s' % (d.tag.split('}')[1], d.get('name'), d.get('count')))
    for child in d:
        tag = child.tag.split('}')[1]
        if tag == 'Attribute':
            values = ['%s/%s' % (v.get('type'), ','.join(c.tag for c in v)) for v in child.findall('value')]
            out.append(' %s %s type=%s count=%s %s' % (tag, child.get('key'), child.get('type'), child.get('count'), values))
        else:
            out.append(' %s count=%s first=%s' % (tag, child.get('count'), child[0].get('name')))
print('\n'.join(out))
)";
  const auto seen = mirova::testing::RunPython(script, Written(holder.entity));
  ASSERT_TRUE(seen.has_value());
  // "Points" comes before "Size" although it was set second, and the nested list comes before
  // both. The dictionary's count of 2 covers its keys and not the nested dictionary.
  EXPECT_EQ(*seen,
            "lists=1\n"
            "count=1\n"
            "dict AttributeDictionary Sizes count=2\n"
            " AttributeDictionaries count=1 first=Inner\n"
            " Attribute Points type=11 count=2 ['17/point', '17/point']\n"
            " Attribute Size type=10 count=None []\n");
}

// The letter at the start of each key keeps the keys distinct and easy to find in a failure
// message. The values include negative numbers, a fraction without an exact binary form, non-ASCII
// text and an array inside an array.
TEST(AttributeXmlTest, EveryKindTravelsThere_AndBack) {
  Holder holder;
  CAttributeNamed* values = holder.Add(u"All");
  values->SetValue(u"a byte", CTypedValue(uint8_t{200}));
  values->SetValue(u"b int16", CTypedValue(int16_t{-300}));
  values->SetValue(u"c int", CTypedValue(int32_t{-70000}));
  values->SetValue(u"d float", CTypedValue(0.1f));
  values->SetValue(u"e double", CTypedValue(0.1));
  values->SetValue(u"f bool", CTypedValue(true));
  values->SetValue(u"g colour", CTypedValue(CColor(0xfe102030u)));
  values->SetValue(u"h time", CTypedValue(mirova::utils::Time(1700000000)));
  values->SetValue(u"i text", CTypedValue(u"Größe"));
  values->SetValue(u"j array", CTypedValue(std::vector<CTypedValue>{
                                   CTypedValue(int32_t{1}), CTypedValue(std::vector<CTypedValue>{CTypedValue("x")})}));
  values->SetValue(u"k length", CTypedValue::FromDouble(CTypedValue::kLength, 2.5));
  values->SetValue(u"l weight", CTypedValue::FromDouble(CTypedValue::kWeight, 1.0 / 3));
  values->SetValue(u"m point", CTypedValue(CPoint3d(1, -2, 3.25)));
  values->SetValue(u"n vector", CTypedValue(CVector3d(0, 5, 0)));
  values->SetValue(u"o unit", CTypedValue(CUnitVector3d(0, 1, 0)));
  values->SetValue(u"p transform", CTypedValue(CTransform::Scaling(2, 3, 4)));
  auto* nested = new CAttributeNamed(u"Nested");
  nested->SetValue(u"q", CTypedValue("deep"));
  values->AddAttribute(nested);

  const std::string first = Written(holder.entity);
  Holder back;
  Reader reader(first);
  EXPECT_TRUE(ReadAttributeDictionaries(*reader.input, back.entity));
  ASSERT_EQ(back.Count(), 1);
  CAttributeNamed* read = back.At(0);
  EXPECT_EQ(read->GetValue(u"k length").GetKind(), CTypedValue::kLength);
  EXPECT_EQ(read->GetValue(u"l weight").GetKind(), CTypedValue::kDouble);
  EXPECT_EQ(read->GetValue(u"g colour").GetColor().GetPacked(), 0xfe102030u);
  ASSERT_NE(read->GetAttributeContainer(), nullptr);
  auto* readNested = static_cast<CAttributeNamed*>(read->GetAttributeContainer()->GetAt(0));
  EXPECT_EQ(readNested->GetName(), mirova_ustring(u"Nested"));
  // Written again, only the weight's kind differs.
  std::string expected = first;
  // Type 14 is the weight, which comes back as a plain double and is then written as type 6. The 9
  // is the length of type="14" with its quotes. The length keeps its own kind, so its type is left
  // alone.
  expected.replace(expected.find("type=\"14\""), 9, "type=\"6\"");
  EXPECT_EQ(Written(back.entity), expected);
}

TEST(AttributeXmlTest, StringsAsCDataOrText) {
  for (bool cdata : {true, false}) {
    SCOPED_TRACE(cdata);
    Holder holder;
    // The string holds both a "<", which plain text must escape, and "]]>", which would end a
    // CDATA section early. It has to come back unchanged in either form.
    holder.Add(u"d")->SetValue(u"s", CTypedValue("a < b ]]> c"));
    const std::string text = Written(holder.entity, cdata);
    EXPECT_EQ(text.find("<![CDATA[") != std::string::npos, cdata);
    Holder back;
    Reader reader(text);
    ReadAttributeDictionaries(*reader.input, back.entity);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.At(0)->GetValue(u"s").GetString(), mirova_ustring(u"a < b ]]> c"));
  }
}

TEST(AttributeXmlTest, NoAttributesNoElement) {
  Holder holder;
  const std::string text = Written(holder.entity);
  // An entity without dictionaries gets no list element at all, rather than one with a count of 0.
  EXPECT_EQ(text.find("AttributeDictionaries"), std::string::npos);
  // Reading replaces what the entity had, also by nothing.
  holder.Add(u"old");
  Reader reader(text);
  // Reading succeeds although the list is absent, and the "old" dictionary, added after the text
  // was made, is gone. The container itself is null afterwards, not merely empty.
  EXPECT_TRUE(ReadAttributeDictionaries(*reader.input, holder.entity));
  EXPECT_EQ(holder.entity->GetAttributeContainer(), nullptr);
}

TEST(AttributeXmlTest, UserDataDecidesWhetherDictionariesTravel) {
  const unsigned char zero = 0;
  const unsigned char one = 1;
  // A null pointer means yes. Otherwise the byte it points to decides: 0 says no and 1 says yes.
  EXPECT_TRUE(AttributeDictionariesWanted(nullptr));
  EXPECT_FALSE(AttributeDictionariesWanted(const_cast<unsigned char*>(&zero)));
  EXPECT_TRUE(AttributeDictionariesWanted(const_cast<unsigned char*>(&one)));
}

TEST(AttributeXmlTest, DamagedFragmentsGiveWhatTheyHold) {
  struct Case {
    const char* name;
    const char* fragment;  // inside <t:AttributeDictionaries ...>
    const char* count;     // of the list
    const char* read;      // "name:key=value,..." per dictionary
  };
  // A count is an upper limit: reading stops there, or earlier when the elements run out. An array
  // with fewer elements than promised is dropped with its key, even if some were present, but the
  // keys after it are still read, as "a:l=x" shows. Text that is no number gives 0, and an unknown
  // kind keeps its key.
  const Case cases[] = {
      {"more dictionaries promised than present", R"(<t:AttributeDictionary name="a" count="0"/>)", "3", "a:"},
      {"fewer promised than present",
       R"(<t:AttributeDictionary name="a" count="0"/><t:AttributeDictionary name="b" count="0"/>)", "1", "a:"},
      {"keys promised without any", R"(<t:AttributeDictionary name="a" count="2"><x key="k" type="4">5</x></t:AttributeDictionary>)",
       "1", "a:"},
      {"more keys promised than present",
       R"(<t:AttributeDictionary name="a" count="3"><t:Attribute key="k" type="4">5</t:Attribute></t:AttributeDictionary>)", "1",
       "a:k=5"},
      {"fewer keys promised than present",
       R"(<t:AttributeDictionary name="a" count="1"><t:Attribute key="k" type="4">5</t:Attribute><t:Attribute key="l" type="4">6</t:Attribute></t:AttributeDictionary>)",
       "1", "a:k=5"},
      {"array elements promised without any",
       R"(<t:AttributeDictionary name="a" count="2"><t:Attribute key="k" type="11" count="2"/><t:Attribute key="l" type="10">x</t:Attribute></t:AttributeDictionary>)",
       "1", "a:l=x"},
      {"more array elements promised than present",
       R"(<t:AttributeDictionary name="a" count="1"><t:Attribute key="k" type="11" count="3"><value type="4">1</value></t:Attribute></t:AttributeDictionary>)",
       "1", "a:"},
      {"text that does not parse", R"(<t:AttributeDictionary name="a" count="1"><t:Attribute key="k" type="4">abc</t:Attribute></t:AttributeDictionary>)",
       "1", "a:k=0"},
      {"unknown kinds read empty", R"(<t:AttributeDictionary name="a" count="1"><t:Attribute key="k" type="99">1</t:Attribute></t:AttributeDictionary>)",
       "1", "a:k=?"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The "next" element after the list shows whether the reader left its position intact.
    const std::string text = "<doc xmlns:t=\"" + TypesUri() + "\"><t:AttributeDictionaries count=\"" + test.count + "\">" +
                             test.fragment + "</t:AttributeDictionaries><next/></doc>";
    Holder holder;
    Reader reader(text);
    EXPECT_TRUE(ReadAttributeDictionaries(*reader.input, holder.entity));
    std::string read;
    for (int index = 0; index < holder.Count(); ++index) {
      CAttributeNamed* dictionary = holder.At(index);
      // Dictionaries are separated by a blank and keys by a comma. If the count of 1 were ignored
      // in the second case, this would give "a: b:" instead of "a:".
      read += (read.empty() ? "" : " ") + dictionary->GetName().ToUtf8() + ":";
      bool firstKey = true;
      for (const auto& [key, value] : dictionary->GetValues()) {
        // Values that are neither int32 nor string show as "?", which is how the key of type 99
        // becomes "k=?".
        std::string shown = value.GetKind() == CTypedValue::kInt32    ? std::to_string(value.GetInt())
                            : value.GetKind() == CTypedValue::kString ? value.GetString().ToUtf8()
                                                                      : "?";
        read += (firstKey ? "" : ",") + key.ToUtf8() + "=" + shown;
        firstKey = false;
      }
    }
    EXPECT_EQ(read, test.read);
    // The reader is back where it started, and the next sibling is still there.
    mirova_ustring current;
    EXPECT_TRUE(reader.input->GetElementName(current));
    EXPECT_EQ(current, mirova_ustring(u"doc"));
    EXPECT_TRUE(reader.input->BeginElement(u"next"));
  }
}

}  // namespace

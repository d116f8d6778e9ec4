// Feeds arbitrary text to the XML reader and walks whatever it parsed with
// every kind of read, including the value encodings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/serialization/xml/xml_value_encodings.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::IXMLInput;
using mirova::utils::mirova_ustring;

// The smallest object ReadObject can make: it keeps nothing of what it reads, and its Read
// succeeds only when both the attribute v and the element t can be read.
class FuzzObject : public mirova::XMLSerializableObjectBase {
 public:
  // The caller owns the result; ReadEverything deletes it.
  static mirova::IXMLSerializableObject* Create(const mirova::XmlClassInfo&) { return new FuzzObject(); }
  const mirova::XmlClassInfo& GetClassInfo() const override;
  bool Write(mirova::IXMLOutput&) override { return true; }
  bool Read(IXMLInput& input) override {
    int value = 0;
    mirova_ustring text;
    return input.ReadAttribute(u"v", value) && input.ReadElement(u"t", text);
  }
};

// Defined after the class because it needs the address of Create, which is also why GetClassInfo
// is only declared inside the class. The element name and namespace are those of the obj elements
// in the seeds.
const mirova::XmlClassInfo kFuzzObjectInfo("FuzzObject", "obj", "http://fuzz.test/ns", &FuzzObject::Create);
const mirova::XmlClassInfo& FuzzObject::GetClassInfo() const { return kFuzzObjectInfo; }

// Asks for the same names as every type in turn and ignores both results and values, since most
// requests cannot fit the text. That is why the plain variables may start unset: none is used
// afterwards.
void ReadEverything(IXMLInput& input) {
  mirova_ustring text;
  std::u16string wide;
  bool b;
  int8_t i8;
  uint8_t u8;
  int16_t i16;
  uint16_t u16;
  int i;
  unsigned u;
  long l;
  unsigned long ul;
  long long ll;
  unsigned long long ull;
  float f;
  double d;
  uint32_t id;
  std::vector<uint8_t> bytes;
  input.GetElementName(text, true);
  input.ReadText(text);
  input.ReadText(wide);
  input.ReadText(d);
  input.ReadText(u8);
  input.ReadDateText(text);
  // In the first seed, a is 1 as an attribute but 300 as an element, past the range of a byte. The
  // last two names try a full namespace and the xml prefix.
  for (const char16_t* name : {u"a", u"b", u"v", u"x", u"http://fuzz.test/ns:a", u"xml:lang"}) {
    input.ReadAttribute(name, b);
    input.ReadAttribute(name, i8);
    input.ReadAttribute(name, u8);
    input.ReadAttribute(name, i16);
    input.ReadAttribute(name, u16);
    input.ReadAttribute(name, i);
    input.ReadAttribute(name, u);
    input.ReadAttribute(name, l);
    input.ReadAttribute(name, ul);
    input.ReadAttribute(name, ll);
    input.ReadAttribute(name, ull);
    input.ReadAttribute(name, f);
    input.ReadAttribute(name, d);
    input.ReadAttribute(name, text);
    input.ReadDateAttribute(name, text);
    input.ReadIdAttribute(name, id);
    input.ReadElement(name, i);
    input.ReadElement(name, wide);
    input.ReadByteList(name, bytes);
  }
  mirova::geometry::CPoint3d point;
  mirova::geometry::CUnitVector3d unit;
  mirova::geometry::CTransform transform;
  mirova::utils::Time time;
  mirova::utils::Guid guid;
  std::vector<mirova::XmlFloatPair> pairs;
  // The names from here on match children of the first seed's root. Its u is (3, 0, 4), of length
  // 5 and so no unit vector, and its l has four numbers, enough for two pairs.
  mirova::ReadXmlPoint3d(input, u"p", point);
  mirova::ReadXmlUnitVector3d(input, u"u", unit);
  mirova::ReadXmlTransform(input, u"t", transform);
  mirova::ReadXmlDateElement(input, u"date", time);
  mirova::ReadXmlDateAttribute(input, u"date", time);
  mirova::ReadXmlGuidElement(input, u"g", guid);
  mirova::ReadXmlPoint2fList(input, u"l", pairs);
  mirova::IXMLSerializableObject* object = nullptr;
  input.ReadObject(&object);
  delete object;
  // Without this reset, a second read that makes nothing would leave the old pointer to be deleted
  // twice.
  object = nullptr;
  input.ReadObject(&object, &kFuzzObjectInfo);
  delete object;
}

// Visits an element, then its children depth first. Elements at depth 0 to 33 are read and nothing
// below them, which bounds the recursion.
void Walk(IXMLInput& input, int depth) {
  ReadEverything(input);
  if (depth > 32 || !input.EnterFirstChild()) return;
  do {
    Walk(input, depth + 1);
  } while (input.NextElement());
  // Pairs with the EnterFirstChild that succeeded; the early return above entered nothing and so
  // ends nothing.
  input.EndElement(u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser is given a pointer without a length, so the copy supplies the closing zero. A zero
  // byte within the input ends the text there.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  // Lets the second seed's obj, written under the old namespace, be matched as one of the new.
  input->AddNamespaceConversions({{u"http://old.test/ns", u"http://fuzz.test/ns"}});
  mirova_ustring description;
  int64_t row = 0, column = 0;
  input->GetError(nullptr, &description, &row, &column);
  // The second seed has the plain root and the first the one in the namespace.
  for (const char16_t* root : {u"doc", u"http://fuzz.test/ns:doc"}) {
    if (input->BeginElement(root)) {
      Walk(*input, 0);
      input->EndElement(root);
    }
  }
  return 0;
}

// The second seed splits a CDATA end mark over two sections, which together spell a]]>b, and nests
// doc in doc so that Walk reaches depth 2.
std::vector<std::string> MirovaFuzzSeeds() {
  return {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"
      "<p:doc xmlns=\"http://fuzz.test/ns\" xmlns:p=\"http://fuzz.test/ns\" a=\"1\" b=\"2.5\" x=\"id7\">"
      "<a>300</a><b>1,2,3</b><p x=\"1\" y=\"0.5\" z=\"-2\"/><u x=\"3\" y=\"0\" z=\"4\"/>"
      "<t m0=\"1\" m5=\"1\" m10=\"1\" m15=\"1\"/><date>2020-03-02T09:05:03Z</date>"
      "<g>0a1b2c3d-0001-00ff-8899-aabbccddeeff</g><l>1,2,3.5,4</l>"
      "<obj v=\"3\"><t>x</t></obj></p:doc>",
      "<doc xmlns:o='http://old.test/ns'><o:obj v='1'><t><![CDATA[a]]]]><![CDATA[>b]]></t></o:obj>"
      "<v>&lt;&amp;lt;&#x41;&#65;</v><x xml:lang='en'>  1 </x><doc><doc/></doc></doc>",
  };
}

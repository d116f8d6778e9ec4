// Feeds damaged XML documents through the XML reader into the attribute
// dictionary reader: material documents inside model files are outside
// input. Whatever is read is written again and erased.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/typed_value.h"
#include "model/core/attribute_named.h"
#include "model/core/attribute_xml.h"
#include "model/core/entity.h"
#include "testsupport/FuzzDriver.h"

using mirova::utils::CTypedValue;

// Builds one seed by running the writer over a dictionary that holds a string, a number, an
// integer, a list within a list and a nested dictionary, so mutations start from well-formed XML
// of varied value kinds.
std::vector<std::string> MirovaFuzzSeeds() {
  auto* entity = new CEntity;
  auto* dictionary = new CAttributeNamed(u"d");
  // The text holds a "<", which XML must escape, so the seed also covers an escaped character.
  dictionary->SetValue(u"s", CTypedValue("a<b"));
  dictionary->SetValue(u"n", CTypedValue(2.5));
  dictionary->SetValue(u"c", CTypedValue(int32_t{3}));
  dictionary->SetValue(u"p", CTypedValue(std::vector<CTypedValue>{CTypedValue(mirova::geometry::CPoint3d(1, 2, 3)),
                                                                   CTypedValue(std::vector<CTypedValue>{CTypedValue(true)})}));
  auto* nested = new CAttributeNamed(u"inner");
  nested->SetValue(u"k", CTypedValue(uint8_t{7}));
  dictionary->AddAttribute(nested);
  entity->AddAttribute(dictionary);
  std::ostringstream stream;
  {
    // The inner scope destroys the writer before the stream's text is taken below.
    std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
    WriteEntityAttributeDictionaries(*output, entity, true);
    output->Commit();
  }
  entity->Erase();
  return {stream.str()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The text is passed as a C string, so the reader sees the input only up to its first zero byte.
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  if (!input->BeginElement(u"doc")) return 0;
  auto* entity = new CEntity;
  ReadAttributeDictionaries(*input, entity);
  // Reading on after it must find the reader where the fragment began.
  input->BeginElement(u"next");
  // This dictionary is never attached to the entity, so erasing the entity would not free it; it
  // is erased here.
  if (CAttributeNamed* extra = ReadAttributeDictionary(*input)) extra->Erase();
  std::ostringstream stream;
  {
    std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
    WriteEntityAttributeDictionaries(*output, entity, false);
    output->Commit();
  }
  entity->Erase();
  return 0;
}

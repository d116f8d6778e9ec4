// Feeds random and damaged "style" elements to the style reader: whatever it
// reads can be copied, written and read again.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/styles/style.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::Style;
using mirova::utils::mirova_ustring;

// The root element must be the "doc" that ReadInto looks for, or the second read would find
// nothing.
std::string Written(Style& style) {
  std::ostringstream stream;
  std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  output->WriteObject(&style);
  // Commit comes before the stream's text is taken, so that the finished document is what gets
  // returned.
  output->Commit();
  return stream.str();
}

// The text is passed as a C string, so input ends at its first zero byte. Without a "doc" root the
// style stays as the caller made it, and the run goes on with that.
void ReadInto(const std::string& text, Style& style) {
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  if (input->BeginElement(u"doc")) input->ReadObject(&style);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Style style;
  ReadInto(std::string(reinterpret_cast<const char*>(data), size), style);
  // Writing the copy instead of the original puts the copy constructor on the path: a property it
  // shared or lost wrongly would show up in the write, the second read or the destructors.
  Style copy(style);
  Style again;
  ReadInto(Written(copy), again);
  (void)again.IsFastModeling();
  (void)again.HasVisibleWatermarks();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  Style style;
  style.SetName(u"Seed");
  style.SetProperty(9000, mirova_ustring(u"text"));
  const std::string ns(mirova::xmlns::View(mirova::xmlns::kStyleNamespace));
  const std::string types(mirova::xmlns::View(mirova::xmlns::kTypesNamespace));
  const std::string npr(mirova::xmlns::View(mirova::xmlns::kNprNamespace));
  // The first seed is the writer's own output, the second is spelled by hand to reach a nested
  // edge element. Its prefixes are bound to the namespace constants, so the text follows them if
  // they change, while the item elements carry no prefix and so no namespace. The edge gives
  // numProtos as 1 and lists one length to match.
  return {Written(style),
          "<doc><s:style xmlns:s=\"" + ns + "\" xmlns:t=\"" + types + "\" xmlns:n=\"" + npr +
              "\" name=\"a\" desc=\"b\"><item id=\"7010\"><t:variant type=\"1\">1</t:variant></item>"
              "<item id=\"1013\"><t:variant type=\"13\"><n:nprEdge width=\"3\" numProtos=\"1\" dropoutLength=\"0.5\">"
              "<n:lengths><n:length>32</n:length></n:lengths></n:nprEdge></t:variant></item></s:style></doc>"};
}

// Reading a document of 100,000 elements through the XML reader next to
// TinyXML used directly: its own parse of the file and a walk that converts
// every number with strtod (see side_by_side.h for "Ratio").
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/side_by_side.h"
#include "bench/temp_file.h"
#include "common/serialization/xml/tinyxml_input.h"

namespace {

using mirova::bench::SideBySide;
using mirova::bench::TempFile;
using mirova::utils::mirova_ustring;

constexpr int kPoints = 25'000;  // each with three coordinate elements

// Points in a namespace, as the system's documents are written: a prefix
// declared on the root, an id attribute and three coordinates each.
std::string Document() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<m:Model xmlns:m=\"http://mirova.test/bench\">\n";
  char line[256];
  for (int i = 0; i < kPoints; ++i) {
    std::snprintf(line, sizeof line, "  <m:Point id=\"id%d\"><m:X>%.17g</m:X><m:Y>%.17g</m:Y><m:Z>%.17g</m:Z></m:Point>\n",
                  i, i * 0.1, i * -0.37, 1e3 / (i + 1));
    text += line;
  }
  return text + "</m:Model>\n";
}

double TinyXmlWalk(const std::string& path) {
  TiXmlDocument document;
  if (!document.LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) std::abort();
  double sum = 0;
  const TiXmlElement* root = document.FirstChildElement("m:Model");
  for (const TiXmlElement* point = root->FirstChildElement("m:Point"); point != nullptr;
       point = point->NextSiblingElement("m:Point")) {
    sum += std::strtoul(point->Attribute("id") + 2, nullptr, 10);
    for (const char* name : {"m:X", "m:Y", "m:Z"}) sum += std::strtod(point->FirstChildElement(name)->GetText(), nullptr);
  }
  return sum;
}

double ReaderWalk(const std::string& path) {
  const mirova_ustring ns(u"http://mirova.test/bench:");
  const mirova_ustring model = ns + u"Model", point = ns + u"Point";
  const mirova_ustring coordinates[3] = {ns + u"X", ns + u"Y", ns + u"Z"};
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromFile(mirova_ustring(path)));
  if (!input || !input->BeginElement(model) || !input->BeginElement(point)) std::abort();
  double sum = 0;
  do {
    uint32_t id = 0;
    input->ReadIdAttribute(u"id", id);
    sum += id;
    for (const mirova_ustring& name : coordinates) {
      double value = 0;
      input->ReadElement(name, value);
      sum += value;
    }
  } while (input->NextElement(point));
  input->EndElement(point);
  input->EndElement(model);
  return sum;
}

void BM_ReadDocument(benchmark::State& state) {
  TiXmlBase::SetCondenseWhiteSpace(false);
  const std::string text = Document();
  const TempFile file(text.data(), text.size());
  if (TinyXmlWalk(file.Path()) != ReaderWalk(file.Path())) std::abort();
  SideBySide(
      state, [&] { benchmark::DoNotOptimize(TinyXmlWalk(file.Path())); },
      [&] { benchmark::DoNotOptimize(ReaderWalk(file.Path())); });
}
BENCHMARK(BM_ReadDocument)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

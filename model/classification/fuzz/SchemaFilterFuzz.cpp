// Feeds random and damaged text to the filter parser and asks the filter
// about a few types and attributes: every call returns.
#include <string>
#include <vector>

#include "model/classification/schema_attribute.h"
#include "model/classification/schema_filter.h"
#include "model/classification/schema_type.h"
#include "testsupport/FuzzDriver.h"

std::vector<std::string> MirovaFuzzSeeds() {
  return {"Wall\n{\nHeight\n}\n\n{\nId\n}\nDoor // doors\r\n", "{\nId\n}\nWall {\n", "Wall\n{\nA\n\nB\n}\n{\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* filter = new CSchemaFilter;
  filter->ReadText(std::string(reinterpret_cast<const char*>(data), size));
  auto* wall = new CSchemaType(u"U:Wall");
  auto* height = new CSchemaAttribute(u"U:Height");
  volatile bool sink = filter->IsTypeHidden(wall) || filter->IsAttributeHidden(wall, height);
  (void)sink;
  height->Erase();
  wall->Erase();
  filter->Erase();
  return 0;
}

// Arbitrary bytes as the Unicode text of a drag over a tray: the reader
// stays within the data and answers an id that round-trips or 0.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "testsupport/FuzzDriver.h"
#include "viewer/ui/header_drag.h"

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  for (int id : {1218, 0, -5, 2147483647}) {
    const std::vector<uint8_t> bytes = mirova::viewer::MakeHeaderDragPayload(id);
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  seeds.emplace_back("D\0o\0c\0k\0", 8);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mirova::mfc::COleDataObject object(
      std::map<mirova::mfc::CLIPFORMAT, std::vector<uint8_t>>{{mirova::mfc::CF_UNICODETEXT, {data, data + size}}});
  int id = 0;
  const bool found = mirova::viewer::ReadHeaderDragData(&object, &id);
  if (found != (id != 0)) std::abort();
  if (found) {
    // What was read must be what our own payload of that id says.
    int again = 0;
    mirova::mfc::COleDataObject own(std::map<mirova::mfc::CLIPFORMAT, std::vector<uint8_t>>{
        {mirova::mfc::CF_UNICODETEXT, mirova::viewer::MakeHeaderDragPayload(id)}});
    if (!mirova::viewer::ReadHeaderDragData(&own, &again) || again != id) std::abort();
  }
  return 0;
}

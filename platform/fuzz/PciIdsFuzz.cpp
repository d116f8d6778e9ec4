// The adapter names come from a database file of the system: a damaged one
// must neither crash nor hang the look-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pci_devices.h"
#include "testsupport/FuzzDriver.h"

std::vector<std::string> MirovaFuzzSeeds() {
  return {"# comment\n8086  Intel Corporation\n\t5917  UHD Graphics 620\n\t\t1028 0832  sub\n"
          "10de  NVIDIA Corporation\n\t1c03  GP106 [GeForce GTX 1060 6GB]\nC 03  Display controller\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view database(reinterpret_cast<const char*>(data), size);
  for (const auto& [vendor, device] : {std::pair{0x8086u, 0x5917u}, {0x10deu, 0x1c03u}, {0u, 0u}}) {
    const std::string text = mirova::platform::DescribePciDevice(database, vendor, device);
    if (text.empty()) __builtin_trap();
  }
  return 0;
}

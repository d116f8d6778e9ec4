/*
 * Feeds DescribePciDevice a small database in the pci.ids format and checks which lines may supply
 * a name. Whatever has no name is written as four hexadecimal digits.
 */
#include "platform/pci_devices.h"

#include <gtest/gtest.h>

namespace mirova::platform {
namespace {

TEST(PciDevicesTest, NamesComeFromTheVendorsDeviceLinesOnly) {
  // 5917 appears under two vendors and also on a subsystem line with two tabs, so a search that
  // ignores vendor or indentation would pick a wrong name. The line ending in \r\n must give a
  // name without the \r.
  const std::string database =
      "# pci.ids\n"
      "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
      "\t5917  Not an Intel device\n"
      "8086  Intel Corporation\n"
      "\t1234  Other\n"
      "\t\t5917 5917  Subsystem, not a device\n"
      "\t5917  UHD Graphics 620\r\n"
      "10de  NVIDIA Corporation\n"
      "C 03  Display controller\n"
      "\t00  VGA compatible controller\n";
  struct Case {
    unsigned vendor, device;
    const char* description;
  };
  const Case cases[] = {
      {0x8086, 0x5917, "Intel Corporation UHD Graphics 620"},
      {0x1002, 0x5917, "Advanced Micro Devices, Inc. [AMD/ATI] Not an Intel device"},
      {0x10de, 0x1c03, "NVIDIA Corporation 1c03"},
      {0x1af4, 0x0003, "1af4 0003"},
      // The class section's "03" and "00" are no vendor or device.
      {0x0003, 0x0000, "0003 0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribePciDevice(database, c.vendor, c.device), c.description);
  EXPECT_EQ(DescribePciDevice("", 0x8086, 0x5917), "8086 5917");
}

}  // namespace
}  // namespace mirova::platform

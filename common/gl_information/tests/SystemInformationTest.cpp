// The system information's text reports, byte for byte.
#include "common/gl_information/system_information.h"

#include <gtest/gtest.h>

#include "common/gl_information/tests/FakeChecks.h"

namespace mirova::systemcheck {
namespace {

using testing::FakeSystemInformation;

// Fixes the report byte for byte: each label is padded to 23 columns, and memory given in KB is
// divided by 1024 with the fraction dropped. Installed RAM shows the truncation, since 16318432 /
// 1024 is about 15935.97 and prints as 15935. Adapter RAM divides evenly: 4193280 / 1024 is 4095.
TEST(SystemInformationTest, TheReportPadsItsLabelsAndPrintsMemoryInMegabytes) {
  FakeSystemInformation info;
  info.osVersion = "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)";
  info.processor = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
  info.installedRamKB = 16318432;
  info.adapterType = "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21";
  info.adapterDescription = "AMD Radeon RX 6800 XT";
  info.adapterRamKB = 4193280;
  info.installedDrivers = "amdgpu";
  info.driverVersion = "Mesa 22.3.6";
  info.resolution = "2560 x 1440";
  info.bitsPerPixel = "24";
  info.driver = "AMD";
  // 1.25 has an exact binary form, so the expected text does not depend on how a float is rounded.
  info.dpiScaleFactor = 1.25f;
  EXPECT_EQ(info.Report(),
            "OS Version:            Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)\n"
            "CPU Specs:             Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
            "Installed RAM:         15935 MB\n"
            "Adapter Type:          Advanced Micro Devices, Inc. [AMD/ATI] Navi 21\n"
            "Adapter Description:   AMD Radeon RX 6800 XT\n"
            "Adapter RAM:           4095 MB\n"
            "Installed Drivers:     amdgpu\n"
            "Driver Version:        Mesa 22.3.6\n"
            "Resolution:            2560 x 1440\n"
            "Bits Per Pixel:        24\n"
            "Driver:                AMD\n"
            "DPI scale factor:      1.25\n");
}

// The padding after each label stays even when the value is empty, so those lines end in spaces.
// The -1 case needs a division that rounds toward zero; rounding down would print -1 MB. The scale
// factor prints as 1, without a decimal point.
TEST(SystemInformationTest, NothingGatheredPrintsZeroMegabytesAndEmptyValues) {
  // The members' first values, as before any run: -1 KB truncates to 0 MB.
  FakeSystemInformation info;
  info.osVersion.clear();
  info.installedRamKB = -1;
  info.adapterRamKB = -1;
  EXPECT_EQ(info.Report(),
            "OS Version:            \n"
            "CPU Specs:             \n"
            "Installed RAM:         0 MB\n"
            "Adapter Type:          \n"
            "Adapter Description:   \n"
            "Adapter RAM:           0 MB\n"
            "Installed Drivers:     \n"
            "Driver Version:        \n"
            "Resolution:            \n"
            "Bits Per Pixel:        \n"
            "Driver:                \n"
            "DPI scale factor:      1\n");
}

// This line stands alone with its own width: 11 characters of label and 10 spaces, two columns
// fewer than in the full report. The text comes from the argument, not from the object's
// osVersion.
TEST(SystemInformationTest, TheOsVersionLinePadsItsLabelTo21) {
  FakeSystemInformation info;
  EXPECT_EQ(info.ReportOsVersion(u"linux 6.1.0-18-amd64"), "OS Version:          linux 6.1.0-18-amd64\n");
  // Text outside ASCII reaches the line as UTF-8.
  EXPECT_EQ(info.ReportOsVersion(u"linux \u00e9"), "OS Version:          linux \xc3\xa9\n");
}

}  // namespace
}  // namespace mirova::systemcheck

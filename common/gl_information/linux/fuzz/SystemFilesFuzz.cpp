// The system information reads description files of the system (os-release,
// cpuinfo, meminfo, sysfs attributes); a damaged one must neither crash nor
// hang the readers, and their answers keep their promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/gl_information/linux/system_files.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::systemcheck::linux_files;

std::vector<std::string> MirovaFuzzSeeds() {
  return {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='a \\\"b'\nID=debian\n",
          "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7 \xc2\xae CPU @ 2.80GHz\nflags\t\t: fpu\n",
          "MemTotal:       16318432 kB\nMemFree:         1234 kB\n", "0x8000000\n", "18446744073709551616\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto value = OsReleaseValue(text, "PRETTY_NAME"); value && value->size() > text.size()) __builtin_trap();
  if (const auto model = CpuModelName(text); model && model->size() > text.size()) __builtin_trap();
  if (const auto kb = MemTotalKB(text)) {
    if (ClampKB(*kb) < 0) __builtin_trap();
  }
  ParseHexAttribute(text);
  ParseDecimalAttribute(text);
  if (FirstLine(text).find('\n') != std::string::npos) __builtin_trap();
  for (const char c : StripNonAscii(text)) {
    if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();
  }
  return 0;
}

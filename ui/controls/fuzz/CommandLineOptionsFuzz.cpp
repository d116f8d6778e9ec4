// The command line is outside input: any arguments parse without a crash,
// every flag answers a look-up, and the file name is one of the plain ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/FuzzDriver.h"
#include "ui/controls/command_line_info_ex.h"
#include "ui/framework/command_line_info.h"
#include "ui/framework/win_app.h"

using mirova::controls::CCommandLineInfoEx;
using mirova::utils::mirova_ustring;
using namespace std::string_literals;  // the seeds hold NULs

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      "-lang\0de\0model.qdx"s,
      "/slideshow\0-featureswitch\0X\0-\0\0/imagepath\0/tmp/a b"s,
      "-Lang\0\xff\xfe\0--\0-ShiftMemory"s,
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // NUL-separated arguments.
  std::vector<mirova_ustring> args;
  std::string current;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      args.emplace_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  CCommandLineInfoEx info;
  mirova::mfc::CWinApp app;
  app.ParseCommandLine(info, args);
  for (const mirova_ustring& arg : args) {
    mirova_ustring value;
    if (mirova::mfc::IsCommandLineFlag(arg) && !info.LookupOption(mirova_ustring(arg.substr(1)), value)) std::abort();
  }
  if (!info.m_strFileName.empty()) {
    bool named = false;
    for (const mirova_ustring& arg : args) named = named || arg == info.m_strFileName;
    if (!named) std::abort();
  }
  return 0;
}

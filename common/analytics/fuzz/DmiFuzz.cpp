// Arbitrary bytes as the firmware's maker and model names: always a bounded,
// trimmed text.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/analytics/computer_system_info.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::analytics;

std::vector<std::string> MirovaFuzzSeeds() {
  return {"LENOVO\n", "  \t\n", "", "Dell Inc.\0junk", "\xC3\xA9tude\r\n", std::string(5000, 'x')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Removed with the files in it when the run ends.
  static const struct Folder {
    Folder() : path(std::filesystem::temp_directory_path() / ("mirova-dmi-fuzz-" + std::to_string(getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  } scratch;
  const std::filesystem::path& folder = scratch.path;
  std::FILE* out = std::fopen((folder / "sys_vendor").c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  const ComputerSystemInfo info = QueryComputerSystemInfo(mirova_ustring(folder.string()));
  const mirova_ustring& maker = info.manufacturer;
  if (maker.empty() || maker.size() > 4096 || info.model != u"Not set") std::abort();
  if (maker != u"Not set" && maker.Trimmed() != maker) std::abort();
  return 0;
}

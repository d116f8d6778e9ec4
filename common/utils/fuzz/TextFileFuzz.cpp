// Arbitrary file contents through the line reader: every piece stays within
// its limit and the reader always reaches the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/utils/text_file.h"
#include "common/utils/ustring.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::utils;

std::vector<std::string> MirovaFuzzSeeds() {
  return {std::string("\xFF\xFE" "A\0\r\0\n\0\x28\x20", 10), "\xEF\xBB\xBFx\r\n\xC3\xA9",
          std::string(4094, 'a') + "\xE2\x82\xAC\n", "x\r\ny"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("mirova-textfile-fuzz-" + std::to_string(getpid()))).string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  CTextFile file;
  if (file.Open(mirova_ustring(path))) {
    mirova_ustring line;
    size_t pieces = 0;
    while (file.ReadLine(line)) {
      if (line.size() > 4095) std::abort();
      if (++pieces > size) std::abort();  // every piece consumes at least one byte
    }
  }
  std::remove(path.c_str());
  return 0;
}

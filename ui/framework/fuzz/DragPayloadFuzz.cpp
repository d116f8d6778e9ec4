// A drop's payload comes from another program: the text conversions and the
// URI-list reader must not crash, and every path they give must be absolute
// and free of zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/FuzzDriver.h"
#include "ui/framework/drag_payload.h"

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      "file:///home/u/a%20b.vmr\r\nfile://localhost/x\n# c\nhttp://h/x\n",
      "file:///a%2\nfile:///a%00b\nfile://LocalHost/%C3%A9\n",
      std::string("A\xC3\xA9\xF0\x9F\x98\x80\0\xED\xA0\x80", 11),
  };
}

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : mirova::mfc::LocalPathsFromUriList(text)) {
    Check(!path.empty() && path[0] == '/');
    Check(path.find('\0') == std::string::npos);
    Check(path.size() <= size);
  }
  const std::vector<uint8_t> units = mirova::mfc::Utf8ToUnicodeTextBytes(text);
  Check(units.size() >= 2 && units.size() % 2 == 0 && units.size() <= 2 * size + 2);
  Check(units[units.size() - 1] == 0 && units[units.size() - 2] == 0);
  const std::string back = mirova::mfc::UnicodeTextBytesToUtf8(std::vector<uint8_t>(data, data + size));
  Check(back.size() <= 3 * (size / 2));
  return 0;
}

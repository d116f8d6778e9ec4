// Links come from data files and pages: deciding whether one may be opened
// never fails on any text, and what passes always names a web address.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utils/shell_open.h"
#include "common/utils/ustring.h"
#include "testsupport/FuzzDriver.h"

std::vector<std::string> MirovaFuzzSeeds() {
  return {"https://example.invalid/a?b", "http:///x", "javascript:alert(1)", "HTTP://A", "mailto:a@b", "C:/x",
          "http://a\nb", "file:///etc/passwd"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const mirova::utils::mirova_ustring link(text);
  if (mirova::utils::IsOpenableWebUrl(link)) {
    const std::string utf8 = link.ToUtf8();
    if (utf8.size() < 8 || (utf8[4] != ':' && utf8[5] != ':')) std::abort();
  }
  return 0;
}

// A language's resource bundle is a file beside the program that anybody can
// replace: loading and looking up any bytes must not crash, and an entry
// that claims to be huge is refused before anything is allocated for it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/FuzzDriver.h"
#include "ui/controls/resource_loader.h"

using mirova::controls::ResourceBundle;
using mirova::controls::ResourceLoader;
using mirova::utils::mirova_ustring;

namespace {

// One file per process, rewritten for every input.
std::string Path() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/mirova_bundle_fuzz_" +
           std::to_string(getpid());
  }();
  return path;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  return {std::string("GVariant\0\0\0\0\0\0\0\0\x18\0\0\0\x2c\0\0\0", 24), std::string(64, '\0')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ResourceLoader loader;
  if (loader.TryLoadResourceDll(mirova_ustring(Path()))) {
    for (const char16_t* type : {u"PNG", u"SVG", u""}) {
      for (const char16_t* name : {u"#101", u"#1", u"x", u"#"}) {
        const mirova_ustring n(name), t(type);
        if (const auto* module = mirova::controls::GetResourceModuleFor(n, t)) {
          std::vector<uint8_t> bytes;
          if (!module->FindResource(n, t, bytes) || bytes.size() > ResourceBundle::kMaxResourceBytes) std::abort();
        }
      }
    }
  }
  std::remove(Path().c_str());
  return 0;
}

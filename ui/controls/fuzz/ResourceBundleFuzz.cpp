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
  // What glib-compile-resources writes for "/PNG/101" ("abc") and a
  // compressed "/SVG/103".
  static const char kBundle[] =
"\x47\x56\x61\x72\x69\x61\x6e\x74\x00\x00\x00\x00\x00\x00\x00\x00\x18\x00\x00\x00\xac\x00\x00\x00"
      "\x00\x00\x00\x28\x05\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00"
      "\x04\x00\x00\x00\xd4\xb5\x02\x00\xff\xff\xff\xff\xac\x00\x00\x00\x01\x00\x4c\x00\xb0\x00\x00\x00"
      "\xb8\x00\x00\x00\x73\x7a\x80\x0b\x00\x00\x00\x00\xb8\x00\x00\x00\x04\x00\x4c\x00\xbc\x00\x00\x00"
      "\xc0\x00\x00\x00\x1a\x25\x0e\xa5\x03\x00\x00\x00\xc0\x00\x00\x00\x03\x00\x76\x00\xc8\x00\x00\x00"
      "\xdb\x00\x00\x00\x48\xb3\x7e\x0b\x00\x00\x00\x00\xdb\x00\x00\x00\x04\x00\x4c\x00\xe0\x00\x00\x00"
      "\xe4\x00\x00\x00\x67\x20\xa6\x9e\x01\x00\x00\x00\xe4\x00\x00\x00\x03\x00\x76\x00\xe8\x00\x00\x00"
      "\x27\x01\x00\x00\x2f\x00\x00\x00\x03\x00\x00\x00\x01\x00\x00\x00\x53\x56\x47\x2f\x04\x00\x00\x00"
      "\x31\x30\x31\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x61\x62\x63\x00\x00\x28\x75\x75"
      "\x61\x79\x29\x50\x4e\x47\x2f\x00\x02\x00\x00\x00\x31\x30\x33\x00\x29\x00\x00\x00\x01\x00\x00\x00"
      "\x78\xda\xb3\x29\x2e\x4b\x57\xa8\xc8\xcd\xc9\x2b\xb6\x55\xca\x28\x29\x29\xb0\xd2\xd7\x2f\x2f\x2f"
      "\xd7\x2b\x37\xd6\xcb\x2f\x4a\xd7\x37\x32\x30\x30\xd0\x07\xaa\x50\xd2\xb7\x03\x00\x29\xb8\x0d\x48"
      "\x00\x28\x75\x75\x61\x79\x29";
  return {std::string(kBundle, 295), std::string(64, '\0')};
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

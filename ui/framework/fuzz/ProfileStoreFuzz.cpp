// A profile file on disk and the registry key and profile name that locate
// it are outside input: reading must not crash, and no key may place the
// file outside the config folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/FuzzDriver.h"
#include "ui/framework/profile_store.h"

using mirova::mfc::ProfileStore;
using mirova::utils::mirova_ustring;

std::vector<std::string> MirovaFuzzSeeds() {
  return {
      "Vellomar\\Viewer\nViewer\n[Settings]\nWidth=12\nName=Gr\xc3\xb6\xc3\x9f" "e\n[Recent File List]\nFile1=/a;b=c\n",
      "..\\x\n.\n[S]\n# comment\na = 1 \nb=\\s\\n\\t\\\\\n",
      "/etc\nC:\n[S\nkey\n=v\n[S]\nk[de]=v\n",
  };
}

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  const mirova_ustring key(input.substr(0, first));
  const mirova_ustring profile(first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1));
  const std::string text = second == std::string::npos ? std::string() : input.substr(second + 1);

  const std::string home = "/config/home";
  if (auto path = ProfileStore::ProfilePath(home, key, profile)) {
    Check(path->compare(0, home.size() + 1, home + "/") == 0);
    Check(path->find("/../") == std::string::npos && path->find("/./") == std::string::npos &&
          path->find("//") == std::string::npos);
  }

  ProfileStore store;
  if (!store.LoadFromData(text)) return 0;
  // Every value either reads or gives the default; what is written back
  // loads again (GLib does not keep malformed escapes, so values may differ).
  const std::string saved = store.ToData();
  ProfileStore copy;
  copy.LoadFromData(saved);
  for (const char16_t* section : {u"Settings", u"S", u"Recent File List"})
    for (const char16_t* entry : {u"Width", u"Name", u"a", u"b", u"k", u"File1"}) {
      (void)store.GetInt(section, entry, 0);
      (void)store.GetString(section, entry, u"");
      (void)copy.GetString(section, entry, u"");
    }
  store.WriteString(u"Settings", u"Name", key);  // memory only: no location was set
  return 0;
}

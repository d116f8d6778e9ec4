// A welcome page calls any action with any arguments and asks for any data
// name: every bridge answers true or false, and a refused call leaves the
// result as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontkit/welcome_bridges.h"
#include "testsupport/FuzzDriver.h"

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

std::vector<std::string> MirovaFuzzSeeds() {
  return {std::string("openRecoveredFile\0sa\0sb", 24), std::string("openUrl\0shttps://x.example/", 27),
          std::string("newFromTemplate\0n5", 18), std::string("client://recentFiles", 20),
          std::string("getFileInfo\0b\0s", 16)};
}

namespace {

// Nothing leaves the process: the verbs that reach the desktop or the
// preferences are the host's to replace.
class QuietUrls : public Grentova::IWelcomeUrls {
 public:
  void OpenUrl(const mirova_ustring&) override {}
  mirova_ustring GetOnlineTestUrl() override { return {}; }
};
class QuietLogin : public Grentova::IWelcomeLogin {
 public:
  Variant ManageUserAccount() override { return {}; }
};

// Each argument is a kind letter and its text: "s" string, "n" number, "b" bool, else empty.
Variant Argument(const std::string& part) {
  if (part.empty()) return {};
  const std::string text = part.substr(1);
  switch (part[0]) {
    case 's': return Variant(mirova_ustring(text.c_str(), text.size()));
    case 'n': return Variant(static_cast<std::int32_t>(text.size()));
    case 'b': return Variant(true);
    default: return {};
  }
}

template <class Bridge>
void Exercise(Bridge& bridge, const mirova_ustring& name, const std::vector<Variant>& args) {
  Variant result(u"unset");
  if (!bridge.CallAction(name, args, &result) && result != Variant(u"unset")) std::abort();
  Variant data(u"unset");
  if (!bridge.GetData(name, &data) && data != Variant(u"unset")) std::abort();
  if (bridge.GetData(name, nullptr) || bridge.CallAction(name, args, nullptr)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) parts.emplace_back();
    else parts.back().push_back(static_cast<char>(data[i]));
  }
  const mirova_ustring name(parts[0].c_str(), parts[0].size());
  std::vector<Variant> args;
  for (size_t i = 1; i < parts.size(); ++i) args.push_back(Argument(parts[i]));
  Grentova::IWelcomeUpdate update;
  Grentova::IWelcomeFiles files;
  QuietLogin login;
  QuietUrls urls;
  Exercise(update, name, args);
  Exercise(files, name, args);
  Exercise(login, name, args);
  Exercise(urls, name, args);
  (void)Grentova::IWelcomeFiles::CalculateShortPath(name, args.empty() ? mirova_ustring() : args[0].GetString());
  return 0;
}

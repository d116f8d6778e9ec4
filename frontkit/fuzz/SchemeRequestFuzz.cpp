// A page asks for any address of the program's scheme, from any origin: the
// answer is always JSON a reader takes back, and the origin header names a
// trusted page only.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/json_document.h"
#include "frontkit/custom_scheme_handler.h"
#include "testsupport/FuzzDriver.h"

std::vector<std::string> MirovaFuzzSeeds() {
  return {std::string("client\0client://recentFiles?x=%00\0https://welcome.example.com", 61),
          std::string("client\0client://a\0client:", 25), std::string("https\0file:///etc\0null", 22)};
}

namespace {

// Echoes the address back: the page's own text goes into the answer.
class EchoHandler : public mirova::webengine::CustomSchemeHandler {
 public:
  EchoHandler() { schemeName = u"client"; }
  mirova::utils::Variant HandleRequest(const mirova::utils::mirova_ustring& url) override {
    mirova::utils::VariantDictionary answer;
    answer[mirova::utils::mirova_ustring(u"url")] = mirova::utils::Variant(url);
    return mirova::utils::Variant(answer);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (char c : input) {
    if (c == '\0' && part < 2) ++part;
    else parts[part].push_back(c);
  }
  static const mirova::webengine::TrustedOrigins* trusted = [] {
    auto* origins = new mirova::webengine::TrustedOrigins();
    origins->AddScheme("client");
    origins->AddOrigin("https://welcome.example.com");
    return origins;
  }();
  const mirova::webengine::CustomSchemeHandlerFactory factory(std::make_unique<EchoHandler>(), trusted);
  const auto response = factory.Create(parts[0], parts[1], parts[2]);
  if (!response.handled) return 0;
  mirova::utils::JsonDocument::Ptr document(mirova::utils::JsonDocument::Create());
  if (!document->Parse(mirova::utils::mirova_ustring(response.body.c_str(), response.body.size()))) std::abort();
  for (const auto& [name, value] : response.headers)
    if (value != parts[2] || !trusted->IsTrusted(value)) std::abort();
  return 0;
}

// Arbitrary text as a URL: parsed, built and parsed again to the same parts;
// escaped and unescaped back; its query read and cut.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/internet/url_parts.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::internet;

std::vector<std::string> MirovaFuzzSeeds() {
  return {"https://a.b/p?uid=7&id=3", "HTTP://User:Pw@A.B:80/x/../y?q=%26#f", "http://[::1]:8080/caf\xC3\xA9?a=1+2",
          "mailto:x@y.z", "file:///tmp/x?y", "ftp://h:21", "res://lib/icon.png?a=&b", "%41%zz%+ &="};
}

namespace {

bool SameParts(const UrlParts& a, const UrlParts& b) {
  return a.kind == b.kind && a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path &&
         a.query == b.query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const mirova_ustring text(bytes.data(), bytes.size());

  const UrlParts parts(text);
  const mirova_ustring built = parts.GetUrl();
  // A URL without an authority ("mailto:x") is built with "//" and reads
  // differently; every other one comes back to the same parts.
  if (!parts.scheme.empty() && !parts.path.empty() && parts.path[0] == u'/') {
    const UrlParts again(built);
    if (!SameParts(parts, again)) std::abort();
    if (again.GetUrl() != built) std::abort();
  }
  parts.GetEncodedUrl();

  mirova_ustring encoded = UrlEncode(text);
  for (const char16_t unit : encoded) {
    if (unit > 0x7F) std::abort();
  }
  encoded.Replace(u"+", u"%20");
  // Text that survives UTF-8 (no lone surrogates) decodes back to itself.
  if (mirova_ustring(text.ToUtf8()) == text && UrlDecode(encoded) != text) std::abort();
  UrlDecode(text);

  const size_t cut = size % 7;
  const mirova_ustring name = text.substr(0, cut);
  mirova_ustring value;
  parts.GetQueryValue(name, value);
  const mirova_ustring removed = RemoveQueryParameter(text, name);
  if (removed.size() > text.size()) std::abort();
  SchemeFromName(parts.scheme);
  return 0;
}

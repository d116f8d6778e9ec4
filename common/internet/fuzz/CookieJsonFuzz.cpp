// Arbitrary bytes as the JSON text of a cookie list: read, written and read
// again to the same cookies.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/internet/cookie_jar.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::internet;

// The seeds cover a full record with escaped quotes in its value, elements and members of wrong
// types with numbers beyond int (-2147483649 is one below the 32-bit minimum), an object where the
// array belongs, and an array at the top.
std::vector<std::string> MirovaFuzzSeeds() {
  return {"{\"cookies\":[{\"name_\":\"SID\",\"value_\":\"\\\"abc\\\"\",\"domain_\":\".b.c\",\"path_\":\"/\","
          "\"security_level_\":2,\"has_expires_\":true,\"creation_\":1,\"last_access_\":2,"
          "\"expires_\":4102444800,\"priority_\":1,\"same_site_\":3,\"http_only_\":true}]}",
          "{\"cookies\":[7,{},[],{\"name_\":1,\"expires_\":1e300,\"priority_\":-2147483649}]}",
          "{\"cookies\":{}}", "[{\"cookies\":[]}]"};
}

namespace {

// A member added to Cookie must be compared here too, or its loss in the round trip goes
// unnoticed.
bool Same(const Cookie& a, const Cookie& b) {
  return a.name_ == b.name_ && a.value_ == b.value_ && a.domain_ == b.domain_ && a.path_ == b.path_ &&
         a.security_level_ == b.security_level_ && a.has_expires_ == b.has_expires_ && a.creation_ == b.creation_ &&
         a.last_access_ == b.last_access_ && a.expires_ == b.expires_ && a.priority_ == b.priority_ &&
         a.same_site_ == b.same_site_ && a.http_only_ == b.http_only_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const mirova_ustring text(reinterpret_cast<const char*>(data), size);
  // Starts with one default cookie, so a refused text can be seen to leave the list alone.
  std::vector<Cookie> cookies{Cookie()};
  if (!CookieJar::CookiesFromJson(text, &cookies)) {
    if (cookies.size() != 1) std::abort();  // a refused text changes nothing
    return 0;
  }
  // Drops that first cookie, leaving just the parsed ones to write.
  cookies.erase(cookies.begin());
  mirova_ustring written;
  if (!CookieJar::CookiesToJson(cookies, &written)) std::abort();
  std::vector<Cookie> again;
  // The second list starts empty, so equal sizes mean that no cookie was lost or added on the way.
  if (!CookieJar::CookiesFromJson(written, &again) || again.size() != cookies.size()) std::abort();
  for (size_t i = 0; i < cookies.size(); ++i) {
    if (!Same(cookies[i], again[i])) std::abort();
  }
  return 0;
}

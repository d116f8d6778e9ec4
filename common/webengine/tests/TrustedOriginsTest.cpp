/*
 * Fills one list with a scheme, an origin, a folder and a single file, then asks it about many
 * addresses. A match on any of the four kinds is enough, and Clear drops the entries again.
 */
#include "common/webengine/trusted_origins.h"

#include <gtest/gtest.h>

namespace mirova::webengine {
namespace {

TEST(TrustedOriginsTest, SchemesOriginsFoldersAndFiles) {
  TrustedOrigins origins;
  origins.AddScheme("client");
  origins.AddOrigin("https://Example.com:443");
  origins.AddFolder(u"/opt/vellomar");
  origins.AddFile(u"/tmp/page 1.html");
  struct Case {
    const char* url;
    bool trusted;
  };
  // Scheme and host compare without regard to case, and the default port 443 may be left out. A
  // folder matches whole path segments after dots and percent escapes are resolved, so
  // "/opt/vellomar2" and "/opt/vellomar/%2E%2E/etc" both fall outside "/opt/vellomar".
  const Case cases[] = {
      {"client://welcome/index.html", true},
      {"CLIENT:recentFiles", true},
      {"https://example.com/a?b", true},
      {"https://example.com:8443/", false},
      {"http://example.com/", false},
      {"https://example.com.evil.net/", false},
      {"file:///opt/vellomar/pages/a.html", true},
      {"file://localhost/opt/vellomar/a.html", true},
      {"file:///opt/vellomar2/a.html", false},
      {"file:///opt/vellomar/../etc/passwd", false},
      {"file:///opt/vellomar/%2E%2E/etc/passwd", false},
      {"file://host/opt/vellomar/a.html", false},
      {"file:///tmp/page%201.html", true},
      {"file:///tmp/page%202.html", false},
      {"http://127.0.0.1:8080/", false},
      {"about:blank", false},
      {"", false},
      {"not a url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(origins.IsTrusted(c.url), c.trusted) << c.url;
  origins.Clear();
  EXPECT_FALSE(origins.IsTrusted("client://welcome/"));
}

}  // namespace
}  // namespace mirova::webengine

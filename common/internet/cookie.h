// One cookie as the rest of the program sees it, and its conversion to and
// from the store's own record.
#pragma once

#include <cstdint>

#include "common/internet/cookie_store.h"
#include "common/utils/ustring.h"

namespace mirova::internet {

using utils::mirova_ustring;

// Times are seconds since 1970-01-01 UTC. A new record is all empty and 0.
struct Cookie {
  mirova_ustring name_;
  mirova_ustring value_;
  // A domain cookie's domain starts with ".".
  mirova_ustring domain_;
  mirova_ustring path_;
  // 0 none, 1 HTTP-only, 2 secure. A cookie both secure and HTTP-only reads
  // 2 here; `http_only_` keeps the second flag.
  int32_t security_level_ = 0;
  // False for a session cookie.
  bool has_expires_ = false;
  int64_t creation_ = 0;
  int64_t last_access_ = 0;
  int64_t expires_ = 0;
  // -1 low, 0 medium, 1 high.
  int32_t priority_ = 0;
  // 0 unspecified, 1 no restriction, 2 lax, 3 strict.
  int32_t same_site_ = 0;
  bool http_only_ = false;
};

// The store keeps neither creation nor last access nor priority: they stay 0
// here and travel only in the JSON text of a cookie list.
Cookie CookieFromSoup(const SoupCookie* cookie);
// Secure when the level is 2, HTTP-only when the level is 1 or `http_only_`
// is set. A same-site value outside 1 to 3 leaves the store's default; an
// expiry outside the years 1 to 9999 is taken at the nearer end.
CookiePtr CookieToSoup(const Cookie& cookie);

}  // namespace mirova::internet

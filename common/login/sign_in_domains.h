// The cookie domains of a sign-in: the product's web site and the identity
// provider. Names under the reserved ".example" domain until the product has
// servers of its own.
#pragma once

namespace mirova::login {

// The session cookies ("SID", "DSID", "SSID") live on the product's domain.
inline constexpr char16_t kProductCookieDomain[] = u".vellomar.example";
inline constexpr char16_t kIdentityCookieDomain[] = u".vellomar-id.example";

}  // namespace mirova::login

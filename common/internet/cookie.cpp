/*
 * Translates cookies between the program's plain record and libsoup's own object, one function for
 * each direction. Both use the same numbering for security level and same-site policy, so a change
 * to one mapping has to be made in the other. Neither function keeps state or touches the store.
 */
#include "common/internet/cookie.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace mirova::internet {

namespace {

// The range GDateTime can hold: 0001-01-01 to 9999-12-31T23:59:59 UTC.
constexpr int64_t kEarliestExpiry = -62135596800;
// GLib returns null for a time it cannot hold, so CookieToSoup clamps to these bounds before
// building the date.
constexpr int64_t kLatestExpiry = 253402300799;

mirova_ustring TextOf(const char* utf8) { return utf8 != nullptr ? mirova_ustring(utf8) : mirova_ustring(); }

}  // namespace

Cookie CookieFromSoup(const SoupCookie* soup) {
  Cookie cookie;
  if (soup == nullptr) return cookie;
  auto* source = const_cast<SoupCookie*>(soup);
  cookie.name_ = TextOf(soup_cookie_get_name(source));
  cookie.value_ = TextOf(soup_cookie_get_value(source));
  cookie.domain_ = TextOf(soup_cookie_get_domain(source));
  cookie.path_ = TextOf(soup_cookie_get_path(source));
  const bool secure = soup_cookie_get_secure(source);
  cookie.http_only_ = soup_cookie_get_http_only(source);
  cookie.security_level_ = secure ? 2 : cookie.http_only_ ? 1 : 0;
  // A null expiry marks a session cookie. The date still belongs to the cookie, so it is not
  // released here.
  if (GDateTime* expires = soup_cookie_get_expires(source)) {
    cookie.has_expires_ = true;
    cookie.expires_ = g_date_time_to_unix(expires);
  }
  switch (soup_cookie_get_same_site_policy(source)) {
    case SOUP_SAME_SITE_POLICY_NONE: cookie.same_site_ = 1; break;
    case SOUP_SAME_SITE_POLICY_LAX: cookie.same_site_ = 2; break;
    case SOUP_SAME_SITE_POLICY_STRICT: cookie.same_site_ = 3; break;
  }
  return cookie;
}

CookiePtr CookieToSoup(const Cookie& cookie) {
  // A maximum age of -1 creates a session cookie; a real expiry is set further down.
  CookiePtr soup(soup_cookie_new(cookie.name_.ToUtf8().c_str(), cookie.value_.ToUtf8().c_str(),
                                 cookie.domain_.ToUtf8().c_str(), cookie.path_.ToUtf8().c_str(), -1));
  if (!soup) return soup;
  soup_cookie_set_secure(soup.get(), cookie.security_level_ == 2);
  soup_cookie_set_http_only(soup.get(), cookie.security_level_ == 1 || cookie.http_only_);
  if (cookie.has_expires_) {
    GDateTime* expires =
        g_date_time_new_from_unix_utc(std::clamp(cookie.expires_, kEarliestExpiry, kLatestExpiry));
    soup_cookie_set_expires(soup.get(), expires);
    // Drops only this function's reference; the cookie holds its own.
    g_date_time_unref(expires);
  }
  switch (cookie.same_site_) {
    case 1: soup_cookie_set_same_site_policy(soup.get(), SOUP_SAME_SITE_POLICY_NONE); break;
    case 2: soup_cookie_set_same_site_policy(soup.get(), SOUP_SAME_SITE_POLICY_LAX); break;
    case 3: soup_cookie_set_same_site_policy(soup.get(), SOUP_SAME_SITE_POLICY_STRICT); break;
    default: break;
  }
  return soup;
}

}  // namespace mirova::internet

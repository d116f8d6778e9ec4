// A synchronous view of the process-wide cookie store: read, delete and write
// cookies by name and domain, and the JSON text of a cookie list.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "common/internet/cookie.h"

namespace mirova::internet {

// Every operation hands its work to the store on the main thread and waits
// for the answer, running the main context meanwhile (so other handlers may
// run inside the wait). The answer lands in storage the operation owns: a
// caller that stops waiting leaves nothing behind for a late answer to write
// into. A call from another thread has the work run on the main context and
// waits for it there.
//
// A store that does not answer within ten seconds ends the wait: the call
// then answers as if nothing was found, and writes nothing to its output.
//
// Domain filters: a cookie's domain matches a filter that equals it, or that
// it ends with where the filter begins with "." or the domain has a "." just
// before it; so "b.c" matches "b.c", ".b.c" and "a.b.c" but not "ab.c".
class CookieJar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kWaitLimit{10};

  // The clock measures the wait limit; steady_clock by default.
  explicit CookieJar(Clock clock = {});
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // The first cookie of that name whose domain matches `domain`; an empty
  // domain finds only cookies without a domain. Copied to *out when given.
  bool GetCookie(const mirova_ustring& name, const mirova_ustring& domain, Cookie* out) const;
  // Deletes the cookie GetCookie would find; true when there was one.
  bool DeleteCookie(const mirova_ustring& name, const mirova_ustring& domain) const;
  // Appends (without clearing *out) every cookie whose domain matches;
  // an empty domain takes every cookie. False when the store did not answer.
  bool GetDomainCookies(const mirova_ustring& domain, bool persistentOnly, std::vector<Cookie>* out) const;
  // Deletes every cookie whose domain matches, session cookies included.
  bool DeleteDomainCookies(const mirova_ustring& domain) const;
  // Deletes every cookie of the URL's host, whatever its path: the host's
  // own and those of the domain "." + host, not those of the domains above
  // it. An empty URL deletes every cookie; false for a URL without a host.
  bool DeleteUrlCookies(const mirova_ustring& url) const;
  // Writes the cookie for "https://" (or "http://" at level 1) followed by
  // its domain without the leading "." and its path.
  bool SetCookie(const Cookie& cookie) const;
  // The domain filter described above (an empty filter takes only an
  // empty domain).
  static bool DomainMatches(const mirova_ustring& domain, const mirova_ustring& filter);
  // The URL SetCookie writes the cookie for.
  static mirova_ustring UrlForCookie(const Cookie& cookie);
  // False when the URL has no http(s) host, or when the cookie's domain is
  // not one the host may set; an empty domain makes a cookie of the host.
  bool SetCookieForUrl(const mirova_ustring& url, const Cookie& cookie) const;
  // Both stores keep their cookies on disk by themselves.
  void FlushCookies() const {}

  // {"cookies":[{...},...]} with each cookie's members in the record's order.
  static bool CookiesToJson(const std::vector<Cookie>& cookies, mirova_ustring* out);
  // Appends one cookie per array element; a member that is missing or of
  // another type keeps the record's default. False, leaving *out as it was,
  // for text that is no JSON object with a "cookies" array.
  static bool CookiesFromJson(const mirova_ustring& json, std::vector<Cookie>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirova::internet

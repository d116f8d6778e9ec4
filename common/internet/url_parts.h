// Splits URLs into their parts and builds them again; escapes query values.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::internet {

using utils::mirova_ustring;

enum class UrlScheme : std::int32_t {
  kFtp = 0,
  kGopher = 1,
  kHttp = 2,
  kHttps = 3,
  kFile = 4,
  kNews = 5,
  kMailto = 6,
  kJavascript = 7,
  kRes = 8,
  kUnknown = 9,
};

// The scheme text; empty for kUnknown and any value outside the enumeration.
mirova_ustring SchemeName(UrlScheme kind);
// Exact, case-sensitive match; kUnknown when nothing matches.
UrlScheme SchemeFromName(const mirova_ustring& name);

// A URL's scheme, host, port, path and query in canonical form: scheme and
// host in lower case, a scheme's default port dropped, the path and query
// kept percent-escaped. User name, password and fragment are not kept. A URL
// that cannot be parsed leaves every part empty and `kind` kUnknown.
struct UrlParts {
  UrlParts() = default;
  explicit UrlParts(const mirova_ustring& url);

  // scheme "://" host, then ":" port when there is a port.
  mirova_ustring GetBase() const;
  // Empty for the bare root, so that "https://a.b" builds back without "/".
  mirova_ustring GetPathAndQuery() const;
  mirova_ustring GetUrl() const;
  mirova_ustring GetEncodedUrl() const;
  // The still escaped value of the first parameter named exactly `key`;
  // false, leaving `value` alone, when there is none.
  bool GetQueryValue(const mirova_ustring& key, mirova_ustring& value) const;

  UrlScheme kind = UrlScheme::kUnknown;
  mirova_ustring scheme;
  mirova_ustring host;
  mirova_ustring port;
  mirova_ustring path;
  mirova_ustring query;
};

// Query-value escaping of the UTF-8 bytes: letters, digits and -_.!~*'() stay,
// a space becomes "+", every other byte "%XX" with upper-case digits.
mirova_ustring UrlEncode(const mirova_ustring& text);
// Turns every "%XX" with two hexadecimal digits into its byte; a malformed
// "%" and "+" stay as they are. Bytes that form valid UTF-8 are read as
// UTF-8, any others one unit per byte.
mirova_ustring UrlDecode(const mirova_ustring& text);
// Removes the first query parameter named `name` (a trailing "=" on the name
// is allowed), with its "&" or, when it is the only one, its "?".
mirova_ustring RemoveQueryParameter(mirova_ustring url, mirova_ustring name);

}  // namespace mirova::internet

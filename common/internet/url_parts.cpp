#include "common/internet/url_parts.h"

#include <glib.h>

#include <string>
#include <string_view>

namespace mirova::internet {

namespace {

struct SchemeEntry {
  UrlScheme kind;
  const char16_t* name;
};

// The order in which names are tested.
constexpr SchemeEntry kSchemes[] = {
    {UrlScheme::kHttp, u"http"},     {UrlScheme::kHttps, u"https"},           {UrlScheme::kFtp, u"ftp"},
    {UrlScheme::kFile, u"file"},     {UrlScheme::kMailto, u"mailto"},         {UrlScheme::kJavascript, u"javascript"},
    {UrlScheme::kGopher, u"gopher"}, {UrlScheme::kNews, u"news"},             {UrlScheme::kRes, u"res"},
};

// Ports the parser fills in for a scheme whose URL names none.
int DefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// A host that could not be written back into a URL unchanged: after the
// parser's unescaping it may hold characters that delimit other parts.
bool IsUsableHost(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    // An address with a zone would need its "%" escaped again.
    return host.find('%') == std::string_view::npos && g_hostname_is_ip_address(std::string(host).c_str());
  }
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
    if (std::string_view("/?#@[]\\%<>^`{|}\"").find(c) != std::string_view::npos) return false;
  }
  return true;
}

int HexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// Where the query of `url` lies: [begin, end) after the first "?" and before
// any "#"; begin is npos when there is no query.
struct QueryRange {
  size_t begin = std::u16string::npos;
  size_t end = std::u16string::npos;
};

QueryRange FindQuery(const std::u16string& url) {
  const size_t hash = url.find(u'#');
  const size_t question = url.find(u'?');
  if (question == std::u16string::npos || question > hash) return {};
  return {question + 1, hash == std::u16string::npos ? url.size() : hash};
}

// The start of the first parameter of text[begin, end) whose name followed by
// "=" is `prefix`; npos when there is none.
size_t FindParameter(const std::u16string& text, size_t begin, size_t end, const std::u16string& prefix) {
  size_t start = begin;
  while (start <= end) {
    size_t next = text.find(u'&', start);
    if (next == std::u16string::npos || next > end) next = end;
    if (next - start >= prefix.size() && text.compare(start, prefix.size(), prefix) == 0) return start;
    if (next == end) break;
    start = next + 1;
  }
  return std::u16string::npos;
}

}  // namespace

mirova_ustring SchemeName(UrlScheme kind) {
  for (const SchemeEntry& entry : kSchemes) {
    if (entry.kind == kind) return mirova_ustring(entry.name);
  }
  return {};
}

UrlScheme SchemeFromName(const mirova_ustring& name) {
  for (const SchemeEntry& entry : kSchemes) {
    if (name == std::u16string_view(entry.name)) return entry.kind;
  }
  return UrlScheme::kUnknown;
}

UrlParts::UrlParts(const mirova_ustring& url) {
  if (url.empty()) return;
  const std::string utf8 = url.ToUtf8();
  // Escapes stay as they are, so that an escaped "&" or "=" in the query is
  // not taken for a separator.
  GUri* uri = g_uri_parse(utf8.c_str(),
                          static_cast<GUriFlags>(G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_ENCODED), nullptr);
  if (uri == nullptr) return;
  const char* uriScheme = g_uri_get_scheme(uri);
  const char* uriHost = g_uri_get_host(uri);
  std::string hostText = uriHost ? uriHost : "";
  if (!IsUsableHost(hostText)) {
    g_uri_unref(uri);
    return;
  }
  for (char& c : hostText) c = g_ascii_tolower(c);
  const int uriPort = g_uri_get_port(uri);
  const std::string schemeText = uriScheme ? uriScheme : "";
  std::string pathText = g_uri_get_path(uri);
  if (uriHost != nullptr && pathText.empty()) pathText.push_back('/');
  const char* uriQuery = g_uri_get_query(uri);

  scheme = mirova_ustring(schemeText);
  host = mirova_ustring(hostText);
  if (uriPort >= 0 && uriPort != DefaultPort(schemeText)) port = mirova_ustring(std::to_string(uriPort));
  path = mirova_ustring(pathText);
  query = mirova_ustring(uriQuery ? uriQuery : "");
  const bool hadQuery = uriQuery != nullptr && *uriQuery != '\0';
  g_uri_unref(uri);
  // Parts that are not UTF-8 (escaping leaves only the host able to hold
  // such bytes) empty the whole URL rather than leave a part missing.
  if (scheme.empty() || (host.empty() && !hostText.empty()) || (path.empty() && !pathText.empty()) ||
      (query.empty() && hadQuery)) {
    *this = UrlParts();
    return;
  }
  kind = SchemeFromName(scheme);
}

mirova_ustring UrlParts::GetBase() const {
  mirova_ustring base = scheme.empty() ? SchemeName(kind) : scheme;
  base += u"://";
  if (host.find(u':') != mirova_ustring::npos) {
    base += u'[';
    base += host;
    base += u']';
  } else {
    base += host;
  }
  if (!port.empty()) {
    base += u':';
    base += port;
  }
  return base;
}

mirova_ustring UrlParts::GetPathAndQuery() const {
  if (path == u"/" && query.empty()) return {};
  mirova_ustring result = path;
  if (!query.empty()) {
    result += u'?';
    result += query;
  }
  return result;
}

mirova_ustring UrlParts::GetUrl() const {
  mirova_ustring url = GetBase();
  url += GetPathAndQuery();
  return url;
}

mirova_ustring UrlParts::GetEncodedUrl() const { return UrlEncode(GetUrl()); }

bool UrlParts::GetQueryValue(const mirova_ustring& key, mirova_ustring& value) const {
  const std::u16string prefix = key + u"=";
  const size_t start = FindParameter(query, 0, query.size(), prefix);
  if (start == std::u16string::npos) return false;
  const size_t valueStart = start + prefix.size();
  const size_t end = query.find(u'&', valueStart);
  value = query.substr(valueStart, end == std::u16string::npos ? mirova_ustring::npos : end - valueStart);
  return true;
}

mirova_ustring UrlEncode(const mirova_ustring& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = text.ToUtf8();
  std::u16string result;
  result.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (g_ascii_isalnum(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      result += static_cast<char16_t>(byte);
    } else if (c == ' ') {
      result += u'+';
    } else {
      result += u'%';
      result += static_cast<char16_t>(kHex[byte >> 4]);
      result += static_cast<char16_t>(kHex[byte & 0x0F]);
    }
  }
  return mirova_ustring(std::move(result));
}

mirova_ustring UrlDecode(const mirova_ustring& text) {
  // Two readings are built side by side: the bytes as UTF-8, and the old
  // reading with each unescaped byte as one unit, kept for bytes that are
  // not UTF-8.
  std::string bytes;
  std::u16string units;
  std::u16string run;  // units between escapes, added to `bytes` as UTF-8
  bool runsConverted = true;
  auto flush = [&] {
    if (run.empty()) return;
    const std::string converted = mirova_ustring(run).ToUtf8();
    if (converted.empty()) runsConverted = false;  // a lone surrogate
    bytes += converted;
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      flush();
      const auto byte = static_cast<unsigned char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      bytes += static_cast<char>(byte);
      units += static_cast<char16_t>(byte);
      i += 2;
    } else {
      run += text[i];
      units += text[i];
    }
  }
  flush();
  if (runsConverted && g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) {
    return mirova_ustring(bytes.data(), bytes.size());
  }
  return mirova_ustring(std::move(units));
}

mirova_ustring RemoveQueryParameter(mirova_ustring url, mirova_ustring name) {
  if (name.empty()) return url;
  if (name.back() != u'=') name += u'=';
  const QueryRange range = FindQuery(url);
  if (range.begin == std::u16string::npos) return url;
  const size_t start = FindParameter(url, range.begin, range.end, name);
  if (start == std::u16string::npos) return url;
  const size_t next = url.find(u'&', start);
  if (next != std::u16string::npos && next < range.end) {
    url.erase(start, next + 1 - start);
  } else {
    // The last parameter goes with the "?" or "&" before it.
    url.erase(start - 1, range.end - start + 1);
  }
  return url;
}

}  // namespace mirova::internet

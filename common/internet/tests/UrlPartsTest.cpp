#include "common/internet/url_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace mirova::internet {
namespace {

// Runs a Python function over UTF-8 inputs (one a line, hex-coded) and
// returns its UTF-8 outputs, `perInput` for each input.
std::vector<std::string> PythonOutputs(const std::string& function, const std::vector<std::string>& inputs,
                                       size_t perInput) {
  std::string batch;
  for (const std::string& input : inputs) {
    static constexpr char kHex[] = "0123456789abcdef";
    batch += "2e";  // a leading "." keeps empty texts in the stream
    for (const unsigned char c : input) {
      batch += kHex[c >> 4];
      batch += kHex[c & 15];
    }
    batch += '\n';
  }
  const std::string script =
      "import sys, urllib.parse\n"
      "from urllib.parse import quote, quote_plus, unquote, urlsplit\n" +
      function +
      "\nfor line in sys.stdin.read().split():\n"
      "    text = bytes.fromhex(line)[1:].decode('utf-8')\n"
      "    for out in f(text):\n"
      "        print(('.' + out).encode('utf-8').hex())\n";
  std::vector<std::string> records = testing::HexLines(testing::RunPython(script, batch));
  for (std::string& record : records) record.erase(0, 1);
  EXPECT_EQ(records.size(), inputs.size() * perInput) << "python3 did not answer";
  return records;
}

TEST(UrlEncodingTest, EncodeAndDecodeMatchPython) {
  const std::vector<std::string> texts = {
      "a b&c", "plain", "caf\xC3\xA9", "100%", "a+b", "x=1&y=2", "-_.!~*'()", "/?#[]@:", "\xE6\x97\xA5\xF0\x9F\x98\x80",
      "", "tab\there", "%41%zz%", "caf%C3%A9", "a%20b", "%2B+%2b", "50%-off"};
  const std::vector<std::string> expected = PythonOutputs(
      "def f(s):\n    return [quote_plus(s, safe=\"-_.!~*'()\"), unquote(s)]\n", texts, 2);
  ASSERT_EQ(expected.size(), texts.size() * 2);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(UrlEncode(mirova_ustring(texts[i])).ToUtf8(), expected[2 * i]);
    EXPECT_EQ(UrlDecode(mirova_ustring(texts[i])).ToUtf8(), expected[2 * i + 1]);
    // Encoding is undone by decoding once "+" is read as the space it stands for.
    mirova_ustring encoded = UrlEncode(mirova_ustring(texts[i]));
    encoded.Replace(u"+", u"%20");
    EXPECT_EQ(UrlDecode(encoded).ToUtf8(), texts[i]);
  }
}

TEST(UrlEncodingTest, DecodeKeepsBytesThatAreNotUtf8AsSingleUnits) {
  EXPECT_EQ(UrlDecode(u"caf%E9"), mirova_ustring(u"caf\u00E9"));
  EXPECT_EQ(UrlDecode(u"%FF%FE\u65E5"), mirova_ustring(u"\u00FF\u00FE\u65E5"));
  EXPECT_EQ(UrlDecode(u"%00a"), mirova_ustring(std::u16string(u"\0a", 2)));
}

TEST(UrlPartsTest, ParsesLikePythonUrlsplit) {
  const std::vector<std::string> urls = {
      "https://a.b",
      "https://a.b/?x=1",
      "HTTP://A.B",
      "http://a.b:80/p",
      "https://a.b:443/p?q",
      "http://a.b:8080/x/y?k=v&w=%26",
      "https://login.example.test/oauth/authorize?client_id=x&redirect_uri=https%3A%2F%2Fh%2Fcb",
      "http://a.b/p?a=1+2&b=%2B",
      "ftp://files.example.test:2121/pub/file.txt",
      "http://127.0.0.1:5/",
      "https://a.b/caf\xC3\xA9?q=\xC3\xA9t\xC3\xA9",
  };
  // Python leaves a default port and raw UTF-8 in place; the parser drops
  // the one and escapes the other.
  const std::vector<std::string> expected = PythonOutputs(
      "def f(s):\n"
      "    u = urlsplit(s)\n"
      "    default = {'http': 80, 'https': 443, 'ftp': 21}.get(u.scheme)\n"
      "    port = '' if u.port in (None, default) else str(u.port)\n"
      "    path = quote(u.path, safe=\"/%!$&'()*+,;=:@-._~\") or '/'\n"
      "    query = quote(u.query, safe=\"/?%!$&'()*+,;=:@-._~\")\n"
      "    return [u.scheme, u.hostname or '', port, path, query]\n",
      urls, 5);
  ASSERT_EQ(expected.size(), urls.size() * 5);
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    const UrlParts parts{mirova_ustring(urls[i])};
    EXPECT_EQ(parts.scheme.ToUtf8(), expected[5 * i]);
    EXPECT_EQ(parts.host.ToUtf8(), expected[5 * i + 1]);
    EXPECT_EQ(parts.port.ToUtf8(), expected[5 * i + 2]);
    EXPECT_EQ(parts.path.ToUtf8(), expected[5 * i + 3]);
    EXPECT_EQ(parts.query.ToUtf8(), expected[5 * i + 4]);
    // Building again and parsing that gives the same parts.
    const UrlParts again{parts.GetUrl()};
    EXPECT_EQ(again.GetUrl(), parts.GetUrl());
    EXPECT_EQ(again.kind, parts.kind);
  }
}

TEST(UrlPartsTest, BuildsBackWithoutARootSlashAndDropsUserAndFragment) {
  struct Case {
    const char* url;
    UrlScheme kind;
    const char* built;
  };
  const Case cases[] = {
      {"https://a.b", UrlScheme::kHttps, "https://a.b"},
      {"https://a.b/", UrlScheme::kHttps, "https://a.b"},
      {"https://a.b?x=1", UrlScheme::kHttps, "https://a.b/?x=1"},
      {"http://user:secret@a.b/p#part", UrlScheme::kHttp, "http://a.b/p"},
      {"http://[::1]:8080/p", UrlScheme::kHttp, "http://[::1]:8080/p"},
      {"gopher://a.b/1", UrlScheme::kGopher, "gopher://a.b/1"},
      {"mailto:x@y.z", UrlScheme::kMailto, "mailto://x@y.z"},
      {"res://lib/icon", UrlScheme::kRes, "res://lib/icon"},
      {"other://a.b/", UrlScheme::kUnknown, "other://a.b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlParts parts{mirova_ustring(c.url)};
    EXPECT_EQ(parts.kind, c.kind);
    EXPECT_EQ(parts.GetUrl().ToUtf8(), c.built);
  }
  EXPECT_EQ(UrlParts(u"https://a.b/?x=1").GetEncodedUrl().ToUtf8(), "https%3A%2F%2Fa.b%2F%3Fx%3D1");
}

TEST(UrlPartsTest, RejectedUrlsLeaveEveryPartEmpty) {
  for (const char* url : {"", "no scheme", "http://a.b:99999/", "http://a.b/?x=100%", "http://a%2Fb/p", "%"}) {
    SCOPED_TRACE(url);
    const UrlParts parts{mirova_ustring(url)};
    EXPECT_EQ(parts.kind, UrlScheme::kUnknown);
    EXPECT_TRUE(parts.scheme.empty() && parts.host.empty() && parts.port.empty() && parts.path.empty() &&
                parts.query.empty());
    EXPECT_EQ(parts.GetUrl().ToUtf8(), "://");
  }
}

TEST(UrlPartsTest, SchemeNamesAreExact) {
  EXPECT_EQ(SchemeFromName(u"http"), UrlScheme::kHttp);
  EXPECT_EQ(SchemeFromName(u"HTTP"), UrlScheme::kUnknown);
  EXPECT_EQ(SchemeFromName(u"gopher"), UrlScheme::kGopher);
  EXPECT_EQ(SchemeFromName(u""), UrlScheme::kUnknown);
  for (int value = 0; value <= 9; ++value) {
    const auto kind = static_cast<UrlScheme>(value);
    if (kind == UrlScheme::kUnknown) continue;
    EXPECT_EQ(SchemeFromName(SchemeName(kind)), kind);
  }
  EXPECT_TRUE(SchemeName(UrlScheme::kUnknown).empty());
  EXPECT_TRUE(SchemeName(static_cast<UrlScheme>(42)).empty());
}

TEST(UrlPartsTest, QueryValuesMatchWholeNames) {
  struct Case {
    const char* query;
    const char* key;
    const char* value;  // null: not found
  };
  const Case cases[] = {
      {"uid=7&id=3", "id", "3"},  {"id=3&uid=7", "id", "3"},   {"a=x%26y&b=2", "a", "x%26y"},
      {"a=1&a=2", "a", "1"},      {"uid=7", "id", nullptr},    {"a=id=4", "id", nullptr},
      {"flag&b=", "b", ""},       {"flag&b=", "flag", nullptr}, {"", "a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.key);
    const UrlParts parts{mirova_ustring("https://a.b/p?" + std::string(c.query))};
    mirova_ustring value = u"unchanged";
    EXPECT_EQ(parts.GetQueryValue(mirova_ustring(c.key), value), c.value != nullptr);
    EXPECT_EQ(value.ToUtf8(), c.value ? c.value : "unchanged");
  }
}

TEST(UrlPartsTest, RemoveQueryParameterRemovesThatParameterOnly) {
  struct Case {
    const char* url;
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {"p?a=1&b=2", "a", "p?b=2"},
      {"p?a=1", "a", "p"},
      {"p?a=1&b=2", "b", "p?a=1"},
      {"p?a=1&b=2", "a=", "p?b=2"},
      {"p?a=1&b=2&c=3", "b", "p?a=1&c=3"},
      {"p?ba=1&a=2", "a", "p?ba=1"},
      {"p?a=1&x=a=1&a=1", "a", "p?x=a=1&a=1"},
      {"p?b=2&a=1#frag", "a", "p?b=2#frag"},
      {"p?b=2", "a", "p?b=2"},
      {"p/a=1", "a", "p/a=1"},
      {"p?a=1", "", "p?a=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " / " + c.name);
    EXPECT_EQ(RemoveQueryParameter(mirova_ustring(c.url), mirova_ustring(c.name)).ToUtf8(), c.result);
  }
}

}  // namespace
}  // namespace mirova::internet

#include "common/utils/ustring.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <unordered_set>

namespace mirova::utils {
namespace {

using U = std::u16string;

template <class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(UstringTest, ConstructionFromUtf8) {
  EXPECT_TRUE(mirova_ustring(static_cast<const char*>(nullptr)).empty());
  EXPECT_EQ(U(mirova_ustring("gr\xC3\xBC\xC3\x9F" "e")), U(u"grüße"));
  EXPECT_TRUE(mirova_ustring("ok\xC3").empty());
  // A byte string stops at its first zero byte; a byte range keeps it.
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(U(mirova_ustring(withZero)), U(u"a"));
  EXPECT_EQ(U(mirova_ustring(withZero.data(), withZero.size())), U(u"a\0b", 3));
  EXPECT_TRUE(mirova_ustring(static_cast<const char16_t*>(nullptr)).empty());
  EXPECT_EQ(U(mirova_ustring(3, u'z')), U(u"zzz"));

  mirova_ustring s("keep");
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(U(s), U(u"keep"));
  s = "\xE0\x80\xAF";
  EXPECT_TRUE(s.empty());
  s = std::string("x\0y", 3);
  EXPECT_EQ(U(s), U(u"x"));
  s.AssignUtf8("abc", 0);
  EXPECT_TRUE(s.empty());
}

TEST(UstringTest, MoveLeavesTheSourceEmptyAndInline) {
  mirova_ustring a(u"a text long enough to live on the heap");
  mirova_ustring b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.capacity(), 7u);
  mirova_ustring c(u"another heap-sized text for the target");
  c = std::move(b);
  EXPECT_EQ(U(c), U(u"a text long enough to live on the heap"));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.capacity(), 7u);
  c = std::move(c);
  EXPECT_EQ(U(c), U(u"a text long enough to live on the heap"));
  mirova_ustring d;
  d.TakeContents(c);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(d.size(), 38u);
  EXPECT_EQ(mirova_ustring().capacity(), 7u);
}

TEST(UstringTest, Utf8OutputAndBuffers) {
  const mirova_ustring text(u"\u00E9t\u00E9");
  EXPECT_EQ(text.ToUtf8(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(text.Utf8Length(), 5);
  EXPECT_EQ(mirova_ustring().Utf8Length(), 0);
  char buffer[6];
  EXPECT_EQ(text.CopyUtf8To(buffer, 6), 5);
  EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(text.CopyUtf8To(buffer, 5), -5);
  EXPECT_TRUE(text == "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(text != "ete");
  // A lone surrogate survives the trip through UTF-8.
  const mirova_ustring lone(U{u'x', 0xDBFF});
  EXPECT_EQ(U(mirova_ustring(lone.ToUtf8())), U(lone));
}

TEST(UstringTest, MultiByteIsOneUnitPerByte) {
  mirova_ustring s;
  s.AssignMultiByte("a\xE9");
  EXPECT_EQ(U(s), (U{u'a', 0xE9}));
  EXPECT_EQ(s.ToMultiByte(), "a\xE9");
  EXPECT_EQ(mirova_ustring(u"a\u0100").ToMultiByte(), "");
}

TEST(UstringTest, ContainerErrorsCarryTheirTexts) {
  mirova_ustring s(u"abc");
  const std::string position = "invalid string position";
  EXPECT_EQ(ErrorText([&] { s.at(3); }), position);
  EXPECT_EQ(ErrorText([&] { s.insert(4, 1, u'x'); }), position);
  EXPECT_EQ(ErrorText([&] { s.erase(4); }), position);
  EXPECT_EQ(ErrorText([&] { s.replace(4, 1, u"x", 1); }), position);
  EXPECT_EQ(ErrorText([&] { s.substr(4); }), position);
  EXPECT_EQ(ErrorText([&] { s.compare(4, 1, mirova_ustring(u"x")); }), position);
  const std::string length = "string too long";
  EXPECT_EQ(ErrorText([&] { s.append(s.max_size(), u'x'); }), length);
  EXPECT_EQ(ErrorText([&] { s.resize(s.max_size() + 1); }), length);
  EXPECT_EQ(ErrorText([&] { s.insert(0, s.max_size() - 2, u'x'); }), length);
  EXPECT_EQ(U(s), U(u"abc")) << "a failed operation leaves the string as it was";

  EXPECT_EQ(U(s.substr(3)), U());
  EXPECT_EQ(U(s.substr(1, 99)), U(u"bc"));
  s.erase(1, 99);
  EXPECT_EQ(U(s), U(u"a"));
}

TEST(UstringTest, ContainerOperationsOnOwnUnits) {
  mirova_ustring s(u"abcdef");
  s.append(s.data() + 1, 3);
  EXPECT_EQ(U(s), U(u"abcdefbcd"));
  s.replace(0, 2, s.data() + 6, 3);
  EXPECT_EQ(U(s), U(u"bcdcdefbcd"));
  s.assign(s.data() + 4, 3);
  EXPECT_EQ(U(s), U(u"def"));
  EXPECT_EQ(s.compare(1, 2, u"ef", 2), 0);
  EXPECT_EQ(s.compare(0, 3, u"dez", 3), -1);
  EXPECT_EQ(s.compare(0, 3, u"de", 2), 1);
  EXPECT_EQ(s.find(mirova_ustring(), 3), 3u);
  EXPECT_EQ(s.find(mirova_ustring(), 4), mirova_ustring::npos);
  EXPECT_EQ(s.rfind(mirova_ustring(), 99), 3u);
  char16_t buffer[8] = {};
  EXPECT_EQ(s.CopyTo(buffer, 8, 2), 2u);
  EXPECT_EQ(U(buffer), U(u"de"));
}

TEST(UstringTest, OrdinalComparisonAndHash) {
  struct Case {
    U a, b;
    int expected;
  };
  const Case cases[] = {
      {u"", u"", 0},       {u"a", u"b", -1},    {u"ab", u"a", 1},
      {u"abc", u"abd", -1}, {U{0xFFFF}, u"z", 1}, {U(u"a\0b", 3), U(u"a\0c", 3), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mirova_ustring(c.a).Compare(c.b), c.expected);
    EXPECT_EQ(mirova_ustring(c.b).Compare(c.a), -c.expected);
    EXPECT_EQ(mirova_ustring(c.a) == mirova_ustring(c.b), c.expected == 0);
    EXPECT_EQ(mirova_ustring(c.a) < mirova_ustring(c.b), c.expected < 0);
  }
  EXPECT_EQ(mirova_ustring().Hash(), 0xcbf29ce484222325ull);
  // FNV-1a over the bytes 'a', 0: two rounds from the offset basis.
  uint64_t expected = 0xcbf29ce484222325ull;
  for (unsigned byte : {0x61u, 0x00u}) expected = (expected ^ byte) * 0x100000001b3ull;
  EXPECT_EQ(mirova_ustring(u"a").Hash(), expected);
  EXPECT_NE(mirova_ustring(u"ab").Hash(), mirova_ustring(u"ba").Hash());

  std::unordered_set<mirova_ustring> set = {mirova_ustring(u"x"), mirova_ustring("x"), mirova_ustring(u"y")};
  EXPECT_EQ(set.size(), 2u);
  std::map<mirova_ustring, int> ordered = {{mirova_ustring(u"b"), 2}, {mirova_ustring(u"a"), 1}};
  EXPECT_EQ(U(ordered.begin()->first), U(u"a"));
}

TEST(UstringTest, Concatenation) {
  const mirova_ustring a(u"ab");
  EXPECT_EQ(U(a + mirova_ustring(u"cd")), U(u"abcd"));
  EXPECT_EQ(U(a + "\xC3\xA9"), U(u"ab\u00E9"));
  EXPECT_EQ(U("\xC3\xA9" + a), U(u"\u00E9ab"));
  EXPECT_EQ(U(mirova_ustring(u"x") + a + u"!"), U(u"xab!"));
  EXPECT_EQ((a + u'c').ToUtf8(), "abc");
}

}  // namespace
}  // namespace mirova::utils

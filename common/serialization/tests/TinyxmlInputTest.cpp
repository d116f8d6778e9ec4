/*
 * Feeds short documents to the XML reader and checks what its cursor hands back. A test gets a
 * reader from text, mostly through Parse, or from a temporary file, enters elements with
 * BeginElement and reads texts, attributes, dates, byte lists or objects relative to the element
 * it stands on. The reader carries that position from call to call, so the order of calls within a
 * test matters, and several checks rely on a failed step leaving the position alone. Names are
 * requested as "namespace:local" and resolved through the declarations in scope. The last tests
 * cover object creation by class and numbers under a comma locale.
 */
#include "common/serialization/xml/tinyxml_input.h"

#include <clocale>
#include <locale.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/serialization/xml/tinyxml_output.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_names.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

using utils::mirova_ustring;

// Takes ownership of the raw pointer the factory returns. The argument is often a temporary that
// dies when the call ends, so the tests also depend on the reader keeping nothing that points into
// the caller's text.
std::unique_ptr<tinyxml_input> Parse(const std::string& text) {
  return std::unique_ptr<tinyxml_input>(CreateXmlInputFromText(text.c_str()));
}

TEST(TinyxmlInput, ElementsMatchByPrefixOrByTheNamespaceTheyDeclare) {
  struct Case {
    const char* document;
    std::u16string requested;
    bool found;
  };
  // The namespace decides, not the spelling of the prefix: p:doc matches while p is bound to the
  // requested URI and fails once p is bound to another. Local names compare without regard to
  // case, so P:DOC answers to doc.
  const Case cases[] = {
      {"<p:doc xmlns:p='http://example.test/u'/>", u"http://example.test/u:doc", true},
      {"<P:DOC xmlns:P='http://example.test/u'/>", u"http://example.test/u:doc", true},
      {"<doc xmlns='http://example.test/u'/>", u"http://example.test/u:doc", true},
      {"<p:doc xmlns:p='http://example.test/other'/>", u"http://example.test/u:doc", false},
      {"<a:b/>", u"a:b", true},  // an undeclared prefix passes through as it stands
      {"<doc/>", u"doc", true},
      {"<doc/>", u"other", false},
  };
  for (const Case& c : cases) {
    auto input = Parse(c.document);
    EXPECT_EQ(input->BeginElement(mirova_ustring(c.requested)), c.found) << c.document;
    // A failed BeginElement must leave nothing entered, so asking for the name succeeds in exactly
    // the cases where the element was found.
    mirova_ustring name;
    EXPECT_EQ(input->GetElementName(name, false), c.found);
  }
}

TEST(TinyxmlInput, ChildrenAreMatchedInScopeAndSiblingsWalked) {
  auto input = Parse(
      "<p:doc xmlns:p='http://example.test/u'>"
      "<p:a>1</p:a><q:b xmlns:q='http://example.test/q'>2</q:b><p:a>3</p:a><c>4</c></p:doc>");
  ASSERT_TRUE(input->BeginElement(u"http://example.test/u:doc"));
  int value = 0;
  // The prefix q is declared on the child itself, so the reader has to take in a child's own
  // declarations before comparing its name. ReadElement also looks past the first child, and it
  // leaves the position on the root.
  EXPECT_TRUE(input->ReadElement(u"http://example.test/q:b", value));
  EXPECT_EQ(value, 2);
  // Declarations made inside a child do not leak out of it.
  EXPECT_EQ(input->GetNamespaceUri(u"q"), u"q");

  ASSERT_TRUE(input->BeginElement(u"http://example.test/u:a"));
  // Starting from the first p:a, the named form skips q:b and stops at the second p:a, which is
  // why the text read next is 3 and not 2.
  EXPECT_TRUE(input->NextElement(u"http://example.test/u:a"));
  EXPECT_TRUE(input->ReadText(value));
  EXPECT_EQ(value, 3);
  // Without a name the next sibling is taken whatever it is called, here c.
  EXPECT_TRUE(input->NextElement());
  mirova_ustring name;
  EXPECT_TRUE(input->GetElementName(name, true));
  EXPECT_EQ(name, u"c");
  // There is no sibling after c. The failed move keeps the position on c, which the name check
  // below confirms.
  EXPECT_FALSE(input->NextElement());
  EXPECT_TRUE(input->GetElementName(name, false));
  EXPECT_EQ(name, u"c");
  // Leaves c for the root, so that EnterFirstChild starts again at the front of the child list, at
  // the first p:a.
  input->EndElement(u"c");
  EXPECT_TRUE(input->EnterFirstChild());
  // With true the name comes back with its namespace URI in front, not with the prefix the
  // document wrote.
  EXPECT_TRUE(input->GetElementName(name, true));
  EXPECT_EQ(name, u"http://example.test/u:a");
}

TEST(TinyxmlInput, NamespaceConversionsMapEarlierUris) {
  auto input = Parse("<p:doc xmlns:p='http://old.test/u'><p:x>5</p:x></p:doc>");
  // Added before the root is entered, because the requests below use the new URI while the
  // document declares the old one.
  input->AddNamespaceConversions({{u"http://old.test/u", u"http://example.test/u"}});
  // Known pairs stay as they are.
  input->AddNamespaceConversions({{u"http://old.test/u", u"http://elsewhere.test/"}});
  ASSERT_TRUE(input->BeginElement(u"http://example.test/u:doc"));
  EXPECT_EQ(input->GetNamespaceUri(u"p"), u"http://example.test/u");
  // The conversion holds in the reverse direction too: the new URI leads to the prefix p, although
  // the document binds p to the old one.
  EXPECT_EQ(input->GetNamespacePrefix(u"http://example.test/u"), u"p");
  int value = 0;
  EXPECT_TRUE(input->ReadElement(u"http://example.test/u:x", value));
  EXPECT_EQ(value, 5);
}

TEST(TinyxmlInput, TheSystemsConversionsReadEarlierDocuments) {
  // Puts together the types namespace that a 1.0 document declares. The test requests the current
  // one, so the match has to come through the shared conversion map.
  const std::string earlier = std::string(xmlns::kScheme) + xmlns::kProductWebHost + "/schemas/1.0/types";
  auto input = Parse("<t:doc xmlns:t='" + earlier + "'/>");
  input->AddNamespaceConversions(GetMirovaNamespaceConversionMap());
  const mirova_ustring current(std::string(xmlns::View(xmlns::kTypesNamespace)));
  EXPECT_TRUE(input->BeginElement(current + u":doc"));
}

TEST(TinyxmlInput, TheXmlPrefixNeedsNoDeclaration) {
  auto input = Parse("<doc xml:lang='en'/>");
  ASSERT_TRUE(input->BeginElement(u"doc"));
  const mirova_ustring xmlNamespace(xmlnames::kXmlNamespace);
  EXPECT_EQ(input->GetNamespaceUri(u"xml"), xmlNamespace);
  EXPECT_EQ(input->GetNamespaceUri(u"myxmlthing"), xmlNamespace);
  EXPECT_EQ(input->GetNamespacePrefix(xmlNamespace), u"xml");
  // A URI with no declaration in scope comes back as it was given, just as an undeclared prefix
  // does.
  EXPECT_EQ(input->GetNamespacePrefix(u"http://undeclared.test/"), u"http://undeclared.test/");
  mirova_ustring lang;
  EXPECT_TRUE(input->ReadAttribute(xmlNamespace + u":lang", lang));
  EXPECT_EQ(lang, u"en");
}

TEST(TinyxmlInput, NumbersFollowTheScanfRules) {
  struct Case {
    const char* text;
    bool readsU8;
    uint8_t u8;
    bool readsInt;
    int i;
    bool readsBool;
    bool b;
  };
  // A number is read from the front of the text and cut to the width of its target: 300 leaves 300
  // - 256 = 44 in a uint8_t, and -1 leaves 255. Reading stops at the first character that does not
  // fit, so "12abc" gives 12. A bool is read as a number as well, which is why 2 is true and the
  // word "true" is refused.
  const Case cases[] = {
      {"300", true, 44, true, 300, true, true},
      {"-1", true, 255, true, -1, true, true},
      {" 7 ", true, 7, true, 7, true, true},
      {"12abc", true, 12, true, 12, true, true},
      {"0", true, 0, true, 0, true, false},
      {"2", true, 2, true, 2, true, true},
      {"true", false, 99, false, 99, false, true},
      {"abc", false, 99, false, 99, false, true},
      {"", false, 99, false, 99, false, true},
      {"4294967297", true, 1, true, 1, true, true},  // the low bits of an oversized number
  };
  for (const Case& c : cases) {
    auto input = Parse(std::string("<doc a='") + c.text + "'><e>" + c.text + "</e></doc>");
    ASSERT_TRUE(input->BeginElement(u"doc"));
    // The start values show whether a failed read touched its target: 99 and true must still be
    // there for the texts that hold no number.
    uint8_t u8 = 99;
    int i = 99;
    bool b = true;
    // The same text stands in the element and in the attribute. The uint8_t is read from the
    // element and the other two types from the attribute, so both routes are covered.
    EXPECT_EQ(input->ReadElement(u"e", u8), c.readsU8) << c.text;
    EXPECT_EQ(u8, c.u8) << c.text;
    EXPECT_EQ(input->ReadAttribute(u"a", i), c.readsInt) << c.text;
    EXPECT_EQ(i, c.i) << c.text;
    EXPECT_EQ(input->ReadAttribute(u"a", b), c.readsBool) << c.text;
    EXPECT_EQ(b, c.b) << c.text;
  }

  // Leading blanks and trailing letters are tolerated for doubles too: " 2.5e3x" gives 2500. The
  // value of big is 2^64 - 1, the largest unsigned 64-bit number, and must not be squeezed through
  // a signed type.
  auto input = Parse("<doc d=' 2.5e3x' f='0.1' n='-5' big='18446744073709551615' h='-1' s='70000'/>");
  ASSERT_TRUE(input->BeginElement(u"doc"));
  double d = 0;
  float f = 0;
  int16_t s = 0;
  uint16_t h = 0;
  unsigned long long big = 0;
  long long n = 0;
  EXPECT_TRUE(input->ReadAttribute(u"d", d));
  EXPECT_EQ(d, 2500.0);
  EXPECT_TRUE(input->ReadAttribute(u"f", f));
  EXPECT_EQ(f, 0.1f);
  EXPECT_TRUE(input->ReadAttribute(u"n", n));
  EXPECT_EQ(n, -5);
  EXPECT_TRUE(input->ReadAttribute(u"big", big));
  EXPECT_EQ(big, 18446744073709551615ull);
  EXPECT_TRUE(input->ReadAttribute(u"h", h));
  EXPECT_EQ(h, 65535);
  EXPECT_TRUE(input->ReadAttribute(u"s", s));
  // 70000 does not fit into 16 bits; what remains is 70000 - 65536 = 4464.
  EXPECT_EQ(s, 4464);
  // A missing attribute leaves the number from the earlier read in place.
  EXPECT_FALSE(input->ReadAttribute(u"missing", d));
  EXPECT_EQ(d, 2500.0);
}

// Names match exactly as CompareNoCase says, whatever their characters, and
// a number is read from the text every other reading sees: a text that is
// not UTF-8 reads as empty.
TEST(TinyxmlInput, NamesAndNumbersReadAsTheirTextsDo) {
  struct NameCase {
    const char* written;
    std::u16string requested;
  };
  // The literal for the German word is split before its last "e" because a hex escape takes in
  // every hex digit that follows; unsplit, the "e" would become part of the escape.
  const NameCase names[] = {
      {"doc", u"DOC"}, {"doc", u"do"}, {"Stra\xC3\x9F" "e", u"STRASSE"}, {"\xC4\xB1", u"I"},
      {"\xC3\xA9t\xC3\xA9", u"\u00C9T\u00C9"}, {"a", u"b"},
  };
  for (const NameCase& c : names) {
    const mirova_ustring requested(c.requested);
    // The expectation is computed with CompareNoCase and not listed in the table, so the reader is
    // held to the string class's own idea of equal names, whatever that says about a pair.
    const bool same = mirova_ustring(std::string(c.written)).CompareNoCase(requested) == 0;
    const std::string element = std::string("<") + c.written + "/>";
    // The leading <first/> makes the search pass over a sibling that does not match, and the
    // element is written twice so that NextElement has a second one to find.
    auto input = Parse("<r><first/>" + element + element + "</r>");
    ASSERT_TRUE(input->BeginElement(u"r"));
    EXPECT_EQ(input->BeginElement(requested), same) << c.written;
    if (same) {
      EXPECT_TRUE(input->NextElement(requested)) << c.written;
    }
    // Through a prefix the element declares itself.
    auto declared = Parse(std::string("<r><q:") + c.written + " xmlns:q='urn:q'/></r>");
    ASSERT_TRUE(declared->BeginElement(u"r"));
    // Here the prefix is bound on the very element that is being looked for, so the comparison has
    // to resolve q from that element's own attributes and then compare the local name by the same
    // rule.
    EXPECT_EQ(declared->BeginElement(u"urn:q:" + requested), same) << c.written;
  }

  struct NumberCase {
    const char* content;
    bool reads;
    int value;
  };
  // Text on both sides of a comment, or in and after a CDATA section, is joined before the number
  // is read: 1 and 2 become 12, 3 and 4 become 34. In the last row the character reference puts a
  // letter in front of the 8, so no number starts there.
  const NumberCase numbers[] = {
      {"1<!-- between -->2", true, 12},
      {"<![CDATA[3]]>4", true, 34},
      {"5\xC3\xA9", true, 5},  // UTF-8 after the digits
      {"7\xFF", false, -1},      // not UTF-8
      {"&#233;8", false, -1},
  };
  for (const NumberCase& c : numbers) {
    auto input = Parse(std::string("<r><e>") + c.content + "</e></r>");
    ASSERT_TRUE(input->BeginElement(u"r"));
    int value = -1;
    EXPECT_EQ(input->ReadElement(u"e", value), c.reads) << c.content;
    EXPECT_EQ(value, c.value) << c.content;
    // Reads the same content a second time, now from inside the element, since ReadText and
    // ReadElement must agree. The value is set back to -1 because the first read may have changed
    // it.
    ASSERT_TRUE(input->BeginElement(u"e"));
    value = -1;
    EXPECT_EQ(input->ReadText(value), c.reads) << c.content;
    EXPECT_EQ(value, c.value) << c.content;
  }
}

TEST(TinyxmlInput, TextsAreDecodedOnce) {
  // The file holds "&amp;lt;": the parser makes it the four characters &lt;,
  // which stay as they are, so a name containing them survives a round trip.
  auto input = Parse(
      "<doc a='x&amp;lt;y&lt;'><t>a&lt;b&amp;lt;c</t><c><![CDATA[&lt;]]></c>"
      "<s><![CDATA[a]]]]><![CDATA[>b]]></s><m>1<!-- note --><x/>2</m><w>  spaced\n text </w></doc>");
  ASSERT_TRUE(input->BeginElement(u"doc"));
  mirova_ustring text;
  EXPECT_TRUE(input->ReadAttribute(u"a", text));
  // One round of decoding: "&amp;lt;" turns into "&lt;" and stays that way, while the plain "&lt;"
  // turns into "<".
  EXPECT_EQ(text, u"x&lt;y<");
  EXPECT_TRUE(input->ReadElement(u"t", text));
  EXPECT_EQ(text, u"a<b&lt;c");
  EXPECT_TRUE(input->ReadElement(u"c", text));
  // Inside CDATA nothing is decoded, so the four characters come back as written.
  EXPECT_EQ(text, u"&lt;");
  EXPECT_TRUE(input->ReadElement(u"s", text));
  // The first section ends after "a]]" and the second begins with ">b"; joined they give the end
  // marker that a single section cannot hold.
  EXPECT_EQ(text, u"a]]>b");
  EXPECT_TRUE(input->ReadElement(u"m", text));
  // The comment and the child element are passed over, and the two pieces of text around them are
  // joined.
  EXPECT_EQ(text, u"12");
  std::u16string wide;
  EXPECT_TRUE(input->ReadElement(u"w", wide));
  EXPECT_EQ(wide, u"  spaced\n text ");
  text = u"old";
  // Unlike a number, a text target is emptied when the element or attribute is missing; the old
  // content must not remain.
  EXPECT_FALSE(input->ReadElement(u"missing", text));
  EXPECT_EQ(text, u"");
  text = u"old";
  EXPECT_FALSE(input->ReadAttribute(u"missing", text));
  EXPECT_EQ(text, u"");
}

TEST(TinyxmlInput, DatesAreAcceptedOnlyAtADateLength) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // The accepted texts are 10, 19, 20 and 24 characters long. The refused ones have 16, 8 and 0.
  const Case cases[] = {
      {"2020-03-02", true},           {"2020-03-02T09:05:03", true}, {"2020-03-02T09:05:03Z", true},
      {"2020-03-02T09:05:03.250Z", true}, {"2020-03-02T09:05", false},  {"2020-3-2", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto input = Parse(std::string("<doc d='") + c.text + "'><d>" + c.text + "</d></doc>");
    ASSERT_TRUE(input->BeginElement(u"doc"));
    // A refused date leaves the target alone, unlike a plain text read, so "kept" must survive. It
    // is set again before the element is read because an accepted attribute has replaced it.
    mirova_ustring text(u"kept");
    EXPECT_EQ(input->ReadDateAttribute(u"d", text), c.accepted) << c.text;
    EXPECT_EQ(text, c.accepted ? mirova_ustring(c.text) : mirova_ustring(u"kept"));
    text = u"kept";
    EXPECT_EQ(input->ReadDateElement(u"d", text), c.accepted) << c.text;
    EXPECT_EQ(text, c.accepted ? mirova_ustring(c.text) : mirova_ustring(u"kept"));
    ASSERT_TRUE(input->BeginElement(u"d"));
    EXPECT_EQ(input->ReadDateText(text), c.accepted);
  }
}

TEST(TinyxmlInput, ByteListsAndIds) {
  struct Case {
    const char* text;
    bool result;
    std::vector<uint8_t> bytes;
  };
  // Items are cut to eight bits, so 256 gives 0 and -1 gives 255, and an item without digits
  // counts as 0. The five-digit item stops the list with false, but the byte read before it stays
  // in the result.
  const Case cases[] = {
      {"1,2,3", true, {1, 2, 3}},
      {"1,23456", false, {1}},
      {"", true, {}},
      {"256,x,-1", true, {0, 0, 255}},
  };
  for (const Case& c : cases) {
    auto input = Parse(std::string("<doc><b>") + c.text + "</b></doc>");
    ASSERT_TRUE(input->BeginElement(u"doc"));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(input->ReadByteList(u"b", bytes), c.result) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
  auto input = Parse("<doc a='id17' b='17' c='idx'/>");
  ASSERT_TRUE(input->BeginElement(u"doc"));
  uint32_t id = 0;
  // An id is the letters "id" followed by a number: "id17" gives 17, while "17" lacks the letters
  // and "idx" lacks the digits.
  EXPECT_TRUE(input->ReadIdAttribute(u"a", id));
  EXPECT_EQ(id, 17u);
  EXPECT_FALSE(input->ReadIdAttribute(u"b", id));
  EXPECT_FALSE(input->ReadIdAttribute(u"c", id));
  std::vector<uint8_t> none;
  // A missing list counts as an empty one and still succeeds, unlike the other missing elements
  // read in these tests.
  EXPECT_TRUE(input->ReadByteList(u"missing", none));
  EXPECT_TRUE(none.empty());
}

TEST(TinyxmlInput, MalformedDocumentsReportRowAndColumn) {
  // Parsing from text yields a reader even when the document is broken; the error is kept inside
  // it and entering the root fails.
  auto input = Parse("<doc>\n  <a>\n  </b>\n</doc>");
  EXPECT_TRUE(input->HasError());
  EXPECT_FALSE(input->BeginElement(u"doc"));
  mirova_ustring description;
  int64_t row = 0, column = 0;
  input->GetError(nullptr, &description, &row, &column);
  EXPECT_FALSE(description.empty());
  EXPECT_EQ(row, 3);  // the stray end tag
  // Rows and columns count from 1. Two blanks stand before the stray tag, so its "<" is in column
  // 3.
  EXPECT_EQ(column, 3);
  // Without every output nothing is written.
  mirova_ustring untouched(u"x");
  input->GetError(nullptr, &untouched, &row, nullptr);
  EXPECT_EQ(untouched, u"x");

  auto good = Parse("<doc/>");
  EXPECT_FALSE(good->HasError());

  // Empty text and a null pointer are both reported as errors by a reader that exists, so callers
  // ask HasError and need not test the pointer.
  auto empty = Parse("");
  EXPECT_TRUE(empty->HasError());
  std::unique_ptr<tinyxml_input> null(CreateXmlInputFromText(nullptr));
  EXPECT_TRUE(null->HasError());
  EXPECT_FALSE(null->BeginElement(u"doc"));
}

TEST(TinyxmlInput, AnUnfinishedCharacterAtTheEndIsNotReadPast) {
  // The parser steps over a whole UTF-8 sequence once it sees its first
  // byte; a text that ends inside one must still end at its terminator.
  // Each text is followed by markup that would close the document if the
  // parser read on past the end.
  struct Case {
    std::string text;
  };
  // Each text ends after a lead byte that promises more bytes than follow: 0xCE announces two,
  // 0xE2 three, 0xF0 and 0xF4 four. The fourth one breaks off inside an attribute value.
  const Case cases[] = {
      {"<r>\xCE"},
      {"<r>x\xE2\x82"},
      {"<r><a>\xF0"},
      {"<r a='\xF0\x9F"},
      {"<r>\xF4"},
  };
  for (const Case& c : cases) {
    // The bytes after the terminator belong to the same buffer, so overrunning it would go
    // unnoticed by a memory checker and show up as a wrong result. For the first text, stepping
    // two bytes from 0xCE would land on "<q/></r>" and the document would look complete.
    const std::string buffer = c.text + std::string(1, '\0') + "<q/></r>";
    std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText(buffer.c_str()));
    EXPECT_TRUE(input->HasError()) << c.text;
    EXPECT_FALSE(input->BeginElement(u"r")) << c.text;
  }
}

TEST(TinyxmlInput, NestingBeyondWhatTheParserCanDescendIsRefused) {
  // Every level carries decoys: a "/>" inside an attribute value and tags inside a comment, a
  // CDATA section and a processing instruction. Counting one of them as markup would spoil the
  // depth.
  const auto nested = [](int depth, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a x='/>'><!-- <b> --><![CDATA[<c>]]><?pi <d>?>";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  // Deep enough to overflow the stack of a parser that descends per level.
  auto deep = Parse("\n  " + nested(200000, ""));
  EXPECT_TRUE(deep->HasError());
  EXPECT_FALSE(deep->BeginElement(u"a"));
  mirova_ustring description;
  int64_t row = 0, column = 0;
  deep->GetError(nullptr, &description, &row, &column);
  EXPECT_EQ(description, u"Elements nested too deeply.");
  EXPECT_EQ(row, 2);
  // One level's opening text is 47 characters long and the first starts in column 3, after two
  // blanks. The error points to the element that follows 512 accepted levels, at 3 + 512 * 47 =
  // 24067.
  EXPECT_EQ(column, 3 + 512 * 47);

  testing::TempDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "deep.xml", nested(100000, "")));
  // From a file the same refusal gives a null pointer, not a reader holding an error.
  EXPECT_EQ(CreateXmlInputFromFile(mirova_ustring((dir / "deep.xml").string())), nullptr);

  // Self-closed elements and closed siblings do not add up.
  std::string wide;
  // The innermost element gets 4000 children, but each of them is only at level 501, below the
  // limit. Adding up siblings would refuse this document.
  for (int i = 0; i < 2000; ++i) wide += "<b/><c></c>";
  auto fine = Parse(nested(500, wide));
  EXPECT_FALSE(fine->HasError());
  ASSERT_TRUE(fine->BeginElement(u"a"));
  // The root is level 1. The loop enters one child per turn and ends at the innermost element,
  // which has no child named a.
  int depth = 1;
  while (fine->BeginElement(u"a")) ++depth;
  EXPECT_EQ(depth, 500);
}

TEST(TinyxmlInput, FilesThatCannotBeReadGiveNoReader) {
  testing::TempDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "good.xml", "<?xml version=\"1.0\"?>\n<doc><v>3</v></doc>"));
  ASSERT_TRUE(testing::WriteFile(dir / "bad.xml", "<doc><v>3</doc>"));
  // Held as a raw pointer because ReleaseRefCounted takes the pointer itself and sets it to null.
  tinyxml_input* input = CreateXmlInputFromFile(mirova_ustring((dir / "good.xml").string()));
  ASSERT_NE(input, nullptr);
  int value = 0;
  ASSERT_TRUE(input->BeginElement(u"doc"));
  EXPECT_TRUE(input->ReadElement(u"v", value));
  EXPECT_EQ(value, 3);
  ReleaseRefCounted(input);
  EXPECT_EQ(input, nullptr);
  EXPECT_EQ(CreateXmlInputFromFile(mirova_ustring((dir / "bad.xml").string())), nullptr);
  EXPECT_EQ(CreateXmlInputFromFile(mirova_ustring((dir / "none.xml").string())), nullptr);

  // Files are read whole, however long; a zero byte ends the document.
  std::string longer = "<doc>";
  for (int i = 0; i < 20000; ++i) longer += "<v>" + std::to_string(i) + "</v>";
  longer += "</doc>";
  // The length is passed explicitly because a literal holding a zero byte would otherwise be cut
  // off at once. Were the bytes after the zero parsed too, the unfinished tag would make the
  // document malformed.
  ASSERT_TRUE(testing::WriteFile(dir / "long.xml", longer + std::string("\0<junk", 6)));
  std::unique_ptr<tinyxml_input> whole(CreateXmlInputFromFile(mirova_ustring((dir / "long.xml").string())));
  ASSERT_NE(whole, nullptr);
  ASSERT_TRUE(whole->BeginElement(u"doc"));
  ASSERT_TRUE(whole->BeginElement(u"v"));
  // Starts at 1 because the first v has already been entered. The failed last step stays on the
  // final element, whose text is therefore 19999.
  int count = 1;
  while (whole->NextElement(u"v")) ++count;
  EXPECT_EQ(count, 20000);
  EXPECT_TRUE(whole->ReadText(value));
  EXPECT_EQ(value, 19999);
}

TEST(TinyxmlInput, WithNothingEnteredQueriesAnswerSafely) {
  auto input = Parse("<doc a='1'/>");
  mirova_ustring text;
  int value = 0;
  EXPECT_FALSE(input->GetElementName(text));
  EXPECT_FALSE(input->ReadText(text));
  EXPECT_FALSE(input->ReadAttribute(u"a", value));
  EXPECT_FALSE(input->EnterFirstChild());
  EXPECT_FALSE(input->NextElement());
  // Ending an element when none has been entered must do nothing; the root can still be entered
  // afterwards.
  input->EndElement(u"doc");
  EXPECT_TRUE(input->BeginElement(u"doc"));
}

// A class registered for the test, whose objects may hand back a stand-in.
class Probe : public XMLSerializableObjectBase {
 public:
  // Counts the objects alive, which lets the test see whether ReadObject deleted the one it
  // replaced.
  static inline int live = 0;
  static inline bool substitute = false;

  Probe() { ++live; }
  ~Probe() override { --live; }

  static IXMLSerializableObject* Create(const XmlClassInfo&) { return new Probe(); }
  static const XmlClassInfo& Info() {
    static const XmlClassInfo info("Probe", "probe", "http://example.test/probe", &Probe::Create);
    return info;
  }
  const XmlClassInfo& GetClassInfo() const override { return Info(); }
  bool Write(IXMLOutput&) override { return true; }
  // Reading succeeds only if the attribute v is there, so an element without it makes ReadObject
  // fail.
  bool Read(IXMLInput& input) override { return input.ReadAttribute(u"v", value); }
  // Null means that the object just read is kept. Otherwise the returned object takes its place
  // and belongs to the caller of ReadObject; the value -1 marks it.
  IXMLSerializableObject* ReadReplacement(IXMLInput&) override {
    if (!substitute) return nullptr;
    auto* standIn = new Probe();
    standIn->value = -1;
    return standIn;
  }

  int value = 0;
};

TEST(TinyxmlInput, ObjectsAreCreatedThroughTheRegistry) {
  // The first call constructs the static class information. That has to happen before the reads
  // below that pass no class and leave the choice to the element found.
  const XmlClassInfo& info = Probe::Info();
  auto input = Parse(
      "<doc><x:probe xmlns:x='http://example.test/probe' v='5'/><unknown/>"
      "<probe xmlns='http://example.test/probe'/></doc>");
  ASSERT_TRUE(input->BeginElement(u"doc"));

  IXMLSerializableObject* object = nullptr;
  ASSERT_TRUE(input->ReadObject(&object, &info));
  EXPECT_EQ(static_cast<Probe*>(object)->value, 5);
  delete object;

  Probe existing;
  // Fills an object the caller owns. The element is chosen by the object's own class, and the
  // first probe, the one with v='5', is taken.
  EXPECT_TRUE(input->ReadObject(&existing));
  EXPECT_EQ(existing.value, 5);
  EXPECT_FALSE(input->ReadObject(static_cast<IXMLSerializableObject*>(nullptr)));
  EXPECT_FALSE(input->ReadObject(&existing, u"unknown"));  // found, but Read finds no "v"
  EXPECT_FALSE(input->ReadObject(&existing, u"absent"));

  // The first child decides the class.
  object = nullptr;
  EXPECT_TRUE(input->ReadObject(&object));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(static_cast<Probe*>(object)->value, 5);
  delete object;

  Probe::substitute = true;
  object = nullptr;
  const int before = Probe::live;
  EXPECT_TRUE(input->ReadObject(&object));
  EXPECT_EQ(static_cast<Probe*>(object)->value, -1);
  EXPECT_EQ(Probe::live, before + 1);  // the created object was deleted
  delete object;
  // The flag is static and would otherwise stay set for later users of the class.
  Probe::substitute = false;

  // Depth is kept whatever happens.
  mirova_ustring name;
  ASSERT_TRUE(input->GetElementName(name, false));
  EXPECT_EQ(name, u"doc");
  auto unregistered = Parse("<doc><unknown/></doc>");
  ASSERT_TRUE(unregistered->BeginElement(u"doc"));
  object = nullptr;
  // No class is known for the element, so the read fails, the pointer stays null and the position
  // is still on doc.
  EXPECT_FALSE(unregistered->ReadObject(&object));
  EXPECT_EQ(object, nullptr);
  ASSERT_TRUE(unregistered->GetElementName(name, false));
  EXPECT_EQ(name, u"doc");
}

}  // namespace
}  // namespace mirova

namespace mirova {
namespace {

// Restores the process locale however the test ends.
class ScopedProcessLocale {
 public:
  // The current name is copied into a string before the locale changes, because the text that
  // setlocale returns may be overwritten by the next call.
  explicit ScopedProcessLocale(const char* name) : old_(setlocale(LC_ALL, nullptr)) {
    ok_ = setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedProcessLocale() { setlocale(LC_ALL, old_.c_str()); }
  // False when the system lacks the locale; setlocale then leaves the process locale as it was.
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

TEST(TinyxmlInput, CommaLocaleChangesNoNumberAndIsLeftAlone) {
  ScopedProcessLocale process("de_DE.UTF-8");
  ASSERT_TRUE(process.ok()) << "locales-all provides de_DE.UTF-8";
  // Makes sure that the comma is really in force, since the rest of the test would prove nothing
  // without it.
  ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
  const std::string before = setlocale(LC_ALL, nullptr);

  // A thread locale of its own must not matter either.
  locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(comma, static_cast<locale_t>(nullptr));
  // The thread's locale takes precedence over the process locale, so both are set to the comma
  // form while numbers are written and read.
  const locale_t previous = uselocale(comma);

  std::ostringstream stream;
  {
    std::unique_ptr<tinyxml_output> output(CreateXmlOutputToStream(&stream, u"doc", u"", u""));
    output->WriteAttribute(u"d", 1234.5);
    output->WriteAttribute(u"f", 0.25f);
    output->WriteElement(u"e", -0.5);
    EXPECT_TRUE(output->Commit());
  }
  EXPECT_NE(stream.str().find("<doc d=\"1234.5\" f=\"0.25\"><e>-0.5</e></doc>"), std::string::npos) << stream.str();

  auto input = Parse(stream.str());
  ASSERT_TRUE(input->BeginElement(u"doc"));
  double d = 0, e = 0;
  float f = 0;
  EXPECT_TRUE(input->ReadAttribute(u"d", d));
  EXPECT_EQ(d, 1234.5);
  EXPECT_TRUE(input->ReadAttribute(u"f", f));
  EXPECT_EQ(f, 0.25f);
  EXPECT_TRUE(input->ReadElement(u"e", e));
  EXPECT_EQ(e, -0.5);

  // Called with null, uselocale just reports the current locale. The writer and the reader must
  // have left the thread with the one set above.
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), comma);
  // The earlier locale goes back before the other is freed, because a locale must not be freed
  // while a thread uses it. The checks below then see the process locale again.
  uselocale(previous);
  freelocale(comma);
  EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
  EXPECT_EQ(std::string(localeconv()->decimal_point), ",");
}

}  // namespace
}  // namespace mirova

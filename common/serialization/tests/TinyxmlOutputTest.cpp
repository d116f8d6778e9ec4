/*
 * Writes small documents with the XML writer and checks either their exact text or the tree that
 * Python's ElementTree builds from them. Exact text pins prefixes, the place of declarations and
 * layout; the tree shows what an independent parser understands, whichever prefixes were chosen.
 * Most tests use StreamWriter, which pairs a string stream with a writer and commits before
 * handing out the text. Elements are opened and ended in pairs inside a root that the factory has
 * already opened. The last tests send documents to files and streams, some of which cannot take
 * them, and check that the failure is reported.
 */
#include "common/serialization/xml/tinyxml_output.h"

#include <clocale>
#include <fstream>
#include <functional>
#include <locale.h>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

using utils::mirova_ustring;

// The root's namespace unless a test passes another. Names written without a namespace also turn
// up under it in the dumps, through the default declaration on the root.
const char kUri[] = "http://example.test/schemas/doc";

// Prints every element of the document in ElementTree's "{uri}local" form
// with its attributes and text, so that the namespaces the writer declared
// are resolved by a parser of its own.
const char kDumpScript[] = R"(
import sys, xml.etree.ElementTree as ET
data = sys.stdin.buffer.read()
root = ET.fromstring(data)
def dump(e, depth):
    attrs = ' '.join('%s=%s' % (k, v) for k, v in e.attrib.items())
    print('%s%s [%s] %r' % ('  ' * depth, e.tag, attrs, e.text))
    for c in e:
        dump(c, depth + 1)
dump(root, 0)
)";

// Runs the script with the document on standard input. If the run gives no result, the test is
// marked as failed and goes on with an empty string. Texts are printed as Python literals, so an
// element without text shows None.
std::string Dump(const std::string& document) {
  const auto result = testing::RunPython(kDumpScript, document);
  EXPECT_TRUE(result.has_value()) << document;
  return result.value_or("");
}

// A writer to a string stream whose text is taken after a commit.
struct StreamWriter {
  explicit StreamWriter(const char* uri = kUri, const char* prefix = "p")
      : output(CreateXmlOutputToStream(&stream, u"doc", mirova_ustring(uri), mirova_ustring(prefix))) {}
  std::string Text() {
    EXPECT_TRUE(output->Commit());
    return stream.str();
  }
  // Has to stay declared before the writer: members are built in this order and destroyed in
  // reverse, and the writer holds the stream's address.
  std::ostringstream stream;
  std::unique_ptr<tinyxml_output> output;
};

TEST(TinyxmlOutput, RootDeclaresDefaultAndPrefixedNamespaceInThatOrder) {
  StreamWriter writer;
  const std::string text = writer.Text();
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"
            "<p:doc xmlns=\"http://example.test/schemas/doc\" xmlns:p=\"http://example.test/schemas/doc\" />");
  EXPECT_EQ(Dump(text), "{http://example.test/schemas/doc}doc [] None\n");

  // With neither URI nor prefix the root stands in no namespace, so the tree shows the bare name.
  StreamWriter bare("", "");
  EXPECT_EQ(Dump(bare.Text()), "doc [] None\n");
}

TEST(TinyxmlOutput, QualifiedNamesBecomePrefixesDeclaredInScope) {
  StreamWriter writer;
  tinyxml_output& out = *writer.output;
  out.WriteElement(mirova_ustring(kUri) + u":title", u"T");
  // No prefix is bound to this URI yet. Its declaration goes onto the root, which lets the sibling
  // written further down use n0 without declaring it again.
  ASSERT_TRUE(out.BeginElement(u"http://other.test/a:item"));
  out.WriteAttribute(u"http://other.test/a:kind", 3);
  out.WriteAttribute(u"http://third.test/b:flag", true);
  // The xml prefix is built into XML, so this attribute needs no declaration.
  out.WriteAttribute(u"http://www.w3.org/XML/1998/namespace:lang", "en");
  out.EndElement(u"item");
  out.WriteElement(u"http://other.test/a:again", 1);
  const std::string text = writer.Text();

  // The first undeclared URI is declared as n0 on the parent of the element
  // that needs it, the next as n1 on the element itself.
  EXPECT_NE(text.find("<p:title>T</p:title>"), std::string::npos) << text;
  EXPECT_NE(text.find("<p:doc xmlns=\"http://example.test/schemas/doc\" xmlns:p=\"http://example.test/schemas/doc\" "
                      "xmlns:n0=\"http://other.test/a\">"),
            std::string::npos)
      << text;
  // Attributes appear in the order of the calls. The declaration of n1 comes between them because
  // the need for it arose with the second attribute.
  EXPECT_NE(text.find("<n0:item n0:kind=\"3\" xmlns:n1=\"http://third.test/b\" n1:flag=\"1\" xml:lang=\"en\" />"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<n0:again>1</n0:again>"), std::string::npos) << text;
  // ElementTree replaces prefixes with URIs, so this holds for any choice of prefixes and proves
  // that each one is bound to the right namespace.
  EXPECT_EQ(Dump(text),
            "{http://example.test/schemas/doc}doc [] None\n"
            "  {http://example.test/schemas/doc}title [] 'T'\n"
            "  {http://other.test/a}item [{http://other.test/a}kind=3 {http://third.test/b}flag=1 "
            "{http://www.w3.org/XML/1998/namespace}lang=en] None\n"
            "  {http://other.test/a}again [] '1'\n");
}

TEST(TinyxmlOutput, NumberTextsAreThoseOfPrintfInTheCLocale) {
  struct Case {
    const char* name;
    std::function<void(IXMLOutput&, const mirova_ustring&)> write;
    const char* text;
  };
  // A double is written with up to 17 significant digits and a float with up to 8, so 0.1 shows
  // its rounding error as a double but not as a float. The 8-bit types must come out as numbers,
  // not as characters. The smallest 64-bit value is written as a subtraction because its digits
  // alone do not fit a signed literal.
  const Case cases[] = {
      {"double", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, 0.1); }, "0.10000000000000001"},
      {"float", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, 0.1f); }, "0.1"},
      {"floatDigits", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, 1.0f / 3.0f); }, "0.33333334"},
      {"large", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, 1e21); }, "1e+21"},
      {"int8", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, int8_t{-1}); }, "-1"},
      {"uint8", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, uint8_t{255}); }, "255"},
      {"int16", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, int16_t{-32768}); }, "-32768"},
      {"uint16", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, uint16_t{65535}); }, "65535"},
      {"bool", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, true); }, "1"},
      {"uint64", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, 18446744073709551615ull); },
       "18446744073709551615"},
      {"int64", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, -9223372036854775807ll - 1); },
       "-9223372036854775808"},
      {"id", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteIdAttribute(n, 42u); }, "id42"},
      {"utf16", [](IXMLOutput& o, const mirova_ustring& n) { o.WriteAttribute(n, u"\u00e9<"); }, "\u00e9<"},
  };
  // One document, checked in one run of the independent parser.
  StreamWriter writer;
  for (const Case& c : cases) {
    ASSERT_TRUE(writer.output->BeginElement(u"case"));
    c.write(*writer.output, u"v");
    writer.output->EndElement(u"case");
  }
  const std::string dump = Dump(writer.Text());
  // The search resumes behind the previous hit, so the values must appear in the order written and
  // no text can serve two cases. After a miss the position stays put and the remaining cases are
  // still checked.
  size_t at = 0;
  for (const Case& c : cases) {
    const std::string expected = std::string("[v=") + c.text + "]";
    const size_t found = dump.find(expected, at);
    EXPECT_NE(found, std::string::npos) << c.name << ": " << dump;
    if (found != std::string::npos) at = found + expected.size();
  }
}

TEST(TinyxmlOutput, TextsLeavesAndByteLists) {
  StreamWriter writer;
  tinyxml_output& out = *writer.output;
  // An element opened with an empty value gets no text and closes itself, while WriteElement with
  // an empty value writes a start and an end tag. The exact text tells them apart; both show None
  // in the tree.
  ASSERT_TRUE(out.BeginElement(u"empty", u""));
  out.EndElement(u"empty");
  ASSERT_TRUE(out.BeginElement(u"valued", 2.5));
  out.EndElement(u"valued");
  // A null value means that no element is begun, so there is no matching EndElement.
  EXPECT_FALSE(out.BeginElement(u"null", static_cast<const char*>(nullptr)));
  out.WriteElement(u"leaf", u"");
  out.WriteByteList(u"bytes", {0, 7, 255});
  out.WriteByteList(u"none", {});
  ASSERT_TRUE(out.BeginElement(u"mixed"));
  out.WriteText(u"a<b&");
  // Follows the first text directly and the two join in one element. The uint8_t is written as the
  // digit 9.
  out.WriteText(uint8_t{9});
  out.EndElement(u"mixed");
  const std::string text = writer.Text();
  EXPECT_NE(text.find("<empty />"), std::string::npos) << text;
  EXPECT_NE(text.find("<leaf></leaf>"), std::string::npos) << text;
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  EXPECT_EQ(Dump(text),
            "{http://example.test/schemas/doc}doc [] None\n"
            "  {http://example.test/schemas/doc}empty [] None\n"
            "  {http://example.test/schemas/doc}valued [] '2.5'\n"
            "  {http://example.test/schemas/doc}leaf [] None\n"
            "  {http://example.test/schemas/doc}bytes [] '0,7,255'\n"
            "  {http://example.test/schemas/doc}none [] None\n"
            "  {http://example.test/schemas/doc}mixed [] 'a<b&9'\n");
}

TEST(TinyxmlOutput, CDataHoldingTheEndMarkerIsSplitIntoSectionsAParserJoins) {
  StreamWriter writer;
  writer.output->WriteCDataElement(u"code", u"a]]>b]]>");
  ASSERT_TRUE(writer.output->BeginElement(u"inline"));
  writer.output->WriteCData(u"x<y");
  writer.output->EndElement(u"inline");
  const std::string text = writer.Text();
  // Each "]]>" is cut between its brackets and its ">". The text "a]]>b]]>" becomes "a]]", ">b]]"
  // and ">" in three sections, none of which contains the end marker.
  EXPECT_NE(text.find("<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"), std::string::npos) << text;
  EXPECT_NE(text.find("<![CDATA[x<y]]>"), std::string::npos) << text;
  EXPECT_NE(Dump(text).find("code [] 'a]]>b]]>'"), std::string::npos);
}

TEST(TinyxmlOutput, EndingTheRootIsIgnored) {
  StreamWriter writer;
  // The root cannot be closed by a caller. Both calls do nothing, and the element written
  // afterwards still lands inside the root.
  writer.output->EndElement(u"doc");
  writer.output->EndElement(u"doc");
  writer.output->WriteElement(u"still", 1);
  EXPECT_NE(Dump(writer.Text()).find("  {http://example.test/schemas/doc}still [] '1'"), std::string::npos);
}

class Thing : public XMLSerializableObjectBase {
 public:
  // Has no creating function, because things are written here and never created from a document.
  static const XmlClassInfo& Info() {
    static const XmlClassInfo info("Thing", "thing", "http://example.test/things", nullptr);
    return info;
  }
  const XmlClassInfo& GetClassInfo() const override { return Info(); }
  bool Write(IXMLOutput& output) override {
    output.WriteAttribute(u"size", size);
    return writeResult;
  }
  bool Read(IXMLInput&) override { return true; }
  // Answers whether the object is written as itself; if not, WriteReplacement is called instead.
  // It also keeps the filter, so the test can see that the writer passed it on.
  bool IsWrittenInline(const mirova_ustring& filter) override {
    lastFilter = filter;
    return inline_;
  }
  bool WriteReplacement(IXMLOutput& output) override {
    output.WriteElement(u"replacement", size);
    return true;
  }

  int size = 4;
  bool writeResult = true;
  bool inline_ = true;
  mirova_ustring lastFilter;
};

TEST(TinyxmlOutput, ObjectsWriteIntoTheirOwnElement) {
  StreamWriter writer;
  tinyxml_output& out = *writer.output;
  // Without a name a null object counts as done, and with a name it is a failure. Neither call
  // leaves an element in the document.
  EXPECT_TRUE(out.WriteObject(nullptr));
  EXPECT_FALSE(out.WriteObject(nullptr, u"named"));

  Thing thing;
  out.SetWriteFilter(u"filter");
  EXPECT_TRUE(out.WriteObject(&thing));
  EXPECT_EQ(thing.lastFilter, u"filter");
  thing.writeResult = false;
  // Write's false answer is handed back, but the element and its attribute remain, which is why
  // the tree holds two things.
  EXPECT_FALSE(out.WriteObject(&thing));
  // The given name replaces the one from the class information, and the element falls under the
  // document's namespace, not that of the thing.
  EXPECT_TRUE(out.WriteObject(&thing, u"named"));  // Write's answer is not asked here
  thing.inline_ = false;
  thing.size = 9;
  // The replacement is written straight into the root with no thing element around it, and the
  // call reports success.
  EXPECT_TRUE(out.WriteObject(&thing));
  EXPECT_EQ(Dump(writer.Text()),
            "{http://example.test/schemas/doc}doc [] None\n"
            "  {http://example.test/things}thing [size=4] None\n"
            "  {http://example.test/things}thing [size=4] None\n"
            "  {http://example.test/schemas/doc}named [size=4] None\n"
            "  {http://example.test/schemas/doc}replacement [] '9'\n");
}

TEST(TinyxmlOutput, DocumentTextIsCompact) {
  StreamWriter writer;
  writer.output->SetFormatting(u"  ", u"\n");
  ASSERT_TRUE(writer.output->BeginElement(u"a"));
  writer.output->WriteElement(u"b", 1);
  writer.output->EndElement(u"a");
  // Taken before the commit. Formatting applies to what is sent to the destination, so this text
  // has no line breaks even though SetFormatting was called.
  const std::string compact = writer.output->GetDocumentText().ToUtf8();
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_NE(compact.find("<a><b>1</b></a>"), std::string::npos) << compact;
  // The formatted form goes to the destination.
  EXPECT_NE(writer.Text().find("\n  <a>\n    <b>1</b>\n  </a>\n"), std::string::npos);
}

TEST(TinyxmlOutput, FileDestinationReportsWhetherTheDocumentArrived) {
  testing::TempDir dir;
  const mirova_ustring path((dir / "out.xml").string());
  IXMLOutput* output = CreateXmlOutputToFile(path, u"doc", u"u", u"");
  output->SetFormatting(u"  ", u"\n");
  output->WriteElement(u"x", 1);
  // No commit was made before, so releasing has to write the file, report whether that worked and
  // set the pointer to null.
  EXPECT_TRUE(ReleaseXmlOutput(output));
  EXPECT_EQ(output, nullptr);
  EXPECT_EQ(testing::ReadFile(dir / "out.xml").value_or(""),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<doc xmlns=\"u\">\n  <x>1</x>\n</doc>\n");

  // Unformatted files are printed in the library's own layout.
  {
    std::unique_ptr<tinyxml_output> plain(CreateXmlOutputToFile(path, u"doc", u"", u""));
    plain->WriteElement(u"x", 2);
    EXPECT_TRUE(plain->Commit());
  }
  // Checked through the tree because the layout is left to the library here and is not fixed by
  // this test.
  EXPECT_NE(Dump(testing::ReadFile(dir / "out.xml").value_or("")).find("x [] '2'"), std::string::npos);

  // A folder that does not exist, and a device that refuses the bytes.
  IXMLOutput* missing = CreateXmlOutputToFile(mirova_ustring((dir / "no" / "such.xml").string()), u"doc", u"", u"");
  // The factory still returns a writer for a path that cannot be opened. The failure appears at
  // the commit and is repeated by every later commit and by the release.
  EXPECT_FALSE(missing->Commit());
  EXPECT_FALSE(missing->Commit());
  EXPECT_FALSE(ReleaseXmlOutput(missing));
  // On Linux this device can be opened but refuses every write as if the disk were full, so the
  // error arises after opening and must still reach the caller.
  IXMLOutput* full = CreateXmlOutputToFile(u"/dev/full", u"doc", u"", u"");
  full->WriteElement(u"x", std::string(100000, 'a').c_str());
  EXPECT_FALSE(ReleaseXmlOutput(full));
}

TEST(TinyxmlOutput, StreamFailureIsReported) {
  std::ofstream closed;  // never opened: every insertion fails
  // The stream is not examined when the writer is made; its failure has to surface in the result
  // of Commit.
  std::unique_ptr<tinyxml_output> output(CreateXmlOutputToStream(&closed, u"doc", u"", u""));
  EXPECT_FALSE(output->Commit());
}

}  // namespace
}  // namespace mirova

// XSD files read into schemas: one small fixture per construct, and a
// fixture that an independent XSD reader (python3-xmlschema) reads too.
#include "model/classification/xsd_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "common/utils/path_utils.h"
#include "model/classification/schema.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_enum.h"
#include "model/classification/schema_import_progress.h"
#include "model/classification/schema_names.h"
#include "model/classification/schema_type.h"
#include "model/classification/tests/classification_test_support.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::testing::TempDir;
using classification_testing::WriteFile;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

using XsdReaderSchemaPtr = classification_testing::Owned<CSchema>;

// The prefix u differs from the namespace U on purpose. A reference written u:Door has to come out
// as U:Door, so a prefix that was not translated shows up in the names.
const char kHead[] =
    R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:u="U" targetNamespace="U" version="2.1">
)";
const char kTail[] = "</xs:schema>\n";

using classification_testing::P;

// Reads `body` placed in a schema element with target namespace U, bound to
// the prefix u, and the XML Schema namespace bound to xs.
struct Read {
  // The outcome is kept in ok rather than asserted, since some tests expect the read to fail. The
  // schema gets its file path and its root, itself, before the read, as the reader is handed only
  // the schema, the path and the progress object.
  explicit Read(const std::string& body, const std::string& file = "main.xsd", ISchemaImportProgress* progress = nullptr)
      : schema(new CSchema) {
    EXPECT_TRUE(WriteFile(dir / file, kHead + body + kTail));
    schema->SetFilePath(P(dir / file));
    schema->SetRootSchema(schema.get());
    ok = ReadXsdFile(*schema, P(dir / file), progress);
  }
  CSchemaType* Type(const char* name) const { return schema->FindType(mirova_ustring(name)); }
  // Both names are full ones, such as U:Wall and U:Count. The result is null when either the type
  // or the attribute is missing.
  CSchemaAttribute* Attribute(const char* type, const char* name) const {
    CSchemaType* found = Type(type);
    return found != nullptr ? found->FindAttribute(mirova_ustring(name)) : nullptr;
  }

  // Declared before the schema, so it is destroyed after it. The file also stays available to a
  // test that hands its path to another program.
  TempDir dir;
  XsdReaderSchemaPtr schema;
  bool ok = false;
};

// Joins the choices in their stored order, so that one comparison covers the values, their number
// and their order.
std::string Choices(const CSchemaAttribute* attribute) {
  std::string text;
  for (const CTypedValue& choice : attribute->GetChoices())
    text += (text.empty() ? "" : " ") + choice.GetString().ToUtf8();
  return text;
}

// Gives full names rather than display names, so that a member taken from XML Schema, such as
// "string", can be told from a generated one, such as U:SizeValue1.
std::string AttributeNames(const CSchemaType* type) {
  std::string text;
  for (auto it = type->GetAttributesBegin(); it != type->GetAttributesEnd(); ++it)
    text += (text.empty() ? "" : " ") + (*it)->GetName().ToUtf8();
  return text;
}

// The three forms differ only in how the XML Schema namespace is bound: to xsd, as the default, or
// to xs. The second element belongs to another namespace and must not become a type, so exactly
// one type is left.
TEST(XsdReaderTest, AnyPrefixOfTheXmlSchemaNamespaceReadsTheSame) {
  const char* forms[] = {
      R"(<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:o="Other" targetNamespace="U">
         <xsd:element name="Wall"/><o:element name="Ignored"/></xsd:schema>)",
      R"(<schema xmlns="http://www.w3.org/2001/XMLSchema" xmlns:o="Other" targetNamespace="U">
         <element name="Wall"/><o:element name="Ignored"/></schema>)",
      R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:o="Other" targetNamespace="U">
         <xs:element name="Wall"/><o:element name="Ignored"/></xs:schema>)",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "s.xsd", form));
    XsdReaderSchemaPtr schema(new CSchema);
    ASSERT_TRUE(ReadXsdFile(*schema, P(dir / "s.xsd"), nullptr));
    ASSERT_EQ(schema->GetTypes().size(), 1u);
    EXPECT_EQ(schema->GetTypes()[0]->GetName(), u"U:Wall");
    EXPECT_EQ(schema->GetTypes()[0]->GetDisplayName(), u"Wall");
    EXPECT_TRUE(schema->GetPrefix().empty()) << "U has no prefix of its own here";
  }
  TempDir dir;
  // A root element from another namespace, a document that is not well formed and a missing file
  // all give false.
  ASSERT_TRUE(WriteFile(dir / "other.xsd", R"(<o:schema xmlns:o="Other"><o:element name="W"/></o:schema>)"));
  ASSERT_TRUE(WriteFile(dir / "broken.xsd", "<xs:schema"));
  XsdReaderSchemaPtr schema(new CSchema);
  EXPECT_FALSE(ReadXsdFile(*schema, P(dir / "other.xsd"), nullptr));
  EXPECT_FALSE(ReadXsdFile(*schema, P(dir / "broken.xsd"), nullptr));
  EXPECT_FALSE(ReadXsdFile(*schema, P(dir / "missing.xsd"), nullptr));
}

// The fixture mixes the ways in which an element can appear: at the top level, with an inline
// type, with a built-in type, and as a reference. It also holds occurrence values that cannot be
// read as numbers.
TEST(XsdReaderTest, ElementsBecomeTypesAndAttributes) {
  Read read(R"(
    <xs:element name="Wall" type="u:WallType" abstract="true"/>
    <xs:complexType name="WallType"><xs:sequence>
      <xs:element name="Layer"><xs:complexType><xs:attribute name="t" type="xs:double"/></xs:complexType></xs:element>
      <xs:element name="Thickness" type="xs:double" minOccurs="0" maxOccurs="unbounded"/>
      <xs:element name="EmptyMax" type="xs:string" maxOccurs=""/>
      <xs:element name="BadMin" type="xs:string" minOccurs="x"/>
      <xs:element name="BadMax" type="xs:string" maxOccurs="many"/>
      <xs:element name="Five" type="u:Door" maxOccurs="5"/>
      <xs:element ref="u:Door" minOccurs="0"/>
    </xs:sequence></xs:complexType>
    <xs:element name="Door" type="u:Door"/>
    <xs:complexType name="Door"><xs:attribute name="Width" type="xs:int"/></xs:complexType>
    <xs:element name="a:b"/>
  )");
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.schema->GetVersion(), u"2.1");
  // The prefix is taken from the document, which binds u to the target namespace.
  EXPECT_EQ(read.schema->GetPrefix(), u"u");
  CSchemaType* wall = read.Type("U:Wall");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->GetBaseName(), u"U:WallType");
  EXPECT_TRUE(wall->IsAbstract());
  EXPECT_FALSE(wall->IsInternal());
  ASSERT_NE(read.Type("U:WallType"), nullptr) << "a separate type the base name refers to";
  // The element and the complex type are both called Door and share one entry, so the element's
  // type attribute would make U:Door its own base.
  EXPECT_EQ(read.Type("U:Door")->GetBaseName(), u"") << "a self-referring base is cleared";
  EXPECT_TRUE(std::any_of(read.schema->GetTypes().begin(), read.schema->GetTypes().end(),
                          [](const CSchemaType* type) { return type->GetName() == u"a:b"; }))
      << "a declared name with ':' is used as written";

  // An inline complex type gets a name made of the enclosing type, an underscore and the element:
  // U:WallType and Layer give U:WallType_Layer. It is internal and displayed as plain Layer, and
  // the enclosing type refers to it through its attribute U:Layer.
  CSchemaType* layer = read.Type("U:WallType_Layer");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetDisplayName(), u"Layer");
  EXPECT_TRUE(layer->IsInternal());
  EXPECT_EQ(AttributeNames(layer), "U:t");
  EXPECT_EQ(read.Attribute("U:WallType", "U:Layer")->GetRefName(), u"U:WallType_Layer");

  struct Bounds {
    const char* name;
    int32_t minimum, maximum;
  };
  // Unbounded is stored as -1, and a bound that is not given is 1. Text that cannot be read is
  // treated differently for each bound: minOccurs "x" gives 1, while maxOccurs "many" gives 0. An
  // empty maxOccurs counts as not given.
  const Bounds bounds[] = {{"U:Thickness", 0, -1}, {"U:EmptyMax", 1, 1}, {"U:BadMin", 1, 1},
                           {"U:BadMax", 1, 0},    {"U:Five", 1, 5},     {"U:Door", 0, 1}};
  for (const Bounds& b : bounds) {
    SCOPED_TRACE(b.name);
    const CSchemaAttribute* attribute = read.Attribute("U:WallType", b.name);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->GetMinOccurs(), b.minimum);
    EXPECT_EQ(attribute->GetMaxOccurs(), b.maximum);
  }
  EXPECT_EQ(read.Attribute("U:WallType", "U:Thickness")->GetValue().GetKind(), CTypedValue::kDouble);
  // The reader only notes the reference. Finding the type is left to a later resolving step, which
  // this test does not run.
  EXPECT_EQ(read.Attribute("U:WallType", "U:Door")->GetRefName(), u"U:Door");
}

// The use attribute sets the bounds: optional or absent gives 0 to 1, prohibited 0 to 0 and
// required 1 to 1. An unknown word such as "sometimes" ends up like required. An attribute without
// a type holds text.
TEST(XsdReaderTest, AttributesTakeTypesBoundsAndFixedValues) {
  Read read(R"(
    <xs:complexType name="T">
      <xs:attribute name="none"/>
      <xs:attribute name="opt" type="xs:int" use="optional"/>
      <xs:attribute name="gone" type="xs:int" use="prohibited"/>
      <xs:attribute name="must" type="xs:int" use="required"/>
      <xs:attribute name="odd" type="xs:int" use="sometimes"/>
      <xs:attribute ref="u:Colour" fixed="u:Red"/>
      <xs:attribute ref="u:Global"/>
    </xs:complexType>
    <xs:attribute name="Global" type="xs:boolean"/>
  )");
  ASSERT_TRUE(read.ok);
  struct Case {
    const char* name;
    int32_t minimum, maximum;
    int32_t kind;
  };
  const Case cases[] = {{"U:none", 0, 1, CTypedValue::kString}, {"U:opt", 0, 1, CTypedValue::kInt32},
                        {"U:gone", 0, 0, CTypedValue::kInt32},  {"U:must", 1, 1, CTypedValue::kInt32},
                        {"U:odd", 1, 1, CTypedValue::kInt32},   {"U:Colour", 0, 1, CTypedValue::kString}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CSchemaAttribute* attribute = read.Attribute("U:T", c.name);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->GetMinOccurs(), c.minimum);
    EXPECT_EQ(attribute->GetMaxOccurs(), c.maximum);
    EXPECT_EQ(attribute->GetValue().GetKind(), c.kind);
  }
  // A fixed value settles the attribute: only the local part of u:Red is kept, as text, and the
  // reference is dropped. That is why the read works although the fixture declares no u:Colour.
  const CSchemaAttribute* colour = read.Attribute("U:T", "U:Colour");
  EXPECT_EQ(colour->GetValue().GetString(), u"Red");
  EXPECT_TRUE(colour->GetRefName().empty());
  EXPECT_EQ(read.Attribute("U:T", "U:Global")->GetRefName(), u"U:Global");
  // An attribute declared at the top level belongs to the schema itself, and the reference to it
  // from U:T stays a reference.
  ASSERT_EQ(read.schema->GetAttributes().size(), 1u);
  EXPECT_EQ(read.schema->GetAttributes()[0]->GetValue().GetKind(), CTypedValue::kBool);
}

// Covers simple types written inside an attribute or at the top level, and a choice between
// elements. Each form is turned into bounds, an enumeration, an internal type or a list of choices
// on the attribute.
TEST(XsdReaderTest, RestrictionsListsUnionsAndChoices) {
  Read read(R"(
    <xs:complexType name="Wall">
      <xs:attribute name="Count" use="required"><xs:simpleType><xs:restriction base="xs:int">
        <xs:maxExclusive value="10"/><xs:minInclusive value="1"/></xs:restriction></xs:simpleType></xs:attribute>
      <xs:attribute name="Half"><xs:simpleType><xs:restriction base="xs:int">
        <xs:maxInclusive value="2.5"/></xs:restriction></xs:simpleType></xs:attribute>
      <xs:attribute name="Status"><xs:simpleType><xs:restriction base="xs:string">
        <xs:enumeration value="A"/><xs:enumeration value="B"/><xs:enumeration value="C"/>
      </xs:restriction></xs:simpleType></xs:attribute>
      <xs:attribute name="Size"><xs:simpleType><xs:union memberTypes="xs:string  xs:double">
        <xs:simpleType><xs:restriction base="xs:int"/></xs:simpleType>
        <xs:simpleType><xs:restriction base="xs:float"/></xs:simpleType>
      </xs:union></xs:simpleType></xs:attribute>
      <xs:attribute name="Names"><xs:simpleType><xs:list itemType="xs:string"/></xs:simpleType></xs:attribute>
    </xs:complexType>
    <xs:simpleType name="Status"><xs:restriction base="xs:string">
      <xs:enumeration value="On"/><xs:enumeration value="Off"/></xs:restriction></xs:simpleType>
    <xs:complexType name="T"><xs:choice maxOccurs="unbounded">
      <xs:element ref="u:Wall"/><xs:element name="Pick"/><xs:element name="Other"/><xs:any/>
    </xs:choice></xs:complexType>
  )");
  ASSERT_TRUE(read.ok);
  // The limits of a numeric restriction become the attribute's occurrence bounds. maxExclusive 10
  // gives 9, since the limit itself is left out, and maxInclusive 2.5 below loses its fraction and
  // gives 2.
  const CSchemaAttribute* count = read.Attribute("U:Wall", "U:Count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->GetMinOccurs(), 1);
  EXPECT_EQ(count->GetMaxOccurs(), 9);
  EXPECT_EQ(read.Attribute("U:Wall", "U:Half")->GetMaxOccurs(), 2);

  // An inline enumeration is named after its type and its attribute together, U:Wall and Status
  // giving U:WallStatus. It therefore does not collide with the top-level U:Status in the same
  // fixture.
  const CSchemaEnum* status = read.Attribute("U:Wall", "U:Status")->GetEnum();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetName(), u"U:WallStatus");
  EXPECT_EQ(status->GetValues().size(), 3u);
  EXPECT_EQ(status->GetValueText(2), u"C");
  EXPECT_EQ(status->GetDefaultValue(), u"A");
  EXPECT_NE(read.schema->FindEnum(u"U:Status"), nullptr) << "a top-level simple type names it alone";
  EXPECT_EQ(read.schema->FindEnum(u"U:Status")->GetValueText(1), u"Off");

  // A union becomes an internal type with one attribute for each member. The types listed in
  // memberTypes come first under their own names, then the inline ones, numbered from 1 as
  // SizeValue1 and SizeValue2. The two spaces in the list do not produce an empty member.
  const CSchemaAttribute* size = read.Attribute("U:Wall", "U:Size");
  ASSERT_NE(size->GetComplexType(), nullptr);
  EXPECT_EQ(size->GetComplexType()->GetName(), u"U:Size_union");
  EXPECT_TRUE(size->GetComplexType()->IsInternal());
  EXPECT_EQ(AttributeNames(size->GetComplexType()), "string double U:SizeValue1 U:SizeValue2");
  // A list keeps its item type as the attribute's only choice, under its full XML Schema name.
  EXPECT_EQ(Choices(read.Attribute("U:Wall", "U:Names")), XmlSchemaName(u"string").ToUtf8());

  // The choice becomes one attribute named after the type that contains it, so U:T has an
  // attribute U:T. It takes the occurrence bounds of the choice element, and the alternatives are
  // listed by name in document order. The xs:any adds no entry.
  const CSchemaAttribute* choice = read.Attribute("U:T", "U:T");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->GetMinOccurs(), 1);
  EXPECT_EQ(choice->GetMaxOccurs(), -1);
  EXPECT_EQ(Choices(choice), "U:Wall U:Pick U:Other");
  ASSERT_NE(read.Type("U:Pick"), nullptr);
  EXPECT_FALSE(read.Type("U:Pick")->IsInternal()) << "named alternatives are top-level types";
}

// A group definition becomes an internal type, and a reference to a group becomes one attribute
// with the group's name. The members are not copied at this stage, so Derived lists U:Common and
// not U:Id and U:Tag.
TEST(XsdReaderTest, GroupsAndDerivationsFillTheirTypes) {
  Read read(R"(
    <xs:attributeGroup name="Common"><xs:attribute name="Id" type="xs:string"/><xs:attribute name="Tag"/></xs:attributeGroup>
    <xs:group name="Parts"><xs:sequence><xs:element name="Part" type="xs:string"/></xs:sequence></xs:group>
    <xs:complexType name="Base"><xs:attribute name="B" type="xs:int"/></xs:complexType>
    <xs:complexType name="Derived"><xs:complexContent><xs:extension base="u:Base">
      <xs:sequence><xs:element name="Extra" type="xs:string"/></xs:sequence>
      <xs:attributeGroup ref="u:Common"/><xs:group ref="u:Parts"/><xs:group ref="u:Derived"/>
    </xs:extension></xs:complexContent></xs:complexType>
    <xs:complexType name="Measured"><xs:simpleContent><xs:restriction base="xs:double">
      <xs:minExclusive value="0"/></xs:restriction></xs:simpleContent></xs:complexType>
    <xs:choice><xs:element name="Stray"/></xs:choice>
    <xs:attributeGroup ref="u:Common"/>
  )");
  // The choice and the group reference at the top level have no type to go to, and they do not
  // make the read fail.
  ASSERT_TRUE(read.ok);
  ASSERT_NE(read.Type("U:Common"), nullptr);
  EXPECT_TRUE(read.Type("U:Common")->IsInternal());
  EXPECT_EQ(AttributeNames(read.Type("U:Common")), "U:Id U:Tag");
  EXPECT_TRUE(read.Type("U:Parts")->IsInternal());
  CSchemaType* derived = read.Type("U:Derived");
  EXPECT_EQ(derived->GetBaseName(), u"U:Base");
  EXPECT_EQ(AttributeNames(derived), "U:Extra U:Common U:Parts") << "a group naming the type itself is skipped";
  // Simple content has no attribute name of its own, so the value is stored in an attribute named
  // after the type. Its minimum is 1, the first whole number above the minExclusive of 0.
  const CSchemaAttribute* measured = read.Attribute("U:Measured", "U:Measured");
  ASSERT_NE(measured, nullptr);
  EXPECT_EQ(measured->GetMinOccurs(), 1);
  EXPECT_EQ(measured->GetValue().GetKind(), CTypedValue::kDouble);
  EXPECT_EQ(read.Type("U:Stray"), nullptr) << "a choice outside a type is ignored";
}

// The main file names each kind of location: relative, remote, repeated, missing, equal to the
// target namespace, and left out. Reading has to get past all of them and reach the last element.
TEST(XsdReaderTest, IncludesAndImports) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "part.xsd", std::string(kHead) + R"(<xs:element name="FromPart"/>)" + kTail));
  // The filter file has the name of the schema file with ".filter" added. It lists only FromPart,
  // so After, declared in the main file, ends up hidden.
  ASSERT_TRUE(WriteFile(dir / "part.xsd.filter", "FromPart\n"));
  const std::string body = R"(
    <xs:import namespace="V" schemaLocation="other.xsd"/>
    <xs:import schemaLocation="other.xsd"/>
    <xs:import schemaLocation="http://example.invalid/remote.xsd"/>
    <xs:import schemaLocation="U"/>
    <xs:import/>
    <xs:include schemaLocation="part.xsd"/>
    <xs:include schemaLocation="part.xsd"/>
    <xs:include schemaLocation="missing.xsd"/>
    <xs:include schemaLocation="U"/>
    <xs:element name="After"/>)";
  ASSERT_TRUE(WriteFile(dir / "main.xsd", kHead + body + kTail));
  XsdReaderSchemaPtr schema(new CSchema);
  schema->SetFilePath(P(dir / "main.xsd"));
  ASSERT_TRUE(ReadXsdFile(*schema, P(dir / "main.xsd"), nullptr));
  // Of the five imports two remain: the second other.xsd repeats the first although only one of
  // them gives a namespace, and the import without a location adds nothing.
  ASSERT_EQ(schema->GetImportLocations().size(), 2u) << "listed once; a location equal to the namespace is ignored";
  // A relative location is joined to the folder of the schema file, while a web address is kept as
  // written.
  EXPECT_EQ(schema->GetImportLocations()[0], mirova::utils::JoinPath(P(dir.path()), u"other.xsd"));
  EXPECT_EQ(schema->GetImportLocations()[1], u"http://example.invalid/remote.xsd");
  EXPECT_EQ(schema->GetIncludeLocations().size(), 2u) << "part.xsd once, and the missing file";
  EXPECT_NE(schema->FindType(u"U:FromPart"), nullptr);
  EXPECT_NE(schema->FindType(u"U:After"), nullptr) << "reading goes on after an unreadable include";
  ASSERT_TRUE(schema->HasFilter()) << "the included file's filter replaces the schema's";
  EXPECT_TRUE(schema->FindType(u"U:After")->IsHidden());

  // Without a target namespace names begin with ':' and locations are taken whole.
  ASSERT_TRUE(WriteFile(dir / "plain.xsd", R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
      <xs:import schemaLocation="sub/x.xsd"/><xs:element name="Wall"/></xs:schema>)"));
  XsdReaderSchemaPtr plain(new CSchema);
  plain->SetFilePath(P(dir / "plain.xsd"));
  ASSERT_TRUE(ReadXsdFile(*plain, P(dir / "plain.xsd"), nullptr));
  EXPECT_EQ(plain->GetTypes()[0]->GetName(), u":Wall");
  EXPECT_EQ(plain->GetImportLocations()[0], mirova::utils::JoinPath(P(dir.path()), u"sub/x.xsd"));
}

// The files form a chain that is longer than the reader follows. The first part has to be read and
// the last file must not be, and stopping early is not an error.
TEST(XsdReaderTest, IncludeChainsStopAtTheirDepthLimit) {
  struct Case {
    int nesting;        // levels of sequences around each include
    int lastReachable;  // the last file whose element is read
  };
  // Each file includes the next; deep inside themselves, the files stack
  // their nesting, which is bounded as well.
  const Case cases[] = {{0, 10}, {400, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nesting);
    TempDir dir;
    // Ten files more than the depth limit, so that the last one lies beyond it whatever value the
    // constant has.
    const int files = kMaxXsdIncludeDepth + 10;
    std::string open, close;
    for (int i = 0; i < c.nesting; ++i) {
      open += "<xs:sequence>";
      close += "</xs:sequence>";
    }
    for (int i = 0; i < files; ++i) {
      const std::string include = "<xs:include schemaLocation=\"f" + std::to_string(i + 1) + ".xsd\"/>";
      const std::string element = "<xs:element name=\"E" + std::to_string(i) + "\"/>";
      // The include sits inside a complex type, within the sequences, so that an included file is
      // read while the including file is still that many levels deep. The element stands outside
      // and shows whether its file was reached.
      const std::string wrapped =
          "<xs:complexType name=\"C" + std::to_string(i) + "\">" + open + include + close + "</xs:complexType>";
      ASSERT_TRUE(WriteFile(dir / ("f" + std::to_string(i) + ".xsd"), kHead + element + wrapped + kTail));
    }
    XsdReaderSchemaPtr schema(new CSchema);
    schema->SetFilePath(P(dir / "f0.xsd"));
    // Reaching a limit only leaves out the rest of the chain; the read as a whole still succeeds.
    EXPECT_TRUE(ReadXsdFile(*schema, P(dir / "f0.xsd"), nullptr));
    EXPECT_NE(schema->FindType(mirova_ustring("U:E" + std::to_string(c.lastReachable))), nullptr);
    EXPECT_EQ(schema->FindType(mirova_ustring("U:E" + std::to_string(files - 1))), nullptr);
  }
}

// Records what the reader reports. The position and the step size start at -1, a value the tests
// never expect from the reader, so -1 afterwards means that the setter was not called.
class Reporter : public ISchemaImportProgress {
 public:
  // Counts the questions and says yes once there have been more than cancelAfter. With 2, the
  // first two answers are false and the third is true.
  bool IsCancelled() override { return ++asked > cancelAfter; }
  void SetPosition(double value) override { position = value; }
  void SetStepSize(double value) override { step = value; }
  void StepIt() override { ++steps; }
  void SetStatusText(const char16_t*) override {}
  int asked = 0;
  int cancelAfter = 1000;
  double position = -1;
  double step = -1;
  int steps = 0;
};

TEST(XsdReaderTest, ProgressStepsPerTopLevelChildAndCancels) {
  Reporter reporter;
  Read four(R"(<xs:element name="A"/><xs:element name="B"/><xs:annotation/><xs:element name="C"/>)", "m.xsd",
            &reporter);
  EXPECT_TRUE(four.ok);
  EXPECT_EQ(reporter.position, 0.0);
  // The range of 100 is shared among the four top-level children. The annotation counts as one of
  // them although it makes no type.
  EXPECT_EQ(reporter.step, 25.0);
  EXPECT_EQ(reporter.steps, 4);

  Reporter none;
  Read empty("", "m.xsd", &none);
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(none.step, -1) << "no children, no step size";
  EXPECT_EQ(none.steps, 0);

  Reporter cancelling;
  cancelling.cancelAfter = 2;
  Read cancelled(R"(<xs:element name="A"/><xs:element name="B"/><xs:element name="C"/>)", "m.xsd", &cancelling);
  EXPECT_FALSE(cancelled.ok);
  // Two types but one step: B had been read when the cancel took effect, and its step was not
  // reported any more. The read returns false, yet the types read up to then stay in the schema.
  EXPECT_EQ(cancelling.steps, 1);
  EXPECT_EQ(cancelled.schema->GetTypes().size(), 2u);
}

// A valid schema that python3-xmlschema reads as well: its global elements
// and named complex types are our offered types, and occurrences and
// enumeration values agree.
TEST(XsdReaderTest, AgreesWithAnIndependentReader) {
  // The fixture keeps to what both readers can compare. Panel lies in the unnamed type of Door,
  // which the script does not list, so its bounds are not part of the comparison.
  const std::string body = R"(
    <xs:element name="Building" type="u:BuildingType"/>
    <xs:complexType name="BuildingType"><xs:sequence>
      <xs:element name="Name" type="xs:string"/>
      <xs:element name="Storeys" type="xs:int" minOccurs="0" maxOccurs="unbounded"/>
      <xs:element name="Wings" type="xs:int" minOccurs="2" maxOccurs="7"/>
      <xs:element ref="u:Door" minOccurs="0" maxOccurs="3"/>
    </xs:sequence>
    <xs:attribute name="Kind"><xs:simpleType><xs:restriction base="xs:string">
      <xs:enumeration value="House"/><xs:enumeration value="Barn"/><xs:enumeration value="Shed"/>
    </xs:restriction></xs:simpleType></xs:attribute>
    </xs:complexType>
    <xs:element name="Door"><xs:complexType><xs:sequence>
      <xs:element name="Panel" type="xs:string" maxOccurs="4"/></xs:sequence></xs:complexType></xs:element>
    <xs:complexType name="Window"><xs:attribute name="Glass" type="xs:boolean"/></xs:complexType>
    <xs:simpleType name="Finish"><xs:restriction base="xs:string">
      <xs:enumeration value="Matt"/><xs:enumeration value="Gloss"/></xs:restriction></xs:simpleType>
  )";
  Read read(body);
  ASSERT_TRUE(read.ok);
  // The script reads the path of the schema from standard input and prints one fact per line,
  // starting with type, occurs or enum. It brings names and values into our form: {U}Door becomes
  // U:Door, and an unbounded maximum, None in Python, becomes -1. An enumeration inside an
  // attribute is printed under type and attribute joined, as in U:BuildingTypeKind.
  const auto output = mirova::testing::RunPython(R"(
import sys, xmlschema
xs = xmlschema.XMLSchema(sys.stdin.readline().strip())
ns = xs.target_namespace
def local(name):
    return name.split('}')[-1]
for name in xs.elements:
    print('type', ns + ':' + local(name))
for name, t in xs.types.items():
    if t.is_complex():
        print('type', ns + ':' + local(name))
def occurs(owner, content):
    for child in content.iter_elements():
        top = -1 if child.max_occurs is None else child.max_occurs
        print('occurs', owner, ns + ':' + local(child.name), child.min_occurs, top)
for name, t in xs.types.items():
    if t.is_complex() and t.content is not None and hasattr(t.content, 'iter_elements'):
        occurs(ns + ':' + local(name), t.content)
    for attribute in (t.attributes.values() if t.is_complex() else []):
        if attribute.type.enumeration:
            print('enum', ns + ':' + local(name) + local(attribute.name), ' '.join(attribute.type.enumeration))
    if not t.is_complex() and t.enumeration:
        print('enum', ns + ':' + local(name), ' '.join(t.enumeration))
)",
                                                 (read.dir / "main.xsd").string() + "\n");
  ASSERT_TRUE(output.has_value()) << "python3-xmlschema could not read the fixture";
  std::set<std::string> theirTypes;
  std::istringstream lines(*output);
  std::string line;
  int occursChecked = 0, enumsChecked = 0;
  // The first word of a line decides which check follows and how the other words are read. Type
  // names are only collected here, since they are compared as a whole after the loop.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "type") {
      std::string name;
      words >> name;
      theirTypes.insert(name);
    } else if (what == "occurs") {
      std::string owner, child;
      int minimum = 0, maximum = 0;
      words >> owner >> child >> minimum >> maximum;
      SCOPED_TRACE(owner + " " + child);
      // A child given by reference is found in the same way as a declared one, because its
      // attribute carries the name of the element it refers to, here U:Door.
      const CSchemaAttribute* attribute = read.Attribute(owner.c_str(), child.c_str());
      ASSERT_NE(attribute, nullptr);
      EXPECT_EQ(attribute->GetMinOccurs(), minimum);
      EXPECT_EQ(attribute->GetMaxOccurs(), maximum);
      ++occursChecked;
    } else if (what == "enum") {
      std::string name, value, values;
      words >> name;
      while (words >> value) values += (values.empty() ? "" : " ") + value;
      SCOPED_TRACE(name);
      const CSchemaEnum* enumeration = read.schema->FindEnum(mirova_ustring(name));
      ASSERT_NE(enumeration, nullptr);
      std::string ours;
      // The values are joined in their stored order, so a difference in order fails as well as a
      // missing value.
      for (size_t i = 0; i < enumeration->GetValues().size(); ++i)
        ours += (ours.empty() ? "" : " ") + enumeration->GetValueText(i).ToUtf8();
      EXPECT_EQ(ours, values);
      ++enumsChecked;
    }
  }
  // Internal types are left out: the inline type that our reader names itself has no entry in the
  // script's list. Comparing whole sets finds types missing on either side.
  std::set<std::string> ourTypes;
  for (const CSchemaType* type : read.schema->GetTypes())
    if (!type->IsInternal()) ourTypes.insert(type->GetName().ToUtf8());
  EXPECT_EQ(ourTypes, theirTypes);
  // Guards against a loop that checked nothing. The four are the children of BuildingType, namely
  // Name, Storeys, Wings and Door; the two enumerations below are BuildingTypeKind and Finish.
  EXPECT_EQ(occursChecked, 4);
  EXPECT_EQ(enumsChecked, 2);
}

}  // namespace

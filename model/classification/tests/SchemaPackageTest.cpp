// Classification packages (".qdc"): written, inspected with Python's
// zipfile and xml.etree, read back; and hostile packages that try to make
// the reader open files outside the folder the package is unpacked into.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
#include "model/classification/schema.h"
#include "model/classification/schema_filter.h"
#include "model/classification/schema_type.h"
#include "model/classification/xsd_reader.h"
#include "model/classification/tests/classification_test_support.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

using SchemaPackageSchemaPtr = classification_testing::Owned<CSchema>;

using classification_testing::P;
using classification_testing::WriteFile;

std::string SchemaPackageXsd(const std::string& body) {
  return R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="U">)" + body + "</xs:schema>";
}

// A schema read from main.xsd (with a filter) that owns sub/imp.xsd (with a
// filter too), titled and with a thumbnail, saved as a package.
struct SavedPackage {
  SavedPackage() {
    EXPECT_TRUE(WriteFile(dir / "src" / "main.xsd", SchemaPackageXsd(R"(<xs:element name="Wall"/><xs:element name="Door"/>)")));
    EXPECT_TRUE(WriteFile(dir / "src" / "main.xsd.filter", "Wall\n"));
    EXPECT_TRUE(WriteFile(dir / "src" / "sub" / "imp.xsd", SchemaPackageXsd(R"(<xs:element name="Imported"/>)")));
    EXPECT_TRUE(WriteFile(dir / "src" / "sub" / "imp.xsd.filter", "Imported\n"));
    SchemaPackageSchemaPtr schema(new CSchema);
    schema->SetRootSchema(schema.get());
    schema->SetFilePath(P(dir / "src" / "main.xsd"));
    EXPECT_TRUE(ReadXsdFile(*schema, schema->GetFilePath(), nullptr));
    auto* imported = new CSchema;
    imported->SetRootSchema(schema.get());
    imported->SetFilePath(P(dir / "src" / "sub" / "imp.xsd"));
    schema->AddOwnedSchema(imported);
    auto* remote = new CSchema;
    remote->SetFilePath(u"http://example.invalid/remote.xsd");
    schema->AddOwnedSchema(remote);
    schema->SetTitle(u"Building Classes");
    schema->SetDescription(u"For tests");
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
    auto* thumbnail = new mirova::imageutils::ImageRep;
    EXPECT_TRUE(thumbnail->CreateFromRGBAPixels(2, 1, rgba));
    schema->SetThumbnail(thumbnail);
    saved = CSchema::SavePackage(schema.get(), P(package));
  }
  TempDir dir;
  fs::path package = dir / "classes.qdc";
  bool saved = false;
};

TEST(SchemaPackageTest, SavedPackagesHoldTheirPartsAndLoadBack) {
  SavedPackage saved;
  ASSERT_TRUE(saved.saved);
  EXPECT_FALSE(CSchema::SavePackage(nullptr, P(saved.dir / "none.qdc")));
  const auto listing = RunPython(R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.stdin.readline().strip())
assert z.testzip() is None
print(' '.join(sorted(n for n in z.namelist() if not n.endswith('/'))))
props = ET.fromstring(z.read('documentProperties.xml'))
print([e.text for e in props if e.tag.endswith('}title')][0])
doc = ET.fromstring(z.read('document.xml'))
print(doc.tag.split('}')[1], [c.get('xsdFile') for c in doc if c.tag.endswith('}Classification')][0])
)",
                                 saved.package.string() + "\n");
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing,
            "Schemas/main.xsd Schemas/main.xsd.filter Schemas/sub/imp.xsd Schemas/sub/imp.xsd.filter "
            "doc_thumbnail.png document.xml documentProperties.xml references.xml\n"
            "Building Classes\n"
            "classificationDocument Schemas/main.xsd\n");

  SchemaPackageSchemaPtr loaded(new CSchema);
  loaded->SetRootSchema(loaded.get());
  ASSERT_TRUE(loaded->LoadFile(P(saved.package), true));
  EXPECT_EQ(loaded->GetName(), u"Building Classes");
  EXPECT_EQ(loaded->GetDescription(), u"For tests");
  EXPECT_EQ(loaded->GetFileName(), u"main");
  EXPECT_EQ(loaded->GetTypes().size(), 2u);
  ASSERT_TRUE(loaded->HasFilter());
  EXPECT_TRUE(loaded->FindType(u"U:Door")->IsHidden());
  EXPECT_FALSE(loaded->FindType(u"U:Wall")->IsHidden());
  ASSERT_NE(loaded->GetThumbnail(), nullptr);
  EXPECT_EQ(loaded->GetThumbnail()->GetWidth(), 2);
  EXPECT_TRUE(mirova::utils::IsPathPrefixOf(loaded->GetWorkingFolder(), loaded->GetFilePath()));
}

TEST(SchemaPackageTest, OwnedSchemasOutsideTheRootFolderFailTheCopy) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a" / "main.xsd", SchemaPackageXsd("")));
  ASSERT_TRUE(WriteFile(dir / "elsewhere" / "imp.xsd", SchemaPackageXsd("")));
  SchemaPackageSchemaPtr schema(new CSchema);
  schema->SetRootSchema(schema.get());
  schema->SetFilePath(P(dir / "a" / "main.xsd"));
  auto* outside = new CSchema;
  outside->SetFilePath(P(dir / "elsewhere" / "imp.xsd"));
  schema->AddOwnedSchema(outside);
  EXPECT_FALSE(schema->CopySchemaFiles(P(dir / "target")));
  EXPECT_FALSE(fs::exists(dir / "target" / "imp.xsd"));
  EXPECT_FALSE(CSchema::SavePackage(schema.get(), P(dir / "p.qdc")));
}

// Rewrites a saved package with Python's zipfile, replacing document.xml
// and Schemas/main.xsd.
bool Rewrite(const fs::path& from, const fs::path& to, const std::string& xsdFile, const std::string& mainXsd) {
  std::ostringstream input;
  input << from.string() << "\n" << to.string() << "\n" << xsdFile << "\n" << mainXsd << "\n";
  return RunPython(R"(
import sys, zipfile, re
source, target, xsd_file, main = [l.rstrip('\n') for l in sys.stdin.readlines()[:4]]
with zipfile.ZipFile(source) as z, zipfile.ZipFile(target, 'w') as out:
    for name in z.namelist():
        data = z.read(name)
        if name == 'document.xml':
            data = re.sub(rb'xsdFile="[^"]*"', b'xsdFile="' + xsd_file.encode() + b'"', data)
        if name == 'Schemas/main.xsd':
            data = main.encode()
        out.writestr(name, data)
)",
                   input.str())
      .has_value();
}

TEST(SchemaPackageTest, HostilePackagesOpenNothingOutsideTheirFolder) {
  SavedPackage saved;
  ASSERT_TRUE(saved.saved);
  // Packages unpack below TMPDIR; the sentinel lies beside their folders.
  TempDir temp;
  mirova::testing::ScopedEnvironment tmpdir("TMPDIR", temp.path().c_str());
  const fs::path sentinel = temp / "sentinel.xsd";
  ASSERT_TRUE(WriteFile(sentinel, SchemaPackageXsd(R"(<xs:element name="Sentinel"/>)")));
  const std::string absolute = sentinel.string();
  const std::string harmless = SchemaPackageXsd(R"(<xs:element name="Wall"/>)");
  struct Case {
    const char* name;
    std::string xsdFile;
    std::string mainXsd;
    bool loads;
  };
  const Case cases[] = {
      {"xsdFile climbing out", "../sentinel.xsd", harmless, false},
      {"xsdFile climbing out of Schemas", "Schemas/../../sentinel.xsd", harmless, false},
      {"absolute xsdFile", absolute, harmless, false},
      {"include climbing out", "Schemas/main.xsd",
       SchemaPackageXsd(R"(<xs:include schemaLocation="../../sentinel.xsd"/><xs:element name="Wall"/>)"), true},
      {"absolute include", "Schemas/main.xsd",
       SchemaPackageXsd("<xs:include schemaLocation=\"" + absolute + "\"/><xs:element name=\"Wall\"/>"), true},
      {"include inside the package", "Schemas/main.xsd",
       SchemaPackageXsd(R"(<xs:include schemaLocation="sub/../sub/imp.xsd"/><xs:element name="Wall"/>)"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path hostile = saved.dir / "hostile.qdc";
    ASSERT_TRUE(Rewrite(saved.package, hostile, c.xsdFile, c.mainXsd));
    SchemaPackageSchemaPtr schema(new CSchema);
    schema->SetRootSchema(schema.get());
    EXPECT_EQ(schema->LoadFile(P(hostile), false), c.loads);
    EXPECT_EQ(schema->FindType(u"U:Sentinel"), nullptr);
    for (const mirova_ustring& location : schema->GetIncludeLocations())
      EXPECT_EQ(location.find(u"sentinel"), mirova_ustring::npos) << location.ToUtf8();
    if (c.loads) {
      EXPECT_NE(schema->FindType(u"U:Wall"), nullptr);
    }
  }
  const fs::path inside = saved.dir / "inside.qdc";
  ASSERT_TRUE(Rewrite(saved.package, inside, "Schemas/main.xsd",
                      SchemaPackageXsd(R"(<xs:include schemaLocation="sub/imp.xsd"/>)")));
  SchemaPackageSchemaPtr schema(new CSchema);
  ASSERT_TRUE(schema->LoadFile(P(inside), false));
  EXPECT_NE(schema->FindType(u"U:Imported"), nullptr) << "files inside the package are read";
}

TEST(SchemaPackageTest, HostileImportsAreNotRecorded) {
  SavedPackage saved;
  ASSERT_TRUE(saved.saved);
  TempDir temp;
  mirova::testing::ScopedEnvironment tmpdir("TMPDIR", temp.path().c_str());
  const std::string absolute = (temp / "sentinel.xsd").string();
  const fs::path hostile = saved.dir / "imports.qdc";
  ASSERT_TRUE(Rewrite(saved.package, hostile, "Schemas/main.xsd",
                      SchemaPackageXsd("<xs:import schemaLocation=\"../../sentinel.xsd\"/>"
                          "<xs:import schemaLocation=\"" +
                          absolute +
                          "\"/>"
                          "<xs:import schemaLocation=\"sub/imp.xsd\"/>"
                          "<xs:import schemaLocation=\"http://example.invalid/x.xsd\"/>")));
  SchemaPackageSchemaPtr schema(new CSchema);
  schema->SetRootSchema(schema.get());
  ASSERT_TRUE(schema->LoadFile(P(hostile), true));
  ASSERT_EQ(schema->GetImportLocations().size(), 2u);
  EXPECT_EQ(schema->GetImportLocations()[0], mirova::utils::JoinPath(schema->GetFolder(), u"sub/imp.xsd"));
  EXPECT_EQ(schema->GetImportLocations()[1], u"http://example.invalid/x.xsd");
}

}  // namespace

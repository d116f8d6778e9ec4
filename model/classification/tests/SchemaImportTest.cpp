// Schemas created from XSD files and package bytes: imports loaded once per
// tree, cycles cut, failures and cancellation ending in a result code with
// no schema and no stray file, and plain XSD trees packed into bytes that
// Python's zipfile opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/serialization/zip/zip_reader.h"
#include "common/utils/path_utils.h"
#include "model/classification/schema.h"
#include "model/classification/schema_import_progress.h"
#include "model/classification/schema_type.h"
#include "model/classification/schema_zip_file.h"
#include "model/classification/tests/classification_test_support.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using classification_testing::P;
using classification_testing::WriteFile;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

using SchemaPtr = classification_testing::Owned<CSchema>;

// A schema of namespace N<name> with one element per type and an import
// per location.
std::string Xsd(const std::string& name, const std::vector<std::string>& imports,
                const std::string& types = "") {
  // Names, locations and types go into the text as they are, without escaping, so callers must
  // pass plain names and complete element markup.
  std::string text = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="N)" + name + R"(">)";
  for (const std::string& location : imports) text += R"(<xs:import schemaLocation=")" + location + R"("/>)";
  return text + types + "</xs:schema>";
}

// The files left in the process's folder for packages on the way.
std::vector<std::string> TempFiles() {
  // The error code keeps a folder that does not exist from throwing; the iterator is then at its
  // end and the list is empty.
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(GetSchemaTempFolder().ToUtf8(), error))
    names.push_back(entry.path().filename().string());
  return names;
}

// Keeps the schema's own order and lists direct imports only, so tests can check the sorting and
// where a cycle was cut.
std::string ImportNames(const CSchema* schema) {
  std::string text;
  for (const CSchema* import : schema->GetImports()) text += (text.empty() ? "" : " ") + import->GetName().ToUtf8();
  return text;
}

// Says "cancelled" from the poll numbered `at` (from 1) on, as a user's
// cancel stays, and counts every poll.
class CancelAt : public ISchemaImportProgress {
 public:
  // With 0 the check stops at its first half: the import is never cancelled and polls stays 0, so
  // such an object serves only to record the status texts.
  explicit CancelAt(int at) : at_(at) {}
  bool IsCancelled() override { return at_ > 0 && ++polls >= at_; }
  void SetPosition(double) override {}
  void SetStepSize(double) override {}
  void StepIt() override {}
  // Copies the text, so the order and wording can be checked after the import has ended.
  void SetStatusText(const char16_t* text) override { statuses.emplace_back(text); }
  int polls = 0;
  std::vector<mirova_ustring> statuses;

 private:
  int at_;
};

}  // namespace

TEST(SchemaImportTest, ImportsLoadOncePerTreeAndCyclesKeepOneDirection) {
  TempDir dir;
  // A diamond: a imports b and c, both import d.
  ASSERT_TRUE(WriteFile(dir / "diamond" / "a.xsd", Xsd("a", {"c.xsd", "b.xsd"}, R"(<xs:element name="Zed"/><xs:element name="alpha"/>)")));
  ASSERT_TRUE(WriteFile(dir / "diamond" / "b.xsd", Xsd("b", {"sub/d.xsd"})));
  ASSERT_TRUE(WriteFile(dir / "diamond" / "c.xsd", Xsd("c", {"sub/d.xsd"})));
  ASSERT_TRUE(WriteFile(dir / "diamond" / "sub" / "d.xsd", Xsd("d", {}, R"(<xs:element name="Deep"/>)")));
  int32_t code = -1;
  SchemaPtr a(CSchema::CreateFromFile(P(dir / "diamond" / "a.xsd"), nullptr, nullptr, &code));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(code, kSchemaSucceeded);
  // The file names c before b, so this order can only come from sorting.
  EXPECT_EQ(ImportNames(a.get()), "b c") << "imports are ordered by display name";
  // The three are b, c and a single d; loading d once per import line would make four.
  EXPECT_EQ(a->GetOwnedSchemas().size(), 3u);
  CSchema* b = a->FindSchema(u"b");
  CSchema* c = a->FindSchema(u"c");
  ASSERT_TRUE(b != nullptr && c != nullptr);
  ASSERT_EQ(b->GetImports().size(), 1u);
  EXPECT_EQ(b->GetImports()[0], c->GetImports()[0]) << "one d for both";
  // The root finds a type two imports down, by way of b or c.
  EXPECT_NE(a->FindType(u"Nd:Deep"), nullptr);
  // The file has Zed first, and a case-sensitive order would keep it there, as capitals sort
  // before small letters.
  EXPECT_EQ(a->GetTypes()[0]->GetDisplayName(), u"alpha") << "types are ordered ignoring case";

  // a <-> b: b keeps a, a does not take b.
  ASSERT_TRUE(WriteFile(dir / "pair" / "a.xsd", Xsd("a", {"b.xsd"})));
  ASSERT_TRUE(WriteFile(dir / "pair" / "b.xsd", Xsd("b", {"a.xsd"}, R"(<xs:element name="InB"/>)")));
  SchemaPtr pair(CSchema::CreateFromFile(P(dir / "pair" / "a.xsd"), nullptr, nullptr, &code));
  ASSERT_NE(pair, nullptr);
  // The cycle is cut at the root's side, so the root still owns b and finds it by name without
  // listing it as an import.
  EXPECT_EQ(ImportNames(pair.get()), "");
  EXPECT_EQ(ImportNames(pair->FindSchema(u"b")), "a");

  // a -> b -> c -> a loads whole, and look-ups through it end.
  ASSERT_TRUE(WriteFile(dir / "ring" / "a.xsd", Xsd("a", {"b.xsd"})));
  ASSERT_TRUE(WriteFile(dir / "ring" / "b.xsd", Xsd("b", {"c.xsd"})));
  ASSERT_TRUE(WriteFile(dir / "ring" / "c.xsd", Xsd("c", {"a.xsd"}, R"(<xs:element name="InC"/>)")));
  SchemaPtr ring(CSchema::CreateFromFile(P(dir / "ring" / "a.xsd"), nullptr, nullptr, &code));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ImportNames(ring.get()), "b");
  EXPECT_EQ(ImportNames(ring->FindSchema(u"c")), "a");
  EXPECT_NE(ring->FindType(u"Nc:InC"), nullptr);
  // A name found nowhere forces the search through the whole ring, so it ends only if schemas
  // already visited are skipped.
  EXPECT_EQ(ring->FindType(u"Nx:Missing"), nullptr);
  EXPECT_TRUE(TempFiles().empty());
}

TEST(SchemaImportTest, FailuresEndWithTheirCodeAndNoSchema) {
  TempDir dir;
  // The .invalid domain is reserved and cannot name a real host, so the result does not depend on
  // the network.
  ASSERT_TRUE(WriteFile(dir / "web.xsd", Xsd("w", {"http://example.invalid/remote.xsd"})));
  ASSERT_TRUE(WriteFile(dir / "broken.xsd", "<xs:schema"));
  ASSERT_TRUE(WriteFile(dir / "imports_broken.xsd", Xsd("i", {"broken.xsd"})));
  // A chain deeper than imports may nest.
  for (int i = 0; i <= kMaxSchemaImportDepth + 1; ++i)
    ASSERT_TRUE(WriteFile(dir / "chain" / ("s" + std::to_string(i) + ".xsd"),
                          Xsd("s" + std::to_string(i), {"s" + std::to_string(i + 1) + ".xsd"})));
  // Closes the chain, so that s0 fails for its depth and not for a missing file. This last schema
  // lies kMaxSchemaImportDepth + 2 imports below s0, but only kMaxSchemaImportDepth - 2 below s4,
  // which loads.
  ASSERT_TRUE(WriteFile(dir / "chain" / ("s" + std::to_string(kMaxSchemaImportDepth + 2) + ".xsd"), Xsd("end", {})));
  // The codes tell a file that could not be obtained from one that was obtained but cannot be
  // used. A fault in an import fails the whole tree with the import's code.
  const struct {
    fs::path path;
    int32_t code;
  } cases[] = {
      {dir / "web.xsd", kSchemaFetchFailed},
      {dir / "missing" / "gone.xsd", kSchemaFetchFailed},
      {dir / "broken.xsd", kSchemaFileFailed},
      {dir / "imports_broken.xsd", kSchemaFileFailed},
      {dir / "chain" / "s0.xsd", kSchemaFileFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    int32_t code = -1;
    EXPECT_EQ(CSchema::CreateFromFile(P(c.path), nullptr, nullptr, &code), nullptr);
    EXPECT_EQ(code, c.code);
  }
  // A shorter chain is fine.
  int32_t code = -1;
  SchemaPtr shorter(CSchema::CreateFromFile(P(dir / "chain" / "s4.xsd"), nullptr, nullptr, &code));
  EXPECT_NE(shorter, nullptr);
  EXPECT_EQ(code, kSchemaSucceeded);

  // A null package and one without content fail just like a damaged one, with a code and no
  // schema.
  EXPECT_EQ(CSchema::CreateFromZipFile(nullptr, nullptr, &code), nullptr);
  EXPECT_EQ(code, kSchemaFileFailed);
  EXPECT_EQ(CSchema::CreateFromZipFile(new CSchemaZipFile, nullptr, &code), nullptr);
  EXPECT_EQ(code, kSchemaFileFailed);
  auto* junk = new CSchemaZipFile;
  ASSERT_TRUE(WriteFile(dir / "junk.qdc", "not a zip at all"));
  // Loading only takes in the bytes and succeeds for any content; that they are no package shows
  // when the schema is created.
  ASSERT_TRUE(junk->LoadFromFile(P(dir / "junk.qdc")));
  EXPECT_EQ(CSchema::CreateFromZipFile(junk, nullptr, &code), nullptr);
  EXPECT_EQ(code, kSchemaFileFailed);
  // Checked after all the failures together: a file left behind by any of them would still be
  // here.
  EXPECT_TRUE(TempFiles().empty());
}

// A plain XSD tree is packed; the package loads its import from its own
// unpacked folder, and a name already used in the temporary folder gets "(2)".
TEST(SchemaImportTest, PlainTreesArePackedAndPackagesLoadTheirImports) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "src" / "a.xsd", Xsd("a", {"lib/b.xsd"}, R"(<xs:element name="Wall"/>)")));
  ASSERT_TRUE(WriteFile(dir / "src" / "lib" / "b.xsd", Xsd("b", {}, R"(<xs:element name="Door"/>)")));
  // Occupies the name the package of a.xsd would get, which forces the numbered one.
  const fs::path taken = fs::path(GetSchemaTempFolder().ToUtf8()) / "a.qdc";
  ASSERT_TRUE(WriteFile(taken, "taken"));
  int32_t code = -1;
  SchemaPtr plain(CSchema::CreateFromFile(P(dir / "src" / "a.xsd"), nullptr, nullptr, &code));
  // Removed before the assertions: a failing one would return early and leave the file for other
  // tests, which expect this folder to be empty.
  fs::remove(taken);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(plain->GetZipFile(), nullptr);
  EXPECT_EQ(plain->GetZipFile()->GetName(), u"a(2)");
  EXPECT_TRUE(TempFiles().empty());

  ASSERT_TRUE(plain->GetZipFile()->SaveToFile(P(dir / "out.qdc"), false));
  // The script gets the path on standard input. testzip returns None only when each entry can be
  // read and its checksum fits. The listing is limited to Schemas/, where b must keep its lib/
  // folder for a's relative import to work.
  const auto listing = RunPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.stdin.readline().strip())
assert z.testzip() is None
print(' '.join(sorted(n for n in z.namelist() if n.startswith('Schemas/'))))
)",
                                 (dir / "out.qdc").string() + "\n");
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, "Schemas/a.xsd Schemas/lib/b.xsd\n");

  CancelAt progress(0);
  // Works on a copy of the package, so plain keeps its own for the size comparison below.
  SchemaPtr packaged(CSchema::CreateFromZipFile(new CSchemaZipFile(*plain->GetZipFile()), &progress, &code));
  ASSERT_NE(packaged, nullptr);
  EXPECT_EQ(code, kSchemaSucceeded);
  ASSERT_FALSE(progress.statuses.empty());
  // The title in the status is the package's name, "a(2)", and not that of the schema.
  EXPECT_EQ(progress.statuses[0], u"Importing a(2)...");
  CSchema* b = packaged->FindSchema(u"b");
  ASSERT_NE(b, nullptr);
  // The original lib/b.xsd still exists in the source folder, so finding b is not enough; its path
  // must lie in the working folder.
  EXPECT_TRUE(mirova::utils::IsPathPrefixOf(packaged->GetWorkingFolder(), b->GetFilePath()))
      << "the import comes from the unpacked package";
  EXPECT_NE(packaged->FindType(u"Nb:Door"), nullptr);
  EXPECT_EQ(packaged->GetZipFile()->GetSize(), plain->GetZipFile()->GetSize()) << "package bytes are kept, not repacked";
  EXPECT_TRUE(TempFiles().empty());

  // A copy is a tree of its own.
  SchemaPtr copy(CSchema::CreateCopy(*packaged, &progress, &code));
  EXPECT_EQ(code, kSchemaSucceeded);
  EXPECT_EQ(copy->GetRootSchema(), copy.get());
  // The imports are copied along with the root, so the copy shares no schema with the tree it came
  // from.
  EXPECT_NE(copy->FindSchema(u"b"), b);
  // For a copy the status gives the name as "a", without the package's number.
  EXPECT_EQ(progress.statuses.back(), u"Importing a...");
}

TEST(SchemaImportTest, CancellingAtAnyPollLeavesNoSchemaAndNoFile) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a.xsd", Xsd("a", {"b.xsd"}, R"(<xs:element name="A1"/><xs:element name="A2"/>)")));
  ASSERT_TRUE(WriteFile(dir / "b.xsd", Xsd("b", {}, R"(<xs:element name="B1"/>)")));
  // Importing the plain file once provides a package, which each round below then copies.
  SchemaPtr source(CSchema::CreateFromFile(P(dir / "a.xsd"), nullptr, nullptr, nullptr));
  ASSERT_NE(source, nullptr);
  int polls = 0;
  // Each round cancels one poll later than the last, so every poll of the import gets its turn.
  // The loop ends with the first import that finishes before its poll is reached.
  for (int at = 1;; ++at) {
    SCOPED_TRACE(at);
    // Guards against a loop without end, should the import poll more with each round.
    ASSERT_LT(at, 200) << "cancelling should stop being reached";
    CancelAt progress(at);
    int32_t code = -1;
    SchemaPtr schema(CSchema::CreateFromZipFile(new CSchemaZipFile(*source->GetZipFile()), &progress, &code));
    // Holds for both outcomes, so it is checked before they are told apart.
    EXPECT_TRUE(TempFiles().empty());
    // If an import polls 6 times in all, the round with at = 7 ends with polls at 6 and is the one
    // that must succeed. In the rounds before it the counter reached at, so cancelling took place.
    if (progress.polls < at) {  // never cancelled
      EXPECT_NE(schema, nullptr);
      EXPECT_EQ(code, kSchemaSucceeded);
      polls = progress.polls;
      break;
    }
    EXPECT_EQ(schema, nullptr);
    EXPECT_EQ(code, kSchemaCancelled);
  }
  EXPECT_GT(polls, 4) << "reading, importing and resolving all poll";
}

// A package may claim no more than the limits in its directory: a sound
// package with entries added loads up to them and is refused beyond.
TEST(SchemaImportTest, PackagesBeyondTheLimitsAreRefusedBeforeUnpacking) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a.xsd", Xsd("a", {}, R"(<xs:element name="Wall"/>)")));
  SchemaPtr source(CSchema::CreateFromFile(P(dir / "a.xsd"), nullptr, nullptr, nullptr));
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->GetZipFile()->SaveToFile(P(dir / "base.qdc"), false));
  // The script adds 10000 less the package's own entries, so "full" has exactly 10000 and "many"
  // 10001. For "big" it finds the last central directory record, that of the entry just added, and
  // overwrites the uncompressed size at offset 24 with 256 MiB + 1. The entry itself still holds
  // one byte.
  const auto made = RunPython(R"(
import shutil, struct, sys, zipfile
folder = sys.stdin.readline().strip()
base = zipfile.ZipFile(folder + '/base.qdc')
extra = 10000 - len(base.namelist())
for name, count in (('full', extra), ('many', extra + 1)):
    shutil.copy(folder + '/base.qdc', folder + '/' + name + '.qdc')
    with zipfile.ZipFile(folder + '/' + name + '.qdc', 'a') as z:
        for i in range(count):
            z.writestr('extra/e%d' % i, '')
# One small entry whose directory record claims more than the limit.
shutil.copy(folder + '/base.qdc', folder + '/big.qdc')
with zipfile.ZipFile(folder + '/big.qdc', 'a') as z:
    z.writestr('big', 'x')
data = bytearray(open(folder + '/big.qdc', 'rb').read())
at = data.rindex(b'PK\x01\x02')
struct.pack_into('<I', data, at + 24, 256 * 1024 * 1024 + 1)
open(folder + '/big.qdc', 'wb').write(data)
print('ok')
)",
                              dir.path().string() + "\n");
  // The word is printed last, so it also proves that all three packages were written.
  ASSERT_EQ(made, std::optional<std::string>("ok\n"));
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{"full.qdc", kSchemaSucceeded}, {"many.qdc", kSchemaFileFailed}, {"big.qdc", kSchemaFileFailed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* package = new CSchemaZipFile;
    // All three load as bytes; the limits are applied when the schema is created.
    ASSERT_TRUE(package->LoadFromFile(P(dir / c.name)));
    int32_t code = -1;
    SchemaPtr schema(CSchema::CreateFromZipFile(package, nullptr, &code));
    EXPECT_EQ(schema != nullptr, c.code == kSchemaSucceeded);
    EXPECT_EQ(code, c.code);
  }
  mirova::zip::ZipReader big(P(dir / "big.qdc"));
  // The reader's total follows the sizes claimed in the directory, which is what lets a package be
  // refused without unpacking it.
  EXPECT_GT(big.GetDeclaredTotalSize(), kMaxSchemaPackageBytes);
  EXPECT_TRUE(TempFiles().empty());
}

// Feeds random and damaged bytes as a model's schema package through the
// creation from package bytes and the model's schema manager: every call
// ends with a result code, the schema is freed with the manager, and no
// file is left in the folder packages pass through.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/serialization/zip/zip_reader.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/file_utils.h"
#include "model/classification/schema.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_zip_file.h"
#include "model/classification/xsd_reader.h"
#include "model/core/vellomar_model.h"
#include "testsupport/FuzzDriver.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::utils::mirova_ustring;

const mirova::testing::TempDir& Folder() {
  static const mirova::testing::TempDir dir;
  return dir;
}

mirova_ustring P(const fs::path& path) { return mirova_ustring(path.string()); }

std::string Xsd(const std::string& ns, const std::string& body) {
  return R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace=")" + ns + R"(">)" + body +
         "</xs:schema>";
}

std::string ReadAll(const fs::path& path) {
  std::string bytes;
  mirova::utils::ReadFileToString(P(path), bytes);
  return bytes;
}

// A package of an XSD tree read from plain files.
std::string PackageOfTree() {
  const fs::path src = Folder() / "tree";
  fs::create_directories(src / "lib");
  mirova::testing::WriteFile(src / "a.xsd",
                             Xsd("NA", R"(<xs:import schemaLocation="lib/b.xsd"/><xs:element name="Wall" type="x:T"/>)"));
  mirova::testing::WriteFile(src / "lib" / "b.xsd", Xsd("NB", R"(<xs:complexType name="T"><xs:attribute name="w"
      type="xs:double"/></xs:complexType><xs:import schemaLocation="../a.xsd"/>)"));
  CSchema* schema = CSchema::CreateFromFile(P(src / "a.xsd"), nullptr, nullptr, nullptr);
  if (schema == nullptr || schema->GetZipFile() == nullptr) return {};
  const fs::path out = Folder() / "tree.qdc";
  schema->GetZipFile()->SaveToFile(P(out), false);
  schema->Erase();
  return ReadAll(out);
}

// A package packed as it stands, its imports and includes pointing out of
// the package, at the web and at itself.
std::string HostilePackage() {
  const fs::path src = Folder() / "hostile";
  const std::string outside = (Folder() / "sentinel.xsd").string();
  mirova::testing::WriteFile(Folder() / "sentinel.xsd", Xsd("NS", R"(<xs:element name="Sentinel"/>)"));
  fs::create_directories(src);
  mirova::testing::WriteFile(
      src / "main.xsd",
      Xsd("NM", R"(<xs:import schemaLocation="../../sentinel.xsd"/><xs:import schemaLocation=")" + outside +
                    R"("/><xs:import schemaLocation="http://example.invalid/x.xsd"/><xs:import schemaLocation="main.xsd"/>
                    <xs:include schemaLocation="../sentinel.xsd"/><xs:element name="Wall"/>)"));
  auto* schema = new CSchema;
  schema->SetRootSchema(schema);
  schema->SetFilePath(P(src / "main.xsd"));
  const fs::path out = Folder() / "hostile.qdc";
  const bool packed = ReadXsdFile(*schema, schema->GetFilePath(), nullptr) && CSchema::SavePackage(schema, P(out));
  schema->Erase();
  return packed ? ReadAll(out) : std::string();
}

// The tree's package with its document naming an XSD outside the package.
std::string EscapingDocument(const std::string& package) {
  const fs::path from = Folder() / "escape_from.qdc";
  const fs::path to = Folder() / "escape.qdc";
  mirova::testing::WriteFile(from, package);
  mirova::zip::ZipReader reader(P(from));
  mirova::zip::ZipWriter writer;
  if (!reader.IsOpen() || !writer.Open(P(to), P(Folder().path()))) return {};
  for (const mirova_ustring& name : reader.ListEntries()) {
    std::vector<uint8_t> bytes;
    if (!reader.ReadEntry(name, bytes)) continue;
    std::string text(bytes.begin(), bytes.end());
    if (name == u"document.xml") {
      const size_t at = text.find("xsdFile=\"");
      if (at != std::string::npos) text.replace(at + 9, text.find('"', at + 9) - at - 9, "../../sentinel.xsd");
    }
    writer.WriteEntry(name, text.data(), text.size(), mirova::zip::ZipWriter::kDefault);
  }
  writer.Close();
  return ReadAll(to);
}

CSchemaManager& Manager() {
  // Never deleted: it outlives every run.
  static CVellomarModel* model = new CVellomarModel(false);
  return *model->GetSchemaManager();
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  const std::string tree = PackageOfTree();
  std::vector<std::string> seeds = {tree, HostilePackage(), EscapingDocument(tree)};
  // A seed that could not be made would only weaken the runs unseen.
  for (const std::string& seed : seeds)
    if (seed.empty()) abort();
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = Folder() / "input.qdc";
  if (!mirova::testing::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  auto* package = new CSchemaZipFile;
  if (!package->LoadFromFile(P(file))) {
    package->Erase();
    return 0;
  }
  int32_t code = -1;
  CSchema* schema = CSchema::CreateFromZipFile(package, nullptr, &code);
  if ((schema == nullptr) == (code == kSchemaSucceeded) || code < kSchemaSucceeded || code > kSchemaNameTaken) abort();
  if (schema != nullptr) {
    schema->GetRootType();
    schema->FindType(u"NA:Wall");
    if (Manager().AddSchema(schema) != kSchemaSucceeded) abort();
  }
  Manager().EraseAll();
  std::error_code error;
  if (!fs::is_empty(GetSchemaTempFolder().ToUtf8(), error) || error) abort();
  return 0;
}

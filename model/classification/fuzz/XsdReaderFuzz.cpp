// Feeds random and damaged XSD text to the schema reader, then resolves
// every type the way a schema's import does: every call returns, nothing
// recurses without bound, and every object is freed with its schema.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/classification/schema.h"
#include "model/classification/schema_type.h"
#include "model/classification/xsd_reader.h"
#include "testsupport/FuzzDriver.h"
#include "testsupport/TestSupport.h"

namespace {

// Made on first use and shared by all runs in the process, so each input overwrites the file of
// the one before.
const mirova::testing::TempDir& Folder() {
  static const mirova::testing::TempDir dir;
  return dir;
}

// The prefix u and the target namespace both stand for "U", so a reference such as u:Door in a
// seed names a component of the same schema.
const char kHead[] =
    R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:u="U" targetNamespace="U">)";

}  // namespace

// The seeds contain references that lead back to themselves: an attribute whose type uses that
// attribute, a group inside itself, and an include of fuzz.xsd, the name under which the input is
// written.
std::vector<std::string> MirovaFuzzSeeds() {
  return {
      std::string(kHead) + R"(<xs:element name="Wall" type="u:WallType"/>
        <xs:complexType name="WallType"><xs:complexContent><xs:extension base="u:Base"><xs:sequence>
        <xs:element name="Layer"><xs:complexType><xs:attribute name="t" type="xs:double"/></xs:complexType></xs:element>
        <xs:element ref="u:Door" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:extension>
        </xs:complexContent></xs:complexType><xs:complexType name="Base"><xs:attribute ref="u:G"/></xs:complexType>
        <xs:attribute name="G" type="u:Base"/><xs:element name="Door" type="u:Door"/></xs:schema>)",
      std::string(kHead) + R"(<xs:complexType name="T"><xs:choice maxOccurs="3"><xs:element name="A"/>
        <xs:element ref="u:T"/></xs:choice><xs:attribute name="S"><xs:simpleType><xs:union memberTypes="xs:int u:S">
        <xs:simpleType><xs:restriction base="xs:string"><xs:enumeration value="x"/></xs:restriction></xs:simpleType>
        </xs:union></xs:simpleType></xs:attribute></xs:complexType><xs:group name="G"><xs:sequence>
        <xs:group ref="u:G"/></xs:sequence></xs:group><xs:attributeGroup name="AG"><xs:attribute name="a"/>
        </xs:attributeGroup><xs:include schemaLocation="fuzz.xsd"/><xs:import schemaLocation="U"/></xs:schema>)",
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = Folder() / "fuzz.xsd";
  if (!mirova::testing::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  auto* schema = new CSchema;
  // The schema is its own root, as nothing imports it; this comes before reading so that look-ups
  // through the root start here.
  schema->SetRootSchema(schema);
  schema->SetFilePath(mirova::utils::mirova_ustring(file.string()));
  // The result is ignored on purpose: whatever a failed read left in the schema must still survive
  // the calls below.
  ReadXsdFile(*schema, schema->GetFilePath(), nullptr);
  // Sorting works on this separate list and leaves the order inside the schema alone.
  std::vector<CSchemaType*> types = schema->GetTypes();
  std::stable_sort(types.begin(), types.end(), CompareSchemaTypesByDisplayName);
  for (CSchemaType* type : types) type->ResolveBase(*schema);
  schema->GetRootType();
  schema->HasOfferableType(true);
  schema->Erase();
  return 0;
}

// The package bytes a model carries, their files and their archive forms,
// and the older schema records, checked against records built by Python's
// struct module.
#include "model/classification/schema_zip_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/path_utils.h"
#include "model/classification/schema_file.h"
#include "model/classification/tests/classification_test_support.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::testing::ReadFile;
using mirova::testing::TempDir;
using classification_testing::WriteFile;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

using classification_testing::P;
using PackagePtr = classification_testing::Owned<CSchemaZipFile>;

// A failed load is not reported here. It shows as a package of size 0, which the callers check
// where it matters.
PackagePtr Loaded(const fs::path& path) { return PackagePtr(new CSchemaZipFile(P(path))); }

// Records by name, built from the field tables with struct.
const std::map<std::string, std::string>& Records() {
  // Python runs once, on first use, and the tests share the result. If it fails the map stays
  // empty, so tests that need the records first assert that it is not.
  static const std::map<std::string, std::string> records = [] {
    // A text is the bytes FF FE FF, a one-byte count of UTF-16 units and then the units, so 'n'
    // becomes FF FE FF 01 6E 00. A new class is announced by FFFF, its schema number and its name.
    // A later object of that class carries only 0x8001, the class index 1 with the high bit set.
    // Each record is printed as its name and its bytes in hexadecimal.
    const auto output = mirova::testing::RunPython(R"(
import struct
def text(value):
    units = value.encode('utf-16-le')
    return struct.pack('<BHB', 0xFF, 0xFFFE, len(units) // 2) + units
def new_class(name, schema):
    return struct.pack('<HHH', 0xFFFF, schema, len(name)) + name.encode()
def zipfile(folder, name, size, data):
    return text(folder) + text(name) + struct.pack('<i', size) + data
def bytes_field(data):
    return struct.pack('<i', len(data)) + data
leaf_v1 = text('a') + text('b') + bytes_field(b'') + struct.pack('<II', 0, 0) + b'\x00'
leaf_v0 = text('a') + text('b') + bytes_field(b'') + struct.pack('<II', 0, 0)
filter_record = text('flt') + bytes_field(b'Wall\n')
# Class index 1 and object 2 for the outer record; the nested record is
# object 3 of class 1; the filter's class and object take 4 and 5.
outer_v1 = (new_class('CSchemaFile', 1) + text('first') + text('second') + bytes_field(b'xsd!') +
            struct.pack('<I', 1) + struct.pack('<H', 0x8001) + leaf_v1 +
            struct.pack('<I', 0) + b'\x01' + new_class('CSchemaFilterFile', 0) + filter_record)
outer_v0 = (new_class('CSchemaFile', 1) + text('first') + text('second') + bytes_field(b'xsd!') +
            struct.pack('<I', 0) + struct.pack('<I', 1) + struct.pack('<H', 0x8001) + leaf_v0)
records = {
    'zip': zipfile('C:/f', 'n', 3, b'PK!'),
    'zip_empty': zipfile('', '', 0, b''),
    'zip_negative': zipfile('f', 'n', -1, b''),
    'zip_past_end': zipfile('f', 'n', 100, b'PK!'),
    'zip_huge': zipfile('f', 'n', 0x7FFFFFFF, b'PK!'),
    'zip_object': new_class('CSchemaZipFile', 1) + zipfile('f', 'n', 2, b'PK'),
    'file_v1': outer_v1,
    'file_v0': outer_v0,
    'file_negative_bytes': new_class('CSchemaFile', 1) + text('') + text('') + struct.pack('<i', -5) + struct.pack('<II', 0, 0) + b'\x00',
    'file_bytes_past_end': new_class('CSchemaFile', 1) + text('') + text('') + struct.pack('<i', 50) + b'xy',
    'file_many_nested': new_class('CSchemaFile', 1) + text('') + text('') + bytes_field(b'') + struct.pack('<I', 0xFFFFFFF0),
    'filter_past_end': new_class('CSchemaFilterFile', 0) + text('x') + struct.pack('<i', 9) + b'ab',
}
for name, data in records.items():
    print(name, data.hex())
)");
    std::map<std::string, std::string> parsed;
    if (!output) return parsed;
    std::istringstream lines(*output);
    std::string name, hex;
    while (lines >> name >> hex) {
      std::string bytes;
      // Two hexadecimal digits make one byte, so "504b" becomes "PK".
      for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      parsed[name] = bytes;
    }
    return parsed;
  }();
  return records;
}

// An unknown name gives the text "missing" instead of failing here, so the mistake shows up in the
// comparison or the read that uses it.
std::string Record(const std::string& name) {
  const auto found = Records().find(name);
  return found == Records().end() ? std::string("missing") : found->second;
}

// 12345 is 0x3039, stored low byte first. The length is given because the zero bytes would
// otherwise end the string after two characters.
const std::string kTrailer("\x39\x30\x00\x00", 4);  // 12345, to show where reading stopped

// Makes the reader take CSchemaFile records as the given version while the object lives. The
// version map is global state, so the destructor clears it even when a failed assertion leaves the
// test early; otherwise later tests would read with it.
struct ScopedSchemaFileVersion {
  explicit ScopedSchemaFileVersion(int32_t version) {
    auto* map = new CVersionMap;
    map->AddEntry("CSchemaFile", version);
    SetCurrentVersionMap(map);
  }
  ~ScopedSchemaFileVersion() { SetCurrentVersionMap(nullptr); }
};

// Each target is saved twice, first without and then with remembering, so the name is checked
// before and after. The .qdc extension is recognised in any case and is otherwise appended, never
// put in place of another extension.
TEST(SchemaZipFileTest, SavingNamesTheFileAndRemembersItOnlyWhenAsked) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "source.qdc", "PK-bytes"));
  struct Case {
    const char* target;
    const char* written;
  };
  const Case cases[] = {
      {"a", "a.qdc"},
      {"A.QDC", "A.QDC"},
      {"a.xsd", "a.xsd.qdc"},
      {"sub/deeper/b.Qdc", "sub/deeper/b.Qdc"},  // missing folders are made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    PackagePtr package = Loaded(dir / "source.qdc");
    ASSERT_EQ(package->GetSize(), 8);
    EXPECT_TRUE(package->SaveToFile(P(dir / c.target), false));
    EXPECT_EQ(ReadFile(dir / c.written).value_or(""), "PK-bytes");
    EXPECT_EQ(package->GetName(), u"source");  // not remembered
    EXPECT_TRUE(package->SaveToFile(P(dir / c.target), true));
    // The remembered path names the written file; its extension is spelled ".qdc".
    EXPECT_EQ(package->GetFilePath().CompareNoCase(mirova::utils::NormalizePath(P(dir / c.written))), 0)
        << package->GetFilePath().ToUtf8();
  }
  // The path is changed in place. An extension that already matches keeps its spelling.
  mirova_ustring path = u"x/y.xsd";
  EnsureSchemaFileExtension(path);
  EXPECT_EQ(path, u"x/y.xsd.qdc");
  path = u"x/y.qDc";
  EnsureSchemaFileExtension(path);
  EXPECT_EQ(path, u"x/y.qDc");
}

TEST(SchemaZipFileTest, MissingEmptyAndUnwritableFilesFail) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "empty.qdc", ""));
  EXPECT_EQ(Loaded(dir / "missing.qdc")->GetSize(), 0);
  // An empty file gives no package: the data pointer stays null, and the name is not taken from
  // the path either.
  PackagePtr empty = Loaded(dir / "empty.qdc");
  EXPECT_EQ(empty->GetSize(), 0);
  EXPECT_EQ(empty->GetData(), nullptr);
  EXPECT_TRUE(empty->GetName().empty());
  EXPECT_FALSE(empty->LoadFromFile(P(dir.path())));  // a folder is no package

  ASSERT_TRUE(WriteFile(dir / "p.qdc", "abc"));
  PackagePtr package = Loaded(dir / "p.qdc");
  // A plain file stands where the target's folder would have to be, so the folder cannot be made
  // and the save fails.
  ASSERT_TRUE(WriteFile(dir / "blocker", "file"));
  EXPECT_FALSE(package->SaveToFile(P(dir / "blocker" / "inside"), true));
  EXPECT_EQ(package->GetName(), u"p") << "a failed save changes nothing";
  // A failed load, unlike a failed save, does change the package: the three bytes it held are
  // gone.
  EXPECT_FALSE(package->LoadFromFile(P(dir / "missing.qdc")));
  EXPECT_EQ(package->GetSize(), 0);
}

TEST(SchemaZipFileTest, CopiesAndSwapsOwnTheirBytes) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "one.qdc", "first"));
  ASSERT_TRUE(WriteFile(dir / "two.qdc", "second!"));
  PackagePtr one = Loaded(dir / "one.qdc");
  PackagePtr two = Loaded(dir / "two.qdc");
  PackagePtr copy(static_cast<CSchemaZipFile*>(one->Clone()));
  // The copy has its own buffer, so changing or releasing one package cannot affect the other.
  ASSERT_NE(copy->GetData(), one->GetData());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy->GetData()), 5), "first");
  // The buffer has a zero byte behind the data that the size does not count: "first" has size 5
  // and index 5 can still be read.
  EXPECT_EQ(copy->GetData()[5], 0) << "one spare byte";
  EXPECT_EQ(copy->GetName(), u"one");
  EXPECT_EQ(copy->GetType(), 58);

  // The addresses are noted before the swap to show that the buffers themselves change hands and
  // no bytes are copied.
  const uint8_t* bytesOne = one->GetData();
  const uint8_t* bytesTwo = two->GetData();
  one->Swap(two.get());
  EXPECT_EQ(one->GetData(), bytesTwo);
  EXPECT_EQ(two->GetData(), bytesOne);
  EXPECT_EQ(one->GetSize(), 7);
  EXPECT_EQ(one->GetName(), u"two");
  // Both files came from the same folder, so this holds before the swap as well as after it.
  EXPECT_EQ(two->GetFolder(), one->GetFolder());
}

TEST(SchemaZipFileTest, ArchiveFormMatchesTheRecordsAndRoundTrips) {
  ASSERT_FALSE(Records().empty());
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "n.qdc", "PK!"));
  // Saving uses the path as it stands, and the temporary folder has a different name on each run.
  // The path is therefore replaced by the fixed one in the record, folder C:/f and name n.
  PackagePtr package = Loaded(dir / "n.qdc");
  package->SetPath(u"C:/f/n.qdc");
  EXPECT_EQ(archive_testing::Store([&](CArchive& archive) { package->Serialize(archive); }), Record("zip"));

  PackagePtr empty(new CSchemaZipFile);
  EXPECT_EQ(archive_testing::Store([&](CArchive& archive) { empty->Serialize(archive); }), Record("zip_empty"));

  for (const char* name : {"zip", "zip_empty"}) {
    SCOPED_TRACE(name);
    PackagePtr read(new CSchemaZipFile);
    int32_t after = 0;
    // The number behind the record is read by the same archive. If Serialize took one byte too
    // many or too few, it would not come out as 12345.
    archive_testing::Load(Record(name) + kTrailer, [&](CArchive& archive) {
      read->Serialize(archive);
      archive >> after;
    });
    EXPECT_EQ(after, 12345);
    // The name is turned into a std::string because comparing two char pointers would compare
    // addresses.
    const std::string expected = name == std::string("zip") ? "PK!" : "";
    EXPECT_EQ(read->GetSize(), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(read->GetData() == nullptr, expected.empty());
    if (read->GetData() != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->GetData()), 3), expected);
    }
  }

  CSchemaZipFile* object = nullptr;
  // Here the archive reads the class header as well and creates the object itself, so the test has
  // to release it. The calls above read only the fields into an object that already existed.
  archive_testing::Load(Record("zip_object"), [&](CArchive& archive) { archive >> object; });
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetSize(), 2);
  EXPECT_EQ(object->GetName(), u"n");
  object->Erase();
}

// The sizes are -1, 100 with three bytes left, and the largest 32-bit number. Each has to end as a
// read past the end, and the folder and name that were read before the size must not stay in the
// package.
TEST(SchemaZipFileTest, SizesTheStreamCannotHoldRaiseBeforeAllocating) {
  ASSERT_FALSE(Records().empty());
  for (const char* name : {"zip_negative", "zip_past_end", "zip_huge"}) {
    SCOPED_TRACE(name);
    PackagePtr read(new CSchemaZipFile);
    EXPECT_EQ(archive_testing::CauseOf(Record(name), [&](CArchive& archive) { read->Serialize(archive); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(read->GetSize(), 0) << "nothing of the record is kept";
    EXPECT_TRUE(read->GetName().empty());
  }
  for (const char* name : {"file_negative_bytes", "file_bytes_past_end", "file_many_nested", "filter_past_end"}) {
    SCOPED_TRACE(name);
    // CauseOf gives -1 when the read ends without an exception, which is what the first of these
    // records expects.
    const int cause = archive_testing::CauseOf(Record(name), [&](CArchive& archive) {
      // No class is demanded, so the header of each record decides what is created. That lets one
      // loop read both CSchemaFile and CSchemaFilterFile.
      mirova::mfc::CObject* object = archive.ReadObject(nullptr);
      delete object;
    });
    // A negative byte count reads as no bytes; the rest end the read.
    if (name == std::string("file_negative_bytes"))
      EXPECT_EQ(cause, -1);
    else
      EXPECT_EQ(cause, CArchiveException::endOfFile);
  }
}

TEST(SchemaZipFileTest, OlderRecordsAreReadWholeInBothVersions) {
  ASSERT_FALSE(Records().empty());
  struct Case {
    const char* record;
    int32_t version;
    bool hasFilter;
  };
  const Case cases[] = {{"file_v1", 1, true}, {"file_v0", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Both records carry schema number 1 in their class header, so the header cannot tell the
    // layouts apart. The version map does, and it has to be set before the read starts.
    ScopedSchemaFileVersion version(c.version);
    CSchemaFile* file = nullptr;
    int32_t after = 0;
    archive_testing::Load(Record(c.record) + kTrailer, [&](CArchive& archive) {
      archive >> file;
      archive >> after;
    });
    EXPECT_EQ(after, 12345) << "consumed to the last byte";
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetType(), 56);
    EXPECT_EQ(file->GetFirstText(), u"first");
    EXPECT_EQ(file->GetSecondText(), u"second");
    EXPECT_EQ(file->GetBytes().size(), 4u);
    // The nested record belongs to the first of the two counts in version 1 and to the second in
    // version 0, and it is counted in both.
    EXPECT_EQ(file->GetNestedCount(), 1u);
    ASSERT_EQ(file->GetFilter() != nullptr, c.hasFilter);
    if (c.hasFilter) {
      EXPECT_EQ(file->GetFilter()->GetText(), u"flt");
      // The five bytes are "Wall" and its line feed, so the line end is kept as it was stored.
      EXPECT_EQ(file->GetFilter()->GetBytes().size(), 5u);
      EXPECT_EQ(file->GetFilter()->GetType(), 57);
    }
    // A copy takes the bytes but leaves the nested records behind.
    const CSchemaFile copy(*file);
    EXPECT_EQ(copy.GetBytes(), file->GetBytes());
    EXPECT_EQ(copy.GetNestedCount(), 0u);
    delete file;
  }
  // Nothing is ever written.
  CSchemaFile file;
  EXPECT_TRUE(archive_testing::Store([&](CArchive& archive) { file.Serialize(archive); }).empty());
}

}  // namespace

// The probe of the two model-file forms, the zip-based form's header record
// and the length-unit factors.
#include "common/serialization/model_file_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/units_info.h"
#include "common/utils/mfc/mem_file.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

// Stores the two strings through the archive, so they have the same form in which the probe reads
// them back.
std::string Header(const mirova_ustring& header, const mirova_ustring& version) {
  return archive_testing::Store([&](CArchive& archive) { archive << header << version; });
}

// Builds a header record by hand. The size counts what follows the size field: two 16-bit values
// and the 32-bit checksum make 8, so the whole record is 3 + 2 + 8 = 13 bytes. Extra bytes must be
// counted by the caller, as in size 12 with "abcd", 17 bytes in all.
std::string Record(uint16_t size, uint32_t checksum, const std::string& extra = {}) {
  std::string bytes = "VFF";
  // Low byte first, whatever the byte order of the machine.
  const auto put16 = [&](uint16_t v) { bytes += static_cast<char>(v & 0xFF); bytes += static_cast<char>(v >> 8); };
  put16(size);
  put16(1);
  put16(11);
  // Also low byte first: 0xA1B2C3D4 is stored as D4 C3 B2 A1.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((checksum >> shift) & 0xFF);
  return bytes + extra;
}

TEST(ModelFileProbeTest, KindsAndThePositionLeftBehind) {
  const std::string model = Header(u"Vellomar Model", u"{21.1.332}");
  const std::string old = Header(u"taborin page", u"{3.0.100}");
  struct Case {
    const char* name;
    std::string bytes;
    int kind;
    // The position after the probe; -1 when it does not matter.
    int64_t position;
  };
  // For both kinds the probe must stop right after the two strings. The marker is looked at but
  // not consumed, so the header record can be read next from where the probe left off. Two letters
  // of the marker are not enough for the zip-based kind, and the header string is compared with
  // regard to case.
  const Case cases[] = {
      {"classic", model + std::string(5000, 'x'), kModelFileClassic, static_cast<int64_t>(model.size())},
      {"old header", old + "abc", kModelFileClassic, static_cast<int64_t>(old.size())},
      {"zip-based", model + Record(8, 7) + "PK", kModelFileVff, static_cast<int64_t>(model.size())},
      {"old zip-based", old + "VFF", kModelFileVff, static_cast<int64_t>(old.size())},
      {"marker cut short", model + "VF", kModelFileClassic, static_cast<int64_t>(model.size())},
      {"other string", Header(u"Vellomar model", u"{21.1.332}"), kModelFileNone, -1},
      {"truncated version", model.substr(0, model.size() - 3), kModelFileNone, -1},
      {"truncated header", model.substr(0, 10), kModelFileNone, -1},
      {"empty", "", kModelFileNone, -1},
  };
  for (const Case& c : cases) {
    // The file works on this buffer and takes a non-const pointer, so each case gets a copy of its
    // own that outlives the file.
    std::string bytes = c.bytes;
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    EXPECT_EQ(ProbeModelFile(file), c.kind) << c.name;
    if (c.position >= 0) {
      EXPECT_EQ(static_cast<int64_t>(file.GetPosition()), c.position) << c.name;
    }
  }
}

TEST(ModelFileProbeTest, HeaderRecordsInAFileAndInMemory) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    // Bytes the record takes when it is read.
    size_t length;
  };
  // The size field decides how far to skip: 12 means 5 + 12 = 17 bytes. A size of 7 cannot hold
  // the fixed fields and is refused, as is a record whose bytes end before its size says.
  const Case cases[] = {
      {"written size", Record(8, 0xA1B2C3D4u) + "PK", true, 13},
      {"longer record", Record(12, 0xA1B2C3D4u, "abcd") + "PK", true, 17},
      {"size 7", Record(7, 0xA1B2C3D4u) + "PK", false, 0},
      {"no marker", "VFG" + Record(8, 0xA1B2C3D4u).substr(3), false, 0},
      {"cut in the checksum", Record(8, 0xA1B2C3D4u).substr(0, 11), false, 0},
      {"cut in the extra bytes", Record(12, 0xA1B2C3D4u, "ab"), false, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    EXPECT_EQ(HasVffMarker(file), c.bytes.compare(0, 3, "VFF") == 0) << c.name;
    // Looking for the marker must put the position back, because the read that follows starts with
    // the marker itself.
    EXPECT_EQ(file.GetPosition(), 0u) << c.name;
    uint32_t checksum = 0;
    EXPECT_EQ(ReadVffHeaderRecord(file, checksum), c.ok) << c.name;
    const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    size_t size = c.bytes.size();
    uint32_t memoryChecksum = 0;
    // Takes the pointer and the size by reference and moves both past the record on success,
    // leaving them at the "PK" that follows.
    EXPECT_EQ(ParseVffHeaderInMemory(data, size, memoryChecksum), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(checksum, 0xA1B2C3D4u) << c.name;
      EXPECT_EQ(memoryChecksum, 0xA1B2C3D4u) << c.name;
      EXPECT_EQ(file.GetPosition(), c.length) << c.name;
      EXPECT_EQ(data, reinterpret_cast<const uint8_t*>(c.bytes.data()) + c.length) << c.name;
      EXPECT_EQ(size, c.bytes.size() - c.length) << c.name;
    } else {
      // After a failure the pointer and the size are as they were, so the caller can still try the
      // data as something else.
      EXPECT_EQ(data, reinterpret_cast<const uint8_t*>(c.bytes.data())) << c.name;
      EXPECT_EQ(size, c.bytes.size()) << c.name;
    }
  }
}

TEST(ModelFileProbeTest, TheWrittenRecordReadsBack) {
  CMemFile file(64);
  WriteVffHeaderRecord(file, 0x01020304u);
  EXPECT_EQ(file.GetLength(), kVffHeaderRecordLength);
  std::string bytes(kVffHeaderRecordLength, '\0');
  // Writing left the position at the end, so it has to go back before the bytes can be read.
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // The writer produces the short form with size 8, which is 13 bytes.
  EXPECT_EQ(bytes, Record(8, 0x01020304u));
}

TEST(ModelFileProbeTest, InchesPerUnit) {
  // Codes 6 and -1 lie outside the known range of 0 to 5 and fall back to a factor of 1.0, the
  // same as code 0.
  const std::pair<int, double> cases[] = {{0, 1.0},  {1, 12.0}, {2, 0.03937007874015748}, {3, 0.39370078740157477},
                                          {4, 39.37007874015748}, {5, 36.0}, {6, 1.0}, {-1, 1.0}};
  for (const auto& [unit, factor] : cases) EXPECT_DOUBLE_EQ(UnitsToInchesFactor(unit), factor) << unit;
}

}  // namespace

/*
 * Checks how CVersionInfo packs, compares, prints, parses and archives a three-part version, and
 * how product names derive from the major number. Tables of cases drive the larger tests, and one
 * helper compares the three fields. The archive tests turn text or an object into bytes in memory
 * and read them back, expecting either the fields or the cause of an exception. Many expected
 * values repeat the running version, 21.1.332, so they have to change together with it.
 */
#include "common/serialization/version_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

void ExpectVersion(const CVersionInfo& info, int32_t major, int32_t minor, int32_t build) {
  EXPECT_EQ(info.GetMajor(), major);
  EXPECT_EQ(info.GetMinor(), minor);
  EXPECT_EQ(info.GetBuild(), build);
}

TEST(VersionInfo, PacksIntoAComparableNumber) {
  struct Case {
    int32_t major, minor, build;
    uint32_t packed;
  };
  // From major 16 up the number is major * 100000000 + minor * 10000000 + build, with minor held
  // to 9 and build to 9999999: 21.1.332 gives 2100000000 + 10000000 + 332 = 2110000332. Up to 15
  // the factors are 1000000 and 1000, and both lower parts stop at 999. The cap at 41 keeps the
  // result within 32 bits, since 42.9.9999999 would need 4299999999.
  const Case cases[] = {
      {21, 1, 332, 2110000332u},
      {8, 0, 1, 8000001u},
      {41, 9, 9999999, 4199999999u},
      {50, 9, 9999999, 4199999999u},  // majors above 41 pack like 41
      {21, 12, 10000000, 2199999999u},
      {15, 1000, 1000, 15999999u},  // the narrow form up to 15
      {16, 0, 0, 1600000000u},
      {0, 0, 0, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CVersionInfo::MakeVersionNumber(c.major, c.minor, c.build), c.packed)
        << c.major << "." << c.minor << "." << c.build;
    EXPECT_EQ(CVersionInfo(c.major, c.minor, c.build).GetVersionNumber(), c.packed);
  }
}

TEST(VersionInfo, BuildsTheVersionThatWroteAGeneration) {
  struct Case {
    int32_t code;
    int32_t major, minor, build;
  };
  // The code is the major times 1000. An older generation gives build 1 of its major, as 8000
  // gives 8.0.1, while 21000 gives the full running version.
  const Case cases[] = {
      {3000, 3, 0, 1},    {8000, 8, 0, 1},      {13000, 13, 0, 1},    {20000, 20, 0, 1},
      {21000, 21, 1, 332},
      // Codes that name no generation give the running version.
      {9000, 21, 1, 332}, {20500, 21, 1, 332},  {25000, 21, 1, 332},  {0, 21, 1, 332},
      {-3000, 21, 1, 332},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ExpectVersion(CVersionInfo(c.code), c.major, c.minor, c.build);
  }
  ExpectVersion(CVersionInfo(), 21, 1, 332);

  CVersionInfo copy;
  copy = CVersionInfo(7000);
  ExpectVersion(copy, 7, 0, 1);
}

TEST(VersionInfo, ComparesFieldByField) {
  const CVersionInfo running;
  struct Case {
    CVersionInfo other;
    bool newer;
    bool notOlder;
  };
  // Equality separates the two methods: 21.1.332 is not newer than itself, but it is not older
  // either.
  const Case cases[] = {
      {CVersionInfo(20, 0, 1), true, true},
      {CVersionInfo(21, 1, 331), true, true},
      {CVersionInfo(21, 1, 332), false, true},
      {CVersionInfo(21, 1, 333), false, false},
      {CVersionInfo(21, 2, 0), false, false},    // minor before build
      {CVersionInfo(20, 99, 999), true, true},   // major before minor
      {CVersionInfo(22, 0, 0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other.ToString().ToUtf8());
    EXPECT_EQ(running.IsNewerThan(c.other), c.newer);
    EXPECT_EQ(running.IsNotOlderThan(c.other), c.notOlder);
  }
}

TEST(VersionInfo, TextFormsAndParsing) {
  const CVersionInfo running;
  EXPECT_EQ(running.ToString(), "21.1.332");
  EXPECT_EQ(running.ToShortString(), "21.1");
  EXPECT_EQ(CVersionInfo(-1, 0, 7).ToString(), "-1.0.7");

  struct Case {
    const char* text;
    bool parsed;
    int32_t major, minor, build;  // the record afterwards
  };
  // A failed parse leaves the record alone, so the rejected rows expect the 21.1.332 that a
  // default-built object holds. A number too large for 32 bits is held to the maximum instead of
  // being refused.
  const Case cases[] = {
      {"22.0.5", true, 22, 0, 5},
      {"21.1", false, 21, 1, 332},
      {"", false, 21, 1, 332},
      {"a.b.c", false, 21, 1, 332},
      {"22. 3. 4", true, 22, 3, 4},       // white space before a number is skipped
      {"22 .3.4", false, 21, 1, 332},     // but a dot must follow the number at once
      {" -1.+2.3 trailing", true, -1, 2, 3},
      {"99999999999.0.0", true, std::numeric_limits<int32_t>::max(), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CVersionInfo info;
    EXPECT_EQ(info.Parse(c.text), c.parsed);
    ExpectVersion(info, c.major, c.minor, c.build);
  }
}

std::string ArchiveString(const mirova_ustring& text) {
  return archive_testing::Store([&](CArchive& archive) { archive << text; });
}

TEST(VersionInfo, ReadsItsArchiveString) {
  struct Case {
    const char* stored;
    int cause;  // -1: read without an exception
    int32_t major, minor, build;
  };
  const Case cases[] = {
      {"{20.0.1}", -1, 20, 0, 1},
      {"{21.1.332}", -1, 21, 1, 332},
      {"{7.0.1", -1, 7, 0, 1},  // the closing brace is not checked
      {"{21.1}", CArchiveException::genericException, 3, 3, 3},
      {"20.0.1", CArchiveException::genericException, 3, 3, 3},
      {"", CArchiveException::genericException, 3, 3, 3},
      {"{}", CArchiveException::genericException, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Starting from 3.3.3, a value that none of the stored strings holds, shows that a bad string
    // throws without leaving a field changed.
    CVersionInfo info(3, 3, 3);
    EXPECT_EQ(archive_testing::CauseOf(ArchiveString(c.stored), [&](CArchive& archive) { info.Serialize(archive); }),
              c.cause);
    ExpectVersion(info, c.major, c.minor, c.build);
  }
  // A string cut short is the end of the data, not a bad version.
  const std::string cut = ArchiveString("{20.0.1}").substr(0, 6);
  // Six bytes keep the four-byte string header, which still announces eight characters, and just
  // one character of two bytes.
  EXPECT_EQ(archive_testing::CauseOf(cut, [](CArchive& archive) { CVersionInfo().Serialize(archive); }),
            CArchiveException::endOfFile);
}

// Python builds the expected bytes on its own, so a mistake shared by the writing and the reading
// code would still show.
TEST(VersionInfo, WritesTheObjectFormPythonStructBuilds) {
  const CVersionInfo written(21, 1, 332);
  const std::string bytes = archive_testing::Store([&](CArchive& archive) { archive.WriteObject(&written); });
  // New-class tag, schema 0 and the class name, then one UTF-16 archive string.
  const auto expected = mirova::testing::RunPython(R"(
import struct, sys
name = b'CVersionInfo'
text = '{21.1.332}'.encode('utf-16-le')
data = struct.pack('<HHH', 0xFFFF, 0, len(name)) + name
data += struct.pack('<BHB', 0xFF, 0xFFFE, len(text) // 2) + text
sys.stdout.write(data.hex())
)");
  ASSERT_TRUE(expected.has_value());
  std::string hex;
  // The bytes must be unsigned here: 0xFF as a signed char would shift to -1 and index before the
  // digit table.
  for (unsigned char c : bytes) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(hex, *expected);

  CVersionInfo* read = nullptr;
  archive_testing::Load(bytes, [&](CArchive& archive) {
    read = static_cast<CVersionInfo*>(archive.ReadObject(&CVersionInfo::classCVersionInfo));
  });
  // ReadObject hands over a new object, so it gets an owner before the assertion that could leave
  // the test.
  std::unique_ptr<CVersionInfo> owned(read);
  ASSERT_NE(read, nullptr);
  ExpectVersion(*read, 21, 1, 332);
}

TEST(VersionInfo, TheFactoryBuildsTheRunningVersion) {
  std::unique_ptr<mirova::mfc::CObject> made(
      mirova::mfc::CRuntimeClass::FromName("CVersionInfo")->CreateObject());
  auto* info = mirova::mfc::DynamicDowncast<CVersionInfo>(made.get());
  ASSERT_NE(info, nullptr);
  ExpectVersion(*info, 21, 1, 332);
  EXPECT_EQ(CVersionInfo::classCVersionInfo.m_wSchema, 0u);
}

TEST(VersionInfo, DisplayNamesFollowTheMajorVersion) {
  struct Case {
    int32_t major;
    int32_t year;
    int32_t previous;
    const char* product;
    const char* publisher;
  };
  // The rows for 9 and 12 keep the year 8; 13 and 21 add 2000, giving 2013 and 2021. The previous
  // major is one less, except for 13, which goes back to 8.
  const Case cases[] = {
      {3, 3, 2, "Vellomar", kFirstPublisherName},
      {4, 4, 3, "Vellomar", kFirstPublisherName},
      {5, 5, 4, "Vellomar5", kFirstPublisherName},
      {6, 6, 5, "Vellomar6", "Pelmar"},
      {8, 8, 7, "Vellomar8", "Pelmar"},
      {9, 8, 8, "Vellomar8", "Pelmar"},
      {12, 8, 11, "Vellomar8", "Pelmar"},
      {13, 2013, 8, "Vellomar 2013", "Vellomar"},
      {21, 2021, 20, "Vellomar 2021", "Vellomar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major);
    EXPECT_EQ(ProductYearFromMajorVersion(c.major), c.year);
    EXPECT_EQ(PreviousMajorVersion(c.major), c.previous);
    EXPECT_EQ(GetProductDisplayName(c.major), c.product);
    EXPECT_EQ(GetPublisherName(c.major), c.publisher);
  }
  // With the first flag off the plain name comes back; with it on, the second flag picks Pro when
  // true and Studio when false.
  EXPECT_EQ(GetProductEditionName(21, false, true), "Vellomar 2021");
  EXPECT_EQ(GetProductEditionName(21, true, true), "Vellomar Pro 2021");
  EXPECT_EQ(GetProductEditionName(21, true, false), "Vellomar Studio 2021");
  EXPECT_EQ(GetProductEditionName(7, true, false), "Vellomar Studio 7");
  // Majors read from a damaged file stay in range.
  EXPECT_EQ(ProductYearFromMajorVersion(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max());
  // Subtracting one here, like adding 2000 above, would overflow a signed 32-bit integer, so the
  // extreme value comes back unchanged.
  EXPECT_EQ(PreviousMajorVersion(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
}

}  // namespace

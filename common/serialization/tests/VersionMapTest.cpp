/*
 * Checks the maps that record, for each file format, which schema version a class is stored with.
 * Two text tables give the expected versions, and the tests compare them cell by cell with the
 * maps that GetFormatMap returns. Other tests write a map to archive bytes and read it back,
 * covering entry order, the end marker, renamed classes and truncated data. The last ones cover
 * the current map, a global that GetClassVersion consults and SetCurrentVersionMap owns, so a map
 * handed to it has to be on the heap and a test has to clear it afterwards.
 */
#include "common/serialization/version_map.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CRuntimeClass;
using mirova::utils::mirova_ustring;

// The order here is the column order of both tables below, and the loops rely on there being
// fifteen entries; a new format needs a value here, a column in each table and a new count.
const int kFormats[] = {3000, 4000, 5000, 6000, 7000, 8000, 13000, 14000,
                        15000, 16000, 17000, 18000, 19000, 20000, 21000};

// Versions per class and format, "-" where the format does not list the class.
const char* const kTable = R"(
CArcCurve              1  1  1  1  1  1  2  2  3  3  3  3  3  3  3
CAttribute             -  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CAttributeContainer    -  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CAttributeNamed        -  0  0  0  1  1  1  1  1  1  1  1  1  1  1
CBackgroundImage       -  -  -  1  9 10 10 10 10 10 10 10 10 10 10
CCamera                -  4  4  5  5  5  5  5  5  5  5  5  5  5  5
CComponent            11 11 11 11 11 11 11 11 11 11 11 11 11 11 12
CComponentBehavior     3  4  4  4  5  5  5  5  5  5  5  5  5  5  5
CComponentDefinition  10 10 10 10 10 10 10 10 10 10 10 11 11 11 11
CComponentInstance     3  3  4  4  4  4  4  5  5  5  5  6  6  6  6
CConstructionGeometry  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CConstructionLine      0  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CConstructionPoint     0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CCurve                 3  4  4  4  4  4  4  4  4  4  4  4  4  4  4
CCustomControlPoint    -  -  -  -  -  -  -  -  -  -  -  -  -  -  0
CCustomLineStyle       -  -  -  -  -  -  -  -  -  -  -  -  2  3  4
CDefinitionList        0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CDib                   2  2  2  3  3  3  3  3  3  3  3  3  3  3  3
CDimension             0  0  0  1  1  1  1  1  1  1  1  1  1  1  1
CDimensionLinear       4  4  4  6  6  6  6  6  6  6  6  6  6  6  6
CDimensionRadial       2  2  2  2  2  2  2  2  2  2  2  2  2  2  2
CDimensionStyle        4  4  4  4  4  4  4  4  4  4  4  4  4  4  4
CDrawingElement        8  8  9  9  9  9  9  9  9  9  9  9  9  9  9
CEdge                  2  2  2  2  2  2  2  2  2  2  2  2  2  2  2
CEdgeUse               1  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CEntity                2  3  3  3  3  3  3  3  3  3  5  5  5  5  5
CFace                  3  3  3  3  3  3  3  3  3  3  3  3  3  3  3
CFaceTextureCoords     -  4  4  4  4  4  4  4  4  4  4  4  4  4  4
CFontManager           0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CGroup                 1  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CImage                 1  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CLayer                 1  2  2  2  2  2  2  2  2  2  2  2  3  3  3
CLayerGroup            -  -  -  -  -  -  -  -  -  -  -  -  -  2  3
CLayerManager          4  4  4  4  4  4  4  4  4  4  4  4  4  7  7
CLineStyleManager      -  -  -  -  -  -  -  -  -  -  -  -  1  1  1
CLoop                  1  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CMaterial             12 12 12 12 12 12 12 12 12 12 12 12 12 12 12
CMaterialManager       4  4  4  4  4  4  4  4  4  4  4  4  4  4  4
CPageList              -  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CPolyline3d            0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CQdFont                0  0  0  1  1  1  1  1  1  1  1  1  1  1  1
CQdxStyle              -  -  -  1  1  1  1  1  1  1  1  1  1  2  2
CQdxStyleManager       -  -  -  2  2  2  2  2  2  2  2  2  2  2  2
CRelationship          0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CRelationshipMap       0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CRenderingOptions     22 25 28 32 35 36 36 36 36 36 36 37 38 39 40
CSchemaFile            -  -  -  -  -  -  -  1  1  1  1  1  1  1  1
CSchemaFilterFile      -  -  -  -  -  -  -  0  0  0  0  0  0  0  0
CSchemaZipFile         -  -  -  -  -  -  -  1  1  1  1  1  1  1  1
CSectionPlane          2  2  2  2  2  2  2  2  2  2  2  3  3  3  3
CShadowInfo            7  7  7  7  7  7  7  7  7  7  7  7  7  7  7
CDesignCS              0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CText                  9  9  9  9  9  9  9  9  9  9  9  9  9  9  9
CTextStyle             4  4  4  5  5  5  5  5  5  5  5  5  5  5  5
CTexture               4  4  4  6  6  6  6  6  6  6  6  6  6  6  6
CThumbnail             0  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CVellomarModel        10 12 12 18 22 22 22 24 24 25 26 28 29 29 29
CVellomarPage          1  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CVertex                0  0  0  0  0  0  0  0  0  0  0  0  0  0  0
CViewPage              6  9  9 11 11 12 12 12 12 12 12 12 12 13 15
CWatermark             1  1  1  1  1  1  1  1  1  1  1  1  1  1  1
CWatermarkManager      -  -  -  2  2  2  2  2  2  2  2  2  2  2  2
)";

// The annotation, style, texture, watermark, construction-geometry, group,
// image and tag-folder classes as their units register them: the own schema,
// then one column per format. Kept apart from the table above, which comes
// from the model's side, so that the two lists check each other.
const char* const kUnitRegistrations = R"(
CDesignCS            0   0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
CTextStyle           5   4 4 4 5 5 5 5 5 5 5 5 5 5 5 5
CText                9   9 9 9 9 9 9 9 9 9 9 9 9 9 9 9
CTexture             6   4 4 4 6 6 6 6 6 6 6 6 6 6 6 6
CWatermark           1   1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
CArcCurve            3   1 1 1 1 1 1 2 2 3 3 3 3 3 3 3
CConstructionLine    1   0 1 1 1 1 1 1 1 1 1 1 1 1 1 1
CConstructionPoint   0   0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
CCustomControlPoint  0   - - - - - - - - - - - - - - 0
CGroup               1   1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
CImage               1   1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
CDimensionLinear     6   4 4 4 6 6 6 6 6 6 6 6 6 6 6 6
CDimensionRadial     2   2 2 2 2 2 2 2 2 2 2 2 2 2 2 2
CQdxStyle            2   - - - 1 1 1 1 1 1 1 1 1 1 2 2
CLayerGroup          3   - - - - - - - - - - - - - 2 3
)";

std::string VersionMapStore(const CVersionMap* map) {
  return mirova::serialization::testing::Store([&](CArchive& archive) { archive.WriteObject(map); });
}

// The archive creates the map while reading, and the caller becomes its owner.
std::unique_ptr<CVersionMap> VersionMapLoad(const std::string& bytes) {
  CVersionMap* map = nullptr;
  mirova::serialization::testing::Load(bytes, [&](CArchive& archive) { archive >> map; });
  return std::unique_ptr<CVersionMap>(map);
}

std::unique_ptr<CVersionMap> MapOf(std::initializer_list<std::pair<const char*, int>> entries) {
  auto map = std::make_unique<CVersionMap>();
  for (const auto& [name, version] : entries) {
    map->AddEntry(name, version);
  }
  return map;
}

// Format maps are handed out as const pointers, so a test that adds entries or gives a map away
// works on a copy.
std::unique_ptr<CVersionMap> CopyOf(const CVersionMap& source) {
  auto map = std::make_unique<CVersionMap>();
  for (const auto& [name, version] : source.GetEntries()) {
    map->AddEntry(name, version);
  }
  return map;
}

TEST(VersionMap, TheFifteenFormatMapsHoldExactlyTheTable) {
  std::istringstream rows(kTable);
  std::string name;
  size_t listed[15] = {};
  int rowCount = 0;
  while (rows >> name) {
    ++rowCount;
    for (int f = 0; f < 15; ++f) {
      std::string cell;
      // The stream splits on white space alone, so a missing cell would pull the next row's name
      // into this one.
      ASSERT_TRUE(rows >> cell) << name;
      const CVersionMap* map = CVersionMap::GetFormatMap(kFormats[f]);
      ASSERT_NE(map, nullptr);
      if (cell == "-") {
        // Lookup answers 0 both for a missing class and for a stored version 0, so Contains has to
        // tell the two apart.
        EXPECT_FALSE(map->Contains(name)) << name << " in " << kFormats[f];
        EXPECT_EQ(map->Lookup(name), 0) << name << " in " << kFormats[f];
      } else {
        ++listed[f];
        EXPECT_TRUE(map->Contains(name)) << name << " in " << kFormats[f];
        EXPECT_EQ(map->Lookup(name), std::stoi(cell)) << name << " in " << kFormats[f];
      }
    }
  }
  // The loop ends quietly when the text runs out, so the count guards against lost rows.
  EXPECT_EQ(rowCount, 62);
  for (int f = 0; f < 15; ++f) {
    // An equal size shows that a map holds no class beyond those the table lists.
    EXPECT_EQ(CVersionMap::GetFormatMap(kFormats[f])->GetEntries().size(), listed[f]) << kFormats[f];
  }
  // 9000 lies between the formats 8000 and 13000; an unlisted format does not get a neighbour's
  // map.
  EXPECT_EQ(CVersionMap::GetFormatMap(9000), nullptr);
}

TEST(VersionMap, TheUnitRegistrationsAgreeWithTheFormatMaps) {
  std::istringstream rows(kUnitRegistrations);
  std::string name;
  int own = 0;
  int rowCount = 0;
  while (rows >> name >> own) {
    ++rowCount;
    // A class's own schema is what the newest format records for it.
    EXPECT_EQ(CVersionMap::GetFormatMap(21000)->Lookup(name), own) << name;
    for (int format : kFormats) {
      std::string cell;
      ASSERT_TRUE(rows >> cell) << name;
      const CVersionMap* map = CVersionMap::GetFormatMap(format);
      EXPECT_EQ(map->Contains(name), cell != "-") << name << " in " << format;
      EXPECT_EQ(map->Lookup(name), cell == "-" ? 0 : std::stoi(cell)) << name << " in " << format;
    }
  }
  EXPECT_EQ(rowCount, 15);
}

TEST(VersionMap, StoredFormListsNamesInByteOrderAndEndsWithTheMarker) {
  // The names go in out of order. Upper-case letters have smaller byte values than lower-case
  // ones, so CB is stored before Ca.
  auto map = MapOf({{"Zed", 3}, {"CB", 1}, {"Ca", 2}});
  // The length 17 is 6 header bytes plus 11 for the name; it is passed because the header holds
  // zero bytes, at which a plain literal would end. The literal is split since the C of the name
  // is a hex digit and would otherwise join the escape before it.
  std::string expected("\xFF\xFF\x00\x00\x0B\x00" "CVersionMap", 17);
  // Builds one stored entry: three marker bytes, a one-byte length, the name as UTF-16 with a zero
  // after each ASCII character, then the version in four bytes, lowest first. CB with version 1
  // becomes FF FE FF 02 43 00 42 00 01 00 00 00.
  auto entry = [](const std::string& name, int version) {
    std::string bytes("\xFF\xFE\xFF", 3);
    bytes += static_cast<char>(name.size());
    for (char c : name) {
      bytes += c;
      bytes += '\0';
    }
    for (int i = 0; i < 4; ++i) {
      bytes += static_cast<char>((version >> (8 * i)) & 0xFF);
    }
    return bytes;
  };
  expected += entry("CB", 1) + entry("Ca", 2) + entry("Zed", 3) + entry("End-Of-Version-Map", 0);
  EXPECT_EQ(VersionMapStore(map.get()), expected);

  // The newest map goes through a full round trip, which also shows that the end marker does not
  // become an entry.
  const CVersionMap* newest = CVersionMap::GetFormatMap(21000);
  EXPECT_EQ(VersionMapLoad(VersionMapStore(newest))->GetEntries(), newest->GetEntries());
}

TEST(VersionMap, LegacyClassNamesAreRenamedOnReading) {
  // CEdge has no new name and must pass unchanged; the other three change name but keep their
  // versions, so CAnnotation 9 becomes CText 9.
  auto map = MapOf({{"CTaborinDoc", 28}, {"CTaborinPage", 1}, {"CAnnotation", 9}, {"CEdge", 2}});
  const auto back = VersionMapLoad(VersionMapStore(map.get()));
  const std::map<std::string, int32_t> expected = {
      {"CEdge", 2}, {"CText", 9}, {"CVellomarModel", 28}, {"CVellomarPage", 1}};
  EXPECT_EQ(back->GetEntries(), expected);
}

TEST(VersionMap, AMapWithoutItsEndMarkerIsShortData) {
  auto map = MapOf({{"CEdge", 2}});
  std::string bytes = VersionMapStore(map.get());
  // The marker entry is 44 bytes: 4 for the string header, 36 for its 18 characters in UTF-16 and
  // 4 for the version.
  bytes.resize(bytes.size() - 44);  // drop the end marker
  EXPECT_EQ(mirova::serialization::testing::CauseOf(bytes, [](CArchive& archive) {
              CVersionMap* map = nullptr;
              archive >> map;
              delete map;
            }),
            CArchiveException::endOfFile);
}

TEST(VersionMap, NewerMapsAreRecognised) {
  const CVersionMap* newest = CVersionMap::GetFormatMap(21000);
  auto newerModel = CopyOf(*newest);
  // Adding a name that is already there has to replace its version: the newest format has 29, so
  // 30 is one step ahead.
  newerModel->AddEntry("CVellomarModel", 30);
  auto unknownClass = CopyOf(*newest);
  // Version 0 is also what Lookup gives for a missing class, so the name alone has to mark this
  // map as newer.
  unknownClass->AddEntry("CFutureThing", 0);
  // The format tables lack these names, and the versions are above zero, yet they must not make
  // the map count as newer.
  auto tolerated = MapOf({{"CHiddenEntities", 99}, {"CExportOptions", 7}, {"CCircularArc", 12}});
  auto empty = MapOf({});
  auto olderOnly = CopyOf(*CVersionMap::GetFormatMap(3000));
  struct Case {
    const char* what;
    const CVersionMap* map;
    bool newer;
  };
  const Case cases[] = {
      {"no map", nullptr, false},
      {"empty map", empty.get(), false},
      {"the newest format itself", newest, false},
      {"an older format", olderOnly.get(), false},
      {"a newer model version", newerModel.get(), true},
      {"a class this program does not know", unknownClass.get(), true},
      {"only the classes that are skipped", tolerated.get(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsVersionMapNewer(c.map), c.newer) << c.what;
  }
}

TEST(VersionMap, ClassVersionComesFromTheCurrentMapWhileReading) {
  // The low part of the schema word is the version and the top bit is not: 0x8000000F reads as 15,
  // and 0x80000001 as 1.
  CRuntimeClass viewPage = {"CViewPage", 8, 0x8000000F, nullptr, nullptr, nullptr};
  CRuntimeClass pageList = {"CPageList", 8, 0x80000001, nullptr, nullptr, nullptr};
  SetCurrentVersionMap(nullptr);
  EXPECT_EQ(GetClassVersion(&viewPage), 15u);
  EXPECT_EQ(GetClassVersion(&pageList), 1u);
  // The copy is released from its unique_ptr because SetCurrentVersionMap takes the map over.
  SetCurrentVersionMap(CopyOf(*CVersionMap::GetFormatMap(7000)).release());
  EXPECT_EQ(GetClassVersion(&viewPage), 11u);
  SetCurrentVersionMap(CopyOf(*CVersionMap::GetFormatMap(3000)).release());
  // While a map is current, a class it lacks has version 0; the class's own schema 1 is not used
  // as a fallback.
  EXPECT_EQ(GetClassVersion(&pageList), 0u);
  EXPECT_EQ(GetClassVersion(&viewPage), 6u);
  SetCurrentVersionMap(nullptr);
  EXPECT_EQ(GetCurrentVersionMap(), nullptr);
}

TEST(VersionMap, MakingTheCurrentMapCurrentAgainKeepsIt) {
  // Counts its own deletion, so that a freed current map shows.
  class CountedMap : public CVersionMap {
   public:
    explicit CountedMap(int& deleted) : deleted_(deleted) {}
    ~CountedMap() override { ++deleted_; }

   private:
    int& deleted_;
  };
  int deleted = 0;
  auto* map = new CountedMap(deleted);
  map->AddEntry("CEdge", 7);
  SetCurrentVersionMap(map);
  // Deleting the old map without noticing that it is the same one would leave the global pointing
  // at freed memory.
  SetCurrentVersionMap(map);
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(GetCurrentVersionMap(), map);
  EXPECT_EQ(GetCurrentVersionMap()->Lookup("CEdge"), 7);
  // Replacing the map with null deletes it, exactly once over the whole test.
  SetCurrentVersionMap(nullptr);
  EXPECT_EQ(deleted, 1);
}

}  // namespace

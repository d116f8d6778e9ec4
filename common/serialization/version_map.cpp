/*
 * Builds one name-to-version map per format code from a constant table, on first use, and
 * separately holds one current map that usually comes from a file. A map read with operator>> can
 * be checked by IsVersionMapNewer and then handed to SetCurrentVersionMap; this has to happen
 * before classes ask GetClassVersion, which answers from the current map if there is one and from
 * the class record if not. The built-in maps and the current map are process-wide state with
 * separate owners, so releasing one group leaves the other alone.
 */
#include "common/serialization/version_map.h"

#include <array>
#include <cstring>
#include <memory>

#include "common/serialization/archive.h"

namespace {

// Sizes the code list and every table row. When it grows, each row needs a further number: a row
// left short still compiles, and its missing columns become 0, which reads as "present at version
// 0" and not as absent.
constexpr int kFormatCount = 15;
// A code's position here is its column in the table: 14000 is at index 7, so it takes the eighth
// number of each row.
constexpr std::array<int, kFormatCount> kFormatCodes = {3000,  4000,  5000,  6000,  7000,
                                                        8000,  13000, 14000, 15000, 16000,
                                                        17000, 18000, 19000, 20000, 21000};
// The last column counts as the newest format, so a new code has to go at the end of the list.
constexpr int kNewestFormat = kFormatCount - 1;
// Absence needs a value of its own because 0 is a real version: CVertex is listed at 0 in every
// format, while CCustomControlPoint is absent until 21000 and only then listed at 0.
constexpr int __ = -1;  // the class is not in that generation's map

struct ClassVersions {
  const char* name;
  int versions[kFormatCount];
};

// One row per model class, one column per format code in the order above.
constexpr ClassVersions kClassVersions[] = {
    {"CArcCurve", {1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3}},
    {"CAttribute", {__, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CAttributeContainer", {__, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CAttributeNamed", {__, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CBackgroundImage", {__, __, __, 1, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
    {"CCamera", {__, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
    {"CComponent", {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12}},
    {"CComponentBehavior", {3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
    {"CComponentDefinition", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 11, 11, 11, 11}},
    {"CComponentInstance", {3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6}},
    {"CConstructionGeometry", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CConstructionLine", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CConstructionPoint", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CCurve", {3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"CCustomControlPoint", {__, __, __, __, __, __, __, __, __, __, __, __, __, __, 0}},
    {"CCustomLineStyle", {__, __, __, __, __, __, __, __, __, __, __, __, 2, 3, 4}},
    {"CDefinitionList", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CDib", {2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {"CDimension", {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CDimensionLinear", {4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
    {"CDimensionRadial", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {"CDimensionStyle", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"CDrawingElement", {8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
    {"CEdge", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {"CEdgeUse", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CEntity", {2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 5}},
    {"CFace", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {"CFaceTextureCoords", {__, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"CFontManager", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CGroup", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CImage", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CLayer", {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3}},
    {"CLayerGroup", {__, __, __, __, __, __, __, __, __, __, __, __, __, 2, 3}},
    {"CLayerManager", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 7, 7}},
    {"CLineStyleManager", {__, __, __, __, __, __, __, __, __, __, __, __, 1, 1, 1}},
    {"CLoop", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CMaterial", {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
    {"CMaterialManager", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {"CPageList", {__, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CPolyline3d", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CQdFont", {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CQdxStyle", {__, __, __, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
    {"CQdxStyleManager", {__, __, __, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
    {"CRelationship", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CRelationshipMap", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CRenderingOptions", {22, 25, 28, 32, 35, 36, 36, 36, 36, 36, 36, 37, 38, 39, 40}},
    {"CSchemaFile", {__, __, __, __, __, __, __, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CSchemaFilterFile", {__, __, __, __, __, __, __, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CSchemaZipFile", {__, __, __, __, __, __, __, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CSectionPlane", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3}},
    {"CShadowInfo", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    {"CDesignCS", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CText", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
    {"CTextStyle", {4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
    {"CTexture", {4, 4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
    {"CThumbnail", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CVellomarModel", {10, 12, 12, 18, 22, 22, 22, 24, 24, 25, 26, 28, 29, 29, 29}},
    {"CVellomarPage", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CVertex", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"CViewPage", {6, 9, 9, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 13, 15}},
    {"CWatermark", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"CWatermarkManager", {__, __, __, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
};

// Stands where a class name would and ends a stored map. Reader and writer share it, so changing
// it would make maps already written unreadable.
constexpr const char* kEndOfMap = "End-Of-Version-Map";

// A static inside a function is created at the first call, so code that runs during static
// initialisation in another source file still finds it built.
std::array<std::unique_ptr<CVersionMap>, kFormatCount>& FormatMaps() {
  static std::array<std::unique_ptr<CVersionMap>, kFormatCount> maps;
  return maps;
}

std::unique_ptr<CVersionMap>& CurrentMap() {
  static std::unique_ptr<CVersionMap> current;
  return current;
}

// Only exact codes match: 8000 gives 5, while 8500 gives -1 and is not rounded to a neighbour.
int FormatIndex(int formatCode) {
  for (int i = 0; i < kFormatCount; ++i) {
    if (kFormatCodes[i] == formatCode) {
      return i;
    }
  }
  return -1;
}

// Fills the slot at the first request and returns the same object afterwards, so entries added
// through the Register functions stay until ReleaseVersionMaps. The index is used unchecked and
// must lie in 0 to kFormatCount - 1.
CVersionMap& FormatMapAt(int index) {
  std::unique_ptr<CVersionMap>& map = FormatMaps()[index];
  if (!map) {
    map = std::make_unique<CVersionMap>();
    for (const ClassVersions& row : kClassVersions) {
      // Absent classes get no entry at all, so that Contains can tell them from classes listed at
      // version 0; Lookup answers 0 for both.
      if (row.versions[index] != __) {
        map->AddEntry(row.name, row.versions[index]);
      }
    }
  }
  return *map;
}

}  // namespace

// Names that files of earlier products carry for classes that were renamed.
std::string CurrentClassName(const std::string& stored) {
  // Serialize applies this to names while loading only. AddEntry and Lookup take names as given,
  // so they have to be called with the present names.
  if (stored == "CTaborinPage") {
    return "CVellomarPage";
  }
  if (stored == "CTaborinDoc") {
    return "CVellomarModel";
  }
  if (stored == "CAnnotation") {
    return "CText";
  }
  return stored;
}

using mirova::mfc::CObject;

// Schema 0: the map itself never changes its stored form.
MIROVA_IMPLEMENT_SERIAL(CVersionMap, CObject, 0)

void CVersionMap::AddEntry(const mirova::mfc::CRuntimeClass* classRecord, int32_t version) {
  // Entries are keyed by the name in the class record, not by the record's address, so they match
  // names read from a file.
  AddEntry(std::string(classRecord->m_lpszClassName), version);
}

void CVersionMap::AddEntry(const std::string& className, int32_t version) {
  entries_[className] = version;
}

int32_t CVersionMap::Lookup(const mirova::mfc::CRuntimeClass* classRecord) const {
  return Lookup(std::string(classRecord->m_lpszClassName));
}

int32_t CVersionMap::Lookup(const std::string& className) const {
  const auto found = entries_.find(className);
  // The 0 for an unlisted class equals a genuine version 0; use Contains where the difference
  // matters.
  return found == entries_.end() ? 0 : found->second;
}

void CVersionMap::Serialize(mirova::mfc::CArchive& archive) {
  if (archive.IsStoring()) {
    for (const auto& [name, version] : entries_) {
      archive << mirova::utils::mirova_ustring(name);
      archive << version;
    }
    // No entry count is stored, so the marker closes the list. It gets a version too, because the
    // reader takes a name and a number together before it looks at the name.
    archive << mirova::utils::mirova_ustring(kEndOfMap);
    archive << int32_t{0};
    return;
  }
  // Loading replaces whatever the map held before.
  entries_.clear();
  for (;;) {
    mirova::utils::mirova_ustring name;
    int32_t version = 0;
    archive >> name;
    archive >> version;
    const std::string utf8 = name.ToUtf8();
    if (utf8 == kEndOfMap) {
      break;
    }
    // If a file lists both an old name and its present one, they fall on the same key and the
    // later one read wins.
    entries_[CurrentClassName(utf8)] = version;
  }
}

CVersionMap* CVersionMap::GetFormatMap(int formatCode) {
  const int index = FormatIndex(formatCode);
  return index < 0 ? nullptr : &FormatMapAt(index);
}

// Defines two functions per format code: one that adds or overwrites an entry in that format's
// built-in map, and the archive method that writes the same map as an object. Entries registered
// before the write are therefore part of what is stored.
#define MIROVA_REGISTER_FORMAT(code)                                                            \
  void CVersionMap::Register##code(const mirova::mfc::CRuntimeClass* classRecord, int32_t version) { \
    GetFormatMap(code)->AddEntry(classRecord, version);                                         \
  }                                                                                             \
  void mirova::mfc::CArchive::WriteVersionMap##code() { WriteObject(CVersionMap::GetFormatMap(code)); }

// Each code here must also be in kFormatCodes, because the generated Register function
// dereferences the map without testing for null.
MIROVA_REGISTER_FORMAT(3000)
MIROVA_REGISTER_FORMAT(4000)
MIROVA_REGISTER_FORMAT(5000)
MIROVA_REGISTER_FORMAT(6000)
MIROVA_REGISTER_FORMAT(7000)
MIROVA_REGISTER_FORMAT(8000)
MIROVA_REGISTER_FORMAT(13000)
MIROVA_REGISTER_FORMAT(14000)
MIROVA_REGISTER_FORMAT(15000)
MIROVA_REGISTER_FORMAT(16000)
MIROVA_REGISTER_FORMAT(17000)
MIROVA_REGISTER_FORMAT(18000)
MIROVA_REGISTER_FORMAT(19000)
MIROVA_REGISTER_FORMAT(20000)
MIROVA_REGISTER_FORMAT(21000)

#undef MIROVA_REGISTER_FORMAT

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CVersionMap*& map) {
  // The cast relies on the class record passed to ReadObject, which names the expected type.
  map = static_cast<CVersionMap*>(archive.ReadObject(&CVersionMap::classCVersionMap));
  return archive;
}

void SetCurrentVersionMap(CVersionMap* map) {
  // Making the current map current again must not free it.
  if (map != CurrentMap().get()) {
    // The map must be a heap object that nothing else owns. One obtained from GetFormatMap already
    // belongs to its slot and would end up with two owners.
    CurrentMap().reset(map);
  }
}

CVersionMap* GetCurrentVersionMap() { return CurrentMap().get(); }

uint32_t GetClassVersion(const mirova::mfc::CRuntimeClass* classRecord) {
  if (const CVersionMap* current = GetCurrentVersionMap()) {
    // With a current map, a class it does not list gets 0 and not its own schema, since a file
    // that omits the class says nothing of a later version.
    return static_cast<uint32_t>(current->Lookup(classRecord));
  }
  // The mask drops the top bit: a schema of 0x80000005 gives version 5.
  return classRecord->m_wSchema & 0x7FFFFFFFu;
}

bool IsVersionMapNewer(const CVersionMap* map) {
  if (map == nullptr) {
    return false;
  }
  // The yardstick is the 21000 column plus anything added through Register21000.
  const CVersionMap& newest = FormatMapAt(kNewestFormat);
  for (const auto& [name, version] : map->GetEntries()) {
    // This name is passed over whatever its version, before any lookup.
    if (name == "CCircularArc") {
      continue;
    }
    if (!newest.Contains(name)) {
      // These two are excused only for being unknown. If the newest map ever listed them, their
      // versions would be compared like the others.
      if (name == "CHiddenEntities" || name == "CExportOptions") {
        continue;
      }
      return true;
    }
    // Equal or lower versions pass: CEntity is at 5 in the newest format, so a file with 5 is not
    // newer and one with 6 is.
    if (version > newest.Lookup(name)) {
      return true;
    }
  }
  return false;
}

void ReleaseVersionMaps() {
  for (std::unique_ptr<CVersionMap>& map : FormatMaps()) {
    // The slots stay usable: a later request rebuilds the map from the table, without the entries
    // that had been registered. Pointers handed out earlier by GetFormatMap are dangling from here
    // on. The current map is not touched.
    map.reset();
  }
}

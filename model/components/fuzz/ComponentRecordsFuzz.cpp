// Feeds damaged component records (behaviours, drawing axes, guides, control
// points and polylines) to their archive readers under every class version
// and a few writing programs, then asks what the model asks of what was
// read: every call returns and nothing leaks.
#include <functional>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "model/components/component_behavior.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/design_cs.h"
#include "model/components/polyline3d.h"
#include "model/core/validity_check.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;

namespace {

// Results are stored here because a volatile write must be carried out, so the compiler cannot
// drop the calls that produce them.
volatile int64_t g_sink;

// The first byte picks the class version (low three bits), the writing
// program (the next two) and the record (the top three; 0 a behaviour).
enum Record { kBehavior, kAxes, kGuideLine, kGuidePoint, kControlPoint, kPolyline, kRecordCount };

// Indexed by Record, so the order must follow the enum; the name chosen here is the one the
// version is entered under.
const char* const kClassNames[kRecordCount] = {"CComponentBehavior", "CDesignCS",           "CConstructionLine",
                                               "CConstructionPoint", "CCustomControlPoint", "CPolyline3d"};

// A behaviour (0) of version 5 by writer 2 gives 5 | 16 = 21; a polyline (5) of version 0 by
// writer 3 gives 24 | 160 = 184.
std::string Seed(int record, int version, int writer, const std::string& body) {
  return std::string{static_cast<char>(version | (writer << 3) | (record << 5))} + body;
}

const CVersionInfo kWriters[] = {{4, 0, 10}, {5, 0, 100}, {5, 0, 200}, {21, 1, 332}};

// Has no case for kBehavior, which would come out as a polyline: the caller handles that record
// before calling. The new element is the caller's to erase.
CDrawingElement* MakeRecord(int record) {
  switch (record) {
    case kAxes: return new CDesignCS;
    case kGuideLine: return new CConstructionLine;
    case kGuidePoint: return new CConstructionPoint;
    case kControlPoint: return new CCustomControlPoint;
    default: return new CPolyline3d;
  }
}

// Stores the five drawing records under three generations, fifteen seeds. The elements array is
// indexed by Record, so slot 0, the behaviour, stays null and the loop starts at kAxes.
void AddDrawingSeeds(std::vector<std::string>& seeds) {
  CDesignCS axes(CPoint3d(1, 2, 3), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, 1), CUnitVector3d(1, 0, 0));
  CConstructionLine guide(CPoint3d(0, 0, 0), CPoint3d(3, 4, 0));
  CConstructionPoint point(CPoint3d(1, 1, 1), CPoint3d(2, 2, 2));
  CCustomControlPoint control(CPoint3d(1, 0, 0), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0),
                              CUnitVector3d(0, 0, 1), 7);
  CPolyline3d polyline;
  for (const CPoint3d& p : {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(1, 1, 0)}) polyline.AddPoint(p);
  CDrawingElement* const elements[] = {nullptr, &axes, &guide, &point, &control, &polyline};
  for (int record = kAxes; record < kRecordCount; ++record)
    for (const auto& [generation, version] : {std::pair{3000, 0}, std::pair{19000, 1}, std::pair{21000, 1}}) {
      SetSaveFileVersion(generation);
      const std::string body = Store([&](CArchive& archive) { elements[record]->Serialize(archive); });
      // Only the guide line's class version differs between the generations; the others are always
      // seeded as version 0.
      seeds.push_back(Seed(record, record == kGuideLine ? version : 0, 3, body));
    }
  SetSaveFileVersion(kDefaultSaveFileVersion);
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CComponentBehavior behavior;
  behavior.SetIs2d(true);
  behavior.SetSnapTo(3);
  behavior.SetAlwaysFaceCamera(true);
  behavior.SetShadowsFaceSun(true);
  std::vector<std::string> seeds;
  for (const auto& [generation, version] : {std::pair{3000, 3}, std::pair{4000, 4}, std::pair{6000, 4},
                                            std::pair{7000, 5}, std::pair{21000, 5}}) {
    SetSaveFileVersion(generation);
    const std::string body = Store([&](CArchive& archive) { behavior.Serialize(archive); });
    // The writing program is not part of the body, so each of the five bodies is seeded under all
    // four writers, twenty seeds.
    for (int writer = 0; writer < 4; ++writer) seeds.push_back(Seed(kBehavior, version, writer, body));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  AddDrawingSeeds(seeds);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int version = data[0] & 7;
  // Three bits reach 7 but there are six records: 6 wraps to kBehavior and 7 to kAxes.
  const int record = (data[0] >> 5) % kRecordCount;
  auto* map = new CVersionMap;
  map->AddEntry(kClassNames[record], version);
  // The entity part as the seeds' generations wrote it.
  map->AddEntry("CEntity", version >= 5 ? 5 : version >= 4 ? 3 : 2);
  // Drawing elements also read their base class parts, so those classes need versions as well;
  // they come from the newest map whatever the input says.
  if (record != kBehavior) {
    const CVersionMap* newest = CVersionMap::GetFormatMap(kNewestFileGeneration);
    map->AddEntry("CEntity", newest->Lookup("CEntity"));
    map->AddEntry("CDrawingElement", newest->Lookup("CDrawingElement"));
    map->AddEntry("CConstructionGeometry", newest->Lookup("CConstructionGeometry"));
  }
  SetCurrentVersionMap(map);
  SetFileVersionInfo(kWriters[(data[0] >> 3) & 3]);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  CEntity* entity = nullptr;
  // Each kind answers different questions, so the calls are bound here while the type is known;
  // reading, checking and erasing below go through CEntity.
  std::function<void()> ask;
  if (record == kBehavior) {
    auto* behavior = new CComponentBehavior;
    entity = behavior;
    ask = [behavior] {
      g_sink = int64_t{behavior->GetIs2d()} + behavior->GetSnapTo() + behavior->GetCutsOpening() +
               behavior->GetNoScale() + behavior->GetAlwaysFaceCamera() + behavior->GetShadowsFaceSun();
    };
  } else {
    CDrawingElement* element = MakeRecord(record);
    entity = element;
    ask = [element] {
      CBoundingBox3d box;
      element->ExtendBounds(box);
      // Both depths start at 0 so that they hold a value even when GetDepthRange reports no range.
      double nearest = 0;
      double farthest = 0;
      g_sink = element->GetDepthRange(CLine3d(CPoint3d(0, 0, 10), CUnitVector3d(0, 0, -1)), nearest, farthest);
      if (auto* polyline = dynamic_cast<CPolyline3d*>(element))
        g_sink = polyline->ClipToPlane(mirova::geometry::CPlane3d(0, 0, 1, 0));
    };
  }
  // A caught fault does not end the run: the partly filled entity goes through the same questions
  // and check as a whole one.
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    entity->Serialize(archive);
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  // Both globals are put back before the questions, on failed reads as well, so nothing set for
  // this input reaches the next.
  SetCurrentVersionMap(nullptr);
  SetFileVersionInfo(CVersionInfo());
  // Asked before the check, because the check runs in repair mode and may change the fields just
  // read.
  ask();
  g_sink = entity->CheckValidity(ValidityMode::kRepair, nullptr);
  ValidityLog::Clear();
  entity->Erase();
  return 0;
}

// Feeds random and damaged bytes to the camera's object and inline readers,
// then drives a view definition with what they read: whatever the numbers
// (NaN, infinities, 1e300), every call returns and every object is freed.
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::ExceptionGuard;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;

namespace {

// Writes to a volatile cannot be dropped, so the results stored here have to be computed.
volatile double g_sink;

// Normalize runs on a copy, so the view definition below still receives the numbers exactly as
// they were read, including ones that normalizing might have changed.
void Use(const CCamera& camera) {
  CCamera copy = camera;
  g_sink = copy.Normalize() + copy.IsValid() + copy.GetFocalLength() + copy.GetFovForAspect(1.5);
  CViewDefinition view;
  view.SetViewportSize(640, 480);
  view.SetCamera(camera);
  CPoint3d screen, model;
  g_sink = view.WorldToScreen(CPoint3d(1, 2, 3), screen) + view.ScreenToModel(CPoint3d(10, 20, 0.5), model);
  g_sink = view.GetPickRay(100, 100).origin.x + view.PixelsToModelLength(5, CPoint3d());
  g_sink = view.FitDepthRange(CBoundingBox3d(-1, 1, -1, 1, -1, 1));
  CPlane3d planes[6];
  view.GetPickPlanesForAperture(320, 240, 8, planes);
  view.ZoomAbout(10, 10, 1, -0.5);
  view.OrbitAbout(CPoint3d(), CUnitVector3d(0, 0, 1) * 1.0, 0.3);
  view.SetViewportSizeKeepWidth(300, 500);
  g_sink = view.GetPixelSize() + planes[0].d;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  CCamera camera(CPoint3d(1, 2, 3), CPoint3d(4, 5, 6), CUnitVector3d(0, 0, 1));
  camera.Description = u"seed";
  camera.SetImagePanZoom(true, 2, 0.5, -0.25);
  // The save generation is global state: it is set for this one record and put back to the default
  // before the next seed is written.
  auto written = [&](int32_t generation, bool asObject) {
    SetSaveFileVersion(generation);
    const std::string bytes = Store([&](CArchive& archive) {
      if (asObject) {
        // Two objects are stored because the fuzz entry reads two cameras from one archive.
        archive.WriteObject(&camera);
        archive.WriteObject(&camera);
      } else {
        camera.Serialize(archive);
      }
    });
    SetSaveFileVersion(kDefaultSaveFileVersion);
    return bytes;
  };
  // First byte: bit 0 inline or object form, the rest the class version.
  return {
      std::string(1, '\0') + written(3000, false),
      std::string(1, '\x0B') + written(21000, true),
      std::string(1, '\x09') + written(5000, true),
      std::string(1, '\x03') + written(13000, true),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool inlineForm = (data[0] & 1) == 0;
  auto* map = new CVersionMap;
  // The seven upper bits give a class version from 0 to 127. For example 0x0B has bit 0 set, so it
  // means object form, and 0x0B >> 1 is version 5.
  map->AddEntry("CCamera", data[0] >> 1);
  SetCurrentVersionMap(map);
  // The input is const but the memory file wants a writable buffer, so it gets a copy, which must
  // outlive both the file and the archive.
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  // Declared outside the try block so that both survive a failed read and are exercised below with
  // whatever values they hold by then.
  CCamera first, second;
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    first.ReadFromArchive(archive, inlineForm);
    // Continues where the first read stopped, so damage in the first record also shifts what the
    // second one sees.
    second.ReadFromArchive(archive, inlineForm);
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  // Runs after success and failure alike, so this input's class version does not stay current for
  // the next one.
  SetCurrentVersionMap(nullptr);
  Use(first);
  Use(second);
  return 0;
}

// The camera's stored forms, checked against records that Python's struct
// module builds from the field table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/feature_switches.h"
#include "model/scenes/camera.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
namespace archive_testing = mirova::serialization::testing;

// The records Python builds, by name.
const std::map<std::string, std::string>& PythonRecords() {
  static const std::map<std::string, std::string> records = [] {
    const auto output = mirova::testing::RunPython(R"(
import struct
def text(value):
    units = value.encode('utf-16-le')
    return struct.pack('<BHB', 0xFF, 0xFFFE, len(units) // 2) + units
eye, target, direction, up = (1.0, 2.0, 3.0), (1.0, 6.0, 3.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)
near, far, fov, height, reserved = 0.25, 50.0, 35.0, 7.0, (9.0, 8.0, 7.0)
first = struct.pack('<3d3d3d2d?2d3d', *eye, *target, *up, near, far, True, fov, height, *reserved)
def through14(aspect):
    return first + struct.pack('<d??', aspect, False, True) + text('Nord') + struct.pack('<d', 24.0)
pan_zoom = struct.pack('<?3d', True, 2.0, 0.25, -0.5)
records = {
    'inline': struct.pack('<3d3d3d2d?2d3d', *eye, *direction, *up, near, far, True, fov, height, *reserved),
    'generation5000': through14(0.0),
    'generation6000': through14(1.5) + pan_zoom,
    'version1': first + struct.pack('<d?', 1.5, False),
    'version2': first + struct.pack('<d??', 1.5, False, True),
    'version3': first + struct.pack('<d??', 1.5, False, True) + text('Nord'),
    'version4': through14(1.5),
    'version5': through14(1.5) + pan_zoom,
}
for name, data in records.items():
    print(name, data.hex())
)");
    std::map<std::string, std::string> parsed;
    if (!output) {
      return parsed;
    }
    std::istringstream lines(*output);
    std::string name, hex;
    while (lines >> name >> hex) {
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      parsed[name] = bytes;
    }
    return parsed;
  }();
  return records;
}

std::string Record(const std::string& name) {
  const auto found = PythonRecords().find(name);
  return found == PythonRecords().end() ? std::string("missing") : found->second;
}

// The camera of the Python records.
CCamera Sample() {
  CCamera camera;
  camera.Eye = CPoint3d(1, 2, 3);
  camera.Target = CPoint3d(1, 6, 3);
  camera.Up = CUnitVector3d(0, 0, 1);
  camera.Near = 0.25;
  camera.Far = 50;
  camera.FOV = 35;
  camera.Height = 7;
  camera.ReservedPoint = CPoint3d(9, 8, 7);
  camera.AspectRatio = 1.5;
  camera.FOVIsHeight = false;
  camera.FixedFOV = true;
  camera.Description = u"Nord";
  camera.ImageWidth = 24;
  camera.SetImagePanZoom(true, 2.0, 0.25, -0.5);
  return camera;
}

// Puts the generation in force back to the value outside any write.
struct CameraArchiveScopedGeneration {
  explicit CameraArchiveScopedGeneration(int32_t code) { SetSaveFileVersion(code); }
  ~CameraArchiveScopedGeneration() { SetSaveFileVersion(kDefaultSaveFileVersion); }
};

// Reads as from a file whose map gives the camera `version`.
struct ScopedCameraVersion {
  explicit ScopedCameraVersion(int32_t version) {
    auto* map = new CVersionMap;
    map->AddEntry("CCamera", version);
    SetCurrentVersionMap(map);
  }
  ~ScopedCameraVersion() { SetCurrentVersionMap(nullptr); }
};

struct ScopedRoundTripSwitch {
  explicit ScopedRoundTripSwitch(bool on) {
    FeatureSwitches::Reset();
    if (on) {
      FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
    }
  }
  ~ScopedRoundTripSwitch() { FeatureSwitches::Reset(); }
};

std::string Write(int32_t generation, CCamera camera) {
  CameraArchiveScopedGeneration scope(generation);
  return archive_testing::Store([&](CArchive& archive) { camera.Serialize(archive); });
}

TEST(CameraArchive, WritesTheFormOfEachGeneration) {
  ASSERT_FALSE(PythonRecords().empty());
  struct Case {
    int32_t generation;
    const char* record;  // null: nothing is written
  };
  const Case cases[] = {
      {3000, "inline"},
      {4000, "generation5000"},
      {5000, "generation5000"},  // no 2D rows, and the aspect of a 2D camera as 0
      {6000, "generation6000"},
      {13000, "generation6000"},
      {21000, "generation6000"},
      {30000, "generation6000"},
      {2000, nullptr},
      {9000, nullptr},
      {20500, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    const std::string bytes = Write(c.generation, Sample());
    EXPECT_EQ(bytes, c.record ? Record(c.record) : std::string());
  }
  EXPECT_EQ(Record("inline").size(), 129u);
  // Without the 2D pan and zoom the aspect is written as it is.
  CCamera flat = Sample();
  flat.Is2D = false;
  EXPECT_EQ(Write(5000, flat).substr(129, 8), Record("version5").substr(129, 8));
}

TEST(CameraArchive, ReadsEachClassVersionLeavingAbsentFieldsAlone) {
  ASSERT_FALSE(PythonRecords().empty());
  for (int version = 1; version <= 5; ++version) {
    SCOPED_TRACE(version);
    CCamera camera;
    camera.FixedFOV = true;
    camera.Description = u"kept";
    camera.ImageWidth = 99;
    camera.SetImagePanZoom(false, 3, 7, 8);
    const std::string bytes = Record("version" + std::to_string(version)) + std::string("\x39\x30\x00\x00", 4);
    int32_t after = 0;
    {
      ScopedCameraVersion scope(version);
      archive_testing::Load(bytes, [&](CArchive& archive) {
        camera.Serialize(archive);
        archive >> after;
      });
    }
    EXPECT_EQ(after, 12345) << "the record is read to its end and no further";
    EXPECT_EQ(camera.Eye.y, 2.0);
    EXPECT_EQ(camera.Target.y, 6.0);
    EXPECT_EQ(camera.Up.z, 1.0);
    EXPECT_EQ(camera.Near, 0.25);
    EXPECT_EQ(camera.Far, 50.0);
    EXPECT_EQ(camera.FOV, 35.0);
    EXPECT_EQ(camera.Height, 7.0);
    EXPECT_EQ(camera.ReservedPoint.x, 9.0);
    EXPECT_EQ(camera.AspectRatio, 1.5);
    EXPECT_FALSE(camera.FOVIsHeight);
    EXPECT_EQ(camera.FixedFOV, version >= 2);
    EXPECT_EQ(camera.Description, version >= 3 ? u"Nord" : u"kept");
    EXPECT_EQ(camera.ImageWidth, version >= 4 ? 24.0 : 99.0);
    EXPECT_EQ(camera.Is2D, version >= 5);
    EXPECT_EQ(camera.Scale2D, version >= 5 ? 2.0 : 3.0);
    EXPECT_EQ(camera.XCenter2D, version >= 5 ? 0.25 : 7.0);
    EXPECT_EQ(camera.YCenter2D, version >= 5 ? -0.5 : 8.0);
  }
}

TEST(CameraArchive, ObjectFormRoundTrips) {
  struct Case {
    int32_t generation;
    bool keepsPanZoom;
    double aspect;
  };
  const Case cases[] = {{6000, true, 1.5}, {21000, true, 1.5}, {5000, false, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    const CCamera written = Sample();
    std::string bytes;
    {
      CameraArchiveScopedGeneration scope(c.generation);
      bytes = archive_testing::Store([&](CArchive& archive) { archive.WriteObject(&written); });
    }
    CCamera read;
    SetCurrentVersionMap(new CVersionMap(*CVersionMap::GetFormatMap(c.generation)));
    archive_testing::Load(bytes, [&](CArchive& archive) { read.ReadFromArchive(archive, false); });
    SetCurrentVersionMap(nullptr);
    CCamera expected = written;
    expected.AspectRatio = c.aspect;
    if (!c.keepsPanZoom) {
      expected.SetImagePanZoom(false, 1, 0, 0);
    }
    EXPECT_TRUE(read.IsEqual(expected));
    EXPECT_EQ(read.Near, 0.25);
    EXPECT_EQ(read.Far, 50.0);
    EXPECT_TRUE(read.FixedFOV);
    EXPECT_EQ(read.Description, u"Nord");
    EXPECT_EQ(read.ImageWidth, 24.0);
    EXPECT_EQ(read.ReservedPoint.z, 7.0);
  }
}

TEST(CameraArchive, InlineFormReadsWithDefaultsForWhatItLacks) {
  ASSERT_FALSE(PythonRecords().empty());
  CCamera camera = Sample();
  camera.Target = CPoint3d(50, 50, 50);
  archive_testing::Load(Record("inline"), [&](CArchive& archive) { camera.ReadFromArchive(archive, true); });
  EXPECT_EQ(camera.Eye.y, 2.0);
  EXPECT_EQ(camera.Target.y, 3.0);  // one unit along the stored direction
  EXPECT_EQ(camera.Target.x, 1.0);
  EXPECT_EQ(camera.Up.z, 1.0);
  EXPECT_EQ(camera.FOV, 35.0);
  EXPECT_EQ(camera.ReservedPoint.y, 8.0);
  EXPECT_EQ(camera.AspectRatio, 0.0);
  EXPECT_TRUE(camera.FOVIsHeight);
  EXPECT_FALSE(camera.FixedFOV);
  EXPECT_TRUE(camera.Description.empty());
  EXPECT_EQ(camera.ImageWidth, 0.0);
  EXPECT_FALSE(camera.Is2D);
  EXPECT_EQ(camera.Scale2D, 1.0);
  EXPECT_EQ(camera.XCenter2D, 0.0);

  // A record cut short raises the archive's exception and changes nothing.
  CCamera untouched = Sample();
  EXPECT_EQ(archive_testing::CauseOf(Record("inline").substr(0, 100),
                                     [&](CArchive& archive) { untouched.ReadFromArchive(archive, true); }),
            CArchiveException::endOfFile);
  EXPECT_EQ(untouched.Target.y, 6.0);
  EXPECT_EQ(untouched.Description, u"Nord");
}

TEST(CameraArchive, ObjectReferencesAndTheRoundTripSwitch) {
  // An oblique up vector survives Normalize; only the camera assignment
  // straightens it.
  CCamera oblique;
  oblique.Eye = CPoint3d(0, 0, 10);
  oblique.Up = CUnitVector3d(0, 0.6, 0.8);
  const double storedY = oblique.Up.y;
  const double storedZ = oblique.Up.z;
  std::string bytes;
  {
    CameraArchiveScopedGeneration scope(21000);
    bytes = archive_testing::Store([&](CArchive& archive) {
      archive.WriteObject(&oblique);
      archive.WriteObject(&oblique);  // a back reference
      archive.WriteObject(nullptr);
    });
  }
  for (bool exact : {true, false}) {
    SCOPED_TRACE(exact);
    ScopedRoundTripSwitch scope(exact);
    CCamera first, second;
    CCamera third = CCamera(CPoint3d(5, 5, 5), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    archive_testing::Load(bytes, [&](CArchive& archive) {
      first.ReadFromArchive(archive, false);
      second.ReadFromArchive(archive, false);
      third.ReadFromArchive(archive, false);  // null: unchanged
    });
    for (const CCamera* read : {&first, &second}) {
      if (exact) {
        EXPECT_EQ(read->Up.y, storedY);
        EXPECT_EQ(read->Up.z, storedZ);
      } else {
        EXPECT_NEAR(read->Up.y, 1.0, 1e-12);
        EXPECT_NEAR(read->Up.z, 0.0, 1e-12);
      }
    }
    EXPECT_EQ(third.Eye.x, 5.0);
  }

  // The typed reader hands the object to its caller.
  CCamera* owned = nullptr;
  archive_testing::Load(bytes, [&](CArchive& archive) { archive >> owned; });
  std::unique_ptr<CCamera> release(owned);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->Eye.z, 10.0);
}

}  // namespace

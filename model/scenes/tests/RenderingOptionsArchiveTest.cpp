// The archive record of the rendering settings: what every file generation
// writes, byte for byte against records built with Python's struct, what it
// reads back, and how the older class versions load.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/tests/rendering_options_support.h"
#include "testsupport/TestSupport.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using renderingtest::FillAwayFromDefaults;

namespace {

using RenderingOptionsArchiveR = CRenderingOptions;

// The file generations under test. The loop at the end of the script goes through the same 15, so
// a new generation has to go into both.
constexpr int32_t kGenerations[] = {3000,  4000,  5000,  6000,  7000,  8000,  13000, 14000,
                                    15000, 16000, 17000, 18000, 19000, 20000, 21000};
// Stands straight after a record. A reader that takes a byte too few or too many then meets other
// bytes here, or runs out of them. The four bytes are equal, so their order does not matter.
constexpr int32_t kEndMark = 0x5A5A5A5A;

std::string Unhex(const std::string& hex) {
  std::string bytes;
  // Takes two digits at a time, "0a" becoming one byte of value 10; a single digit left at the end
  // is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Lines of "<label> <hex>".
std::map<std::string, std::string> RunRecords(const std::string& script) {
  // A script that cannot run is reported here but does not stop the test: the map comes back
  // empty, and the callers' size checks end it.
  const auto output = mirova::testing::RunPython(script);
  EXPECT_TRUE(output.has_value());
  std::map<std::string, std::string> records;
  // The stream splits at white space, so a label may not contain a space, and a repeated label
  // replaces the earlier record.
  std::istringstream lines(output.value_or(""));
  std::string label, hex;
  while (lines >> label >> hex) records[label] = Unhex(hex);
  return records;
}

// The settings' own bytes as FillAwayFromDefaults leaves them, per generation.
const char* const kWrittenRecords = R"(
import struct
def b(v): return struct.pack('<B', 1 if v else 0)
def i(v): return struct.pack('<i', v)
def d(v): return struct.pack('<d', v)
def c(*v): return struct.pack('<BBBB', *v)
def record(g):
    out = i(3) + b(1) + b(0) + b(1)
    if g >= 19000: out += b(0)
    out += i(2) + c(1, 2, 3, 255) + c(4, 5, 6, 255) + c(7, 8, 9, 255) + c(13, 14, 15, 255)
    out += b(1) + b(1) + b(1) + b(0) + i(2)
    out += b(1) + i(12) + b(0) + i(6)
    if g >= 5000: out += b(1) + i(7) + b(1) + i(9) + b(1)
    out += (b(1) + b(0)) if g >= 20000 else b(1)
    out += i(0) + c(19, 20, 21, 255) + c(16, 17, 18, 255) + d(0.25) + d(0.125) + b(1) + b(1)
    if g >= 6000:
        out += b(1) + c(22, 23, 24, 255) + b(0) + d(12.5) + d(80.25) + i(3)
        out += i(1) + b(0) + b(0) + b(0) + b(1)
    if g >= 21000: out += b(0)
    out += c(25, 26, 27, 255)
    if g >= 4000: out += c(28, 29, 30, 255)
    out += c(31, 32, 33, 255) + b(1) + b(1) + b(0) + i(70)
    out += c(34, 35, 36, 255) + c(37, 38, 39, 255) + c(40, 41, 42, 255) + i(9) + i(2)
    if g >= 18000: out += c(43, 44, 45, 255) + b(1)
    out += i(2) + b(0) + d(0.5) + b(0)
    if g >= 5000: out += c(10, 11, 12, 255)
    if g >= 6000: out += b(0)
    if g >= 7000: out += d(0.3 if g >= 17000 else 0.5)
    if g >= 8000: out += b(1) + b(0) + d(0.4) + b(0) + d(0.6)
    return out
for g in [3000, 4000, 5000, 6000, 7000, 8000] + list(range(13000, 22000, 1000)):
    print(g, record(g).hex())
)";

// Reads `bytes` as the settings' own fields at class version `version` (no
// entity part), then the end mark that follows them.
void ReadOwnRecord(RenderingOptionsArchiveR& options, const std::string& bytes, int32_t version) {
  // Version 0 for CEntity leaves the base class nothing to read, so `bytes` can begin with the
  // settings' first field. The versions hold until the function ends, which covers the load.
  ScopedClassVersions versions({{"CRenderingOptions", version}, {"CEntity", 0}});
  Load(bytes, [&](CArchive& archive) {
    options.Serialize(archive);
    int32_t mark = 0;
    archive >> mark;
    EXPECT_EQ(mark, kEndMark) << "the record was not read to its end";
  });
}

class RenderingOptionsArchiveTest : public renderingtest::RenderingOptionsTestBase {};

}  // namespace

// Each generation writes exactly its record and reads it back with its own
// class version; what it does not write keeps the reader's defaults.
TEST_F(RenderingOptionsArchiveTest, EachGenerationWritesAndReadsItsOwnRecord) {
  const std::map<std::string, std::string> expected = RunRecords(kWrittenRecords);
  // A failed script, or a generation added on one side only, ends the test here, before
  // `expected.at` could throw.
  ASSERT_EQ(expected.size(), std::size(kGenerations));
  RenderingOptionsArchiveR source;
  // The script spells out the same values, so a change to the filled-in settings needs one there
  // as well.
  FillAwayFromDefaults(source);
  // Untouched settings show what a reader is left with for the fields a generation does not write.
  const RenderingOptionsArchiveR defaults;

  struct Field {
    const char* name;
    int32_t since;  // the first generation that writes it
    // All fields are compared as double, which holds flags, integers and four-byte colours without
    // loss, so one loop serves them all.
    std::function<double(const RenderingOptionsArchiveR&)> get;
  };
  auto packed = [](CColor c) { return static_cast<double>(c.GetPacked()); };
  // `since` has to agree with the `if g >=` lines of the script. The value 99999 lies above every
  // generation, so such a field is always expected at its default. The lambdas with [&] refer to
  // `packed`, which lives as long as the table.
  const std::vector<Field> fields = {
      {"RenderMode", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetRenderMode(); }},
      {"ModelTransparency", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetModelTransparency(); }},
      {"MaterialTransparency", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetMaterialTransparency(); }},
      {"JitterEdges", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetJitterEdges(); }},
      {"LineStyleEdges", 19000, [](const RenderingOptionsArchiveR& r) { return r.GetLineStyleEdges(); }},
      {"EdgeDisplayMode", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetEdgeDisplayMode(); }},
      {"BackgroundColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetStoredBackgroundColor()); }},
      {"ForegroundColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetStoredForegroundColor()); }},
      {"HighlightColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetHighlightColor()); }},
      {"ConstructionColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetConstructionColor()); }},
      {"DisplayShadows", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayShadows(); }},
      {"DisplayInstanceAxes", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayInstanceAxes(); }},
      {"DisplayColorByLayer", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayColorByLayer(); }},
      {"Texture", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetTexture(); }},
      {"EdgeColorMode", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetEdgeColorMode(); }},
      {"ExtendLines", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetExtendLines(); }},
      {"LineExtension", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetLineExtension(); }},
      {"DrawSilhouettes", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawSilhouettes(); }},
      {"SilhouetteWidth", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetSilhouetteWidth(); }},
      {"DrawDepthQue", 5000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawDepthQue(); }},
      {"DepthQueWidth", 5000, [](const RenderingOptionsArchiveR& r) { return r.GetDepthQueWidth(); }},
      {"DrawLineEnds", 5000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawLineEnds(); }},
      {"LineEndWidth", 5000, [](const RenderingOptionsArchiveR& r) { return r.GetLineEndWidth(); }},
      {"DrawProfilesOnly", 5000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawProfilesOnly(); }},
      {"FaceFrontColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetFaceFrontColor()); }},
      {"FaceBackColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetFaceBackColor()); }},
      {"InactiveFade", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetInactiveFade(); }},
      {"InstanceFade", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetInstanceFade(); }},
      {"InactiveHidden", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetInactiveHidden(); }},
      {"InstanceHidden", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetInstanceHidden(); }},
      {"DisplayFog", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayFog(); }},
      {"FogColor", 6000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetStoredFogColor()); }},
      {"FogUseBkColor", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetFogUseBkColor(); }},
      {"FogStartDist", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetFogStartDist(); }},
      {"FogEndDist", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetFogEndDist(); }},
      {"FogHint", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetFogHint(); }},
      {"EdgeType", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetEdgeType(); }},
      {"DisplayDesignAxes", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayDesignAxes(); }},
      {"DisplayText", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayText(); }},
      {"DisplayDims", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayDims(); }},
      {"HideConstructionGeometry", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetHideConstructionGeometry(); }},
      {"HideCustomControlPoints", 21000, [](const RenderingOptionsArchiveR& r) { return r.GetHideCustomControlPoints(); }},
      {"SkyColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetSkyColor()); }},
      {"HorizonColor", 4000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetHorizonColor()); }},
      {"GroundColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetGroundColor()); }},
      {"DrawHorizon", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawHorizon(); }},
      {"DrawGround", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawGround(); }},
      {"DrawUnderground", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawUnderground(); }},
      {"GroundTransparency", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetGroundTransparency(); }},
      {"SectionActiveColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetSectionActiveColor()); }},
      {"SectionInactiveColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetSectionInactiveColor()); }},
      {"SectionDefaultCutColor", 3000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetSectionDefaultCutColor()); }},
      {"SectionCutWidth", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetSectionCutWidth(); }},
      {"SectionDisplayMode", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetSectionDisplayMode(); }},
      {"SectionDefaultFillColor", 18000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetSectionDefaultFillColor()); }},
      {"SectionCutFilled", 18000, [](const RenderingOptionsArchiveR& r) { return r.GetSectionCutFilled(); }},
      {"TransparencySort", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetTransparencySort(); }},
      {"SoftEdgeLimit", 3000, [](const RenderingOptionsArchiveR& r) { return r.GetSoftEdgeLimit(); }},
      {"LockedColor", 5000, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetLockedColor()); }},
      {"DisplayWatermarks", 6000, [](const RenderingOptionsArchiveR& r) { return r.GetDisplayWatermarks(); }},
      {"DrawBackEdges", 8000, [](const RenderingOptionsArchiveR& r) { return r.GetDrawBackEdges(); }},
      {"PhotomatchDrawBackground", 8000, [](const RenderingOptionsArchiveR& r) { return r.GetPhotomatchDrawBackground(); }},
      {"PhotomatchBackgroundOpacity", 8000, [](const RenderingOptionsArchiveR& r) { return r.GetPhotomatchBackgroundOpacity(); }},
      {"PhotomatchDrawOverlay", 8000, [](const RenderingOptionsArchiveR& r) { return r.GetPhotomatchDrawOverlay(); }},
      {"PhotomatchOverlayOpacity", 8000, [](const RenderingOptionsArchiveR& r) { return r.GetPhotomatchOverlayOpacity(); }},
      // Never written: the reader keeps its own.
      {"BandColor", 99999, [&](const RenderingOptionsArchiveR& r) { return packed(r.GetBandColor()); }},
      {"SectionCutDrawEdges", 99999, [](const RenderingOptionsArchiveR& r) { return r.GetSectionCutDrawEdges(); }},
  };

  for (int32_t generation : kGenerations) {
    SCOPED_TRACE(generation);
    std::string bytes, base;
    {
      // The generation applies to both stores and ends with the block, so the reading below goes
      // by ScopedFormatVersions alone.
      ScopedGeneration writing(generation);
      bytes = Store([&](CArchive& archive) {
        source.Serialize(archive);
        archive << kEndMark;
      });
      // The qualified call bypasses the override and writes the entity part only. Its length tells
      // where the settings' own bytes begin, and the script builds no more than those.
      base = Store([&](CArchive& archive) { source.CEntity::Serialize(archive); });
    }
    ASSERT_EQ(bytes.substr(0, base.size()), base);
    // The mark is spelled as four bytes with no zero among them, so the plain string constructor
    // takes all four.
    EXPECT_EQ(bytes.substr(base.size()), expected.at(std::to_string(generation)) + std::string("\x5A\x5A\x5A\x5A"));

    RenderingOptionsArchiveR read;
    // Both switches are turned off first, so that being forced on, as for generation 3000, can be
    // told from taking the 0 bytes that the other generations have on file.
    read.SetHideSoftEdges(false);
    read.SetAverageSoftNormals(false);
    {
      ScopedFormatVersions reading(generation);
      Load(bytes, [&](CArchive& archive) {
        read.Serialize(archive);
        int32_t mark = 0;
        archive >> mark;
        EXPECT_EQ(mark, kEndMark);
      });
    }
    for (const Field& f : fields) {
      // For generation 5000, DrawDepthQue (since 5000) has to match the source, and DisplayFog
      // (since 6000) the defaults.
      const double want = generation >= f.since ? f.get(source) : f.get(defaults);
      EXPECT_DOUBLE_EQ(f.get(read), want) << f.name;
    }
    // The single hidden byte of older generations goes into both flags.
    EXPECT_TRUE(read.GetDrawHiddenGeometry());
    // The script writes 1 for the geometry and, from 20000 on, a separate 0 for the objects.
    // Before that the one byte, 1, serves both.
    EXPECT_EQ(read.GetDrawHiddenObjects(), generation < 20000);
    // Generations 7 to 16 stored a fixed X-ray opacity.
    EXPECT_DOUBLE_EQ(read.GetXrayOpacity(), generation < 7000 ? 0.65 : (generation < 17000 ? 0.5 : 0.3));
    // Class version 22 (generation 3) forces both soft-edge switches on.
    EXPECT_EQ(read.GetHideSoftEdges(), generation == 3000);
    EXPECT_EQ(read.GetAverageSoftNormals(), generation == 3000);
  }
}

// Records of class versions this program never writes, built with Python's
// struct, each followed by the end mark.
TEST_F(RenderingOptionsArchiveTest, OlderClassVersionsLoad) {
  const std::map<std::string, std::string> records = RunRecords(R"(
import struct
def b(v): return struct.pack('<B', v)
def i(v): return struct.pack('<i', v)
def d(v): return struct.pack('<d', v)
def c(*v): return struct.pack('<BBBB', *v)
end = i(0x5A5A5A5A)
colours3 = c(1, 2, 3, 255) + c(4, 5, 6, 255) + c(7, 8, 9, 255)
# Version 2: the edge display is a byte, a texture byte follows the shadows.
print('2a', (i(4) + b(1) + b(0) + b(7) + colours3 + b(1) + b(0) + end).hex())
print('2b', (i(3) + b(0) + b(1) + b(0) + colours3 + b(0) + b(0) + end).hex())
# Rows 1 to 21 as version 13 to 22 have them.
def upto21(transparency):
    out = i(1) + transparency + b(1) + i(2) + colours3 + c(13, 14, 15, 255)
    out += b(1) + b(1) + b(1) + b(0) + i(2)
    out += b(1) + i(11) + b(0) + i(5)
    out += b(1) + i(0) + c(19, 20, 21, 255) + c(16, 17, 18, 255) + d(0.3) + d(0.2) + b(1) + b(0)
    return out
sections = c(34, 35, 36, 255) + c(37, 38, 39, 255) + c(40, 41, 42, 255) + i(0) + i(1)
# Version 13: the older sky and ground; 0 keeps a colour, -1 a switch.
print('13', (upto21(b(1)) + c(0, 0, 0, 0) + c(10, 20, 30, 255) + i(5) + i(-1) + i(0) + i(65) + end).hex())
plain_sky = c(25, 26, 27, 255) + c(31, 32, 33, 255) + b(1) + b(0) + b(0) + i(66)
# Version 16: a material-transparency byte in place of the sort and soft edges.
print('16', (upto21(b(0)) + plain_sky + sections + b(0) + end).hex())
# Version 18: one transparency mode; one sort byte.
print('18', (upto21(i(2)) + plain_sky + sections + b(7) + end).hex())
# Version 22: the soft-edge switches are read and then forced on.
print('22', (upto21(b(1) + b(0)) + plain_sky + sections + i(2) + b(0) + d(0.25) + b(0) + end).hex())
# Versions 33 and 34: everything up to the watermarks; 33 adds the mipmap byte.
def v33():
    out = i(3) + b(1) + b(0) + b(1) + i(2) + colours3 + c(13, 14, 15, 255)
    out += b(1) + b(1) + b(1) + b(0) + i(2) + b(1) + i(11) + b(0) + i(5)
    out += b(1) + i(7) + b(1) + i(9) + b(1) + b(1) + i(0)
    out += c(19, 20, 21, 255) + c(16, 17, 18, 255) + d(0.3) + d(0.2) + b(1) + b(0)
    out += b(1) + c(22, 23, 24, 255) + b(0) + d(12.5) + d(80.25) + i(3)
    out += i(1) + b(0) + b(0) + b(0) + b(1)
    out += c(25, 26, 27, 255) + c(28, 29, 30, 255) + c(31, 32, 33, 255) + b(1) + b(1) + b(0) + i(70)
    out += sections + i(2) + b(1) + d(0.5) + b(0) + c(10, 11, 12, 255) + b(0)
    return out
print('33', (v33() + b(0) + end).hex())
print('34', (v33() + end).hex())
)");
  // One record for each label the script prints: 2a, 2b, 13, 16, 18, 22, 33 and 34. The blocks
  // below look them up with `at`, which would throw on an empty map.
  ASSERT_EQ(records.size(), 8u);

  {
    SCOPED_TRACE("version 2, mode 4");
    RenderingOptionsArchiveR r;
    ReadOwnRecord(r, records.at("2a"), 2);
    // Mode 4 on file becomes mode 2 with the texture on. The texture byte is 0 here, as it is in
    // the next record, where the texture stays off, so it is the mode that decides.
    EXPECT_EQ(r.GetRenderMode(), 2);
    EXPECT_TRUE(r.GetTexture());
    EXPECT_TRUE(r.GetModelTransparency());
    // The edge display byte is 7 and reads as 1, while the 0 of the next record stays 0.
    EXPECT_EQ(r.GetEdgeDisplayMode(), 1);
    EXPECT_TRUE(r.GetDisplayShadows());
    EXPECT_EQ(r.GetHighlightColor(), CColor(7, 8, 9, 255));
  }
  {
    SCOPED_TRACE("version 2, mode 3");
    RenderingOptionsArchiveR r;
    // Turned off beforehand, since the record holds neither switch and a version this old has to
    // turn both on.
    r.SetHideSoftEdges(false);
    r.SetAverageSoftNormals(false);
    ReadOwnRecord(r, records.at("2b"), 2);
    EXPECT_EQ(r.GetRenderMode(), 3);
    EXPECT_FALSE(r.GetTexture());
    EXPECT_TRUE(r.GetJitterEdges());
    EXPECT_EQ(r.GetEdgeDisplayMode(), 0);
    EXPECT_TRUE(r.GetHideSoftEdges());
    EXPECT_TRUE(r.GetAverageSoftNormals());
  }
  {
    SCOPED_TRACE("version 13");
    RenderingOptionsArchiveR r;
    // These start values show how the reader treats what it does not take from the file. The
    // ground switch is -1 on file and has to stay on, the line styles are turned on by the load,
    // and the record has no transparency sort, so the 2 has to stay.
    r.SetDrawGround(true);
    r.SetLineStyleEdges(false);
    r.SetTransparencySort(2);
    ReadOwnRecord(r, records.at("13"), 13);
    // The sky colour on file is four zeros, which keeps the default. The ground colour has a value
    // and is taken.
    EXPECT_EQ(r.GetSkyColor(), CColor(140, 165, 255, 255));
    EXPECT_EQ(r.GetGroundColor(), CColor(10, 20, 30, 255));
    // The switches are integers here: 5 counts as on, -1 keeps the ground as set above, and 0
    // turns the underground off.
    EXPECT_TRUE(r.GetDrawHorizon());
    EXPECT_TRUE(r.GetDrawGround());
    EXPECT_FALSE(r.GetDrawUnderground());
    EXPECT_EQ(r.GetGroundTransparency(), 65);
    // The record has one hidden byte, 1, and it goes into both flags, as with the generations
    // below 20000.
    EXPECT_TRUE(r.GetDrawHiddenGeometry());
    EXPECT_TRUE(r.GetDrawHiddenObjects());
    EXPECT_TRUE(r.GetLineStyleEdges());
    EXPECT_EQ(r.GetTransparencySort(), 2);
    EXPECT_EQ(r.GetConstructionColor(), CColor(13, 14, 15, 255));
    EXPECT_EQ(r.GetLineExtension(), 11);
    EXPECT_DOUBLE_EQ(r.GetInstanceFade(), 0.2);
    EXPECT_TRUE(r.GetInactiveHidden());
  }
  {
    SCOPED_TRACE("version 16");
    RenderingOptionsArchiveR r;
    // The record goes from the sky straight to the ground, with no horizon colour between them.
    // The reader has to reset the horizon to an empty colour and not keep the one set here.
    r.SetHorizonColor(CColor(1, 1, 1, 1));
    ReadOwnRecord(r, records.at("16"), 16);
    // The two flags lie far apart on file: the first is the single transparency byte after the
    // render mode, the second the last byte of the record. Both are 0.
    EXPECT_FALSE(r.GetModelTransparency());
    EXPECT_FALSE(r.GetMaterialTransparency());
    EXPECT_EQ(r.GetHorizonColor(), CColor());
    EXPECT_EQ(r.GetSkyColor(), CColor(25, 26, 27, 255));
    EXPECT_EQ(r.GetGroundTransparency(), 66);
    EXPECT_EQ(r.GetSectionCutWidth(), 1);  // 0 on file
    EXPECT_EQ(r.GetSectionDisplayMode(), 1);
    EXPECT_EQ(r.GetSectionDefaultCutColor(), CColor(40, 41, 42, 255));
  }
  {
    SCOPED_TRACE("version 18");
    RenderingOptionsArchiveR r;
    // Set to the opposite of what is expected, so that both have to come from the file. The one
    // mode integer there is 2, which turns the model's transparency off and the materials' on.
    r.SetModelTransparency(true);
    r.SetMaterialTransparency(false);
    ReadOwnRecord(r, records.at("18"), 18);
    EXPECT_FALSE(r.GetModelTransparency());
    EXPECT_TRUE(r.GetMaterialTransparency());
    // The byte on file is 7; it is taken as a flag, which gives 1.
    EXPECT_EQ(r.GetTransparencySort(), 1);
  }
  {
    SCOPED_TRACE("version 22");
    RenderingOptionsArchiveR r;
    ReadOwnRecord(r, records.at("22"), 22);
    // This version stores two separate flags, 1 and 0, where version 18 has one mode.
    EXPECT_TRUE(r.GetModelTransparency());
    EXPECT_FALSE(r.GetMaterialTransparency());
    EXPECT_EQ(r.GetTransparencySort(), 2);
    EXPECT_DOUBLE_EQ(r.GetSoftEdgeLimit(), 0.25);
    // On file both switches are 0, one on each side of the soft-edge limit. They still have to be
    // read, or the end mark would be out of place.
    EXPECT_TRUE(r.GetHideSoftEdges());
    EXPECT_TRUE(r.GetAverageSoftNormals());
  }
  // The two records differ by one byte, the mipmap switch, which version 33 has after the
  // watermark byte and version 34 does not have.
  for (int32_t version : {33, 34}) {
    SCOPED_TRACE(version);
    CVellomarModel model(false);
    // Collects the model that each mipmap notice names. It has no destructor to deregister it, so
    // RemoveObserver has to be called before the block ends.
    struct MipmapNotices : mirova::IObserver {
      void OnNotification(const char*, void* data) override { models.push_back(data); }
      std::vector<void*> models;
    } notices;
    CNotificationCenter::GetInstance().AddObserver(kModelMipmapChangedNotification, &notices);
    RenderingOptionsArchiveR r;
    // The mipmap switch belongs to the model, so the settings have to know their model before the
    // read.
    r.SetModel(&model);
    // The record ends before the X-ray opacity, so this value has to survive the load.
    r.SetXrayOpacity(0.4);
    ReadOwnRecord(r, records.at(std::to_string(version)), version);
    CNotificationCenter::GetInstance().RemoveObserver(&notices);
    // The byte is 0, so version 33 turns mipmapping off and posts once, naming the model. Version
    // 34 reads no such byte: mipmapping stays on and nothing is posted.
    EXPECT_EQ(model.GetMipmapping(), version == 34);
    EXPECT_EQ(notices.models, version == 33 ? std::vector<void*>{&model} : std::vector<void*>{});
    EXPECT_EQ(r.GetLockedColor(), CColor(10, 11, 12, 255));
    EXPECT_FALSE(r.GetDisplayWatermarks());
    EXPECT_DOUBLE_EQ(r.GetXrayOpacity(), 0.4);
    EXPECT_DOUBLE_EQ(r.GetFogEndDist(), 80.25);
    EXPECT_EQ(r.GetHorizonColor(), CColor(28, 29, 30, 255));
    // Here the two switches are taken as they are on file, 1 and 0, and not forced on as for
    // version 22.
    EXPECT_TRUE(r.GetHideSoftEdges());
    EXPECT_FALSE(r.GetAverageSoftNormals());
  }
  // Settings of no model read the mipmap byte and keep it to themselves.
  RenderingOptionsArchiveR loose;
  // No model is set, so there is nothing to pass the byte to. It still has to be read: the end
  // mark, checked in ReadOwnRecord, comes right after it.
  ReadOwnRecord(loose, records.at("33"), 33);
  EXPECT_EQ(loose.GetLockedColor(), CColor(10, 11, 12, 255));
}

// A cut record raises the archive's exception, wherever it is cut.
TEST_F(RenderingOptionsArchiveTest, ATruncatedRecordRaisesTheArchiveException) {
  RenderingOptionsArchiveR source;
  FillAwayFromDefaults(source);
  std::string bytes;
  {
    ScopedGeneration writing(21000);
    // No end mark is written this time, so that the longest of the lengths below cuts into the
    // record itself and not into the mark.
    bytes = Store([&](CArchive& archive) { source.Serialize(archive); });
  }
  // Nothing at all, a stop after 3 bytes, the middle, and one byte short. The last field is the
  // 8-byte overlay opacity, so the last case leaves 7 of its bytes.
  for (size_t length : {size_t{0}, size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(length);
    // New settings for each length, so no case depends on the fields that an earlier cut read had
    // already filled.
    RenderingOptionsArchiveR read;
    ScopedFormatVersions reading(21000);
    EXPECT_EQ(mirova::serialization::testing::CauseOf(bytes.substr(0, length),
                                                      [&](CArchive& archive) { read.Serialize(archive); }),
              CArchiveException::endOfFile);
  }
}

// Settings written as an object come back through the class registry, read
// as the newest version as an entity copy reads them.
TEST_F(RenderingOptionsArchiveTest, AnObjectRoundTripCreatesTheClass) {
  RenderingOptionsArchiveR source;
  source.SetRenderMode(5);
  // This flag is on file only from generation 21000 on, so the store below has to use that
  // generation for it to come back.
  source.SetHideCustomControlPoints(false);
  std::string bytes;
  {
    ScopedGeneration writing(21000);
    // WriteObject puts the class on file along with the fields, so the load can create the object
    // and needs only a pointer to fill.
    bytes = Store([&](CArchive& archive) { archive.WriteObject(&source); });
  }
  CEntity* read = nullptr;
  // Runs after the generation's block has ended and with no version scope of its own, so nothing
  // here tells the reader to go by an older version.
  Load(bytes, [&](CArchive& archive) { archive >> read; });
  // The archive gives back a base pointer; the cast shows that the object made has the right
  // class.
  auto* options = dynamic_cast<RenderingOptionsArchiveR*>(read);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetRenderMode(), 5);
  EXPECT_FALSE(options->GetHideCustomControlPoints());
  // `options` and `read` point to one object, so it is erased once, after the last check.
  read->Erase();
}
